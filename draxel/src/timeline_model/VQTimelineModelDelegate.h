#pragma once
// What a timeline model tells the editor that owns it. Every method has an
// empty default: a delegate answers only what it cares about.

#include "timeline_model/VQSegmentKinds.h"

#include <memory>

class VQTimelineModel;

class VQTimelineModelDelegateProtocol {
public:
  virtual ~VQTimelineModelDelegateProtocol() = default;

  // Never sent by the model; an editor answers with the operation it is given.
  virtual std::shared_ptr<VQTimelineEditingInfo>
  editingInfoForTimeline(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) {
    return nullptr;
  }
  // Around each step of a track operation.
  virtual void timelineWillPerformEditingOperation(VQTimelineModel *,
                                                   const std::shared_ptr<VQTimelineEditingInfo> &) {}
  virtual void timelineDidPerformEditingOperation(VQTimelineModel *,
                                                  const std::shared_ptr<VQTimelineEditingInfo> &) {}
  // Around each step of a palette operation.
  virtual void timelineWillPerformPaletteOperation(VQTimelineModel *,
                                                   const std::shared_ptr<VQTimelineEditingInfo> &) {}
  virtual void timelineDidPerformPaletteOperation(VQTimelineModel *,
                                                  const std::shared_ptr<VQTimelineEditingInfo> &) {}
  // Every call of setEditing, changed or not, with a null operation.
  virtual void timelineDidBeginEditingOperation(VQTimelineModel *,
                                                const std::shared_ptr<VQTimelineEditingInfo> &) {}
  // Once per conclusion, after the commit; the operation is null for a
  // change made outside an edit.
  virtual void timelineDidConcludeEditingOperation(VQTimelineModel *,
                                                   const std::shared_ptr<VQTimelineEditingInfo> &) {}
};
