// The tab's side of an edit: live read-outs at every step (timecode,
// inspector "Time", the frames at the edit point in the viewer) and, at the
// conclusion, one library update for the whole gesture.
#include "timeline_editor/VQTimelineViewController.h"

#include "clip_view/VQSegmentViewController.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibraryFacade.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQEditPointFrames.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQEditingOperations.h"

#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace {
// Zero, negative, infinite and NaN rates all give the default rate; NaN is caught by the first
// test, since every comparison with it is false. Frame requests and timecode can then count on a
// finite rate above zero.
double usableRate(double rate) { return rate > 0 && std::isfinite(rate) ? rate : VQTimelineViewController::kDefaultFrameRate; }

// The list holds addresses, so the shared operation names are compared by content without a
// QString copy for each candidate.
bool isOneOf(const QString &name, std::initializer_list<const QString *> names) {
  for (const QString *candidate : names)
    if (name == *candidate)
      return true;
  return false;
}

QList<std::shared_ptr<VQObject>> toQList(const VQObjectArray &objects) { return {objects.begin(), objects.end()}; }
} // namespace

// Finds the engine object for a model track by position: the third track in the model's list takes
// element 2 of the built timeline. With no built timeline, a track that is not in this tab's
// model, or a differing track count, it falls back to the object the track gives itself.
std::shared_ptr<VQObject> VQTimelineViewController::trackPin(const VQTrackModelPtr &track,
                                                             const std::shared_ptr<VQObject> &builtTimeline) const {
  const auto timeline = builtTimeline ? vq_query<zi_timeline>(builtTimeline->base()) : nullptr;
  const vq_sptr<zi_array> built = timeline ? timeline->_tracks() : nullptr;
  const VQTrackList tracks = model_ ? model_->tracks() : VQTrackList{};
  const auto at = std::find(tracks.begin(), tracks.end(), track);
  // For a track that is not found this equals the track count, which is past the last element; the
  // test below must come before its use.
  const auto index = uint64_t(at - tracks.begin());
  // Equal counts are what lets a position stand for the same track on both sides. With 4 model
  // tracks and 3 engine tracks, index 2 could name a different track.
  if (built && at != tracks.end() && built->_count() == tracks.size())
    if (const auto engineTrack = vq_query<zi_track>(built->_element(index)))
      return VQObject::newWithObject(engineTrack);
  return track->trackObject();
}

void VQTimelineViewController::timelineWillPerformEditingOperation(VQTimelineModel *,
                                                                   const std::shared_ptr<VQTimelineEditingInfo> &) {
  verifyTimescale();
  hideEdgeViews();
}

// Makes the same timescale check as a timeline edit but leaves the edge views as they are.
void VQTimelineViewController::timelineWillPerformPaletteOperation(VQTimelineModel *,
                                                                   const std::shared_ptr<VQTimelineEditingInfo> &) {
  verifyTimescale();
}

// Keeps cachedSVC_ in step with the segment controllers of the rows while a gesture runs; the
// conclusion empties it again.
void VQTimelineViewController::timelineDidBeginEditingOperation(VQTimelineModel *,
                                                                const std::shared_ptr<VQTimelineEditingInfo> &) {
  // Every step of a gesture begins again: the list stays while the rows
  // hold the same boxes.
  const auto cachedAreCurrent = [this] {
    // Compares the cache with the rows by pointer and position, so a changed order counts as stale
    // too. The loop catches a cache that is too short, and the final comparison one that is too
    // long: cached A, B, C against rows holding A, B ends with i at 2, not 3.
    qsizetype i = 0;
    for (VQTrackViewController *row : std::as_const(rows_))
      for (VQSegmentViewController *controller : row->segmentControllers())
        if (i >= cachedSVC_.size() || cachedSVC_[i++] != controller)
          return false;
    return i == cachedSVC_.size();
  };
  if (!cachedSVC_.isEmpty() && cachedAreCurrent())
    return;
  cachedSVC_.clear();
  for (VQSegmentViewController *controller : segmentControllers())
    cachedSVC_ << controller;
}

