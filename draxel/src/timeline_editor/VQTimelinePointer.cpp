// Presses, drags, keys and modes of a timeline tab that no clip box,
// outline or header drag used: rubber-band selection, click to move the
// playhead, razor cuts, hover scrubbing, Escape, and the selection answers
// the clip boxes ask for.
#include "timeline_editor/VQTimelineViewController.h"

#include "clip_view/VQSegmentViewController.h"
#include "document/VQFrameRequests.h"
#include "library/VQDocumentProtocol.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimelineSmallViews.h"
#include "timeline_editor/VQTimelineUpperRHSIconsView.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_editor/VQWindowPoint.h"

#include "vqbase/vq_time.h"

#include <QApplication>
#include <QCursor>
#include <QScrollArea>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace {
// Arrows with Control, Alt or Meta are left for other commands. Shift is not in the mask, so an
// arrow with Shift still counts.
bool isArrowKey(const QKeyEvent *key) {
  const int code = key->key();
  return (code == Qt::Key_Left || code == Qt::Key_Right || code == Qt::Key_Up || code == Qt::Key_Down) &&
         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}
} // namespace

bool VQTimelineViewController::eventFilter(QObject *watched, QEvent *event) {
  // Whichever child of the tab has the focus, the arrows are the tab's and
  // not the window's playback shortcuts; keys no child used end up here.
  const bool keyEvent = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
  if (watched == view() && keyEvent && isArrowKey(static_cast<QKeyEvent *>(event))) {
    // Qt sends ShortcutOverride ahead of the key press, and accepting it keeps the key from
    // triggering a shortcut. Only the press itself acts, or one stroke would step twice.
    if (event->type() == QEvent::KeyPress)
      keyDown(static_cast<QKeyEvent *>(event));
    event->accept();
    return true;
  }
  // Over the ruler and the empty canvas below the rows the razor line and
  // the scrubbed frame follow the pointer too.
  const bool overCanvasOrRuler = timelineView_ && (watched == timelineView_->canvasView() || watched == timelineView_->timeBarView());
  if (overCanvasOrRuler && event->type() == QEvent::MouseMove && (razorEnabled_ || scrubbingEnabled_)) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // A move with a button held belongs to a drag and is not taken as hovering. The event still
    // goes on to the base class afterwards.
    if (mouse->buttons() == Qt::NoButton)
      mouseMoved(mouse);
  }
  return VQViewController::eventFilter(watched, event);
}

// The one place where the tab's mouse, key and drag events are handed out. Rows, clip boxes and
// the selection forward here as well, so a press means the same wherever it was refused.
void VQTimelineViewController::timelineViewPassesEvent(VQTimelineView *, QEvent *event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    mouseDown(static_cast<QMouseEvent *>(event));
    break;
  case QEvent::MouseMove: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Only the left button makes a move a drag; with any other button, or none, it is treated as
    // hovering.
    if (mouse->buttons() & Qt::LeftButton)
      mouseDragged(mouse);
    else
      mouseMoved(mouse);
    break;
  }
  case QEvent::MouseButtonRelease:
    mouseUp(static_cast<QMouseEvent *>(event));
    break;
  case QEvent::KeyPress:
    keyDown(static_cast<QKeyEvent *>(event));
    break;
  case QEvent::Enter:
    pointerEntered(static_cast<QEnterEvent *>(event));
    break;
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
    dragEvent(static_cast<QDropEvent *>(event), event->type());
    break;
  case QEvent::DragLeave:
    dragLeft();
    break;
  case QEvent::Leave:
    // The read-out and the frame go back to the playhead after hovering. Leaving also ends razor
    // mode, while scrubbing stays on for the pointer's return.
    gotoPlayhead();
    if (razorEnabled_)
      disableRazorMode();
    break;
  default:
    break;
  }
}

void VQTimelineViewController::rowPassesPress(QMouseEvent *event) { timelineViewPassesEvent(timelineView_, event); }

void VQTimelineViewController::segmentViewPassesPress(VQSegmentView *, QMouseEvent *event) {
  // Presses a clip box refuses (razor mode) reach the tab like any other.
  timelineViewPassesEvent(timelineView_, event);
}

void VQTimelineViewController::selectionPassesEvent(QEvent *event) { timelineViewPassesEvent(timelineView_, event); }

