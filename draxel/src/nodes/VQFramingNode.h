#pragma once
// The framing node: crop insets, an aspect-ratio menu with its lock, and the
// fit mode. While locked, moving one side of the crop keeps the cropped
// ratio by spreading the change over the two opposite sides.

#include "nodes/VQNodeWrapper.h"

#include "vqbase/vq_framing.h"
#include "vqbase/vq_rect.h"

#include <array>

class VQFramingNode : public VQNodeWrapperOf<VQFramingNode, zi_framing_node> {
public:
  using VQNodeWrapperOf::VQNodeWrapperOf;

  VQParamPtr group() const override;
  VQParamList paramData(const QVariantMap &metadata) const override;
  vq_sptr<zi_graph> updatedGraph(const QVariantMap &event) const override;

  // The rectangle of the graph's most upstream node; the project frame in
  // normalised units when that has no size.
  vq_rectd sourceRect(const vq_sptr<zi_context> &context) const;
  // rect through the graph's chain of rectangle operations (the crop cut away).
  vq_rectd cropRect(vq_rectd rect, const vq_sptr<zi_context> &context) const;
  // The graph with "crop" set to (left, bottom, right, top).
  vq_sptr<zi_graph> updateCrop(const std::array<double, 4> &crop, const vq_sptr<zi_context> &context) const;

private:
  // Four doubles of the crop input through the context ((0,0,0,0) without one).
  std::array<double, 4> currentCrop(const vq_sptr<zi_context> &context) const;
  int32_t lockState(const vq_sptr<zi_context> &context) const;
  vq_sptr<zi_graph> cropEdit(const QVariantMap &event, const vq_sptr<zi_context> &context) const;
  vq_sptr<zi_graph> aspectRatioEdit(const QVariantMap &event, const vq_sptr<zi_context> &context) const;
};