// Handles one step of a gesture. It finds the tracks and times at the segment's two ends, picks
// the frames to show by operation name and sends them to the document. The facade is given the new
// state here but is not told to post it; that waits for the conclusion. An argument that is not a
// segment ends the step at once.
void VQTimelineViewController::timelineDidPerformEditingOperation(VQTimelineModel *timeline,
                                                                  const std::shared_ptr<VQTimelineEditingInfo> &operation) {
  if (!timeline || !operation)
    return;
  const QString name = operation->editingOperationName();
  const auto segment = std::dynamic_pointer_cast<VQSegmentModel>(operation->editingOperationArgument());
  if (!segment)
    return;
  const double value = operation->editingOperationValue();
  const bool own = model_ && timeline == model_.get();
  VQTrackModelPtr inTrack, outTrack;
  // These hold for a segment in this tab's own timeline. For another timeline their addresses go
  // to viewableTracksForSegment, which can replace them.
  double inTime = segment->bgn(), outTime = segment->end();
  // A model in the middle of an edit builds its engine objects anew on every
  // request: the timeline built for the facade also gives the tracks' pins.
  std::shared_ptr<VQObject> builtTimeline;
  if (own) {
    builtTimeline = model_->timelineObject();
    facade_->setObject(builtTimeline, model_->metaObject(), VQHandle::fromObject(model_->handleObject()->base()));
    if (docDelegate_) {
      // The value lists start, end and duration in that order, as text with six decimals: a
      // segment from 1.5 to 4 gives "1.500000", "4.000000" and "2.500000".
      const QVariantMap time{{QStringLiteral("name"), QStringLiteral("Time")},
                             {QStringLiteral("type"), QStringLiteral("timecode")},
                             {QStringLiteral("value"), QStringList{QString::asprintf("%lf", segment->bgn()),
                                                                    QString::asprintf("%lf", segment->end()),
                                                                    QString::asprintf("%lf", segment->duration())}}};
      docDelegate_->clipModified(segment->clip(), time);
    }
    // In the tab's own timeline both ends lie on one track, so the pin made for the in side serves
    // the out side as well.
    inTrack = outTrack = model_->trackContainingSegment(segment);
    // The boxes of the edited track follow the step.
    for (VQTrackViewController *row : std::as_const(rows_))
      if (row->track() == inTrack)
        row->updateChangedSegmentViews();
  } else {
    // For a timeline that is not this tab's model, the facade and the inspector are left alone;
    // only the frames and the read-out follow the step.
    timeline->viewableTracksForSegment(segment, &inTrack, &inTime, &outTrack, &outTime);
  }
  // Without a track for each end there are no frames to ask for. For the tab's own timeline the
  // facade and the inspector have already been brought up to date by now.
  if (!inTrack || !outTrack)
    return;
  // Frame offsets are counted at the rate of the track they are taken from, while r serves only
  // the timecode read-out.
  const double rIn = usableRate(inTrack->timescale()), rOut = usableRate(outTrack->timescale());
  const double r = own ? timescale() : usableRate(timeline->timescale());
  const auto inPin = trackPin(inTrack, builtTimeline);
  const auto outPin = outTrack == inTrack ? inPin : trackPin(outTrack, builtTimeline);
  QVariantList frames;
  // Stays empty for slides, slips and transitions, so those steps do not change the timecode
  // label.
  std::optional<double> readout;
  // An edit of one edge asks for two frames around the cut: offset -1 for the one before it and
  // offset 0 for the one at it.
  if (isOneOf(name, {&VQTimelineEditingOperationOverwriteIn, &VQTimelineEditingOperationRollIn,
                     &VQTimelineEditingOperationRippleIn})) {
    frames << VQFrameInfoAtFrameOffset(inPin, -1, rIn, inTime) << VQFrameInfoAtFrameOffset(inPin, 0, rIn, inTime);
    readout = inTime;
  } else if (isOneOf(name, {&VQTimelineEditingOperationOverwriteOut, &VQTimelineEditingOperationRollOut,
                            &VQTimelineEditingOperationRippleOut})) {
    frames << VQFrameInfoAtFrameOffset(outPin, -1, rOut, outTime) << VQFrameInfoAtFrameOffset(outPin, 0, rOut, outTime);
    readout = outTime;
  } else if (isOneOf(name, {&VQTimelineEditingOperationSlide, &VQTimelineEditingOperationSlip})) {
    // Both edges matter here, so four frames are sent: the pair around the in point first, then
    // the pair around the out point.
    frames << VQFrameInfoAtFrameOffset(inPin, -1, rIn, inTime) << VQFrameInfoAtFrameOffset(inPin, 0, rIn, inTime)
           << VQFrameInfoAtFrameOffset(outPin, -1, rOut, outTime) << VQFrameInfoAtFrameOffset(outPin, 0, rOut, outTime);
  } else if (isOneOf(name, {&VQTimelineEditingOperationTransitionInSolo, &VQTimelineEditingOperationTransitionOutSolo,
                            &VQTimelineEditingOperationTransitionIn, &VQTimelineEditingOperationTransitionOut})) {
    const auto context = VQDisabledContext();
    // Shows the first and last frames of the span: offset 0 at the in time, and offset -1 at the
    // out time because the out time itself lies just past the span.
    frames << VQFrameInfoAtFrameOffsetWithContext(inPin, 0, rIn, inTime, context)
           << VQFrameInfoAtFrameOffsetWithContext(inPin, -1, rIn, outTime, context);
  } else if (name == VQTimelineEditingOperationTransitionCut) {
    const auto context = VQDisabledContext();
    // The cut is placed by the operation's value, not by either end of the segment; this is the
    // one branch that uses that value.
    frames << VQFrameInfoAtFrameOffsetWithContext(inPin, -1, rIn, value, context)
           << VQFrameInfoAtFrameOffsetWithContext(inPin, 0, rIn, value, context);
  }
  if (readout && timecodeDisplay_)
    timecodeDisplay_->updateTimecodeLabel(VQAdditions::timecodeWithTimeInSeconds(*readout, r));
  if (isOneOf(name, {&VQTimelineEditingOperationRippleIn, &VQTimelineEditingOperationRippleOut}))
    if (auto *overlay = qobject_cast<VQSelectionView *>(operation->editingOperationView()))
      if (overlay->segment() && overlay->segment()->arc() && overlay->segmentView())
        overlay->segmentView()->update();
  // An operation name that matches no branch leaves the list empty, and the document is then not
  // asked for anything.
  if (docDelegate_ && !frames.isEmpty())
    docDelegate_->documentStateUpdateRequest(frames);
}

