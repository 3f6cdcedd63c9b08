/*
 * Runs the box of one timeline clip, which may be bare placement numbers or have a widget and
 * title bar, both made late and recycled through the lane's spares. The segment's times go through
 * the converter into the placement and on to the widget if there is one; the lane then lays the
 * box out. The animation curve goes from the chosen channel's pin through computeCurve to the
 * widget, and is only marked stale while hidden. Code that must not create anything tests view_ or
 * bar_ first, because segmentView() and bar() make what is absent.
 */
#include "clip_view/VQSegmentViewController.h"

#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQVolumeControl.h"
#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimelineControllerDelegate.h"
#include "timeline_editor/VQTrackView.h"

#include <QEvent>

#include <algorithm>
#include <cmath>
#include <utility>
#include <QMenu>

VQSegmentViewController::VQSegmentViewController(const VQSegmentModelPtr &segment, QObject *parent)
    : VQViewController(parent), segment_(segment), thumbnails_(new VQSegmentThumbnails(this)) {
  // The tiles know their segment before any widget exists, since makeView below may attach them to
  // one at once.
  thumbnails_->setSegment(segment);
  thumbnails_->setWaveformColors(VQAdditionsQuestionable::VQWaveformColor(),
                                 VQAdditionsQuestionable::VQWaveformBackgroundColor());
  VQNotificationCenter::defaultCenter().addObserver(this, VQProjectSettingsDidChangeNotification, nullptr,
                                                    [this](const VQNotification &) { updateThumbnailAspectRatio(); });
  // A story arc shows its curve from the start and a transition its pop-up
  // of kinds: both hold their widget. Any other clip's box gets one when it
  // comes into sight, and its title bar too.
  if (isArc() || (segment_ && segment_->isTransition()))
    makeView();
  if (segment_ && segment_->isTransition()) {
    resetTransitionPopup();
    initTransitionPopup();
  }
  observeSegment();
  if (isArc()) {
    // A story arc always shows its curve, and its one channel at once.
    bar()->animButton()->setEnabled(false);
    bar()->channelPopup()->hide();
    bar()->channelPopup()->selectIndex(0);
    channelSelected(bar()->channelPopup()->selectedItem());
    // Without a channel pin computeCurve has nothing to sample, so the curve opens only if the
    // selection above left one.
    if (channelPin_)
      showCurve(true);
  }
}

// Const for its callers, yet it may create the widget. Use liveView() to look without making one.
VQSegmentView *VQSegmentViewController::segmentView() const {
  return view_ ? view_.data() : const_cast<VQSegmentViewController *>(this)->makeView();
}

VQSegmentView *VQSegmentViewController::makeView() {
  // A spare from the lane is preferred to a new widget. Without a lane the new widget has no
  // parent, and setLane gives it one later.
  VQSegmentView *view = lane_ ? lane_->takeSpareView() : nullptr;
  if (!view)
    view = new VQSegmentView(lane_);
  // view_ is set before the wiring because updateConstraintNumbers below writes title, flags and
  // shape only when it finds a widget there.
  view_ = view;
  setView(view);
  view->setController(this);
  view->setDelegate(delegate_);
  view->setThumbnailDelegate(thumbnails_);
  thumbnails_->setView(view);
  view->installEventFilter(this);
  // The placement was kept up to date while there was no widget, so the new one starts where the
  // box already stands, ripple offset included.
  view->bgnConstraint = placement_.bgn;
  view->durationConstraint = placement_.width;
  view->setBgnOffset(placement_.offset);
  // The tiles are laid out anew for this widget when it is first drawn.
  thumbnails_->deferWork(true);
  // Forgetting the window makes the comparison in updateConstraintNumbers fail, so the picture
  // format is read again for this widget even if the project window is the same as before.
  formatWindow_ = nullptr;
  updateConstraintNumbers();
  if (lane_)
    lane_->adoptView(view);
  return view;
}

