#pragma once
// The colour-correction node as six colour dials in a grid of two rows and
// three columns; a dial edit sets or resets one input.

#include "nodes/VQNodeWrapper.h"

#include "vqbase/vq_color_node.h"

class VQColorNode : public VQNodeWrapperOf<VQColorNode, zi_color_node> {
public:
  using VQNodeWrapperOf::VQNodeWrapperOf;

  VQParamPtr group() const override;
  VQParamList paramData(const QVariantMap &metadata) const override;
  vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const override;

  // The dial background of that name, drawn once and kept ("Dial-BG-Gain"...).
  static QImage dialBackground(const QString &name);
};
