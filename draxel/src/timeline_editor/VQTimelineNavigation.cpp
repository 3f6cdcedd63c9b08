// How a timeline tab is looked at and where its playhead stands: zoom
// steps and fitting, horizontal scrolling, the hand tool, playhead
// commands, the frame-rate switch, the tab's history and panel toggles.
//
// The header column sits beside the scroll area, so the canvas's whole
// visible rectangle shows time: no header width is taken off it.
#include "timeline_editor/VQTimelineViewController.h"

#include "document/VQProjectSettings.h"
#include "kit/VQDefaults.h"
#include "kit/VQUndoManager.h"
#include "library/VQDocumentProtocol.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQHandTool.h"
#include "timeline_editor/VQPaletteViewController.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineUpperLHSView.h"
#include "timeline_editor/VQTimelineUpperRHSIconsView.h"

#include "vqbase/vq_time.h"

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
// Wait before a fit scrolls to its start. QScrollBar clamps a value to the range it has at that
// moment, so the scroll comes after the canvas has been given its new width.
constexpr int kFitScrollDelayMs = 10;
const QString kParentBarHiddenKey = QStringLiteral("VQTimelineParentBarHidden");

// Puts a time on the frame grid by going to a frame number and back, the same round trip
// setPlayhead makes, so the result can be compared directly with playhead_.
double onFrame(double seconds, double rate) { return vq_time_from_frames(vq_time_to_frames(seconds, rate), rate); }
} // namespace

// A clock set on the controller wins; without one the shared timers run the delayed calls.
VQDelayedCalls &VQTimelineViewController::clock() const { return clock_ ? *clock_ : VQDelayedCalls::timers(); }

// A scrolled canvas sits at a negative position inside the viewport, so negating it gives the
// scroll offset. A canvas at x = -300 in a viewport 800 wide gives a rectangle from 300 to 1100.
QRectF VQTimelineViewController::visibleCanvasRect() const {
  const QWidget *canvas = timelineView_->canvasView();
  const QWidget *viewport = timelineView_->scrollView()->viewport();
  return QRectF(QPointF(-canvas->x(), -canvas->y()), QSizeF(viewport->size()));
}

namespace {
// Takes the canvas point wanted at the viewport's top left. The bars hold whole pixels and clamp
// to their range, so callers that need room further right must widen the canvas first.
void scrollCanvasTo(VQTimelineView *view, const QPointF &p) {
  QScrollArea *scroll = view->scrollView();
  scroll->horizontalScrollBar()->setValue(int(std::lround(p.x())));
  scroll->verticalScrollBar()->setValue(int(std::lround(p.y())));
}
} // namespace

// ---- zoom ----

void VQTimelineViewController::zoomIn(QObject *) { zoomAroundTimestamp(playhead_, zoomFactor); }
// The reciprocal factor undoes one zoomIn, apart from rounding and scales that setScaleX refuses.
void VQTimelineViewController::zoomOut(QObject *) { zoomAroundTimestamp(playhead_, 1 / zoomFactor); }

// The time under the pointer is the anchor and so stays under it. Alt turns the same gesture into
// zooming out.
void VQTimelineViewController::zoomAroundCursor(const QPointF &windowPoint, Qt::KeyboardModifiers modifiers) {
  const double t = pointToTime(windowPoint, nullptr);
  zoomAroundTimestamp(t, modifiers & Qt::AltModifier ? 1 / zoomFactor : zoomFactor);
}

// Changes the scale while the given time keeps its place in the viewport: its canvas x is noted
// before the change, and the view is then scrolled by however far that x moved. A time that is not
// finite has no place to hold and is refused.
void VQTimelineViewController::zoomAroundTimestamp(double seconds, double factor) {
  if (!std::isfinite(seconds))
    return;
  // Held from before the centring scroll too: the boxes are placed once.
  const VQTimelineView::BoxPlacingHold hold(timelineView_);
  const QRectF v = visibleCanvasRect();
  double x0 = timeToXPoint(seconds);
  if (x0 < v.left() || x0 > v.left() + v.width()) {
    // An anchor out of sight is centred first. Otherwise the zoom would faithfully keep it out of
    // sight.
    scrollCentertoTimestamp(seconds);
    x0 = timeToXPoint(seconds);
  }
  setScaleX(scaleX_ * factor);
  // The canvas must be wide enough for the new scroll position now.
  updateDuration();
  // With the view starting at 100 and the anchor at x 400, the anchor shows 300 pixels in. If
  // doubling the scale moves it to 800, scrolling by 400 starts the view at 500 and it still shows
  // 300 pixels in.
  scrollView(timeToXPoint(seconds) - x0);
}

