#pragma once
// The 2D transform node: translation, rotation, scale and pivot as vector
// records, positions shown in project pixels, rotation in degrees.

#include "nodes/VQNodeWrapper.h"

#include "vqbase/vq_transform.h"

class VQXformNode : public VQNodeWrapperOf<VQXformNode, zi_xform_node> {
public:
  using VQNodeWrapperOf::VQNodeWrapperOf;

  VQParamPtr group() const override;
  VQParamList paramData(const QVariantMap &metadata) const override;
  vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const override;
};