void VQTimelineViewController::mouseDown(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  VQTimelineCanvasView *canvas = timelineView_->canvasView();
  // Events arrive here from different widgets, so the point is first taken in window coordinates
  // and then mapped to the canvas and the viewport.
  const QPointF at = VQWindowPoint(event, timelineView_);
  const QPointF inCanvas = canvas->mapFrom(canvas->window(), at);
  const QPointF inViewport = timelineView_->scrollView()->viewport()->mapFrom(canvas->window(), at);
  // Measured in the viewport and not in the canvas, so the vertical scroll position does not shift
  // the ruler's band.
  const bool onRuler = inViewport.y() < VQTimeBarView::kHeight;
  if (event->type() == QEvent::MouseButtonDblClick) {
    // A double click on empty canvas adds a track; the playhead stays.
    if (!razorEnabled_ && !onRuler && QRectF(canvas->rect()).contains(inCanvas))
      addTimelineVideoTrack();
    return;
  }
  isBoxSelecting_ = false;
  clearSelection();
  hideEdgeViews();
  // A razor press only clears the selection; the cut itself is made on release, in mouseUp.
  if (razorEnabled_)
    return;
  // A band starts only on the canvas, below the ruler, and only if clearSelection really left
  // nothing selected.
  if (QRectF(canvas->rect()).contains(inCanvas) && !onRuler && selection_->selectedSegments().empty()) {
    isBoxSelecting_ = true;
    timelineView_->startBoxSelection(inCanvas);
  }
}

// Without a band begun in mouseDown a drag does nothing here, and the release then moves the
// playhead or cuts.
void VQTimelineViewController::mouseDragged(QMouseEvent *event) {
  if (!isBoxSelecting_)
    return;
  VQTimelineCanvasView *canvas = timelineView_->canvasView();
  timelineView_->modifyBoxSelection(canvas->mapFrom(canvas->window(), VQWindowPoint(event, timelineView_)));
  modifyBoxSelection();
}

// Builds the selection afresh from the whole band on each move, so a clip drops out again when the
// band shrinks away from it.
void VQTimelineViewController::modifyBoxSelection() {
  const QRectF box = timelineView_->selectionRect();
  VQTimelineCanvasView *canvas = timelineView_->canvasView();
  VQSegmentList picked;
  for (VQSegmentViewController *controller : segmentControllers()) {
    VQTrackView *lane = controller->lane();
    if (!lane)
      continue;
    const QRect place = lane->frameOf(*controller);
    // A lane gives frames in its own coordinates; they are mapped to the canvas, where the band is
    // measured, before the two are compared.
    const QRectF frame(lane->mapTo(canvas, QPointF(place.topLeft())), QSizeF(place.size()));
    // Touching edges or an empty band do not count.
    if (!box.isEmpty() && box.intersected(frame).width() > 0 && box.intersected(frame).height() > 0)
      picked.push_back(controller->segment());
  }
  // Most small moves pick the same clips, and setting an equal selection again is avoided.
  if (picked != selection_->selectedSegments())
    selection_->setSelectedSegments(picked);
}

// Ends a press in one of three ways: closing the band, cutting at the pointer, or moving the
// playhead. A press that began a band never moves the playhead, even if the pointer stayed still,
// so that is left to places such as the ruler.
void VQTimelineViewController::mouseUp(QMouseEvent *event) {
  if (isBoxSelecting_) {
    isBoxSelecting_ = false;
    timelineView_->endBoxSelection();
    return;
  }
  const double t = pointToTime(VQWindowPoint(event, timelineView_), nullptr);
  if (razorEnabled_) {
    if (model_)
      cutTracks(model_->tracks(), t);
    return;
  }
  setPlayhead(t);
}

void VQTimelineViewController::razorCut(const VQTrackModelPtr &track, double seconds) { cutTracks({track}, seconds); }

// Cuts the given tracks at one time as a single editing operation. Editing is switched on before
// the first cut, and each way out after that either concludes the operation or switches editing
// off again.
void VQTimelineViewController::cutTracks(const VQTrackList &tracks, double seconds) {
  if (!model_)
    return;
  model_->setEditing(true);
  verifyTimescale();
  bool cut = false;
  for (const VQTrackModelPtr &track : tracks) {
    // Locked tracks and clips stay whole.
    if (!track || track->isLocked())
      continue;
    // One locked segment at the cut time spares its whole track; the remaining tracks are still
    // cut.
    bool lockedUnderCut = false;
    for (const VQSegmentModelPtr &segment : track->segmentsAtTime(seconds))
      lockedUnderCut = lockedUnderCut || segment->isLocked();
    if (lockedUnderCut)
      continue;
    // The pair names one segment twice when nothing was cut.
    const std::shared_ptr<VQSegmentPair> pair = track->insertCutAt(seconds);
    // A cut in any track is enough. Three tracks cut by one click conclude as one operation under
    // one title.
    cut = cut || (pair && pair->first != pair->second);
  }
  // A click that cut nothing leaves no empty step to undo.
  if (cut)
    model_->concludeEditingOperation(VQTimelineConclusionInfo::withTitle(QStringLiteral("Razor Timeline")));
  else
    model_->setEditing(false);
}

