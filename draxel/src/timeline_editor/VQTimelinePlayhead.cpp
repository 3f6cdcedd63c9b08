// The tab's playhead: snapped moves reported to clips and document, the
// drawn line and read-out, following the player, and the canvas growing
// with the timeline.
#include "timeline_editor/VQTimelineViewController.h"

#include "clip_view/VQSegmentViewController.h"
#include "document/VQFrameRequests.h"
#include "kit/VQOperationQueue.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQEngineBridge.h"
#include "story_view/VQParentBarController.h"
#include "story_view/VQParentBarView.h"
#include "timeline/VQHandleView.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQTrackViewController.h"

#include "vqbase/vq_library.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_timeline.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

// Moves the playhead to the frame for the given time, redraws it and tells the clips at once, and
// reports to the document later through sendTimeChangedUpdate. While player_ is set the call does
// nothing.
void VQTimelineViewController::setPlayhead(double seconds) {
  if (player_)
    return; // the player owns the playhead while it plays this timeline
  const double rate = timescale();
  const double snapped = vq_time_from_frames(vq_time_to_frames(seconds, rate), rate);
  // Exact equality works because the stored value normally came from the same frame round trip. A
  // drag within one frame therefore causes no redraw and no report, and a time that is not finite
  // never reaches playhead_ here.
  if (!std::isfinite(snapped) || snapped == playhead_)
    return;
  // Stored before the calls below, since reflectMovedPlayhead reads the member.
  playhead_ = snapped;
  reflectMovedPlayhead();
  for (VQSegmentViewController *clip : segmentControllers())
    clip->timeChanged(playhead_);
  // Several moves within one event share a single report. Clips, by contrast, have been told of
  // each move above.
  if (playheadReportPending_)
    return;
  // Reported after the event that moved it, with the value current then.
  playheadReportPending_ = true;
  QPointer<VQTimelineViewController> self(this);
  // The flag is cleared before sending, so a move made in answer to the report queues a report of
  // its own. With this object as context the call is dropped if the controller is destroyed first.
  QTimer::singleShot(0, this, [this] {
    playheadReportPending_ = false;
    sendTimeChangedUpdate(playhead_);
  });
}

// Only draws: nothing is stored or reported. A playhead that is not finite is drawn at time 0 and
// the read-out keeps its last text.
void VQTimelineViewController::reflectMovedPlayhead() {
  if (!timelineView_)
    return;
  timelineView_->setPlayheadPosition(timeToXPoint(std::isfinite(playhead_) ? playhead_ : 0));
  if (timecodeDisplay_ && std::isfinite(playhead_))
    timecodeDisplay_->updateTimecodeLabel(VQAdditions::timecodeWithTimeInSeconds(playhead_, timescale()));
}

// Puts the playhead's own time back on the read-out and asks the document for its frame. Leaving
// the view and ending scrubbing call it because showPointerTime has shown the pointer's time there
// meanwhile.
void VQTimelineViewController::gotoPlayhead() {
  if (timecodeDisplay_)
    timecodeDisplay_->updateTimecodeLabel(VQAdditions::timecodeWithTimeInSeconds(playhead_, timescale()));
  if (!docDelegate_ || !model_)
    return;
  docDelegate_->documentStateUpdateRequest(QVariantMap{{VQInfoTimestamp, playhead_},
                                                       {VQInfoTimescale, timescale()},
                                                       {VQInfoHandle, VQVariantFromObject(model_->handleObject())},
                                                       {VQInfoBgnTimestamp, model_->bgn()},
                                                       {VQInfoEndTimestamp, model_->end()}});
}

void VQTimelineViewController::sendTimeChangedUpdate(double seconds) {
  if (!docDelegate_ || !model_)
    return;
  docDelegate_->timeChanged({{VQInfoPin, VQVariantFromObject(model_->timelineObject())},
                             {VQInfoHandle, VQVariantFromObject(model_->handleObject())},
                             {VQInfoTimestamp, seconds}});
}

