#include "timeline_editor/VQTimelineDragDropController.h"

#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQTimelineControllerDelegate.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_library.h"
#include "vqbase/vq_time.h"

#include <QLocale>
#include <QMutexLocker>

#include <cmath>

namespace {
constexpr int kImportJobsAtOnce = 4;

std::optional<double> metaNumber(const vq_sptr<zi_dict> &meta, const char *key) {
  const vq_sptr<zi_value> value = meta->value_as<zi_value>(VQEngineStringFrom(QString::fromLatin1(key)));
  if (value && value->_count() > 0)
    return value->element_as<double>(0);
  const vq_sptr<zi_string> text = meta->value_as<zi_string>(VQEngineStringFrom(QString::fromLatin1(key)));
  bool ok = false;
  const double number = text ? VQQString(text).toDouble(&ok) : 0;
  return ok ? std::optional<double>(number) : std::nullopt;
}
} // namespace

double VQSegmentsFrameDuration(const VQSegmentList &segments, double rate) {
  int64_t frames = 0;
  for (const VQSegmentModelPtr &segment : segments)
    frames += vq_time_to_frames(segment->end(), rate) - vq_time_to_frames(segment->bgn(), rate);
  return vq_time_from_frames(frames, rate);
}

VQTimelineDragDropController::VQTimelineDragDropController(VQTimelineViewController *tab)
    : QObject(tab), tab_(tab) {
  importQueue_.setMaxConcurrentOperationCount(kImportJobsAtOnce);
}

VQTimelineDragDropController::~VQTimelineDragDropController() {
  // Waiting turns the event loop: only when a drag's import is still under way.
  importQueue_.cancelAllOperations();
  if (importQueue_.operationCount() > 0)
    importQueue_.waitUntilAllOperationsAreFinished();
}

VQDragSession VQTimelineDragDropController::cachedDraggingInfo() const {
  QMutexLocker hold(&lock_);
  return session_;
}

bool VQTimelineDragDropController::canDropNow() const { return !importDidFinishOp_ || importDidFinishOp_->isFinished(); }

VQDragSession VQTimelineDragDropController::draggingSessionInfo(const VQDragInfo &drag) {
  if (drag.sequenceNumber == sequence_)
    return cachedDraggingInfo();
  sequence_ = drag.sequenceNumber;
  QList<QUrl> files;
  for (const QUrl &url : drag.fileUrls())
    files << VQMediaFilesAtURL(url);
  const double rate = tab_ ? tab_->timescale() : 25;
  startImport(drag.sequenceNumber, VQImportJob::newWithURLs(files, qint64(drag.sequenceNumber)), rate);
  return cachedDraggingInfo();
}

void VQTimelineDragDropController::startImport(quint64 sequence, const QList<VQImportJob::Ptr> &jobs, double rate) {
  {
    QMutexLocker hold(&lock_);
    session_ = VQDragSession{sequence, jobs, {}, {}, {}, 0};
  }
  importDidFinishOp_ = VQOperation::create([] {}, QStringLiteral("Drop Import Finished"));
  QList<std::shared_ptr<VQOperation>> operations;
  for (const VQImportJob::Ptr &job : jobs) {
    job->setTimescale(rate);
    const std::shared_ptr<VQOperation> import = job->importOperation();
    const std::shared_ptr<VQOperation> refresh = VQOperation::create([this, job, rate] { addAssetFromImportJob(job, rate); });
    refresh->addDependency(import);
    importDidFinishOp_->addDependency(refresh);
    operations << refresh << import;
  }
  for (const std::shared_ptr<VQOperation> &operation : std::as_const(operations))
    importQueue_.addOperation(operation);
  importQueue_.addOperation(importDidFinishOp_);
}

void VQTimelineDragDropController::addAssetFromImportJob(const VQImportJob::Ptr &job, double rate) {
  QMutexLocker hold(&lock_);
  // A refresh of an earlier drag must not replace the newer drag's session.
  if (session_.session != quint64(job->draggingSequenceNumber()))
    return;
  VQDragSession next = session_;
  next.assets.clear();
  next.segments.clear();
  next.storynodes.clear();
  for (const VQImportJob::Ptr &each : std::as_const(session_.importJobs)) {
    if (const auto asset = each->asset())
      next.assets << asset;
    if (const auto segment = each->segment())
      next.segments.push_back(segment);
    if (const auto node = each->storynode())
      next.storynodes << node;
  }
  next.duration = VQSegmentsFrameDuration(next.segments, rate);
  session_ = std::move(next);
}