VQTrackView *VQSegmentViewController::lane() const { return lane_; }

void VQSegmentViewController::setLane(VQTrackView *lane) {
  if (lane == lane_)
    return;
  lane_ = lane;
  // A box moved to another track takes its widget along.
  if (view_ && lane && view_->parentWidget() != lane) {
    // Qt hides a widget when its parent changes, hence the show() that follows.
    view_->setParent(lane);
    view_->show();
  }
}

// The offset is stored even without a widget, and makeView applies it when one comes.
void VQSegmentViewController::setBgnOffset(double points) {
  placement_.offset = points;
  if (view_)
    view_->setBgnOffset(points);
}

// Needs a widget: view_ is read without a check, so a caller tests it first, as letViewGo does.
bool VQSegmentViewController::isViewInUse() const {
  return isArc() || (segment_ && segment_->isTransition()) || channelPin_ || volumeControl_ || transitionPopup_ ||
         view_->isSelected() || view_->isHidden() || view_->hasFocus() || view_->underMouse() || view_->showAnimation() ||
         view_->shownMenu() || (view_->edgeView() && view_->edgeView()->isVisible());
}

bool VQSegmentViewController::letViewGo() {
  if (!view_)
    return false;
  // A box kept for its use still lets its title bar go.
  viewWentOutOfSight();
  // A title bar that survived the call above is still in use, and its widget must stay with it.
  // The parent test keeps a widget that sits elsewhere out of this lane's spares.
  if (bar_ || !lane_ || view_->parentWidget() != lane_ || isViewInUse())
    return false;
  // view_ is emptied before the hand-over, so whatever calls back meanwhile finds a box without a
  // widget instead of one being given away.
  VQSegmentView *view = std::exchange(view_, nullptr);
  setView(nullptr);
  view->removeEventFilter(this);
  // Its tiles go with it; the next widget lays them out anew.
  thumbnails_->purgeAll();
  thumbnails_->setView(nullptr);
  thumbnails_->deferWork(true);
  view->clearForReuse();
  lane_->keepSpareView(view);
  return true;
}

VQKeyframeBar *VQSegmentViewController::bar() const {
  return bar_ ? bar_ : const_cast<VQSegmentViewController *>(this)->makeBar();
}

VQKeyframeBar *VQSegmentViewController::makeBar() {
  // The bar is a child of the widget, so the widget is made first if the box has none.
  segmentView();
  // The widget's real parent is asked for a spare, not lane_; viewWentOutOfSight returns the bar
  // by the same route.
  auto *lane = qobject_cast<VQTrackView *>(view_->parentWidget());
  bar_ = lane ? lane->takeSpareBar() : nullptr;
  if (bar_)
    bar_->setParent(view_);
  else
    bar_ = new VQKeyframeBar(view_);
  if (view_)
    view_->holdsTitleBar = true;
  // The links are kept because a bar outlives its stay here: unless they are cut when it goes, its
  // buttons would still act on this clip from another box.
  barLinks_ = {
      connect(bar_->animButton(), &QToolButton::clicked, this, [this] { animPressed(); }),
      connect(bar_->lockButton(), &QToolButton::clicked, this, [this](bool on) { lockPressed(on); }),
      connect(bar_->volumeButton(), &QToolButton::clicked, this, [this] { showVolmeControl(bar_->volumeButton()); }),
      connect(bar_->prevButton(), &QToolButton::clicked, this, [this] { prevKeyPressed(); }),
      connect(bar_->nextButton(), &QToolButton::clicked, this, [this] { nextKeyPressed(); }),
      connect(bar_->keyframeButton(), &QToolButton::clicked, this, [this] { keyframeButtonClicked(); }),
      connect(bar_->channelPopup(), &VQChannelPopup::aboutToPopup, this, [this] { aboutToPopup(); })};
  bar_->volumeButton()->setVisible(segment_ && !segment_->isTransition() && !isArc() && hasAudio());
  // Both menu makers hold the controller weakly, so a request that comes after its end yields no
  // menu instead of reaching a deleted object.
  bar_->setKeyframeMenuMaker([self = QPointer(this)](QWidget *parent) -> QMenu * {
    if (!self)
      return nullptr;
    return self->isArc() ? self->plotPointMenu(parent) : self->keyframeMenu(parent);
  });
  bar_->channelPopup()->setChannelMenuMaker([self = QPointer(this)]() -> QMenu * {
    return self ? self->channelMenu() : nullptr;
  });
  bar_->animButton()->setVisible(segment_ && !segment_->isTransition());
  bar_->animButton()->setEnabled(segment_ && !segment_->isLocked());
  updateKeyframeCtrl();
  if (view_ && segment_ && !isArc())
    updateBarLock();
  placeBar();
  return bar_;
}