// Gathers any number of requests made before the event loop runs again into one updateDuration
// call. Code that needs the width immediately, such as zooming, calls updateDuration itself.
void VQTimelineViewController::setNeedsUpdateDuration() {
  if (durationUpdatePending_)
    return;
  durationUpdatePending_ = true;
  QTimer::singleShot(0, this, [this] {
    durationUpdatePending_ = false;
    updateDuration();
  });
}

void VQTimelineViewController::updateDuration() {
  // A tab whose window took its views away has no canvas to grow.
  if (!view())
    return;
  const double duration = model_ ? model_->duration() : 0;
  // Measured from the origin offset, with fixed extra room. A needed width of 1000 against a
  // minimum of 800 sets 2000, so the canvas is not resized again until more than 2000 is needed.
  const double width = durationToLength(duration + originTimeOffset()) + VQTimelineView::extraWidth;
  // The canvas never shrinks here; it doubles past the end so a drag has room.
  if (width > timelineView_->canvasMinimumWidth())
    timelineView_->setCanvasMinimumWidth(2 * width);
}

// Scrolls by as many pixels as the pointer is outside the viewport, so pulling further out scrolls
// faster: 15 pixels past the left edge moves the view back by 15. Inside the viewport nothing
// happens.
void VQTimelineViewController::autoscrollTo(const QPointF &windowPoint) {
  QScrollArea *scroll = timelineView_->scrollView();
  const QPointF p = scroll->viewport()->mapFrom(scroll->window(), windowPoint);
  QScrollBar *bar = scroll->horizontalScrollBar();
  if (p.x() < 0)
    bar->setValue(bar->value() + int(p.x()));
  else if (p.x() > scroll->viewport()->width())
    bar->setValue(bar->value() + int(p.x() - scroll->viewport()->width()));
}

// ---- parent markers ----

VQParentBarView *VQTimelineViewController::parentBarView() { return timelineView_->parentBarView(); }
QWidget *VQTimelineViewController::parentInView() { return timelineView_->parentInView(); }
QWidget *VQTimelineViewController::parentOutView() { return timelineView_->parentOutView(); }
QWidget *VQTimelineViewController::parentEditBlockerView() { return timelineView_->parentEditBlockerView(); }
QWidget *VQTimelineViewController::timelineOriginMarkerView() { return timelineView_->timelineOriginMarkerView(); }
VQDemiView *VQTimelineViewController::parentInDemiView() { return timelineView_->parentInDemiView(); }
VQDemiView *VQTimelineViewController::parentOutDemiView() { return timelineView_->parentOutDemiView(); }

// The user's choice is tested first, before any lookup. After that the markers need a library,
// this node and a parent node, and the parent's timeline must hold at least one segment that uses
// this node.
bool VQTimelineViewController::shouldDrawParentInOutMarkers() const {
  if (parentBarHiddenByUser_ || !model_)
    return false;
  const vq_sptr<zi_library> library = model_->library();
  const vq_sptr<zi_storynode> node = model_->node();
  const std::shared_ptr<VQObject> parentObject = model_->parentNodeObj();
  const auto parent = parentObject ? vq_query<zi_storynode>(parentObject->base()) : nullptr;
  if (!library || !node || !parent)
    return false;
  // A show has no parent markers.
  const vq_sptr<zi_asset> asset = library->_asset(node->_handle());
  // Each link of the chain may be absent. A node without an asset, metadata or a level is simply
  // not taken for a show, and the test goes on.
  const auto level = asset && asset->_meta() ? asset->_meta()->value_as<zi_string>(zi_string::create("level")) : nullptr;
  if (level && VQQString(level) == QLatin1String("Show"))
    return false;
  const vq_sptr<zi_asset> parentAsset = library->_asset(parent->_handle());
  const auto parentTimeline = parentAsset ? vq_query<zi_timeline>(parentAsset->_object()) : nullptr;
  const vq_sptr<zi_array> uses = parentTimeline ? zi_timeline::find_segments(parentTimeline, node->_handle()) : nullptr;
  return uses && uses->_count() > 0;
}