// Palette edits take their frames from the clip itself at its source in and out times, so no track
// or pin is looked up. Ripple in, ripple out and slip are handled; other names request nothing.
void VQTimelineViewController::timelineDidPerformPaletteOperation(VQTimelineModel *,
                                                                  const std::shared_ptr<VQTimelineEditingInfo> &operation) {
  const auto segment = operation ? std::dynamic_pointer_cast<VQSegmentModel>(operation->editingOperationArgument()) : nullptr;
  if (!segment || !docDelegate_)
    return;
  const double r = timescale();
  const QString name = operation->editingOperationName();
  QVariantList frames;
  if (name == VQTimelineEditingOperationRippleIn)
    frames << VQFrameInfoAtFrameOffset(segment->clip(), 0, r, segment->srcIn());
  else if (name == VQTimelineEditingOperationRippleOut)
    frames << VQFrameInfoAtFrameOffset(segment->clip(), -1, r, segment->srcOut());
  else if (name == VQTimelineEditingOperationSlip)
    frames << VQFrameInfoAtFrameOffset(segment->clip(), 0, r, segment->srcIn())
           << VQFrameInfoAtFrameOffset(segment->clip(), -1, r, segment->srcOut());
  if (!frames.isEmpty())
    docDelegate_->documentStateUpdateRequest(frames);
}