bool VQTimelineDragDropController::performDragOperation(const VQDragInfo &drag, const Target &target) {
  if (!tab_ || !tab_->representedObject())
    return false;
  draggingSessionInfo(drag);
  if (cachedDraggingInfo().importJobs.isEmpty())
    return false;
  emit willPerformDrop();
  if (canDropNow()) {
    perform(target);
    return true;
  }
  // The drop waits for the import; it keeps its target until it runs.
  QPointer<VQTimelineDragDropController> self(this);
  const std::shared_ptr<VQOperation> deferred = VQOperation::create([self, target] {
    if (self)
      self->perform(target);
  });
  deferred->addDependency(importDidFinishOp_);
  VQOperationQueue::mainQueue().addOperation(deferred);
  return true;
}

void VQTimelineDragDropController::draggingEnded() { sequence_ = 0; }

void VQTimelineDragDropController::perform(const Target &target) {
  const VQDragSession session = cachedDraggingInfo();
  sequence_ = 0;
  const VQTimelineModelPtr model = tab_ ? tab_->representedObject() : nullptr;
  if (!model || session.segments.empty()) {
    emit didPerformDrop();
    return;
  }
  if (tab_->shouldUpdateProjectSettings())
    updateSettingsFromDrop(session);
  const double end = target.time + session.duration;
  const VQTrackList &tracks = model->tracks();
  VQTrackModelPtr track = target.trackIndex >= 0 && size_t(target.trackIndex) < tracks.size()
                              ? tracks[size_t(target.trackIndex)]
                              : nullptr;
  if (track) {
    // Over a locked track or clip the drop gives no operation.
    bool locked = track->isLocked();
    for (const VQSegmentModelPtr &segment : track->segments())
      locked = locked || (segment->isLocked() && segment->bgn() < end && target.time < segment->end());
    if (locked) {
      emit didPerformDrop();
      return;
    }
  }
  model->setEditing(true);
  const bool newTrack = !track;
  if (newTrack) {
    track = std::make_shared<VQTrackModel>();
    track->setTimescale(tab_->timescale());
  } else {
    track->deleteRangeBgn(target.time, end);
  }
  VQSegmentList segments;
  for (const VQSegmentModelPtr &segment : session.segments)
    segments.push_back(segment->copy());
  track->insertSegments(segments, target.time);
  if (newTrack)
    model->insertTrack(track, qsizetype(tracks.size()));
  QVariantList assets;
  for (const std::shared_ptr<VQObject> &asset : session.assets)
    assets << VQVariantFromObject(asset);
  model->concludeEditingOperation(std::make_shared<VQTimelineConclusionInfo>(
      QVariantMap{{QStringLiteral("assets"), assets}, {QStringLiteral("updateMedia"), true}}));
  emit didPerformDrop();
}

void VQTimelineDragDropController::updateSettingsFromDrop(const VQDragSession &session) {
  for (const std::shared_ptr<VQObject> &asset : session.assets)
    if (const auto settings = videoSettingsForAsset(asset ? vq_query<zi_asset>(asset->base()) : nullptr)) {
      tab_->updateProjectSettings(*settings);
      return;
    }
}

std::optional<QVariantMap> VQTimelineDragDropController::videoSettingsForAsset(const vq_sptr<zi_asset> &asset) {
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  const vq_sptr<zi_string> type = meta ? meta->value_as<zi_string>(VQEngineStringFrom(QStringLiteral("type"))) : nullptr;
  if (!type || !VQQString(type).toLower().contains(QLatin1String("video")))
    return std::nullopt;
  const double width = metaNumber(meta, "width").value_or(0);
  const double height = metaNumber(meta, "height").value_or(0);
  const double rate = metaNumber(meta, "timescale").value_or(0);
  // No size or rate: no "Custom 0 x 0" and no rate 0; the next video is tried.
  if (!(width >= 1 && height >= 1 && width <= 1e6 && height <= 1e6 && std::isfinite(rate) && rate > 0))
    return std::nullopt;
  return QVariantMap{
      {QStringLiteral("project.video.format"), VQAdditions::videoResolutionWithSize(quint32(width), quint32(height))},
      {QStringLiteral("project.video.frameRate"), QString::number(rate, 'g', QLocale::FloatingPointShortest)},
      {QStringLiteral("project.audio.format"), QStringLiteral("Stereo")},
      {QStringLiteral("project.format.next.clip"), QStringLiteral("NO")}};
}
