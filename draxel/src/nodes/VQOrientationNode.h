#pragma once
// The orientation node (quarter turns and two mirror flags) as one "framing"
// record whose labels are the names of the pins that feed its three inputs,
// so an edit of one element addresses the input it was read from.

#include "nodes/VQNodeWrapper.h"

#include "vqbase/vq_transform.h"

class VQOrientationNode : public VQNodeWrapperOf<zi_orientation_node> {
public:
  static std::shared_ptr<VQOrientationNode> newWithNode(const vq_sptr<zi_orientation_node> &node,
                                                        const vq_sptr<zi_graph> &graph, const QVariantMap &context);
  VQOrientationNode(const vq_sptr<zi_orientation_node> &node, const vq_sptr<zi_graph> &graph,
                    const QVariantMap &context)
      : VQNodeWrapperOf(node, graph, context) {}

  VQParamPtr group() const override;
  VQParamList paramData(const QVariantMap &metadata) const override;
  vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const override;
};
