#pragma once
// The orientation node (quarter turns and two mirror flags) as one "framing"
// record whose labels are the names of the pins that feed its three inputs,
// so an edit of one element addresses the input it was read from.

#include "nodes/VQNodeWrapper.h"

#include "vqbase/vq_transform.h"

class VQOrientationNode : public VQNodeWrapperOf<VQOrientationNode, zi_orientation_node> {
public:
  using VQNodeWrapperOf::VQNodeWrapperOf;

  VQParamPtr group() const override;
  VQParamList paramData(const QVariantMap &metadata) const override;
  vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const override;
};