// Works like zoomAroundTimestamp with the playhead as anchor, but the slider gives an absolute
// scale instead of a factor. Calls from other senders are dropped.
void VQTimelineViewController::zoomChanged(QObject *sender) {
  if (sender != icons_->zoomSlider())
    return;
  const double t = playhead_;
  const VQTimelineView::BoxPlacingHold hold(timelineView_);
  const QRectF v = visibleCanvasRect();
  double x0 = timeToXPoint(t);
  if (x0 < v.left() || x0 > v.left() + v.width()) {
    scrollCentertoTimestamp(t);
    x0 = timeToXPoint(t);
  }
  const double wanted = VQTimelineUpperRHSIconsView::scaleForSliderValue(icons_->zoomSlider()->value());
  setScaleX(wanted);
  if (scaleX_ != wanted) {
    // A refused value: the slider goes back to the scale in force.
    const QSignalBlocker quiet(icons_->zoomSlider());
    // The blocker keeps this correction from sending the slider's own signals, which could start
    // another zoom inside this one.
    icons_->zoomSlider()->setValue(VQTimelineUpperRHSIconsView::sliderValueForScale(scaleX_));
  }
  updateDuration();
  scrollView(timeToXPoint(t) - x0);
}

void VQTimelineViewController::zoomToFit(QObject *sender) {
  if (!selectedClips().isEmpty())
    zoomSelectionToFit(sender);
  else
    zoomTimelineToFit(sender);
}

// The fit is announced even when there is no model or no room, because the signal goes out before
// those tests.
void VQTimelineViewController::zoomTimelineToFit(QObject *) {
  emit timelineFitRequested();
  if (!model_)
    return;
  const double d = model_->duration();
  const double room = visibleCanvasRect().width() - timelineRightPadding;
  // Written as negated comparisons so that NaN is refused along with zero and negative values; the
  // division below needs both to be positive.
  if (!(d > 0) || !(room > 0))
    return;
  {
    // The boxes are placed once the canvas has its new width.
    const VQTimelineView::BoxPlacingHold hold(timelineView_);
    // The scale is pixels per second: 900 pixels of room for a 30 second timeline gives 30.
    setScaleX(room / d);
    updateDuration();
  }
  const double bgn = model_->bgn();
  // The start is captured by value, so the later scroll goes to where the timeline began when the
  // fit was asked for.
  clock().after(kFitScrollDelayMs, this, [this, bgn] { gotoTimestamp(bgn); });
}

// Fits the span from the earliest start to the latest end of the selected segments, gaps included,
// then scrolls to that start. The early return also guards front() below, which needs a segment to
// exist.
void VQTimelineViewController::zoomSelectionToFit(QObject *) {
  const VQSegmentList &selected = selection_->selectedSegments();
  if (selected.empty()) {
    qInfo("Empty selection");
    return;
  }
  double b = selected.front()->bgn(), e = selected.front()->end();
  for (const VQSegmentModelPtr &segment : selected) {
    // Widens the span segment by segment: 2 to 5 seconds and 4 to 9 seconds together give 2 to 9,
    // so the room is divided by 7.
    b = std::min(b, segment->bgn());
    e = std::max(e, segment->end());
  }
  const double room = visibleCanvasRect().width() - timelineRightPadding;
  {
    // Held in its own block, so the hold ends before the delayed scroll is queued.
    const VQTimelineView::BoxPlacingHold hold(timelineView_);
    setScaleX(room / (e - b));
    updateDuration();
  }
  clock().after(kFitScrollDelayMs, this, [this, b] { gotoTimestamp(b); });
}

// ---- scrolling ----

void VQTimelineViewController::scrollView(double dx) {
  // Scrolls relative to the present position and keeps the height; a positive distance brings
  // later times into view.
  const QRectF v = visibleCanvasRect();
  scrollCanvasTo(timelineView_, QPointF(v.x() + dx, v.y()));
}

// Puts the time at the left edge of the viewport, or as near to it as the scroll range allows,
// without changing the vertical position.
void VQTimelineViewController::gotoTimestamp(double seconds) {
  scrollCanvasTo(timelineView_, QPointF(timeToXPoint(seconds), visibleCanvasRect().y()));
}