// Does the tile work put off by deferWork, then makes the title bar if the box is wide enough to
// show one.
void VQSegmentViewController::viewCameIntoSight() {
  thumbnails_->settle();
  // Too narrow a box would hide its bar at once: it waits for a closer look.
  if (!bar_ && view_ && VQKeyframeBar::showsIn(view_->uiRect().width()))
    makeBar();
}

void VQSegmentViewController::viewWentOutOfSight() {
  if (!bar_ || isArc() || channelPin_ || (view_ && view_->showAnimation()) || volumeControl_)
    return;
  VQKeyframeBar *bar = std::exchange(bar_, nullptr);
  if (view_)
    view_->holdsTitleBar = false;
  auto *lane = view_ ? qobject_cast<VQTrackView *>(view_->parentWidget()) : nullptr;
  // With no lane to keep it the bar is deleted, and Qt drops its connections along with it.
  if (!lane) {
    delete bar;
    return;
  }
  // The lane hands it to a box coming into sight, which connects it anew.
  for (const QMetaObject::Connection &link : std::exchange(barLinks_, {}))
    QObject::disconnect(link);
  // Reset comes after the links are cut, so nothing it does to the buttons can reach this clip.
  bar->reset();
  lane->keepSpareBar(bar);
}

// Made on first request as a child of the widget. From then on isViewInUse holds the widget back
// from the spares, so the cached pop-up never travels to another box.
VQChannelPopup *VQSegmentViewController::transitionPopup() const {
  if (!transitionPopup_) {
    transitionPopup_ = new VQChannelPopup(segmentView());
    transitionPopup_->setToolTip(QStringLiteral("Transition"));
    transitionPopup_->hide();
  }
  return transitionPopup_;
}

VQSegmentViewController::~VQSegmentViewController() {
  // The observer calls into this object, so its tokens go before anything else is taken down.
  segmentTokens_.clear();
  // The lane may already be rebuilding inside the box's own event: let Qt
  // drop it once the event returns.
  if (view_) {
    // The widget lives on until the deferred deletion, so its links back to this controller and to
    // the tiles are cut before it is hidden.
    view_->removeEventFilter(this);
    view_->setController(nullptr);
    view_->setThumbnailDelegate(nullptr);
    view_->hide();
    view_->deleteLater();
  }
}

bool VQSegmentViewController::eventFilter(QObject *watched, QEvent *event) {
  if (watched == view_ && event->type() == QEvent::Resize) {
    placeBar();
    // Only a transition's box has a pop-up to fit: the box knows its kind
    // without asking the engine, once per resize of thousands of boxes.
    if (view_->isTransition())
      frameChanged();
  }
  return VQViewController::eventFilter(watched, event);
}

