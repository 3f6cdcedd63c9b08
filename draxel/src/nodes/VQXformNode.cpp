/*
 * Shows the 2D transform's inputs as vector records and writes edited vectors back. Reading goes
 * through one helper, add, which builds a record from the pin, lays the input's own settings over
 * it and finishes it. Scaling to pixels is only a setting on the record; the graph keeps its own
 * units in both directions.
 */
#include "nodes/VQXformNode.h"

#include "nodes/VQEventValues.h"
#include "nodes/VQPin.h"

#include <QtDebug>

namespace K = VQParamKey;

VQParamPtr VQXformNode::group() const {
  return groupRecord(QStringLiteral("Transform"), QStringLiteral("transform.group"));
}

VQParamList VQXformNode::paramData(const QVariantMap &metadata) const {
  const QVariant zero = vector4d(0, 0, 0, 0);
  const QVariant one = vector4d(1, 1, 1, 1);
  const auto reading = beginReading(metadata, false);
  VQParamList result;
  if (!reading)
    return result;
  const vq_sptr<zi_xform_node> node = this->node();
  if (!node) {
    qWarning("paramData: no transform node");
    return result;
  }
  // Positions are in half frame heights: this scale shows them in pixels.
  const double half = reading->frame.height() / 2;
  // For a frame 1080 high half is 540, so a stored 0.5 shows as 270 pixels. Both axes use the
  // height, and the last two components are not scaled.
  const QVariantList pixels{half, half, 1, 1};
  const QStringList xyzw{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("w")};
  const auto add = [&](const vq_sptr<zi_vpin> &input, const char *uiName, int size, const QVariant &defaultValue,
                       const QVariantMap &extra) {
    const VQPinPtr pin = feedingPin(input);
    // An input without a feeding pin adds no record, so the list may be shorter than four.
    if (!pin)
      return;
    auto record = vector4dParam(pin, reading->evaluation, QLatin1String(uiName), size, defaultValue);
    record->setParentName(name());
    // Applied after the record is built, so a setting given here replaces one of the same key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
      record->set(it.key(), it.value());
    finish(*record, *reading);
    result << record;
  };
  add(node->_translation_pin(), "Translate", 2, zero, {{K::scale, pixels}, {K::labels, xyzw}});
  add(node->_rotation_pin(), "Rotate", 1, zero,
      {{K::unit, QStringLiteral("degree")}, {K::labels, QStringList{QStringLiteral("z")}}});
  // Scale rests at 1 where the other three inputs rest at 0.
  add(node->_scale_pin(), "Scale", 2, one,
      {{K::step, 0.1}, {K::showLock, true}, {K::labels, QStringList{QStringLiteral("x"), QStringLiteral("y")}}});
  add(node->_pivot_pin(), "Pivot", 2, zero, {{K::scale, pixels}, {K::labels, xyzw}});
  return result;
}

vq_sptr<zi_graph> VQXformNode::updatedGraph(const QVariantMap &event) const {
  // Without a usable name there is no input to change.
  const vq_sptr<zi_string> key = inputKey(event);
  if (!key)
    return nullptr;
  if (isReset(event))
    return resetNodeInput(graph(), node(), key);
  // What the control sends is what the input receives: no unit conversion.
  const vq_sptr<zi_value> value = VQDoublesValue(event.value(K::value), event.value(K::vectorSize).toInt());
  return setNodeInputValue(graph(), node(), key, value, editingContext(false));
}