// Closes the gesture: changed assets and nodes go to the facade first, then the timeline, and one
// post covers them all. A parent timeline, if it changed, gets a second post of its own.
void VQTimelineViewController::timelineDidConcludeEditingOperation(VQTimelineModel *,
                                                                   const std::shared_ptr<VQTimelineEditingInfo> &argument) {
  // Cleared before the model is tested, so the cached controllers do not outlast the gesture even
  // when the tab has no model.
  cachedSVC_.clear();
  if (!model_)
    return;
  facade_->replaceAssets(toQList(model_->libraryUpdate()));
  facade_->replaceAssets(toQList(model_->paletteUpdate()));
  QString title = QStringLiteral("Timeline Modified");
  bool updateMedia = false;
  QString updateType = QStringLiteral("clickEvent");
  // The argument decides the title. Conclusion info brings segments, assets and perhaps a text;
  // otherwise a selection overlay gives its logging text; with neither, the default title stands.
  if (const auto info = std::dynamic_pointer_cast<VQTimelineConclusionInfo>(argument)) {
    VQObjectArray assets;
    for (const QVariant &asset : info->info.value(QStringLiteral("assets")).toList())
      assets.push_back(VQObjectFromVariant(asset));
    facade_->replaceNodes(toQList(model_->nodeUpdate(assets)));
    qsizetype shown = 0;
    for (const VQSegmentModelPtr &segment : info->segments)
      shown += viewForSegmentModel(segment) ? 1 : 0;
    const qsizetype added = qsizetype(assets.size());
    // Counted titles are for a pure drag or a pure move. Three assets and no segment with a view
    // here give "Dragged 3 Assets to timeline:"; two such segments and no assets give "Moved 2
    // Clips:". When both or neither are present, the info text is used if there is one.
    if ((shown == 0 && added > 0) || (shown > 0 && added == 0)) {
      title = shown == 0 ? QString::asprintf("Dragged %d Assets to timeline:", int(added))
                         : QString::asprintf("Moved %d Clips:", int(shown));
      // Both arguments go in with one call, so a "%1" inside a clip title is kept as text and not
      // filled in.
      for (const VQSegmentModelPtr &segment : info->segments)
        title = QStringLiteral("%1 %2").arg(title, segment->title());
    } else if (info->info.contains(QStringLiteral("info"))) {
      title = info->info.value(QStringLiteral("info")).toString();
    }
    if (info->info.contains(QStringLiteral("updateType")))
      updateType = info->info.value(QStringLiteral("updateType")).toString();
    updateMedia = info->info.value(QStringLiteral("updateMedia")).toBool();
  } else if (auto *overlay = argument ? qobject_cast<VQSelectionView *>(argument->editingOperationView()) : nullptr) {
    title = overlay->loggingInfo();
    if (overlay->segment() && overlay->segment()->arc() && overlay->segmentView())
      overlay->segmentView()->update();
  }
  const QVariantMap update{{QStringLiteral("title"), title},
                           {QStringLiteral("updateMedia"), updateMedia},
                           {QStringLiteral("time"), playhead_},
                           {QStringLiteral("resetDisabled"), qint32(1)},
                           {QStringLiteral("updateType"), updateType}};
  // The step handler sets the timeline only for the tab's own model, so the final state is set
  // here in any case before the post.
  facade_->setObject(model_->timelineObject(), model_->metaObject(), VQHandle::fromObject(model_->handleObject()->base()));
  // Keep the model alive across the install: the document may hand the tab
  // a new library (and so new rows) from inside this call.
  const VQTimelineModelPtr model = model_;
  facade_->postUpdatesWithInfo(&update);
  sendTimeChangedUpdate(playhead_);
  // A null result means there is no parent to update, and the second post is skipped.
  if (const VQTimelineModelPtr parent = model->updateParentInOut()) {
    facade_->setObject(parent->timelineObject(), parent->metaObject(),
                       VQHandle::fromObject(parent->handleObject()->base()));
    const QVariantMap parentUpdate{{QStringLiteral("title"), QStringLiteral("Timeline Parent Modified")}};
    facade_->postUpdatesWithInfo(&parentUpdate);
  }
  // Comes after the posts because they can change the model and its rows.
  updateTracks();
  // The edit's time leaves the read-out with the edit.
  reflectMovedPlayhead();
}