// In a viewport 800 wide a time at x 1000 scrolls the view to 600, which leaves it in the middle.
// A timeline that fits in the viewport goes back to the top left corner instead, vertically too.
void VQTimelineViewController::scrollCentertoTimestamp(double seconds) {
  const QRectF v = visibleCanvasRect();
  const double length = durationToLength(model_ ? model_->duration() : 0);
  if (length > v.width())
    scrollCanvasTo(timelineView_, QPointF(timeToXPoint(seconds) - v.width() / 2, v.y()));
  else
    scrollCanvasTo(timelineView_, QPointF(0, 0));
}

double VQTimelineViewController::timestampAtCenter() const {
  const QRectF v = visibleCanvasRect();
  return converter_->xPointToTime(v.x() + v.width() / 2, timelineView_->canvasView());
}

void VQTimelineViewController::moveVerticalScrollerToTop() {
  timelineView_->scrollView()->verticalScrollBar()->setValue(0);
}

// ---- hand tool ----

bool VQTimelineViewController::panEnabled() const { return handTool_ && handTool_->isActive(); }

// The tool is made on first use and kept, so its signal is connected once. It reads and moves the
// view through the two callbacks, and its ended signal puts the cursor back however the pan came
// to end.
void VQTimelineViewController::interactivePan(QObject *) {
  if (!handTool_) {
    handTool_ = new VQHandTool({[this] { return visibleCanvasRect(); },
                                [this](const QPointF &p) { scrollCanvasTo(timelineView_, p); }},
                               this);
    connect(handTool_, &VQHandTool::ended, this, [this] { timelineView_->unsetCursor(); });
  }
  timelineView_->setCursor(Qt::OpenHandCursor);
  handTool_->begin();
}

void VQTimelineViewController::endPan() {
  if (handTool_)
    handTool_->end();
}

// ---- playhead ----


void VQTimelineViewController::jumpToPlayhead(QObject *) {
  // Sends the document the playhead's frame again before the view moves, so the picture and the
  // read-out show the playhead even after hovering showed another time.
  gotoPlayhead();
  const QRectF v = visibleCanvasRect();
  updateDuration();
  // The distance from the present centre to the playhead. A view from 200 to 1000 has its centre
  // at 600, so a playhead at 1000 scrolls it by 400.
  scrollView(timeToXPoint(playhead_) - (v.x() + v.width() / 2));
}

void VQTimelineViewController::movePlayheadToPoint(QObject *) {
  // The command carries no mouse event, so the pointer is read from the screen and mapped into the
  // canvas, which is also named as the view the point belongs to.
  setPlayhead(pointToTime(timelineView_->canvasView()->mapFromGlobal(QCursor::pos()), timelineView_->canvasView()));
}

void VQTimelineViewController::gotoBgn(QObject *) {
  if (model_)
    setPlayhead(model_->bgn());
}

void VQTimelineViewController::gotoEnd(QObject *) {
  if (model_)
    setPlayhead(model_->end());
}

void VQTimelineViewController::gotoPreviousPOI(QObject *) {
  if (!model_)
    return;
  // Compared on the frame grid: an edge between frames that snaps back to
  // the playhead's frame would otherwise stop the walk there.
  const std::vector<double> times = model_->timestampsOfInterestForRange(model_->bgn(), playhead_);
  const double rate = timescale();
  // Searching from the back finds the nearest earlier time, which relies on the list being in
  // ascending order. With none left the playhead stays.
  const auto it = std::find_if(times.rbegin(), times.rend(), [&](double t) { return onFrame(t, rate) < playhead_; });
  if (it != times.rend())
    setPlayhead(*it);
}

void VQTimelineViewController::gotoNextPOI(QObject *) {
  if (!model_)
    return;
  const std::vector<double> times = model_->timestampsOfInterestForRange(playhead_, model_->end());
  const double rate = timescale();
  // The first time whose frame lies after the playhead's. Times that share the playhead's frame
  // are passed over, so a found time moves the playhead by at least one frame.
  const auto it = std::find_if(times.begin(), times.end(), [&](double t) { return onFrame(t, rate) > playhead_; });
  if (it != times.end())
    setPlayhead(*it);
}