void VQSegmentViewController::placeBar() {
  // A box out of sight has no title bar yet: it is placed once made.
  if (!bar_)
    return;
  const QRectF r = view_->uiRect();
  bar_->place(QRectF(r.left(), r.top(), r.width(), VQSegmentView::titleBarHeight));
  // A transition's bar is its pop-up of kinds.
  if (view_->isTransition())
    bar_->hide();
  // Read after place(), which may move or hide the bar. With a box from 0 to 200 and the bar at x
  // 120 the title keeps 80 points free; with a hidden bar it gets the whole width.
  view_->setTitleRightInset(bar_->isHidden() ? 0 : r.right() - bar_->x());
}

void VQSegmentViewController::observeSegment() {
  if (!segment_)
    return;
  // A new clip (an edit, an undo) may carry a new curve for the channel.
  segmentTokens_.push_back(segment_->observe(QStringLiteral("pin"), VQObservable::New, [this](const VQKeyChange &) {
    // A new graph (a title's text, an effect) shows another picture.
    thumbnails_->setNeedsRefresh();
    updateAnimCurve();
    // An undone or changed kind, or new neighbours: the pop-up offers anew.
    if (segment_->isTransition()) {
      // The entries are emptied and offered anew before updateTransition runs, so it works on the
      // current list.
      resetTransitionPopup();
      initTransitionPopup();
      updateTransition();
    }
  }));
}

void VQSegmentViewController::takeOverFrom(VQSegmentViewController &other) {
  // These are copied before the state is restored: restoring may open the curve, and updateView
  // falls back on playheadTime_ when there is no host. If the other controller shows no curve its
  // state is empty, and restoring does nothing.
  recentPins_ = other.recentPins_;
  playheadTime_ = other.playheadTime_;
  restoreUIState(other.encodeUIState());
  adoptVolumeControl(other);
}

void VQSegmentViewController::setConverter(VQTimeToScreenConverter *converter, bool followsChanges) {
  // Both the converter and the way of following it must match to skip the work; a box may switch
  // from its own connection to being driven by its row with the same converter.
  if (converter == converter_ && followsChanges == bool(converterLink_))
    return;
  // Without this the former converter would go on moving the box.
  QObject::disconnect(converterLink_);
  converterLink_ = {};
  converter_ = converter;
  thumbnails_->setConverter(converter);
  if (converter && followsChanges)
    converterLink_ = connect(converter, &VQTimeToScreenConverter::converterDidChange, this,
                             &VQSegmentViewController::converterDidChange);
  updateViewConstraints();
}

// Runs only for a box that follows the converter by itself. With a lane the tiles wait for the
// lane's layout; without one followConverter lays them out at once.
void VQSegmentViewController::converterDidChange() {
  VQTrackView *lane = converter_ ? lane_.data() : nullptr;
  followConverter(lane);
  if (lane)
    lane->layoutChangedBoxes({this});
}

void VQSegmentViewController::followConverter(bool laneShowsTiles) {
  // A new zoom changes every tile's width; a scroll only moves the clip.
  const double scale = converter_ ? converter_->durationToLength(1.0) : 0.0;
  // The scale is the length of one second. Going from 50 to 80 points turns a 2 second clip from
  // 100 into 160 points wide, so its tiles are stale; a scroll leaves the scale equal and only the
  // begin moves.
  const bool rescaled = scale != lastScale_;
  // The curve update is queued because computeCurve samples by the widget's present width, which
  // changes only once the lane has placed the box after this call.
  if (rescaled) {
    lastScale_ = scale;
    // The curve is sampled once per point of the clip's width.
    if (view_ && view_->showAnimation())
      QMetaObject::invokeMethod(this, [this] { updateView(); }, Qt::QueuedConnection);
  }
  // Only the place moved.
  setPlacementNumbers();
  // A lane's box lays its tiles out when it comes into sight; a box no lane
  // holds does it now.
  thumbnails_->deferWork(rescaled);
  if (!laneShowsTiles)
    thumbnails_->settle();
}

void VQSegmentViewController::setDelegate(VQSegmentViewDelegate *delegate) {
  delegate_ = delegate;
  if (view_)
    view_->setDelegate(delegate);
}

