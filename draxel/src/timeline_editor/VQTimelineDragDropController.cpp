/*
 * Runs the drags of one timeline tab, from the press on a clip box to the end of the edit a drop
 * makes. A drag with a new sequence number is split into import jobs, each followed by a refresh
 * that rebuilds the session, with one finishing operation waiting for them all. Feedback and drops
 * read copies of that session, which worker threads replace under sessionGuard_ while lock_ lets
 * one refresh run at a time. Around a drop, prepareTimelineDragOperation brings project and
 * library up to date, and concludeTimelineDragOperation then closes the edit and clears the drag's
 * state.
 */
#include "timeline_editor/VQTimelineDragDropController.h"

#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQTimelineControllerDelegate.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_library.h"
#include "vqbase/vq_time.h"

#include "clip_view/VQSegmentView.h"
#include "library/VQDragDropStash.h"
#include "library/VQLibraryFacade.h"
#include "library/VQMediaFiles.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQPaletteViewController.h"
#include "timeline_editor/VQTrackViewController.h"

#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <mutex>

#include <cmath>

namespace {
// The limit applies to the whole queue, so refreshes and the finishing operation take up places
// beside the imports.
constexpr int kImportJobsAtOnce = 4;

// Accepts a number stored either as a value or as text, the value first. A missing key or text
// that does not parse gives nothing rather than 0, so callers choose their own fallback. The
// dictionary itself must not be null.
std::optional<double> metaNumber(const vq_sptr<zi_dict> &meta, const char *key) {
  const vq_sptr<zi_value> value = meta->value_as<zi_value>(VQEngineStringFrom(QString::fromLatin1(key)));
  if (value && value->_count() > 0)
    return value->element_as<double>(0);
  const vq_sptr<zi_string> text = meta->value_as<zi_string>(VQEngineStringFrom(QString::fromLatin1(key)));
  bool ok = false;
  const double number = text ? VQQString(text).toDouble(&ok) : 0;
  return ok ? std::optional<double>(number) : std::nullopt;
}
// The picture a dragged item shows until real thumbnails stand in: a tile
// with the item's title.
QImage dragTile(const QString &title) {
  QImage tile(120, 68, QImage::Format_ARGB32_Premultiplied);
  tile.fill(QColor(58, 64, 78, 220));
  QPainter painter(&tile);
  painter.setPen(Qt::white);
  painter.drawText(tile.rect().adjusted(6, 4, -6, -4), Qt::AlignCenter | Qt::TextWordWrap, title);
  return tile;
}
} // namespace

// Each segment counts as the difference of its two ends in frames, and whole frames are summed, so
// no rounding error builds up. Gaps between segments do not count: at 25 frames a second, 0 to 1 s
// and 3 to 5 s give 25 + 50 = 75 frames, or 3 s.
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

// Queued refreshes hold a bare pointer to this object, so the queue has to run dry before the
// members go.
VQTimelineDragDropController::~VQTimelineDragDropController() {
  // Waiting turns the event loop: only when a drag's import is still under way.
  importQueue_.cancelAllOperations();
  if (importQueue_.operationCount() > 0)
    importQueue_.waitUntilAllOperationsAreFinished();
}

// Hands out a copy, so a caller can walk the lists without the lock while a worker replaces the
// session.
VQDragSession VQTimelineDragDropController::cachedDraggingInfo() const {
  QMutexLocker hold(&sessionGuard_);
  return session_;
}

// Also true before the first import, when there is no finishing operation yet.
bool VQTimelineDragDropController::canDropNow() const { return !importDidFinishOp_ || importDidFinishOp_->isFinished(); }

