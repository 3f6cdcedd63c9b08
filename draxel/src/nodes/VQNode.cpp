/*
 * Turns an image-effect node into inspector records and turns a change event back into a new
 * graph. Reading takes each listed input to the pin that feeds it and evaluates that pin at the
 * reading's time. Editing resolves the event's input name first, then either resets the input or
 * sets a number or vector on it.
 */
#include "nodes/VQNode.h"

#include "kit/VQVector.h"
#include "nodes/VQEventValues.h"
#include "nodes/VQPin.h"

namespace K = VQParamKey;

VQParamPtr VQNode::group() const { return groupRecord(name(), QStringLiteral("group")); }

VQParamList VQNode::paramData(const QVariantMap &metadata) const {
  const QVariant zero = vector4d(0, 0, 0, 0);
  // The false leaves the graph out of the evaluation context; the graph is still followed, pin by
  // pin, through feedingPin.
  const auto reading = beginReading(metadata, false);
  VQParamList result;
  const vq_sptr<zi_imgfx_node> node = this->node();
  if (!reading || !node || !graph())
    return result;
  const vq_sptr<zi_array> inputs = node->_inputs();
  const uint64_t count = inputs ? inputs->_count() : 0;
  // The first two inputs are every image effect's own "sample" and "active".
  for (uint64_t i = 2; i < count; ++i) {
    const vq_sptr<zi_vpin> input = vq_query<zi_vpin>(inputs->_element(i));
    if (!input)
      continue;
    const VQPinPtr pin = feedingPin(input);
    if (!pin)
      continue;
    const QVariant value = pin->valueAt(reading->evaluation);
    // Kept as it is only for values that are neither number nor vector; the others get a vector4d
    // record below.
    VQParamPtr record = VQParam::paramWithName(pin->name(), value);
    if (VQIsNumber(value) || VQVector::isVector(value)) {
      // The component count comes from the input's own value, not from the feeding pin's. Without
      // one it is 0, and the record's value is then four zeros.
      const vq_sptr<zi_value> own = input->_value(reading->evaluation);
      const int n = own ? int(own->_count()) : 0;
      record = vector4dParam(pin, reading->evaluation, pin->name(), n, zero);
    }
    finish(*record, *reading);
    result << record;
  }
  return result;
}

vq_sptr<zi_graph> VQNode::applyNumberEdit(const VQNodeWrapper &wrapper, const vq_sptr<zi_node> &node,
                                          const vq_sptr<zi_context> &context, const QVariantMap &event) {
  const vq_sptr<zi_string> key = inputKey(event);
  if (!node || !key)
    return nullptr;
  // Tested before the value is read, since a reset needs none.
  if (isReset(event))
    return resetNodeInput(wrapper.graph(), node, key);
  const QVariant value = event.value(K::value);
  // A vector control sends its size with the value; a number is one double.
  const vq_sptr<zi_value> engine = VQVector::isVector(value) ? VQDoublesValue(value, event.value(K::vectorSize).toInt())
                                                             : VQFiniteDouble(value);
  return setNodeInputValue(wrapper.graph(), node, key, engine, context);
}

vq_sptr<zi_graph> VQNode::updatedGraph(const QVariantMap &event) const {
  return applyNumberEdit(*this, node(), editingContext(false), event);
}
