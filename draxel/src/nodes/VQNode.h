#pragma once
// The generic node wrapper: any image-effect node of a clip's graph, its
// inputs after "sample" and "active" listed as records and edited one number
// or vector at a time. Also the class-level graph edit that the clip view and
// the timeline model use to change one input of a transition node.

#include "nodes/VQNodeWrapper.h"

#include "vqbase/vq_effect.h"

class VQNode : public VQNodeWrapperOf<VQNode, zi_imgfx_node> {
public:
  using VQNodeWrapperOf::VQNodeWrapperOf;

  // setNodeInputValue of the same arguments; the caller owns the new graph.
  static vq_sptr<zi_graph> updateGraph(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_node> &node,
                                       const vq_sptr<zi_string> &param, const vq_sptr<zi_value> &value,
                                       const vq_sptr<zi_context> &context) {
    return setNodeInputValue(graph, node, param, value, context);
  }

  VQParamPtr group() const override;
  VQParamList paramData(const QVariantMap &metadata) const override;
  vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const override;

  // The edit shared by the generic and colour wrappers: reset, or one number
  // (a vector by its "vectorSize") set at the edit's time.
  static vq_sptr<zi_graph> applyNumberEdit(const VQNodeWrapper &wrapper, const vq_sptr<zi_node> &node,
                                           const vq_sptr<zi_context> &context, const QVariantMap &event);
};
