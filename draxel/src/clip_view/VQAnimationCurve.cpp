/*
 * Turns a pin's values over a segment into curve points and keyframe handles scaled to a common
 * vertical range. curveForPin chooses between a static pin, drawn from one value, and an animated
 * one, sampled by the engine; both pass through updateRange before any value is normalised. The
 * object keeps the range, duration and keyframes of the latest curve, and keyframeHandles depends
 * on the first two, so it must run after they are set.
 */
#include "clip_view/VQAnimationCurve.h"


#include "vqbase/vq_framing.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_text.h"
#include "vqbase/vq_transform.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <algorithm>
#include <vector>

namespace {

void reportError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vq_report_error(format, args);
  va_end(args);
}

QString nameOf(const vq_sptr<zi_pin> &pin) {
  const vq_sptr<zi_string> name = pin ? pin->_name() : nullptr;
  return name ? QString::fromUtf8(name->_characters()) : QString();
}

QString keyText(const vq_sptr<zi_string> &key) { return QString::fromUtf8(key->_characters()); }

} // namespace

QString VQCapitalised(const QString &text) {
  // Double spaces give empty words, which are kept so that the spacing survives the join.
  QStringList words = text.split(QLatin1Char(' '));
  for (QString &word : words)
    if (!word.isEmpty())
      word = word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(QLatin1Char(' '));
}

// A single number answers for every component: 5 gives 5 for c = 2 as well. Values of two to four
// elements answer by index, and everything else gives 0.
double VQValueComponent(const vq_sptr<zi_value> &value, int c) {
  const uint64_t n = value ? value->_count() : 0;
  if (n == 1)
    return value->element_as<double>(0);
  if (n >= 2 && n <= 4 && c >= 0 && uint64_t(c) < n)
    return value->element_as<double>(c);
  return 0.0;
}

// With a frame height of 1080, a position of 0.25 shows as 135. Rotations go from radians to
// degrees, framing fractions become percentages, and other pins stay unscaled.
double VQUiFactor(const QString &pinName, double frameHeight) {
  static const QStringList positions{keyText(zi_xform_node::kTranslationKey()), keyText(zi_xform_node::kPivotKey()),
                                     keyText(zi_text::kTextBoxKey())};
  static const QString rotation = keyText(zi_xform_node::kRotationKey());
  static const QStringList fractions{keyText(zi_framing_node::kLeftRightKey()),
                                     keyText(zi_framing_node::kBottomTopKey())};
  if (positions.contains(pinName))
    return frameHeight * 0.5;
  if (pinName == rotation)
    return 57.29577951308232;
  if (fractions.contains(pinName))
    return 100.0;
  return 1.0;
}

double VQUiValue(double value, const QString &pinName, double frameHeight) {
  return pinName.isEmpty() ? value : value * VQUiFactor(pinName, frameHeight);
}

// Two components of "size" give "Size X" and "Size Y", three give "Size 1" to "Size 3". A name
// with underscores supplies the labels itself: "left_right" gives "Left" and "Right". A single
// curve keeps the pin's name unchanged.
QStringList VQCurveNames(const QString &pinName, int count) {
  if (count < 2)
    return {pinName};
  QStringList words;
  if (count == 4)
    words = pinName == QLatin1String("crop") ? QStringList{"Left", "Bottom", "Right", "Top"}
                                              : QStringList{"Red", "Green", "Blue", "Opacity"};
  else if (count == 2)
    words = {"X", "Y"};
  const QStringList parts = pinName.split(QLatin1Char('_'));
  QStringList labels;
  for (int c = 0; c < count; ++c) {
    QString label;
    if (pinName.contains(QLatin1Char('_')))
      label = c < parts.size() ? parts[c] : pinName;
    else
      label = c < words.size() ? pinName + QLatin1Char(' ') + words[c] : pinName + QLatin1Char(' ') + QString::number(c + 1);
    labels << VQCapitalised(label);
  }
  return labels;
}

