#pragma once
// Files dropped on a timeline tab. While a drag is over the tab its files
// are imported in the background (one job each, four at a time) and the
// drag's session information is rebuilt after every job, so a drop sees
// the segments made so far. A drop that comes before the import is done
// waits for it on the main queue and then lands where it was aimed, once.
// The first video clip dropped into a timeline without video sets the
// project's format when the project asks for it.

#include "browser/VQImportJob.h"
#include "kit/VQDragInfo.h"
#include "kit/VQOperationQueue.h"
#include "timeline_model/VQTrackModel.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include "vqbase/vq_object.h"

#include <optional>

class VQTimelineViewController;
class zi_asset;

// What the tab knows of the drag under way, rebuilt whole after every job.
struct VQDragSession {
  quint64 session = 0;
  QList<VQImportJob::Ptr> importJobs; // in the dragged order
  QList<std::shared_ptr<VQObject>> assets, storynodes;
  VQSegmentList segments;
  double duration = 0; // frame-exact length of the segments
};

class VQTimelineDragDropController : public QObject {
  Q_OBJECT
public:
  explicit VQTimelineDragDropController(VQTimelineViewController *tab);
  ~VQTimelineDragDropController() override;

  // Where a drop lands: a row (past the last row: a new track) and a time.
  struct Target {
    qsizetype trackIndex = -1;
    double time = 0;
  };

  // The session of the drag, starting its import when the drag is new.
  VQDragSession draggingSessionInfo(const VQDragInfo &drag);
  VQDragSession cachedDraggingInfo() const;
  // The import of the current drag is complete.
  bool canDropNow() const;
  // Performs the drop now, or once the import is done; answers whether it
  // was taken. Every drop performs once and concludes the model once.
  bool performDragOperation(const VQDragInfo &drag, const Target &target);
  // The drag left the tab without a drop.
  void draggingEnded();
  VQOperationQueue &importQueue() { return importQueue_; }

  // The project settings of a video asset's media; none for other assets
  // and for media without a usable size or rate.
  static std::optional<QVariantMap> videoSettingsForAsset(const vq_sptr<zi_asset> &asset);

signals:
  void willPerformDrop();
  void didPerformDrop();

private:
  void startImport(quint64 sequence, const QList<VQImportJob::Ptr> &jobs, double rate);
  void addAssetFromImportJob(const VQImportJob::Ptr &job, double rate);
  void perform(const Target &target);
  void updateSettingsFromDrop(const VQDragSession &session);

  QPointer<VQTimelineViewController> tab_;
  VQOperationQueue importQueue_;
  mutable QMutex lock_;
  VQDragSession session_; // under lock_
  std::shared_ptr<VQOperation> importDidFinishOp_;
  quint64 sequence_ = 0;
};

// The length of segments laid end to end on frame boundaries, each rounded
// to whole frames on its own.
double VQSegmentsFrameDuration(const VQSegmentList &segments, double rate);