void VQSegmentViewController::updateViewConstraints() {
  updateConstraintNumbers();
  if (lane_ && converter_)
    lane_->layoutBox(*this);
}

void VQSegmentViewController::updateConstraintNumbers() {
  // Recorded before the widget test, so that showsDisabled() is also right for a box that is
  // numbers alone.
  if (segment_)
    showsDisabled_ = segment_->isDisabled();
  if (!view_ || !segment_) {
    // Without a widget only the numbers follow; the look is set when one comes.
    setPlacementNumbers();
    return;
  }
  view_->setTitle(segment_->title());
  view_->setLocked(segment_->isLocked());
  view_->setMuted(segment_->isMuted());
  view_->setKind(segment_->isTransition(), segment_->isDisabled());
  if (bar_)
    updateBarLock();
  // The window is remembered, so the document lookup runs once per window and not on every update.
  if (converter_ && view_->window() != formatWindow_) {
    // Moved into a project window: take its picture format.
    formatWindow_ = view_->window();
    updateThumbnailAspectRatio();
  }
  updateTimeConstraints();
}

// Needs both the bar and the segment; callers check them. A story arc's curve button stays off
// even when unlocked, since its curve cannot be hidden.
void VQSegmentViewController::updateBarLock() {
  bar_->animButton()->setEnabled(!segment_->isLocked() && !isArc());
  bar_->volumeButton()->setEnabled(!segment_->isLocked());
  bar_->lockButton()->setChecked(segment_->isLocked());
}

void VQSegmentViewController::updateTimeConstraints() {
  if (!segment_)
    return;
  if (view_)
    updateTransitionShape();
  updatePlacementConstraints();
}

void VQSegmentViewController::updatePlacementConstraints() {
  // The tiles are told only when there were times to convert and a widget to draw in; makeView
  // defers a fresh layout for a later widget anyway.
  if (setPlacementNumbers() && view_)
    thumbnails_->setNeedsUpdate();
}

bool VQSegmentViewController::setPlacementNumbers() {
  if (!segment_ || !converter_)
    return false;
  // Notes the first scale seen. Left at 0, the next plain scroll would look like a new zoom to
  // followConverter and have the tiles laid out again.
  if (lastScale_ == 0)
    lastScale_ = converter_->durationToLength(1.0);
  placement_.bgn = converter_->timeToXPoint(segment_->bgn(), converter_->view());
  placement_.width = converter_->durationToLength(segment_->duration());
  if (view_) {
    view_->bgnConstraint = placement_.bgn;
    view_->durationConstraint = placement_.width;
  }
  return true;
}

// Needs a widget and a segment, which updateTimeConstraints checks.
void VQSegmentViewController::updateTransitionShape() {
  const QVariantMap info = segment_->isTransition() ? segment_->transitionInfo() : QVariantMap();
  // The shape is cleared for other clips too, as a widget from the spares may have served a
  // different one.
  if (info.isEmpty()) {
    view_->setTransitionShape(std::nullopt, 0.5);
    return;
  }
  VQTransitionShape shape;
  shape.kind = info.value(QStringLiteral("transition-type")).toInt();
  shape.ease = info.value(QStringLiteral("speed")).toInt();
  shape.curve = info.value(QStringLiteral("curve")).toDouble();
  const double duration = segment_->duration();
  const double cut = info.value(QStringLiteral("cut-point")).toDouble();
  // The cut becomes a fraction of the clip: 0.5 in a duration of 2 gives 0.25, and 3 in 2 is held
  // at 1. A zero duration or a cut that is not finite falls back to the middle, 0.5.
  view_->setTransitionShape(shape, duration > 0 && std::isfinite(cut) ? std::clamp(cut / duration, 0.0, 1.0) : 0.5);
}

void VQSegmentViewController::invalidateThumbnails() { thumbnails_->invalidate(); }