std::optional<VQCurveRange> VQAnimationCurve::updateRange(const vq_sptr<zi_pin> &pin, double low, double high) {
  const vq_sptr<zi_value> range = pin ? pin->_range() : nullptr;
  double rmin = 0, rmax = 0;
  bool declared = false;
  if (range && range->_count() == 2) {
    rmin = range->element_as<double>(0);
    rmax = range->element_as<double>(1);
    // A range of 0 to 0 counts as undeclared.
    declared = !(rmin == 0 && rmax == 0);
  }
  minValue_ = std::min(low, minValue_);
  maxValue_ = std::max(high, maxValue_);
  // Samples from 0.2 to 3 with a declared range of 0 to 2 give limits 0 and 3, and the declared
  // range then lies at 0 to 0.667 of the height. Undeclared pins show at least -1 to 1, which also
  // replaces the DBL_MAX start values when there were no samples.
  minValue_ = std::min(minValue_, declared ? rmin : -1.0);
  maxValue_ = std::max(maxValue_, declared ? rmax : 1.0);
  double span = maxValue_ - minValue_;
  // Happens when the declared ends and all samples coincide: 5 throughout gives 4.5 to 5.5,
  // putting the value in the middle.
  if (span == 0) {
    minValue_ -= 0.5;
    maxValue_ += 0.5;
    span = 1;
  }
  if (!declared)
    return std::nullopt;
  return VQCurveRange{rmin, rmax, (rmin - minValue_) / span, (rmax - minValue_) / span};
}

std::optional<VQCurveInfo> VQAnimationCurve::curveForPin(const VQCurveSource &source) {
  if (!source.pin || !source.library || !source.segment) {
    reportError("curveForPin failed to generate a curve\n");
    return std::nullopt;
  }
  // Static pins never refill this list; their handles exist only in the returned info.
  keyFrames_.clear();
  timeRange_ = source.end - source.bgn;
  const vq_sptr<zi_context> from =
      zi_segment::graph_context(source.segment, zi_context::create(source.library, 0, nullptr));
  const vq_sptr<zi_context> to =
      zi_segment::graph_context(source.segment, zi_context::create(source.library, timeRange_, nullptr));
  const int samples = std::max(0, source.curveLength);
  const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(source.pin);
  // Animated pins skip this query because their samples are read into a plain buffer further down.
  const vq_sptr<zi_array> values = animated ? nullptr : source.pin->_values(from, to, samples);
  minValue_ = DBL_MAX;
  maxValue_ = -DBL_MAX;
  const QString name = nameOf(source.pin);
  VQCurveInfo info;
  info.isArc = source.isArc;

  if (!animated && values && values->_count() == 1) {
    const vq_sptr<zi_value> v = source.pin->_value(from);
    const int n = v ? int(v->_count()) : 0;
    info.isStatic = true;
    info.vectorSize = n;
    info.length = 2;
    // The same value is stored twice to make a flat line with two ends: three components give six
    // points, in the order 0, 1, 2, 0, 1, 2.
    for (int twice = 0; twice < 2; ++twice)
      for (int c = 0; c < n; ++c)
        info.points.push_back(VQValueComponent(v, c));
    for (double p : info.points) {
      minValue_ = std::min(minValue_, p);
      maxValue_ = std::max(maxValue_, p);
    }
    info.rangeInfo = updateRange(source.pin, minValue_, maxValue_);
    for (double &p : info.points)
      p = normalised(p);
    for (int c = 0; c < n; ++c) {
      VQKeyframeHandle h;
      h.index = c;
      h.keyCount = 1;
      h.vectorSize = n;
      h.y = info.points[size_t(c)];
      // Read from the pin's value again, because the points have been normalised in place by now.
      h.value = VQValueComponent(v, c);
      h.uiValue = VQUiValue(h.value, name, source.frameHeight);
      info.handles.push_back(h);
    }
    info.curveNames = VQCurveNames(name, n);
    return info;
  }

  // A pin that is not animated also ends here when it returned no values at all.
  if (!animated) {
    reportError("inconsistent data: pin not an animpin, despite having multiple values\n");
    return std::nullopt;
  }
  // Numbers straight from the engine's sampling: no value object per sample.
  std::vector<zi_animpin::sample> sampled(size_t(std::max(samples, 2)));
  // The buffer has at least two entries even for a curveLength of 0, so sampled[0] below exists.
  animated->_sample_values(from, to, samples, sampled.data());
  // The first sample sets the number of components, and later samples are fitted to it: a single
  // number is repeated, and missing components become 0.
  const int n = sampled[0].present ? int(sampled[0].count) : 0;
  info.vectorSize = n;
  info.points.resize(sampled.size() * size_t(n));
  double low = DBL_MAX, high = -DBL_MAX;
  double *out = info.points.data();
  for (const zi_animpin::sample &s : sampled) {
    if (!s.present)
      continue;
    const uint64_t m = s.count;
    for (int c = 0; c < n; ++c) {
      const double p = m == 1 ? s.elements[0] : (m <= 4 && uint64_t(c) < m ? s.elements[c] : 0.0);
      low = std::min(low, p);
      high = std::max(high, p);
      *out++ = p;
    }
    ++info.length;
  }
  // Absent samples leave no gap: with five samples, one of them absent, and three components, 12
  // numbers remain and length is 4.
  info.points.resize(size_t(out - info.points.data()));
  minValue_ = low;
  maxValue_ = high;
  info.rangeInfo = updateRange(source.pin, minValue_, maxValue_);
  for (double &p : info.points)
    p = normalised(p);
  // Needs timeRange_ and the final value range, so it comes after updateRange.
  keyFrames_ = keyframeHandles(animated, source);
  info.handles = keyFrames_;
  info.curveNames = VQCurveNames(name, n);
  return info;
}

