#pragma once
// What a track row asks of the tab's controller.

#include "timeline_model/VQTrackModel.h"

class QMouseEvent;

class VQSegmentViewController;

class VQTimelineControllerDelegate {
public:
  virtual ~VQTimelineControllerDelegate() = default;
  virtual double timescale() = 0;
  // Gives the model a rate when it has none.
  virtual void verifyTimescale() = 0;
  // A razor click on the track at the (frame-snapped) time.
  virtual void razorCut(const VQTrackModelPtr &track, double seconds) = 0;
  // A double-click in an empty stretch of the lane.
  virtual void fillGap(double, const VQTrackModelPtr &) {}
  // A clip edge's "Add Transition": a transition of the type at the cut.
  virtual void addTransitionAtTime(double, const VQSegmentModelPtr &, qint32) {}
  // Lock changes hide or show the edit handles of the segments.
  virtual void updateSelectionViewForSegments(const VQSegmentList &) {}
  // A controller kept across an edit for the segment, else null.
  virtual VQSegmentViewController *controllerForSegment(const VQSegmentModelPtr &) { return nullptr; }
  // A press the row does not use goes on to the tab.
  virtual void rowPassesPress(QMouseEvent *) {}
};

// A conclusion made by a command: its title, update type and media flag, and
// what it added and moved.
class VQTimelineConclusionInfo : public VQTimelineEditingInfo {
public:
  explicit VQTimelineConclusionInfo(QVariantMap info, VQSegmentList segments = {})
      : info(std::move(info)), segments(std::move(segments)) {}
  static std::shared_ptr<VQTimelineConclusionInfo> withTitle(const QString &title) {
    return std::make_shared<VQTimelineConclusionInfo>(QVariantMap{{QStringLiteral("info"), title}});
  }
  QString editingOperationName() const override { return {}; }
  std::shared_ptr<VQObservable> editingOperationArgument() const override { return nullptr; }
  double editingOperationValue() const override { return 0; }
  QObject *editingOperationView() const override { return nullptr; }
  qint32 editingOperationCount() const override { return 0; }

  // "info", "updateType", "updateMedia", "assets" (VQObjects of new assets).
  QVariantMap info;
  VQSegmentList segments;
};
