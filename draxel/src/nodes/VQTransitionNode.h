#pragma once
// The transition node of a transition clip: its kind and ease as titles of
// the name tables, the ease strength and the fade colour with its switch.

#include "nodes/VQNodeWrapper.h"

#include "vqtimeline/vq_transition.h"

class VQTransitionNode : public VQNodeWrapperOf<VQTransitionNode, zi_transition> {
public:
  using VQNodeWrapperOf::VQNodeWrapperOf;

  VQParamPtr group() const override;
  // Reads "clipEdges" of the context: only 3 (clips on both sides) offers
  // every kind of transition.
  VQParamList paramData(const QVariantMap &metadata) const override;
  vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const override;
};