// Gives one handle per component of each key, in key order, or none without a pin, entries or
// segment.
std::vector<VQKeyframeHandle> VQAnimationCurve::keyframeHandles(const vq_sptr<zi_animpin> &pin,
                                                                const VQCurveSource &source) const {
  std::vector<VQKeyframeHandle> handles;
  const zi_animpin::key_entry *entries = pin ? pin->_key_entries() : nullptr;
  if (!entries || !source.segment)
    return handles;
  const int keyCount = int(pin->_key_entry_count());
  const double factor = VQUiFactor(nameOf(pin), source.frameHeight);
  // Graph time to segment time is one subtraction, the same for every key.
  const double toSegment = zi_segment::from_graph_time(source.segment, 0.0);
  // Counts the components stored so far: two keys of two components get indices 0, 1 and 2, 3.
  // Keys without a value are skipped and use up no index, though keyCount still includes them.
  int base = 0;
  handles.reserve(size_t(keyCount) * 2);
  double components[4];
  // The pin's own record of each key: its time, value and kind without
  // dictionary look-ups.
  for (int k = 0; k < keyCount; ++k) {
    const zi_animpin::key_entry &entry = entries[k];
    const zi_keyframe *key = entry.key;
    const zi_value *value = key ? entry.value : nullptr;
    if (!value)
      continue;
    const double t = entry.time + toSegment;
    // If toSegment is -10, a key at graph time 12 has t = 2; with bgn at 100 its time is 102, or
    // whatever nearestTime makes of that.
    const double time = source.nearestTime ? source.nearestTime(source.bgn + t) : source.bgn + t;
    const vq_sptr<zi_string> notesText = key->_notes();
    const char *notes = notesText ? notesText->_characters() : nullptr;
    const QString notesString = notes && *notes ? QString::fromUtf8(notes) : QString();
    const int interpolation = int(entry.kind);
    const int n = int(value->_count());
    // One read of the components, as VQValueComponent gives them.
    if (n >= 1 && n <= 4)
      value->_copy_values(vq_type_float64, 0, components, uint64_t(n));
    for (int c = 0; c < n; ++c) {
      VQKeyframeHandle &h = handles.emplace_back();
      h.index = base + c;
      h.keyCount = keyCount;
      h.vectorSize = n;
      // Uses the time before nearestTime adjusts it. With a duration of 4, t = 2 gives 0.5, and a
      // key outside the segment falls outside 0 to 1.
      h.x = t / timeRange_;
      // The buffer holds four numbers and is not filled for larger values, which therefore count
      // as 0.
      h.value = n <= 4 ? components[c] : 0.0;
      h.y = normalised(h.value);
      h.time = time;
      h.uiValue = h.value * factor;
      h.interpMode = interpolation;
      h.notes = notesString;
    }
    base += n;
  }
  return handles;
}
