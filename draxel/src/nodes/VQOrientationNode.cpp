/*
 * Presents three inputs of the node as one four-element integer vector and edits them one at a
 * time. Each of the first three elements has a label at the same index, the name of the pin it was
 * read from. An edit names a single input and sends one number or a reset, never the whole vector.
 */
#include "nodes/VQOrientationNode.h"

#include "kit/VQVector.h"
#include "library/VQTagNode.h"
#include "nodes/VQEventValues.h"

namespace K = VQParamKey;

VQParamPtr VQOrientationNode::group() const {
  return groupRecord(QStringLiteral("Orientation"), QStringLiteral("framing.group"));
}

VQParamList VQOrientationNode::paramData(const QVariantMap &metadata) const {
  const auto reading = beginReading(metadata, false);
  VQParamList result;
  const vq_sptr<zi_orientation_node> node = this->node();
  if (!reading || !node)
    return result;
  // This order fixes both the elements and the labels: rotate 0, flip 1, flop 2.
  const vq_sptr<zi_vpin> inputs[] = {node->_rotate_pin(), node->_flip_pin(), node->_flop_pin()};
  std::vector<double> vector;
  QStringList labels;
  for (const vq_sptr<zi_vpin> &input : inputs) {
    const vq_sptr<zi_pin> pin = input && graph() ? graph()->_source_of(input) : vq_sptr<zi_pin>(input);
    // One input without a pin leaves the whole list empty, as a shorter vector would shift the
    // later elements.
    if (!pin)
      return result;
    const vq_sptr<zi_value> value = pin->_value(reading->evaluation);
    vector.push_back(value ? value->element_as<int32_t>(0) : 0);
    const vq_sptr<zi_string> name = pin->_name();
    labels << (name ? VQQString(name) : QString());
  }
  // Pads to the four elements of the default; a rotate of 1 with flop set to 1 gives {1, 0, 1, 0}.
  vector.push_back(0);
  auto param = framingParam(QStringLiteral("orientation"), VQVector('i', vector).toVariant(), QString(""),
                            VQVector('i', {0, 0, 0, 0}).toVariant());
  // Set here without finish, so no "animatable" is written.
  param->setParentName(name());
  param->set(K::labels, labels);
  param->set(K::editable, reading->editable);
  result << param;
  return result;
}

vq_sptr<zi_graph> VQOrientationNode::updatedGraph(const QVariantMap &event) const {
  const vq_sptr<zi_context> context = editingContext(false);
  const vq_sptr<zi_string> key = inputKey(event);
  if (!key)
    return nullptr;
  if (isReset(event))
    return resetNodeInput(graph(), node(), key);
  // The number goes to the input as sent: no modulo, no clamping.
  return setNodeInputValue(graph(), node(), key, VQFiniteDouble(event.value(K::value)), context);
}