void VQSegmentViewController::updateThumbnailAspectRatio() {
  // The document is found through the widget, so a box without one, or outside a project, passes
  // an empty size to the tiles.
  VQDocument *document = view_ ? VQDocumentRegistry::documentFor<VQDocument>(view_) : nullptr;
  const std::shared_ptr<VQProjectSettings> settings = document ? document->projectSettings() : nullptr;
  const QString format = settings ? settings->dict().value(kVQProjectVideoFormat).toString() : QString();
  thumbnails_->setAspectRatioForFormat(format.isEmpty() ? QSize() : VQAdditions::sizeWithVideoResolution(format).toSize());
}

void VQSegmentViewController::showCurve(bool on) {
  if (!view_)
    return;
  // Set before updateView, which computes nothing while the widget says the curve is hidden.
  view_->setShowAnimation(on);
  bar()->setCurveShown(on);
  placeBar();
  if (on)
    updateView();
  view_->update();
}

void VQSegmentViewController::animPressed() {
  if (!segment_ || segment_->isLocked() || !view_)
    return;
  showCurve(!view_->showAnimation());
}

void VQSegmentViewController::lockPressed(bool on) {
  // A click that asks for the state the clip already has ends here, so it leaves no empty undo
  // step.
  if (!segment_ || segment_->isLocked() == on)
    return;
  // Local copies, because the conclusion at the end may destroy this controller while the segment
  // and timeline are still needed.
  const VQSegmentModelPtr segment = segment_;
  const VQTimelineModelPtr timeline = host_ ? host_->timeline() : nullptr;
  if (timeline)
    timeline->setEditing(true);
  segment->setLocked(on);
  if (host_)
    host_->updateSelectionViewForSegments({segment});
  bar()->animButton()->setEnabled(!on && !isArc());
  if (on)
    hideAnimationControls();
  // The conclusion may rebuild the rows: nothing of this controller after it.
  if (timeline)
    timeline->concludeEditingOperation(
        VQTimelineConclusionInfo::withTitle(on ? QStringLiteral("Lock Clip") : QStringLiteral("Unlock Clip")));
}

void VQSegmentViewController::hideAnimationControls() {
  // A clip without a widget shows no curve.
  if (isArc() || !view_)
    return;
  bar()->animButton()->setEnabled(false);
  showCurve(false);
}

QVariantMap VQSegmentViewController::encodeUIState() const {
  // Tested before bar() is touched, so that saving the state of a plain box makes neither a widget
  // nor a title bar.
  if (!view_ || !view_->showAnimation())
    return {};
  QVariantMap state{{QStringLiteral("showAnimation"), true}};
  // The channel is stored by its title, not as an action, because the controller that restores it
  // builds a menu of its own.
  if (QAction *item = bar()->channelPopup()->selectedItem())
    state.insert(QStringLiteral("selectedChannel"), item->text());
  return state;
}

void VQSegmentViewController::restoreUIState(const QVariantMap &state) {
  if (!state.value(QStringLiteral("showAnimation")).toBool())
    return;
  // showCurve does nothing without a widget, so one is made here first.
  segmentView();
  bar()->channelPopup()->setChannelMenu(channelMenu());
  // The first entry is the fallback shown when the saved title matches no channel of the new menu.
  bar()->channelPopup()->selectIndex(0);
  if (QAction *item = channelMenuItemWithTitle(state.value(QStringLiteral("selectedChannel")).toString()))
    channelSelected(item);
  showCurve(true);
}

vq_sptr<zi_library> VQSegmentViewController::library() const {
  const std::shared_ptr<VQObject> object = segment_ ? segment_->libraryObject() : nullptr;
  return object ? vq_query<zi_library>(object->base()) : nullptr;
}

vq_sptr<zi_vpin> VQSegmentViewController::nodePin() const {
  const std::shared_ptr<VQObject> object = VQObjectFromVariant(selectedPinInfo_.value(QStringLiteral("nodePin")));
  return object ? vq_query<zi_vpin>(object->base()) : nullptr;
}

