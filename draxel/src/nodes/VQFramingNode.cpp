/*
 * Presents a framing node's crop, aspect ratio with lock, and fit as parameter records, and turns
 * their events into new graphs. updatedGraph picks the edit by the record's name, and both kinds
 * of crop change end in updateCrop. The crop is four insets in the order left, bottom, right, top,
 * each a fraction of the source rectangle's width or height. Edits read the current crop, lock and
 * rectangles through the editing context, so they start from the values at that point.
 */
#include "nodes/VQFramingNode.h"

#include "kit/VQVector.h"
#include "nodes/VQEventValues.h"
#include "nodes/VQNameTables.h"
#include "nodes/VQPin.h"

#include <QtDebug>

#include <cmath>

namespace K = VQParamKey;

namespace {
bool finite(const std::array<double, 4> &values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

double ratioOf(const vq_rectd &rect) { return rect.width / rect.height; }
} // namespace

VQParamPtr VQFramingNode::group() const {
  return groupRecord(QStringLiteral("Framing"), QStringLiteral("framing.group"));
}

vq_rectd VQFramingNode::sourceRect(const vq_sptr<zi_context> &context) const {
  vq_rectd source{0, 0, 0, 0};
  if (graph())
    source = graph()->_source_rect(context);
  // Only a rectangle with neither width nor height falls back to the project frame. The fallback
  // is centred on the origin and 2 high: a 1920 by 1080 frame gives about 3.56 by 2.
  if (source.width == 0 && source.height == 0) {
    const QSizeF frame = projectFrameSize(VQContextDocument(this->context()));
    const double w = frame.width(), h = frame.height();
    vq_rectd_make(&source, -w / h, -1, 2 * w / h, 2);
  }
  return source;
}

// Without a graph nothing is cut away and rect comes back as it was.
vq_rectd VQFramingNode::cropRect(vq_rectd rect, const vq_sptr<zi_context> &context) const {
  return graph() ? graph()->_output_rect(rect, context) : rect;
}

vq_sptr<zi_graph> VQFramingNode::updateCrop(const std::array<double, 4> &crop,
                                            const vq_sptr<zi_context> &context) const {
  return setNodeInputValue(graph(), node(), zi_framing_node::kCropKey(), VQDoubles(crop.data(), 4), context);
}

std::array<double, 4> VQFramingNode::currentCrop(const vq_sptr<zi_context> &context) const {
  // Zeros stand for no crop, which is what a missing node, context or value gives.
  std::array<double, 4> crop{0, 0, 0, 0};
  const vq_sptr<zi_value> value = node() && context ? context->_value_of(node()->_crop_pin().get()) : nullptr;
  if (value)
    value->_copy_values(vq_type_float64, 0, crop.data(), 4);
  return crop;
}

// Any result other than 0 means locked; a missing pin, context or value reads as unlocked.
int32_t VQFramingNode::lockState(const vq_sptr<zi_context> &context) const {
  const vq_sptr<zi_vpin> pin = node() ? node()->_lock_aspect_ratio_pin() : nullptr;
  const vq_sptr<zi_value> value = pin && context ? context->_value_of(pin.get()) : nullptr;
  return value ? value->element_as<int32_t>(0) : 0;
}

VQParamList VQFramingNode::paramData(const QVariantMap &metadata) const {
  const auto reading = beginReading(metadata, true);
  VQParamList result;
  const vq_sptr<zi_framing_node> node = this->node();
  if (!reading || !node)
    return result;
  // Refers into reading, which must therefore outlive every use of the context below.
  const vq_sptr<zi_context> &context = reading->evaluation;
  const double w = reading->frame.width(), h = reading->frame.height();

  if (const vq_sptr<zi_vpin> cropInput = node->_crop_pin()) {
    const vq_rectd source = sourceRect(context);
    // Rectangles are 2 units to the frame height, so h / 2 converts them to pixels. For a 1920 by
    // 1080 frame the fallback source gives 1920 and 1080, the factors by which the insets are
    // shown.
    const double sw = source.width * h / 2, sh = source.height * h / 2;
    if (const VQPinPtr pin = feedingPin(cropInput)) {
      auto crop = rectParam(pin, context, QStringLiteral("Crop"), vector4d(0, 0, 0, 0));
      crop->setParentName(name());
      crop->set(K::scale, QVariantList{sw, sh, 1, 1});
      crop->set(K::minValue, QVariantList{0, 0});
      crop->set(K::maxValue, QVariantList{sw, sh});
      crop->set(K::labels, QStringList{"Left", "Bottom", "Right", "Top"});
      finish(*crop, *reading);
      result << crop;
    }
    const vq_rectd cropped = cropRect(source, context);
    // A crop of no height is divided by 1 instead, which keeps the ratio finite for the title.
    const double cropAspect = cropped.width / (cropped.height == 0 ? 1 : cropped.height);
    const double height = metadata.value(QStringLiteral("height")).toDouble();
    // The width and height in the metadata take precedence; without a positive height the project
    // frame's ratio stands in.
    const double sourceAspect = height > 0 ? metadata.value(QStringLiteral("width")).toDouble() / height : w / h;
    const QString current = aspectRatioTitle(cropAspect);
    auto ratio = menuIconButtonParam(QStringLiteral("Aspect Ratio"), current, QStringLiteral("Aspect Ratio"),
                                     VQAspectRatioNames(), aspectRatioTitle(sourceAspect));
    ratio->setParentName(name());
    ratio->set(K::showLock, true);
    // The lock travels in the second value of the ratio record, and aspectRatioEdit reads it back
    // from the same key.
    ratio->set(K::value2, lockState(context));
    ratio->set(K::editable, reading->editable);
    // Numbers in the C locale, whatever the user's.
    const QString shown =
        current == VQAspectRatioNames().last() ? QString::number(cropAspect, 'f', 2) + QStringLiteral(":1") : current;
    // The last title names no fixed ratio, so the tip then shows the measured one: 1.5 appears as
    // "1.50:1".
    ratio->set(K::toolTip, QStringLiteral("Constrain Crop to %1\n(Inspector Only)").arg(shown));
    result << ratio;
  }

  if (const VQPinPtr pin = feedingPin(node->_fit_pin())) {
    const QVariant index = pin->valueAt(context);
    auto fit = menuIconButtonParam(pin->name(), VQNameAt(VQFitNames(), index.toLongLong()), QStringLiteral("Fit"),
                                   VQFitNames(), VQFitNames().first());
    fit->setParentName(name());
    fit->set(K::showLock, false);
    fit->set(K::editable, reading->editable);
    result << fit;
  }
  return result;
}

vq_sptr<zi_graph> VQFramingNode::cropEdit(const QVariantMap &event, const vq_sptr<zi_context> &context) const {
  // A reset comes before the checks on the value, as it needs none.
  if (isReset(event))
    return resetNodeInput(graph(), node(), zi_framing_node::kCropKey());
  const int size = event.value(K::vectorSize).toInt();
  const auto given = VQFourDoubles(event.value(K::value));
  // VQFourDoubles also accepts a plain number, which is why the value must be tested as a vector
  // here as well.
  if (size != 4 || !given || !VQVector::isVector(event.value(K::value))) {
    qWarning("VQFramingNode::updatedGraph error: expected a 4-vector, got a %d vector", size);
    return nullptr;
  }
  const std::array<double, 4> n = *given;
  if (!finite(n))
    return nullptr;
  if (lockState(context) == 0)
    return updateCrop(n, context);

  // Locked: keep the cropped ratio, spreading the change over the opposite sides.
  const std::array<double, 4> old = currentCrop(context);
  const vq_rectd source = sourceRect(context);
  // Dividing by the source ratio leaves the kept fraction of the width over the kept fraction of
  // the height, the unit the insets are in. An uncropped source gives 1, whatever its shape.
  const double r = ratioOf(cropRect(source, context)) / ratioOf(source);
  std::array<double, 4> crop = old;
  switch (event.value(K::vectorIndex).toInt()) {
  case 0:
  case 2: {
    // A change in the width needs a change in the height of 1 / r, half on each side. With r = 1
    // and no crop, moving left to 0.1 gives d = 0.05 and insets (0.1, 0.05, 0, 0.05), so 0.9 of
    // both dimensions remains.
    const double d = ((n[0] - old[0]) + (n[2] - old[2])) / r * 0.5;
    crop = {n[0], old[1] + d, n[2], old[3] + d};
    break;
  }
  case 1:
  case 3: {
    // The mirror case: a change in the height is multiplied by r to give the change in the width.
    const double d = r * ((n[1] - old[1]) + (n[3] - old[3])) * 0.5;
    crop = {old[0] + d, n[1], old[2] + d, n[3]};
    break;
  }
  default:
    break;
  }
  // A source or crop without size has no ratio to keep.
  if (!std::isfinite(r) || r == 0 || !finite(crop))
    return nullptr;
  return updateCrop(crop, context);
}

vq_sptr<zi_graph> VQFramingNode::aspectRatioEdit(const QVariantMap &event, const vq_sptr<zi_context> &context) const {
  // The chosen title and the lock arrive under different keys; if an event has both, the title is
  // handled and the lock is not.
  if (event.contains(K::value)) {
    const QStringList &titles = VQAspectRatioNames();
    const QString title = event.value(K::value).toString();
    const qsizetype index = titles.indexOf(title);
    const QStringList parts = title.split(QLatin1Char(':'));
    // Unknown titles and the last one, which has no fixed ratio, change nothing. The rest must
    // read as two parts around a colon.
    if (index < 0 || index == titles.size() - 1 || parts.size() != 2)
      return nullptr;
    const double b = parts[1].toDouble();
    const double ratio = parts[0].toDouble() / (b == 0 ? 1 : b);
    const vq_rectd source = sourceRect(context);
    const vq_rectd cropped = cropRect(source, context);
    std::array<double, 4> crop = currentCrop(context);
    // The crop shrinks, centred, to the ratio; it never grows.
    if (ratio > ratioOf(cropped)) {
      // The target is wider than the crop, so height is given up. d is zero or negative here, and
      // subtracting it enlarges the insets.
      const double d = (cropped.width / ratio - cropped.height) / (2 * source.height);
      crop[1] -= d;
      crop[3] -= d;
    } else {
      // Otherwise width is given up. With source and crop both 4 by 2 and a ratio of 1, d = (2 -
      // 4) / 8 = -0.25, so left and right grow by 0.25 each and 2 by 2 remains.
      const double d = (ratio * cropped.height - cropped.width) / (2 * source.width);
      crop[0] -= d;
      crop[2] -= d;
    }
    if (!finite(crop))
      return nullptr;
    return updateCrop(crop, context);
  }
  if (event.contains(K::value2))
    return setNodeInputValue(graph(), node(), zi_framing_node::kLockAspectRatioKey(),
                             VQInt32(event.value(K::value2).toInt()), context);
  return nullptr;
}

vq_sptr<zi_graph> VQFramingNode::updatedGraph(const QVariantMap &event) const {
  const vq_sptr<zi_context> context = editingContext(true);
  const QString name = event.value(K::name).toString();
  // An event without an input key is refused, even though the crop and ratio edits use fixed keys
  // of their own.
  const vq_sptr<zi_string> key = inputKey(event);
  if (!node() || !key)
    return nullptr;
  if (name == QLatin1String("crop"))
    return cropEdit(event, context);
  if (name == QLatin1String("Aspect Ratio"))
    return aspectRatioEdit(event, context);
  if (name == QLatin1String("fit")) {
    const qsizetype at = VQFitNames().indexOf(event.value(K::value).toString());
    // The input stores the position in the list of names; a title not found there selects the last
    // one.
    const int64_t index = at < 0 ? VQFitNames().size() - 1 : at;
    return setNodeInputValue(graph(), node(), key, VQInt64(index), context);
  }
  // Any other input is set as a 32-bit integer taken from the event's value.
  return setNodeInputValue(graph(), node(), key, VQInt32(event.value(K::value).toInt()), context);
}