void VQTimelineViewController::mouseMoved(QMouseEvent *event) {
  // While a clip's handle is selected the pointer is busy with it, so neither the razor line nor
  // the scrubbed frame follows.
  if (selection_->viewWithSelectedHandle() || (!razorEnabled_ && !scrubbingEnabled_))
    return;
  const QPointF at = VQWindowPoint(event, timelineView_);
  // With mouse tracking on, moves can be passed in from several widgets; a point outside the
  // timeline view has no time to show.
  if (!QRectF(timelineView_->rect()).contains(timelineView_->mapFrom(timelineView_->window(), at)))
    return;
  const double t = pointToTime(at, nullptr);
  showPointerTime(t);
  VQTimelineCanvasView *canvas = timelineView_->canvasView();
  if (razorEnabled_)
    placeRazorLine(canvas->mapFrom(canvas->window(), at).x());
  // Only the drawn line follows the pointer. The member playhead_ keeps its value, and neither the
  // clips nor the document hear of a moved playhead.
  if (scrubbingEnabled_)
    timelineView_->setPlayheadPosition(timeToXPoint(t));
}

void VQTimelineViewController::pointerEntered(QEnterEvent *event) {
  // Scrubbing shows the frame under the pointer from the moment it comes in.
  if (!scrubbingEnabled_)
    return;
  const QPointF at = VQWindowPoint(event, timelineView_);
  if (QRectF(timelineView_->rect()).contains(timelineView_->mapFrom(timelineView_->window(), at)))
    showPointerTime(pointToTime(at, nullptr));
}

// Shows a time without going there: the document gets the same request gotoPlayhead sends, but
// with the pointer's time, unsnapped. A later gotoPlayhead call undoes the effect.
void VQTimelineViewController::showPointerTime(double seconds) {
  const double rate = timescale();
  if (timecodeDisplay_)
    timecodeDisplay_->updateTimecodeLabel(VQAdditions::timecodeWithTimeInSeconds(seconds, rate));
  if (docDelegate_ && model_)
    docDelegate_->documentStateUpdateRequest(QVariantMap{{VQInfoTimestamp, seconds},
                                                         {VQInfoTimescale, rate},
                                                         {VQInfoHandle, VQVariantFromObject(model_->handleObject())},
                                                         {VQInfoBgnTimestamp, model_->bgn()},
                                                         {VQInfoEndTimestamp, model_->end()}});
}

// Up goes to the next point of interest, so to a later time, and Down to the previous one. Keys
// that end in neither a command nor a deletion are ignored, which lets Qt offer them to the parent
// widget.
void VQTimelineViewController::keyDown(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Escape:
    cancelOperation();
    return;
  case Qt::Key_Left:
    stepBackward();
    return;
  case Qt::Key_Right:
    stepForward();
    return;
  case Qt::Key_Up:
    gotoNextPOI();
    return;
  case Qt::Key_Down:
    gotoPreviousPOI();
    return;
  case Qt::Key_Delete:
  case Qt::Key_Backspace:
    // With nothing selected the key falls through to the text tests and is ignored there, so
    // others may use it.
    if (!selection_->selectedSegments().empty()) {
      deleteSelection(event->modifiers());
      return;
    }
    break;
  default:
    break;
  }
  // Shift makes another character: "Z" and "H" are not commands.
  if (event->text() == QLatin1String("z")) {
    zoomAroundCursor(timelineView_->window()->mapFromGlobal(QCursor::pos()), event->modifiers());
  } else if (event->text() == QLatin1String("h") && !event->isAutoRepeat()) {
    // Holding the key repeats it, and the tool must begin once; the repeats go to the branch
    // below.
    interactivePan();
  } else {
    event->ignore();
  }
}

// Clears the selection and leaves both pointer modes, whichever was on. Each of the two calls also
// works when its mode is off.
void VQTimelineViewController::cancelOperation(QObject *) {
  selection_->setSelectedSegments({});
  disableScrubbing();
  disableRazorMode();
}