void VQTimelineViewController::updateParentInOutMarkers() {
  if (!parentBar_ || !model_)
    return;
  const double in = model_->parent_in(), out = model_->parent_out();
  // Two zeros count as no range, so the bar keeps the positions it had.
  if (in != 0 || out != 0)
    parentBar_->setParentIn(timeToXPoint(in), timeToXPoint(out));
  const bool hide = !shouldDrawParentInOutMarkers();
  // True just when the bar is showing and is to go on showing. Then only the handles need moving,
  // and the layout is spared a visibility change.
  if (hide == timelineView_->parentBarView()->isHidden() && !hide) {
    parentBar_->updateHandlePositions();
    return;
  }
  parentBar_->setHidden(hide);
  timelineView_->parentBarDidChangeVisibility();
  // Handles are placed only after the bar is visible and the timeline view has been told of the
  // change.
  if (!hide)
    parentBar_->updateHandlePositions();
}

// ---- following playback ----

void VQTimelineViewController::playerWillStart(const QVariantMap &info, QObject *player) {
  if (!model_)
    return;
  const auto handle = VQObjectFromVariant(info.value(VQInfoHandle));
  const auto mine = model_->handleObject();
  // The wrapper objects may differ for one and the same handle, so the objects beneath them are
  // compared. A start for another timeline leaves this tab alone.
  if (!handle || !mine || handle->base() != mine->base())
    return;
  // From here on setPlayhead refuses moves. Without a player object the controller stands in for
  // it, because a null player_ means that nothing is playing.
  player_ = player ? player : this;
  savedPlayhead_ = playhead_;
  if (timecodeDisplay_)
    timecodeDisplay_->setFlag(VQTimecodeDisplay::VQplaybackDropped, 0);
}

void VQTimelineViewController::playbackUpdate(const QVariantMap &info) {
  // A tab whose window took its views away has no playhead left to move.
  if (info.isEmpty() || !player_ || !model_ || !timelineView_)
    return;
  const auto pin = VQObjectFromVariant(info.value(VQInfoPin));
  const auto handle = VQObjectFromVariant(info.value(VQInfoHandle));
  const auto timeline = model_->timelineObject();
  const auto mine = model_->handleObject();
  // Either match is enough: the pinned timeline or the handle.
  if ((pin && timeline && pin->base() == timeline->base()) || (handle && mine && handle->base() == mine->base())) {
    // Written directly, since setPlayhead refuses moves while player_ is set. The time is not
    // snapped, so it can lie between frames until playerDidStop settles it.
    playhead_ = info.value(VQInfoTimestamp).toDouble();
    // Drawing waits for the event loop and reads the member then, so updates that arrive close
    // together draw the newest time.
    QTimer::singleShot(0, this, [this] { reflectMovedPlayhead(); });
  }
  if (timecodeDisplay_)
    timecodeDisplay_->setFlag(VQTimecodeDisplay::VQplaybackDropped,
                              info.contains(QStringLiteral("VQPlaybackStatusLate")) ? 1 : 0);
}

void VQTimelineViewController::playerDidStop(QObject *player) {
  if (!player_ || !timelineView_)
    return;
  // A different player is only logged; playback ends for this tab all the same.
  if (player != player_)
    qInfo("player mismatch");
  // Must be cleared before setPlayhead is called below, which would otherwise return at once.
  player_ = nullptr;
  const double last = playhead_;
  // NaN equals nothing, so setPlayhead cannot take the settled position for the one it already
  // has.
  playhead_ = std::nan("");
  const double rate = timescale();
  const double snapped = vq_time_from_frames(vq_time_to_frames(last, rate), rate);
  // Stopping exactly on a frame moves nothing and sends nothing.
  if (snapped == last) {
    // Puts back the time that NaN replaced above; only the drawing needs refreshing.
    playhead_ = last;
    reflectMovedPlayhead();
    return;
  }
  // Settles on a frame and reports it: at 25 frames per second a stop at 2.01 seconds ends on
  // frame 50, at 2.00.
  setPlayhead(last);
}