// Finds the pin that feeds the chosen node pin in the given graph; null if either is absent. After
// an edit this leads from the same node pin to the new graph's curve.
vq_sptr<zi_pin> VQSegmentViewController::linkedPin(const vq_sptr<zi_graph> &graph) const {
  const vq_sptr<zi_vpin> node = nodePin();
  return graph && node ? graph->_source_of(node) : nullptr;
}

std::optional<VQCurveInfo> VQSegmentViewController::computeCurve() {
  if (!channelPin_ || !segment_ || !view_)
    return std::nullopt;
  VQCurveSource source;
  source.pin = channelPin_;
  source.segment = segment_->base();
  source.library = library();
  source.bgn = segment_->bgn();
  source.end = segment_->end();
  // A box narrower than one point still asks for one sample, so the length is never zero.
  source.curveLength = std::max(1, int(view_->uiRect().width()));
  source.isArc = isArc();
  VQDocument *document = VQDocumentRegistry::documentFor<VQDocument>(view_);
  const std::shared_ptr<VQProjectSettings> settings = document ? document->projectSettings() : nullptr;
  const QString format = settings ? settings->dict().value(kVQProjectVideoFormat).toString() : QString();
  const double height = format.isEmpty() ? 0 : VQAdditions::sizeWithVideoResolution(format).height();
  // Without a usable project format the frame counts as 1080 high.
  source.frameHeight = height > 0 ? height : 1080;
  if (host_)
    source.nearestTime = [host = host_](double t) { return host->nearestTime(t); };
  return curve_.curveForPin(source);
}

void VQSegmentViewController::updateView() {
  if (!view_ || !view_->showAnimation()) {
    // Nothing is computed while hidden; the mark lets updateAnimCurve redraw later even if the pin
    // is still the same.
    animCurveNeedsUpdate_ = true;
    return;
  }
  animCurveNeedsUpdate_ = false;
  const std::optional<VQCurveInfo> info = computeCurve();
  // The keyframe list is replaced together with the curve and emptied when there is none, so no
  // handle of a former curve stays in it.
  keyFrames_ = info ? curve_.keyFrames() : std::vector<VQKeyframeHandle>{};
  view_->updateCurve(info);
  updateKeyframeCtrlAtTime(host_ ? host_->playhead() : playheadTime_);
}

// The lighter update for a running drag: it redraws the curve and its keyframes but leaves the
// stale mark and the keyframe controls alone.
void VQSegmentViewController::updateViewOnDrag() {
  if (!view_)
    return;
  const std::optional<VQCurveInfo> info = computeCurve();
  keyFrames_ = info ? curve_.keyFrames() : std::vector<VQKeyframeHandle>{};
  view_->updateCurve(info);
}

void VQSegmentViewController::updateAnimCurve() {
  if (!segment_ || !view_ || !channelPin_ || selectedPinInfo_.isEmpty())
    return;
  if (!view_->showAnimation()) {
    animCurveNeedsUpdate_ = true;
    return;
  }
  const vq_sptr<zi_pin> pin = linkedPin(graphForClip());
  // A replaced pin or a curve marked stale is redrawn; the same pin with a fresh curve costs
  // nothing. If no pin is linked, the present channel and curve stay.
  if (pin && (pin != channelPin_ || animCurveNeedsUpdate_)) {
    channelPin_ = pin;
    updateView();
  }
}

QToolButton *VQSegmentViewController::channelPopup() const {
  VQChannelPopup *popup = bar()->channelPopup();
  // Whoever reads the pop-up reads its menu and chosen entry too.
  popup->channelMenu();
  return popup;
}

// Asking for it makes the title bar, and the box's widget too, if they do not exist yet.
QWidget *VQSegmentViewController::keyframeView() const { return bar(); }