void VQTimelineViewController::hideEdgeViews() {
  for (VQTrackViewController *row : std::as_const(rows_))
    row->trackView()->hideEdgeViews();
}

// Switches hover tracking for the whole tab. Callers that turn one mode off pass the other mode's
// flag, so tracking stays on as long as either needs it.
void VQTimelineViewController::trackPointer(bool on) {
  // Hover reaches the widget under the pointer: the lanes and canvas too.
  timelineView_->setMouseTracking(on);
  timelineView_->canvasView()->setMouseTracking(on);
  timelineView_->timeBarView()->setMouseTracking(on);
  // Installing a filter twice does not make Qt call it twice, and removing one that is not
  // installed does nothing, so repeated calls do no harm.
  for (QWidget *watched : {static_cast<QWidget *>(timelineView_->canvasView()), static_cast<QWidget *>(timelineView_->timeBarView())})
    on ? watched->installEventFilter(this) : watched->removeEventFilter(this);
  timelineView_->scrollView()->viewport()->setMouseTracking(on);
  for (VQTrackViewController *row : std::as_const(rows_))
    row->trackView()->setMouseTracking(on);
}

void VQTimelineViewController::enableRazorMode(QObject *) {
  // The two modes exclude each other. Scrubbing goes first because its shutdown may switch
  // tracking off, which the call further down switches on again.
  disableScrubbing();
  razorEnabled_ = true;
  if (!razorView_) {
    // Over the ruler as well as the lanes: a child of the viewport, as the playhead is.
    razorView_ = new VQRazorView(timelineView_->scrollView()->viewport());
    razorView_->resize(2, 0);
  }
  // Placed under the pointer now, so the line is not left waiting for the first mouse move.
  placeRazorLine(timelineView_->canvasView()->mapFromGlobal(QCursor::pos()).x());
  trackPointer(true);
  clearSelection();
  // Each row keeps its own copy of the flag, which must change together with the controller's.
  for (VQTrackViewController *row : std::as_const(rows_))
    row->razorEnabled = true;
  showEditMode();
}

void VQTimelineViewController::disableRazorMode(QObject *) {
  razorEnabled_ = false;
  trackPointer(scrubbingEnabled_);
  for (VQTrackViewController *row : std::as_const(rows_))
    row->razorEnabled = false;
  if (razorView_) {
    razorView_->hide();
    // The line disappears at once but is deleted from the event loop, since this can run while an
    // event is still being handled.
    razorView_->deleteLater();
  }
  // A null pointer makes placeRazorLine do nothing and lets the next enableRazorMode build a new
  // line.
  razorView_ = nullptr;
  showEditMode();
}

void VQTimelineViewController::placeRazorLine(double canvasX) {
  if (!razorView_)
    return;
  timelineView_->placeMarker(razorView_, canvasX);
  razorView_->raise();
}

void VQTimelineViewController::enableScrubbing(QObject *) {
  // Called before the scrubbing flag is set, so only one mode is ever on; it may switch tracking
  // off, and the next lines bring that back.
  disableRazorMode();
  scrubbingEnabled_ = true;
  trackPointer(true);
  showEditMode();
}

void VQTimelineViewController::disableScrubbing(QObject *) {
  // Remembered because enableRazorMode and cancelOperation also call this when scrubbing is off,
  // and then the document needs no request to return to the playhead.
  const bool was = scrubbingEnabled_;
  scrubbingEnabled_ = false;
  if (was)
    gotoPlayhead();
  trackPointer(razorEnabled_);
  showEditMode();
}

void VQTimelineViewController::showEditMode() {
  icons_->showEditMode(razorEnabled_     ? VQTimelineUpperRHSIconsView::RazorMode
                       : scrubbingEnabled_ ? VQTimelineUpperRHSIconsView::ScrubMode
                                           : VQTimelineUpperRHSIconsView::SelectMode);
}

// ---- what the clip boxes ask ----

bool VQTimelineViewController::shouldSelect(VQSegmentView *) {
  // In razor mode the press is to reach the tab as a cut, and while the playhead is dragged the
  // clips it passes must not become selected.
  return !razorEnabled_ && !timeBarCtrl_->isDraggingPlayhead();
}