// May be called on every move of a drag: only an unknown sequence number starts an import. The
// first answer usually comes before the jobs are done, so its segments and assets can still be
// empty.
VQDragSession VQTimelineDragDropController::draggingSessionInfo(const VQDragInfo &drag) {
  if (drag.sequenceNumber == sequence_)
    return cachedDraggingInfo();
  sequence_ = drag.sequenceNumber;
  const qint64 number = qint64(drag.sequenceNumber);
  QList<VQImportJob::Ptr> jobs;
  QList<QUrl> files;
  for (const QUrl &url : drag.fileUrls())
    files << mediaFilesAtURL(url, VQDropMediaTypes);
  // The order in which jobs are appended is the order of the assets and segments in the session,
  // since refreshes walk this list. The file and clip jobs are made even when their lists are
  // empty.
  jobs << VQImportJob::newWithURLs(files, number);
  updateMedia_ = !files.isEmpty();
  if (drag.hasFormat(VQAssetRefType) && tab_ && tab_->libraryFacade())
    jobs << VQImportJob::newWithRefs(VQDragDropStash::keysFromData(drag.dataForFormat(VQAssetRefType)),
                                     tab_->libraryFacade()->lastValidLibrary(), number);
  // Keys made by another tab find nothing here.
  QList<VQSegmentModelPtr> clips;
  for (const QString &key : VQDragDropStash::keysFromData(drag.dataForFormat(VQTimelineSegmentType)))
    if (const VQSegmentModelPtr segment = segmentRefs_.value(key))
      clips << segment;
  jobs << VQImportJob::newWithSegments(clips, number);
  // The job keeps the clips in key order; this sorted copy serves the offset below and the
  // session's timelineSegments.
  VQSegmentList sorted(clips.begin(), clips.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const VQSegmentModelPtr &a, const VQSegmentModelPtr &b) { return a->bgn() < b->bgn(); });
  // From the pointer to the left edge of the first dragged clip.
  dragLocationOffset_ = initialLocationOffset_ = 0;
  if (sourceSegmentView_) {
    initialLocationOffset_ = -sourceSegmentView_->mapFrom(sourceSegmentView_->window(), draggingStartingLocation_).x();
    // Adds the widths of the boxes before the pressed one. A press 30 points into the second clip,
    // after a first one 100 points wide, gives -30 - 100 = -130. Gaps between clips are not
    // counted, and a clip without a view adds nothing.
    for (const VQSegmentModelPtr &segment : sorted) {
      VQSegmentView *view = viewForSegment(segment);
      if (view == sourceSegmentView_)
        break;
      initialLocationOffset_ -= view ? view->width() : 0;
    }
  }
  startImport(drag.sequenceNumber, jobs, timescale(), sorted);
  requestThumbnails(drag);
  return cachedDraggingInfo();
}

void VQTimelineDragDropController::startImport(quint64 sequence, const QList<VQImportJob::Ptr> &jobs, double rate,
                                               const VQSegmentList &timelineSegments) {
  {
    // The new session must be in place before anything is queued, because a refresh drops its
    // result when the sequence numbers differ.
    QMutexLocker hold(&sessionGuard_);
    session_ = VQDragSession{sequence, jobs, {}, {}, {}, timelineSegments, 0};
  }
  // Does no work itself: its being finished is what canDropNow reads.
  importDidFinishOp_ = VQOperation::create([] {}, QStringLiteral("Drop Import Finished"));
  QList<std::shared_ptr<VQOperation>> operations;
  for (const VQImportJob::Ptr &job : jobs) {
    job->setTimescale(rate);
    const std::shared_ptr<VQOperation> import = job->importOperation();
    const std::shared_ptr<VQOperation> refresh = refreshOperation(job, rate, importDidFinishOp_);
    refresh->addDependency(import);
    operations << refresh << import;
  }
  // Queued only after all dependencies are linked, so that no refresh can start ahead of its
  // import.
  for (const std::shared_ptr<VQOperation> &operation : std::as_const(operations))
    importQueue_.addOperation(operation);
  importQueue_.addOperation(importDidFinishOp_);
}

std::shared_ptr<VQOperation> VQTimelineDragDropController::refreshOperation(const VQImportJob::Ptr &job, double rate,
                                                                          const std::shared_ptr<VQOperation> &finished) {
  // The refresh holds the finishing operation weakly: that one holds the refresh.
  const std::weak_ptr<VQOperation> weakFinished = finished;
  const std::shared_ptr<VQOperation> refresh =
      VQOperation::create([this, job, rate, weakFinished] { addAssetFromImportJob(job, rate, weakFinished.lock()); });
  // Holds for a repeated refresh too: the finishing operation is still waiting for the refresh
  // that is running now, so the new dependency arrives in time.
  finished->addDependency(refresh);
  return refresh;
}

