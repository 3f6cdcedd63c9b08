#pragma once
// Drag and drop on one timeline tab: drags of its clips, and drops of those
// clips, of library items and of files onto clip boxes, lanes and the empty
// space below the last lane (a temporary row that becomes a new track).
//
// While a drag is over the tab its items are imported in the background
// (one job each, four at a time) and the drag's session information is
// rebuilt after every job, so the feedback and the drop see the segments
// made so far. A drop that comes before the import is done waits for it on
// the main queue and then lands where it was aimed, once. The first video
// clip dropped into a timeline without video sets the project's format when
// the project asks for it.

#include "browser/VQImportJob.h"
#include "kit/VQDragInfo.h"
#include "timeline/VQDragInfoView.h"
#include "kit/VQOperationQueue.h"
#include "timeline_model/VQTrackModel.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include "vqbase/vq_object.h"

#include <optional>

class QWidget;
class VQSegmentView;
class VQTimelineViewController;
class VQSegmentViewController;
class VQTrackView;
class VQTrackViewController;
class zi_asset;

// The low three bits are the operation; 16 is the copy flag (Option held).
enum VQTimelineDragOperation : unsigned {
  VQTimelineDragOperationNone = 0,
  VQTimelineDragOperationReplace = 1,
  VQTimelineDragOperationInsertBefore = 2,
  VQTimelineDragOperationInsertAfter = 3,
  VQTimelineDragOperationOverwrite = 4,
  VQTimelineDragOperationMask = 7,
  VQTimelineDragOperationCopy = 16,
};

// What the tab knows of the drag under way, rebuilt whole after every job.
struct VQDragSession {
  quint64 session = 0;
  QList<VQImportJob::Ptr> importJobs; // files, then library items, then clips
  QList<std::shared_ptr<VQObject>> assets, storynodes;
  VQSegmentList segments;          // in the dragged order
  VQSegmentList timelineSegments;  // the dragged clips of this tab, by start
  double duration = 0;             // frame-exact length of the segments
};

class VQTimelineDragDropController : public QObject {
  Q_OBJECT
public:
  explicit VQTimelineDragDropController(VQTimelineViewController *tab);
  ~VQTimelineDragDropController() override;

  // Points the pointer must move before a clip drag starts, the snapping
  // distance in points, and the delay of the ripple gate.
  double draggingThreshold = 4;
  double snapDistance = 8;
  double snapDelay = 0.5;

  // The session of the drag, starting its import when the drag is new.
  VQDragSession draggingSessionInfo(const VQDragInfo &drag);
  VQDragSession cachedDraggingInfo() const;
  // The import of the current drag is complete.
  bool canDropNow() const;
  // The drag left the tab or ended on it without a drop; the new-track row goes.
  void draggingEnded();
  VQOperationQueue &importQueue() { return importQueue_; }
  // Held while a refresh rebuilds the session from the drag's jobs.
  QMutex &sessionLock() const { return lock_; }

  // A drag of clips from a box of this tab: the press at `pressAt` and the
  // pointer now at `now` (window coordinates). Answers the drag's items
  // (one key per dragged clip) or nothing when no drag starts.
  std::optional<VQDragInfo> beginDraggingSessionAt(const QPointF &pressAt, VQSegmentView *view, const QPointF &now);
  bool dragFromTimeline() const { return dragFromTimeline_; }
  bool doRipple() const { return doRipple_; }

  // Operation flags for a drop target (a clip box, a lane or the timeline
  // view); the drag's location is in the target's coordinates.
  unsigned timelineDragOperationFlagsForTarget(QWidget *target, const VQDragInfo &drag);
  // This timeline's story node is the node or lies below it (at most the
  // library's node count of steps up).
  bool targetIsDescendantOf(const std::shared_ptr<VQObject> &node) const;
  // This timeline's level ranks at or below the node's.
  bool targetIsSameLevelOrBelow(const std::shared_ptr<VQObject> &node) const;

  // Where in a lane the dropped material starts (x), after overlap and
  // snapping rules; its length in points; whether a start is not inside a clip.
  double dragOpLocationForTrackView(VQTrackView *lane, const VQDragInfo &drag);
  double dragOpLengthForDrag(const VQDragInfo &drag);
  bool validGapForDrop(VQTrackView *lane, double x, unsigned op);
  QList<VQSegmentViewController *> overlappedSegments(VQTrackView *lane, const VQDragInfo &drag);

  // Transitions next to a target that the drop would orphan; the target the
  // drop then uses.
  static VQSegmentModelPtr cleanUpTransitionsNextToTarget(const VQSegmentModelPtr &target, unsigned op,
                                                          const VQTrackModelPtr &track);
  // Drops leading or trailing transitions that could not join the target.
  static VQSegmentList filterValidTransitions(VQSegmentList list, const VQSegmentModelPtr &target, unsigned op,
                                              const VQTrackModelPtr &track);

