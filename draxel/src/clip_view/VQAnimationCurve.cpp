#include "clip_view/VQAnimationCurve.h"


#include "vqbase/vq_framing.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_text.h"
#include "vqbase/vq_transform.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <typeinfo>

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
  QStringList words = text.split(QLatin1Char(' '));
  for (QString &word : words)
    if (!word.isEmpty())
      word = word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(QLatin1Char(' '));
}

double VQValueComponent(const vq_sptr<zi_value> &value, int c) {
  const uint64_t n = value ? value->_count() : 0;
  if (n == 1)
    return value->element_as<double>(0);
  if (n >= 2 && n <= 4 && c >= 0 && uint64_t(c) < n)
    return value->element_as<double>(c);
  return 0.0;
}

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
    declared = !(rmin == 0 && rmax == 0);
  }
  minValue_ = std::min(low, minValue_);
  maxValue_ = std::max(high, maxValue_);
  minValue_ = std::min(minValue_, declared ? rmin : -1.0);
  maxValue_ = std::max(maxValue_, declared ? rmax : 1.0);
  double span = maxValue_ - minValue_;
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
  keyFrames_.clear();
  timeRange_ = source.end - source.bgn;
  const vq_sptr<zi_context> from =
      zi_segment::graph_context(source.segment, zi_context::create(source.library, 0, nullptr));
  const vq_sptr<zi_context> to =
      zi_segment::graph_context(source.segment, zi_context::create(source.library, timeRange_, nullptr));
  const vq_sptr<zi_array> values = source.pin->_values(from, to, std::max(0, source.curveLength));
  minValue_ = DBL_MAX;
  maxValue_ = -DBL_MAX;
  const QString name = nameOf(source.pin);
  VQCurveInfo info;
  info.isArc = source.isArc;

  if (values && values->_count() == 1) {
    const vq_sptr<zi_value> v = source.pin->_value(from);
    const int n = v ? int(v->_count()) : 0;
    info.isStatic = true;
    info.vectorSize = n;
    info.length = 2;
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
      h.value = VQValueComponent(v, c);
      h.uiValue = VQUiValue(h.value, name, source.frameHeight);
      info.handles.push_back(h);
    }
    info.curveNames = VQCurveNames(name, n);
    return info;
  }

  const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(source.pin);
  if (!animated) {
    reportError("inconsistent data: pin not an animpin, despite having multiple values\n");
    return std::nullopt;
  }
  const uint64_t count = values ? values->_count() : 0;
  zi_object *const *items = count ? values->_items() : nullptr;
  const auto *first = count ? dynamic_cast<const zi_value *>(items[0]) : nullptr;
  const int n = first ? int(first->_count()) : 0;
  info.vectorSize = n;
  info.points.resize(size_t(count) * size_t(n));
  double low = DBL_MAX, high = -DBL_MAX;
  double sample[4];
  double *out = info.points.data();
  // Every sample of one array is a value of one kind: one type check, then
  // each sample read once as VQValueComponent would read it.
  const std::type_info *kind = first ? &typeid(*first) : nullptr;
  for (uint64_t i = 0; i < count; ++i) {
    const zi_value *v = items[i] && typeid(*items[i]) == *kind ? static_cast<const zi_value *>(items[i])
                                                                : dynamic_cast<const zi_value *>(items[i]);
    if (!v)
      continue;
    const uint64_t m = v->_count();
    if (m >= 1 && m <= 4)
      v->_copy_values(vq_type_float64, 0, sample, m);
    for (int c = 0; c < n; ++c) {
      const double p = m == 1 ? sample[0] : (m <= 4 && uint64_t(c) < m ? sample[c] : 0.0);
      low = std::min(low, p);
      high = std::max(high, p);
      *out++ = p;
    }
    ++info.length;
  }
  info.points.resize(size_t(out - info.points.data()));
  minValue_ = low;
  maxValue_ = high;
  info.rangeInfo = updateRange(source.pin, minValue_, maxValue_);
  for (double &p : info.points)
    p = normalised(p);
  keyFrames_ = keyframeHandles(animated, source);
  info.handles = keyFrames_;
  info.curveNames = VQCurveNames(name, n);
  return info;
}

std::vector<VQKeyframeHandle> VQAnimationCurve::keyframeHandles(const vq_sptr<zi_animpin> &pin,
                                                                const VQCurveSource &source) const {
  std::vector<VQKeyframeHandle> handles;
  const vq_sptr<zi_array> keys = pin ? pin->_keyframes() : nullptr;
  if (!keys || !source.segment)
    return handles;
  const int keyCount = int(keys->_count());
  const double factor = VQUiFactor(nameOf(pin), source.frameHeight);
  // Graph time to segment time is one subtraction, the same for every key.
  const double toSegment = zi_segment::from_graph_time(source.segment, 0.0);
  int base = 0;
  zi_object *const *items = keyCount ? keys->_items() : nullptr;
  handles.reserve(size_t(keyCount) * 2);
  double components[4];
  for (int k = 0; k < keyCount; ++k) {
    const auto *key = dynamic_cast<const zi_keyframe *>(items[k]);
    const vq_sptr<zi_value> value = key ? key->_value() : nullptr;
    if (!value)
      continue;
    const double t = key->_time() + toSegment;
    const double time = source.nearestTime ? source.nearestTime(source.bgn + t) : source.bgn + t;
    const vq_sptr<zi_string> notesText = key->_notes();
    const char *notes = notesText ? notesText->_characters() : nullptr;
    const QString notesString = notes && *notes ? QString::fromUtf8(notes) : QString();
    const int interpolation = key->_interpolation();
    const int n = int(value->_count());
    // One read of the components, as VQValueComponent gives them.
    if (n >= 1 && n <= 4)
      value->_copy_values(vq_type_float64, 0, components, uint64_t(n));
    for (int c = 0; c < n; ++c) {
      VQKeyframeHandle &h = handles.emplace_back();
      h.index = base + c;
      h.keyCount = keyCount;
      h.vectorSize = n;
      h.x = t / timeRange_;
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