void VQTimelineDragDropController::addAssetFromImportJob(const VQImportJob::Ptr &job, double rate,
                                                         const std::shared_ptr<VQOperation> &finished) {
  // Refreshes take turns; a busy lock never blocks a worker: the refresh goes
  // to the back of the queue and the drag's import finishes only after it.
  if (!lock_.tryLock()) {
    // The repeat needs no dependency on the import, which was done before this refresh first ran.
    if (finished)
      importQueue_.addOperation(refreshOperation(job, rate, finished));
    return;
  }
  // Takes over the lock that tryLock already holds, so every return below releases it.
  std::unique_lock<QMutex> hold(lock_, std::adopt_lock);
  const VQDragSession current = cachedDraggingInfo();
  if (current.session != quint64(job->draggingSequenceNumber()))
    return;
  // The copy keeps the sequence number, jobs and timelineSegments. The other lists are rebuilt
  // from all jobs instead of appended to, so refreshes may run in any order or again without
  // making duplicates.
  VQDragSession next = current;
  next.assets.clear();
  next.segments.clear();
  next.storynodes.clear();
  for (const VQImportJob::Ptr &each : std::as_const(current.importJobs)) {
    if (const auto asset = each->asset())
      next.assets << asset;
    if (const auto segment = each->segment())
      next.segments.push_back(segment);
    if (const auto node = each->storynode())
      next.storynodes << node;
  }
  next.duration = VQSegmentsFrameDuration(next.segments, rate);
  // Taken while lock_ is held. Code that holds sessionGuard_ must therefore never wait for lock_,
  // or the two could block each other.
  QMutexLocker replacing(&sessionGuard_);
  // Checked again as it is replaced: a newer drag may have begun meanwhile,
  // and an earlier drag's refresh must not replace its session.
  if (session_.session == next.session)
    session_ = std::move(next);
}

// The first asset with usable settings decides; later ones are not looked at.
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
  // Missing fields become 0, which the range check refuses. The check is written as a negated
  // whole so that NaN fails it as well, and its upper bound keeps the casts to quint32 in range.
  const double width = metaNumber(meta, "width").value_or(0);
  const double height = metaNumber(meta, "height").value_or(0);
  const double rate = metaNumber(meta, "timescale").value_or(0);
  // No size or rate: no "Custom 0 x 0" and no rate 0; the next video is tried.
  if (!(width >= 1 && height >= 1 && width <= 1e6 && height <= 1e6 && std::isfinite(rate) && rate > 0))
    return std::nullopt;
  // Fractions of a size are cut off, and the rate is written in its shortest exact form: 25.0
  // becomes "25".
  return QVariantMap{
      {QStringLiteral("project.video.format"), VQAdditions::videoResolutionWithSize(quint32(width), quint32(height))},
      {QStringLiteral("project.video.frameRate"), QString::number(rate, 'g', QLocale::FloatingPointShortest)},
      {QStringLiteral("project.audio.format"), QStringLiteral("Stereo")},
      {QStringLiteral("project.format.next.clip"), QStringLiteral("NO")}};
}

void VQTimelineDragDropController::draggingEnded() {
  // Forgetting the number means that the same drag, coming back over the tab, is imported afresh.
  sequence_ = 0;
  hideInfo();
  // Without a drop the new-track row has nothing to become.
  removeTemporaryRow();
}

double VQTimelineDragDropController::timescale() const { return tab_ ? tab_->timescale() : 0; }

void VQTimelineDragDropController::requestThumbnails(const VQDragInfo &drag) {
  // A drag of clips keeps the pictures made when it began.
  if (!drag.hasFormat(VQAssetRefType) && drag.fileUrls().isEmpty())
    return;
  dragFromTimeline_ = false;
  dragImages_.clear();
  for (const QVariant &entry : VQDragDropStash::stash().entries(drag, VQAssetRefType)) {
    const auto asset = VQObjectFromVariant(entry.toMap().value(QStringLiteral("VQAsset")));
    const vq_sptr<zi_asset> engine = asset ? vq_query<zi_asset>(asset->base()) : nullptr;
    const vq_sptr<zi_dict> meta = engine ? engine->_meta() : nullptr;
    const vq_sptr<zi_string> name = meta ? meta->value_as<zi_string>(VQEngineStringFrom(QStringLiteral("name"))) : nullptr;
    // An entry that is no engine asset gets no tile, while an asset without a name gets an
    // untitled one.
    if (engine)
      dragImages_ << dragTile(name ? VQQString(name) : QString());
  }
  for (const QUrl &url : drag.fileUrls())
    dragImages_ << dragTile(QFileInfo(url.toLocalFile()).fileName());
}