  // The callbacks of clip boxes; results are Qt's (none, copy, move).
  Qt::DropAction segmentViewDraggingEntered(VQSegmentView *view, const VQDragInfo &drag);
  Qt::DropAction segmentViewDraggingUpdated(VQSegmentView *view, const VQDragInfo &drag);
  void segmentViewDraggingExited(VQSegmentView *view, const VQDragInfo &drag);
  bool segmentViewPerformDragOperation(VQSegmentView *view, const VQDragInfo &drag);
  // The callbacks of lanes, the temporary row's included.
  Qt::DropAction trackViewDraggingEntered(VQTrackView *lane, const VQDragInfo &drag);
  Qt::DropAction trackViewDraggingUpdated(VQTrackView *lane, const VQDragInfo &drag);
  void trackViewDraggingExited(VQTrackView *lane, const VQDragInfo &drag);
  bool trackViewPerformDragOperation(VQTrackView *lane, const VQDragInfo &drag);
  // Empty space: makes the temporary row below the last lane.
  Qt::DropAction timelineViewDraggingEntered(const VQDragInfo &drag);
  void timelineViewDraggingExited(const VQDragInfo &drag);
  VQTrackView *temporaryTrackView() const;

  // The drag read-out over a lane, and the preview frames of a drop.
  VQDragInfoView *infoView() const { return infoView_; }
  void displayInfo(VQTrackView *lane, const VQDragInfo &drag);
  void hideInfo();
  QVariantMap previewInfoForPin(const std::shared_ptr<VQObject> &pin, double seconds, qint64 delta) const;
  // The ripple gate: opens snapDelay seconds after a clip drag starts.
  void startRippleTimer();
  void fireRippleTimer();

  // The project settings of a video asset's media; none for other assets
  // and for media without a usable size or rate.
  static std::optional<QVariantMap> videoSettingsForAsset(const vq_sptr<zi_asset> &asset);

signals:
  void willPerformDrop();
  void didPerformDrop();

private:
  struct DropRequest {
    QPointer<VQSegmentView> segmentView;
    QPointer<VQTrackView> trackView;
    VQTrackViewController *temporaryRow = nullptr; // kept until the deferred drop runs
    VQDragInfo drag;
  };

  void startImport(quint64 sequence, const QList<VQImportJob::Ptr> &jobs, double rate,
                   const VQSegmentList &timelineSegments);
  void requestThumbnails(const VQDragInfo &drag);
  // A refresh of the session after the job, which `finished` waits for.
  std::shared_ptr<VQOperation> refreshOperation(const VQImportJob::Ptr &job, double rate,
                                                const std::shared_ptr<VQOperation> &finished);
  void addAssetFromImportJob(const VQImportJob::Ptr &job, double rate, const std::shared_ptr<VQOperation> &finished);
  double timescale() const;
  VQSegmentModelPtr segmentForView(const QWidget *view) const;
  VQSegmentView *viewForSegment(const VQSegmentModelPtr &segment) const;
  VQTrackModelPtr trackForView(const VQTrackView *lane) const;
  QPointF windowLocation(const VQDragInfo &drag, const QWidget *target) const;
  // Lane positions to times on the frame grid and back.
  double xToTime(double x, const QWidget *view) const;
  double timeToX(double seconds, const QWidget *view) const;
  void hideDraggedSegmentViews(bool hide, const VQDragSession &session);
  void showDropFeedback(VQTrackView *lane, double x, double length, bool on);
  // The read-out for a drop at x, already worked out.
  void displayInfoAt(VQTrackView *lane, double x, const VQDragInfo &drag);
  bool positionChanged(VQTrackView *lane, const VQDragInfo &drag);
  void sendPreview(const VQTrackModelPtr &track, const VQSegmentModelPtr &target, unsigned flags, double x,
                   const VQDragSession &session);
  void verifySegments(const VQSegmentList &segments) const;
  void verifyTimescale();
  VQSegmentList dropList(const VQDragSession &session, qsizetype *transitions) const;
  void removeMovedSegments(const VQDragSession &session);
  void updateDraggedAssets(const std::vector<std::shared_ptr<VQObject>> &assets);
  bool performDrop(DropRequest request);
  void performSegmentViewDragOperation(const DropRequest &request);
  void performTrackViewDragOperation(const DropRequest &request);
  void finishPerform(const VQDragSession &session);
  void prepareTimelineDragOperation();
  // Concludes the model's edit once; `title` names moved clips.
  void concludeTimelineDragOperation(const QString &title);
  QString movedClipsTitle(const VQDragSession &session) const;
  void removeTemporaryRow();
  void updateSettingsFromDrop(const VQDragSession &session);

  QPointer<VQTimelineViewController> tab_;
  VQOperationQueue importQueue_;
  mutable QMutex lock_;         // one refresh at a time
  mutable QMutex sessionGuard_; // held only to read or replace session_ whole
  VQDragSession session_;
  std::shared_ptr<VQOperation> importDidFinishOp_;
  quint64 sequence_ = 0;

  QHash<QString, VQSegmentModelPtr> segmentRefs_;
  QPointer<VQSegmentView> sourceSegmentView_;
  QPointF draggingStartingLocation_;
  bool dragFromTimeline_ = false;
  bool doRipple_ = false;
  bool updateMedia_ = false; // the drag carries files
  int rippleTimer_ = 0;
  QList<QImage> dragImages_;
  double initialLocationOffset_ = 0, dragLocationOffset_ = 0;
  unsigned dragOp_ = 0;
  VQTrackViewController *tmpTrackController_ = nullptr;
  QPointer<VQDragInfoView> infoView_;
  double initialValue_ = 0;
};

// The length of segments laid end to end on frame boundaries, each rounded
// to whole frames on its own.
double VQSegmentsFrameDuration(const VQSegmentList &segments, double rate);