void VQTimelineViewController::stepForward(QObject *) {
  if (!model_)
    return;
  const double rate = timescale();
  double t = vq_time_from_frames(vq_time_to_frames(playhead_, rate) + 1, rate);
  // Past the end a looping player wraps to the start; otherwise, and without a document delegate,
  // the playhead stops at the end.
  if (t > model_->end())
    t = docDelegate_ && docDelegate_->playerIsLooping() ? model_->bgn() : model_->end();
  setPlayhead(t);
}

void VQTimelineViewController::stepBackward(QObject *) {
  if (!model_)
    return;
  const double rate = timescale();
  double t = vq_time_from_frames(vq_time_to_frames(playhead_, rate) - 1, rate);
  // The mirror of stepForward: before the start it wraps to the end when looping and otherwise
  // stays at the start.
  if (t < model_->bgn())
    t = docDelegate_ && docDelegate_->playerIsLooping() ? model_->end() : model_->bgn();
  setPlayhead(t);
}

// ---- frame rate, history, panels ----

QList<double> VQTimelineViewController::frameRateTable() {
  QList<double> rates;
  for (const QVariant &rate : VQProjectSettings::videoFrameRateTable())
    rates << rate.toDouble();
  // Ascending order is what makes changeTimescale go to the next higher rate.
  std::sort(rates.begin(), rates.end());
  return rates;
}

// Moves to the next rate in the table. The rates are compared as normalized timescales and not as
// doubles, and a current rate the table does not hold leaves everything as it is.
void VQTimelineViewController::changeTimescale(QObject *) {
  if (!docDelegate_ || !model_)
    return;
  const QList<double> rates = frameRateTable();
  const double current = vq_timescale_normalize(timescale());
  for (qsizetype i = 0; i < rates.size(); ++i)
    if (vq_timescale_compare(vq_timescale_normalize(rates[i]), current) == 0) {
      // The remainder wraps the highest rate round to the lowest: with five rates, index 4 is
      // followed by index 0.
      switchTimescale(rates[(i + 1) % rates.size()]);
      return;
    }
}

void VQTimelineViewController::switchTimescale(double rate) {
  // The negated comparison refuses NaN as well as zero and negative rates.
  if (!docDelegate_ || !model_ || !(rate > 0) || !std::isfinite(rate))
    return;
  model_->setTimescale(vq_timescale_to_double(vq_timescale_normalize(rate)));
}

void VQTimelineViewController::navigationGoPrevious(QObject *) {
  if (navigationManager_->canUndo())
    navigationManager_->undo();
  // Refreshed even when nothing was undone, so the buttons always match the history after the
  // command.
  updateNavigationButtons();
}

void VQTimelineViewController::navigationGoNext(QObject *) {
  if (navigationManager_->canRedo())
    navigationManager_->redo();
  updateNavigationButtons();
}

void VQTimelineViewController::updateNavigationButtons() {
  if (!controls_)
    return;
  controls_->previousButton()->setEnabled(navigationManager_->canUndo());
  controls_->nextButton()->setEnabled(navigationManager_->canRedo());
}

void VQTimelineViewController::showPalette(QObject *) {
  palette_->setPaletteHidden(false);
  // The check mark is set to match without the toggle's signals, so its handler does not run a
  // second time for a change already made.
  const QSignalBlocker quiet(icons_->palettePaneToggle());
  icons_->palettePaneToggle()->setChecked(true);
}

void VQTimelineViewController::hidePalette(QObject *) {
  palette_->setPaletteHidden(true);
  const QSignalBlocker quiet(icons_->palettePaneToggle());
  icons_->palettePaneToggle()->setChecked(false);
}

void VQTimelineViewController::showTabs(QObject *) {
  if (tabView_)
    tabView_->setTabBarHidden(false);
}

void VQTimelineViewController::hideTabs(QObject *) {
  if (tabView_)
    tabView_->setTabBarHidden(true);
}

void VQTimelineViewController::showParentBar(QObject *) {
  parentBarHiddenByUser_ = false;
  VQDefaults::standard().setBool(kParentBarHiddenKey, false);
  // Clearing the user's choice does not by itself show the bar: shouldDrawParentInOutMarkers must
  // also find a parent whose timeline uses this node.
  updateParentInOutMarkers();
}

void VQTimelineViewController::hideParentBar(QObject *) {
  parentBarHiddenByUser_ = true;
  VQDefaults::standard().setBool(kParentBarHiddenKey, true);
  updateParentInOutMarkers();
}