std::optional<VQDragInfo> VQTimelineDragDropController::beginDraggingSessionAt(const QPointF &pressAt,
                                                                             VQSegmentView *view,
                                                                             const QPointF &now) {
  const VQSegmentModelPtr pressed = segmentForView(view);
  if (!tab_ || !pressed || pressed->isLocked())
    return std::nullopt;
  // Compares squared distances: with a threshold of 4, a move of (2, 3) gives 13 and is too short,
  // while (3, 3) gives 18 and passes 16.
  const QPointF moved = now - pressAt;
  // Exactly the threshold starts the drag.
  if (draggingThreshold * draggingThreshold > QPointF::dotProduct(moved, moved))
    return std::nullopt;
  sourceSegmentView_ = view;
  VQSegmentList dragged = tab_->selectedSegments();
  if (VQPaletteViewController *palette = tab_->paletteViewController())
    for (const VQSegmentModelPtr &segment : palette->selectionController()->selectedSegments())
      dragged.push_back(segment);
  // A press outside the selection drags that clip alone and clears the tab's selection.
  if (std::find(dragged.begin(), dragged.end(), pressed) == dragged.end()) {
    dragged = {pressed};
    tab_->deselectAll(nullptr);
  }
  dragFromTimeline_ = true;
  dragImages_.clear();
  segmentRefs_.clear();
  QStringList keys;
  // Locked clips of the selection stay behind. The pressed clip was checked above, so at least one
  // key results.
  for (const VQSegmentModelPtr &segment : dragged) {
    if (segment->isLocked())
      continue;
    // The drag carries only these keys; draggingSessionInfo turns them back into clips through
    // segmentRefs_, which the next clip drag or a concluded drop empties.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    segmentRefs_.insert(key, segment);
    keys << key;
    VQSegmentView *shown = viewForSegment(segment);
    dragImages_ << (shown ? shown->grab().toImage() : dragTile(segment->title()));
  }
  draggingStartingLocation_ = pressAt;
  VQDragInfo drag;
  drag.sequenceNumber = VQDragInfo::nextSequenceNumber();
  drag.data.insert(VQTimelineSegmentType, VQDragDropStash::itemData(keys));
  drag.source = this;
  drag.fromThisProcess = true;
  startRippleTimer();
  return drag;
}

void VQTimelineDragDropController::startRippleTimer() {
  doRipple_ = false;
  if (!tab_)
    return;
  // The clock takes milliseconds: a snapDelay of 0.5 waits 500.
  rippleTimer_ = tab_->clock().after(int(snapDelay * 1000), this, [this] { doRipple_ = true; });
}

// Opens the gate at once instead of waiting for the delay; without a timer it does nothing.
void VQTimelineDragDropController::fireRippleTimer() {
  if (!tab_ || !rippleTimer_)
    return;
  tab_->clock().cancel(rippleTimer_);
  rippleTimer_ = 0;
  doRipple_ = true;
}

void VQTimelineDragDropController::updateDraggedAssets(const std::vector<std::shared_ptr<VQObject>> &assets) {
  if (assets.empty())
    return;
  QMutexLocker hold(&sessionGuard_);
  for (const std::shared_ptr<VQObject> &asset : assets)
    session_.assets << asset;
}

// Needs a live tab. The assets go to the library before the model is given that library.
void VQTimelineDragDropController::prepareTimelineDragOperation() {
  const VQDragSession session = cachedDraggingInfo();
  if (tab_->shouldUpdateProjectSettings())
    updateSettingsFromDrop(session);
  if (!session.assets.isEmpty())
    tab_->libraryFacade()->replaceAssets(session.assets);
  if (const VQTimelineModelPtr model = tab_->representedObject())
    model->setLibrary(tab_->libraryFacade()->localLibrary());
}

void VQTimelineDragDropController::concludeTimelineDragOperation(const QString &title) {
  // A fresh copy, so it includes assets that updateDraggedAssets added after the drop was
  // prepared.
  const VQDragSession session = cachedDraggingInfo();
  sequence_ = 0;
  if (tab_) {
    if (!session.assets.isEmpty())
      tab_->libraryFacade()->replaceAssets(session.assets);
    QVariantList assets;
    for (const std::shared_ptr<VQObject> &asset : session.assets)
      assets << VQVariantFromObject(asset);
    auto info = std::make_shared<VQTimelineConclusionInfo>(
        QVariantMap{{QStringLiteral("assets"), assets}, {QStringLiteral("updateMedia"), updateMedia_}});
    info->segments = session.segments;
    if (!title.isEmpty())
      info->info.insert(QStringLiteral("info"), title);
    // Concludes only an edit that is still open.
    if (const VQTimelineModelPtr model = tab_->representedObject(); model && model->isEditing())
      model->concludeEditingOperation(info);
    // Asked again because concluding the edit may have destroyed the tab, which sets the pointer
    // to null.
    if (tab_)
      tab_->deselectAll(nullptr);
  }
  // From here on the state is cleared even when the tab is gone, and the signal goes out last so
  // that listeners find the drag over.
  draggingStartingLocation_ = QPointF();
  sourceSegmentView_ = nullptr;
  segmentRefs_.clear();
  removeTemporaryRow();
  emit didPerformDrop();
}