void VQTimelineViewController::segmentViewDidSelect(VQSegmentView *view) {
  // Qt reports the Command key as ControlModifier on macOS, so the platform's usual key extends
  // the selection there.
  const bool extend = QApplication::keyboardModifiers() & Qt::ControlModifier;
  selectSegment(modelForSegmentView(view), extend);
  // The cast gives null for a box whose parent is not a lane, and there is then no stacking order
  // to renew.
  if (auto *lane = qobject_cast<VQTrackView *>(view->parentWidget()))
    lane->reorderSegmentViews();
}

void VQTimelineViewController::segmentViewDidUnselect(VQSegmentView *view) {
  const VQSegmentModelPtr segment = modelForSegmentView(view);
  if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
    deselectSegment(segment);
    return;
  }
  // A plain click on one of several selected clips keeps just that clip: with three selected, the
  // other two are dropped. A clip selected alone stays selected.
  if (selection_->selectedSegments().size() >= 2)
    selectSegment(segment, false);
  if (auto *lane = qobject_cast<VQTrackView *>(view->parentWidget()))
    lane->reorderSegmentViews();
}

// ---- what the timeline view asks ----

bool VQTimelineViewController::shouldReorderTrackAtIndex(VQTimelineView *view, qsizetype index) {
  if (view != timelineView_)
    return true;
  // The sign is tested before the conversion to size_t, which would turn -1 into a huge index.
  if (!model_ || model_->isLocked() || index < 0 || size_t(index) >= model_->tracks().size())
    return false;
  return !model_->tracks()[size_t(index)]->isLocked();
}

void VQTimelineViewController::didReorderTracksWithOrder(VQTimelineView *view, const QList<qsizetype> &order) {
  if (view != timelineView_ || !model_)
    return;
  const VQTrackList &tracks = model_->tracks();
  // Only a permutation of the rows can be applied.
  QList<qsizetype> sorted = order;
  // Sorted, a permutation reads 0, 1, 2 and so on. The order 2, 0, 1 passes, while 0, 0, 1 has 0
  // where 1 belongs and is refused, so no track can be lost or doubled.
  std::sort(sorted.begin(), sorted.end());
  for (qsizetype i = 0; i < sorted.size(); ++i)
    if (sorted[i] != i)
      return;
  if (size_t(order.size()) != tracks.size())
    return;
  VQTrackList reordered;
  // Each entry is the old index of the track that takes that place: 2, 0, 1 turns A, B, C into C,
  // A, B.
  for (qsizetype index : order)
    reordered.push_back(tracks[size_t(index)]);
  model_->setEditing(true);
  model_->setTracks(reordered);
  model_->commitBase();
  model_->setEditing(false);
  timelineDidConcludeEditingOperation(model_.get(), nullptr);
}

QList<double> VQTimelineViewController::timeMarkerPositionsForRect(VQTimelineView *view, const QRectF &rect) {
  if (view != timelineView_ || !(scaleX_ > 0))
    return {};
  // A null rectangle asks for the marks of the whole canvas.
  const QRectF r = rect.isNull() ? QRectF(timelineView_->canvasView()->rect()) : rect;
  const double rate = timescale();
  // The spacing in pixels becomes a whole number of frames. Zoomed in far enough it can come to 0,
  // which would divide by zero below and never advance the loop, so at least one frame is used.
  int64_t step = vq_time_to_frames(lengthToDuration(kMarkerSpacing), rate);
  if (step <= 0)
    step = 1;
  QWidget *canvas = timelineView_->canvasView();
  const double t0 = pointToTime(r.topLeft(), canvas);
  const double t1 = pointToTime(QPointF(r.x() + r.width(), 0), canvas);
  QList<double> marks;
  // Starts at a multiple of the step, so marks stay on the same frames as the rectangle scrolls.
  // With a step of 10 and a left edge at frame 37 the first mark is frame 30, a little outside the
  // rectangle.
  for (int64_t f = (vq_time_to_frames(t0, rate) / step) * step, last = vq_time_to_frames(t1, rate); f <= last; f += step)
    marks << timeToXPoint(vq_time_from_frames(f, rate));
  return marks;
}

QStringList VQTimelineViewController::timeMarkerLabelsForPositions(VQTimelineView *view, const QList<double> &positions) {
  if (view != timelineView_)
    return {};
  QStringList labels;
  const double rate = timescale();
  // Each position is turned back into a time, giving one label per position in the same order, so
  // the two lists can be paired by index.
  for (double x : positions)
    labels << VQAdditions::timecodeWithTimeInSeconds(xPointToTime(x), rate);
  return labels;
}
