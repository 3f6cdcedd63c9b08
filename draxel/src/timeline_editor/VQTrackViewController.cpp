/*
 * Runs one track's row: it keeps a box controller for each segment in the model's list, hands them
 * to the lane, and turns mouse input on the lane and the header into edits, delegate calls or a
 * new row height. A change of the track's segments or of the converter leads to updateSegments,
 * which reuses, borrows or makes controllers, gives them to the lane and then takes a snapshot of
 * what they show. Later model edits go through updateChangedSegmentViews, which compares the model
 * with that snapshot and updates only what differs. The snapshot and the controller list share
 * their indexes, so both must be rebuilt together.
 */
#include "timeline_editor/VQTrackViewController.h"

#include "clip_view/VQClipEditingHost.h"
#include "timeline_editor/VQTimelineViewController.h"

#include "theme/VQImage.h"

#include <QIcon>
#include <QPixmap>

#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimelineControllerDelegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QToolButton>

namespace {
constexpr double kResizeGrip = 5; // points above the header's bottom edge that resize the row

// Takes no focus, so a click on the header leaves the keyboard with whatever had it.
QToolButton *toggleButton(const QString &text, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setText(text);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
} // namespace

// Builds the row without any boxes: those come with setConverter or with the first change of the
// track's segments.
VQTrackViewController::VQTrackViewController(const VQTrackModelPtr &track, QObject *parent)
    : VQViewController(parent), track_(track), lane_(new VQTrackView), header_(new VQTrackHeaderView) {
  setView(lane_);
  header_->trackView = lane_;
  auto *row = new QHBoxLayout(header_);
  row->setContentsMargins(6, 2, 4, 2);
  row->setSpacing(2);
  collapse_ = new QToolButton(header_);
  collapse_->setAutoRaise(true);
  collapse_->setFocusPolicy(Qt::NoFocus);
  collapse_->setArrowType(Qt::DownArrow);
  name_ = new QLabel(header_);
  disable_ = toggleButton(QStringLiteral("◉"), header_);
  lock_ = toggleButton(QString(), header_);
  // The program's own padlock: fonts here need not have one.
  const QImage padlock = VQImage::imageNamed(QStringLiteral("Icon-LockClosed-N")).tintedImage(QSize(14, 14), Qt::lightGray);
  lock_->setIcon(QIcon(QPixmap::fromImage(padlock)));
  row->addWidget(collapse_);
  row->addWidget(name_, 1);
  row->addWidget(disable_);
  row->addWidget(lock_);
  // clicked comes from the user alone, not from setChecked, so updateButtons can set the checks
  // without calling back into these handlers.
  connect(collapse_, &QToolButton::clicked, this, [this] { toggleCollapseState(); });
  connect(disable_, &QToolButton::clicked, this, [this](bool on) { disablePressed(on); });
  connect(lock_, &QToolButton::clicked, this, [this](bool on) { lockPressed(on); });
  // The filter sees the lane's and the header's events before they do, which lets eventFilter take
  // the mouse away from them.
  lane_->installEventFilter(this);
  header_->installEventFilter(this);
  // Without tracking, moves would arrive only with a button down and the cursor could not change
  // over the resize grip.
  header_->setMouseTracking(true);
  if (track_) {
    // Without a stored height the lane keeps its default of 64; a stored one below 24 is raised to
    // 24 by the lane.
    if (const QVariant height = track_->metaoObjectForKey(QStringLiteral("height")); height.isValid())
      lane_->setExpandedHeight(height.toDouble());
    segmentsToken_ = track_->observe(QStringLiteral("segments"), VQObservable::New,
                                     [this](const VQKeyChange &) { updateSegments(); });
  }
  updateButtons();
}

VQTrackViewController::~VQTrackViewController() {
  // Let go before the boxes are deleted, as the callback runs updateSegments over the same list.
  segmentsToken_ = {};
  // Boxes another row took over (their clips moved tracks) stay with it.
  for (VQSegmentViewController *controller : std::as_const(segments_))
    if (controller->parent() == this)
      delete controller;
  // The row may go while its own lane handles an event.
  for (QWidget *view : {static_cast<QWidget *>(lane_.data()), static_cast<QWidget *>(header_.data())})
    if (view) {
      view->removeEventFilter(this);
      view->hide();
      view->deleteLater();
    }
}

// Reaches the boxes already here; later ones get the segment delegate in updateSegments.
void VQTrackViewController::setDelegate(VQTimelineControllerDelegate *delegate,
                                        VQSegmentViewDelegate *segmentDelegate) {
  delegate_ = delegate;
  segmentDelegate_ = segmentDelegate;
  for (VQSegmentViewController *controller : segments_)
    controller->setDelegate(segmentDelegate);
}

// The old link is cut first, so only the latest converter moves the boxes. A null converter is
// accepted and leaves the row without a link.
void VQTrackViewController::setConverter(VQTimeToScreenConverter *converter) {
  QObject::disconnect(converterLink_);
  converter_ = converter;
  if (converter)
    converterLink_ = connect(converter, &VQTimeToScreenConverter::converterDidChange, this, [this] {
      // Every box works out its numbers before the lane reads them in a single pass. While the
      // lane's placing is held, that pass waits until it is let go.
      for (VQSegmentViewController *controller : std::as_const(segments_))
        controller->followConverter(true);
      lane_->layoutChangedBoxes(lane_->boxes());
    });
  updateSegments();
}

void VQTrackViewController::setName(const QString &name) { name_->setText(name); }

// Looks up by the model's address, so a clip replaced by a new model with the same uid is not
// found here; updateSegments matches those by uid.
VQSegmentViewController *VQTrackViewController::controllerForSegment(const VQSegmentModelPtr &segment) const {
  return bySegment_.value(segment.get());
}

// Rebuilds the controller list in track order. If the track held A and B and now holds B and C, B
// keeps its controller, C gets one from the delegate or a new one, and A's is deleted once the
// lane has dropped it.
void VQTrackViewController::updateSegments() {
  QList<VQSegmentViewController *> next;
  QHash<const VQSegmentModel *, VQSegmentViewController *> nextBySegment;
  const VQSegmentList list = track_ ? track_->segments() : VQSegmentList{};
  // The boxes in place, by clip uid, for clips that come back after an edit.
  QHash<QString, VQSegmentViewController *> byUid;
  // If two boxes share a uid, the first in track order is the one a returning clip takes over
  // from.
  for (VQSegmentViewController *old : std::as_const(segments_))
    if (old->segment() && !byUid.contains(old->segment()->uid()))
      byUid.insert(old->segment()->uid(), old);
  for (const VQSegmentModelPtr &segment : list) {
    VQSegmentViewController *controller = controllerForSegment(segment);
    // Asked second: a clip that came from another row can bring its controller, and with it its
    // state, along.
    if (!controller && delegate_)
      controller = delegate_->controllerForSegment(segment);
    if (!controller) {
      controller = new VQSegmentViewController(segment);
      // The cast gives null if the delegate is unset or is not a timeline view controller.
      controller->setEditingHost(VQTabClipEditingHost::forTab(dynamic_cast<VQTimelineViewController *>(delegate_)));
      // The same clip after an edit keeps its curve and channels.
      if (VQSegmentViewController *old = segment ? byUid.value(segment->uid()) : nullptr)
        controller->takeOverFrom(*old);
    }
    // Parentage marks ownership: for a borrowed controller this is what stops the former row from
    // deleting it, both in its own updateSegments and in its destructor.
    controller->setParent(this);
    controller->setDelegate(segmentDelegate_);
    next << controller;
    nextBySegment.insert(segment.get(), controller);
  }
  // The old list is kept aside because replaced controllers must live through takeOverFrom and
  // setBoxes; they are deleted only after both.
  const QList<VQSegmentViewController *> previous = segments_;
  segments_ = next;
  bySegment_ = nextBySegment;
  const QSet<VQSegmentViewController *> kept(next.begin(), next.end());
  // The lane lets go of the boxes before their controllers go.
  lane_->setBoxes(next);
  // A box another row took over (its clip moved tracks) is that row's now.
  for (VQSegmentViewController *old : previous)
    if (!kept.contains(old) && old->parent() == this)
      delete old;
  // setBoxes has laid the lane out once already; the full pass below places the boxes again, by
  // the numbers they get with this converter.
  for (VQSegmentViewController *controller : std::as_const(segments_))
    controller->setConverter(converter_, false);
  updateSegmentViewConstraints();
  updateButtons();
}

VQTrackViewController::ShownSegment::Times VQTrackViewController::shownTimes(const VQSegmentModel &segment) {
  return {segment.bgn(), segment.end(), segment.srcIn(), segment.srcOut()};
}

VQTrackViewController::ShownSegment::Look VQTrackViewController::shownLook(const VQSegmentModel &segment) {
  return {segment.clip(), segment.title(), segment.isLocked(), segment.isDisabled(), segment.isMuted(),
          segment.isTransition()};
}

// Compares against the live model without building a new Look, flags before clip and title. The
// transition flag is not compared; updateChangedSegmentViews reads it from the stored look to
// choose its update.
bool VQTrackViewController::ShownSegment::Look::isShownBy(const VQSegmentModel &segment) const {
  return locked == segment.isLocked() && disabled == segment.isDisabled() && muted == segment.isMuted() &&
         clip == segment.clip() && title == segment.title();
}

// The full pass: renews every box's numbers and the whole snapshot. A controller without a segment
// still gets an empty entry, so that shown_[i] stays the entry of segments_[i].
void VQTrackViewController::updateSegmentViewConstraints() {
  shown_.clear();
  shown_.reserve(size_t(segments_.size()));
  for (VQSegmentViewController *controller : std::as_const(segments_)) {
    controller->updateConstraintNumbers();
    const VQSegmentModel *segment = controller->segment().get();
    shown_.push_back(segment ? ShownSegment{shownTimes(*segment), shownLook(*segment)} : ShownSegment{});
  }
  lane_->layoutSegmentViews();
}

// The cheap pass after an edit. With three boxes of which one got a new begin, two are skipped,
// the third updates its placement, and the lane is handed a list of one.
void VQTrackViewController::updateChangedSegmentViews() {
  // The loop below pairs the two lists by index, so a snapshot of another length is of no use and
  // everything is redone.
  if (shown_.size() != size_t(segments_.size())) {
    updateSegmentViewConstraints();
    return;
  }
  QList<VQSegmentViewController *> changed;
  for (qsizetype i = 0; i < segments_.size(); ++i) {
    VQSegmentViewController *controller = segments_[i];
    const VQSegmentModel *segment = controller->segment().get();
    if (!segment)
      continue;
    ShownSegment &was = shown_[size_t(i)];
    const ShownSegment::Times times = shownTimes(*segment);
    const bool sameLook = was.look.isShownBy(*segment);
    if (sameLook && times == was.times)
      continue;
    // Stored at once through the reference, so the next pass finds this box unchanged.
    was.times = times;
    if (!sameLook) {
      was.look = shownLook(*segment);
      // A changed look renews all the numbers; changed times alone take a narrower update, with a
      // separate one for transitions.
      controller->updateConstraintNumbers();
    } else if (was.look.transition) {
      controller->updateTimeConstraints();
    } else {
      controller->updatePlacementConstraints();
    }
    changed << controller;
  }
  lane_->layoutChangedBoxes(changed);
}

// The disable button works inverted: it is checked while the track is enabled. A row without a
// track shows as enabled and unlocked.
void VQTrackViewController::updateButtons() {
  const bool disabled = track_ && track_->isDisabled();
  const bool locked = track_ && track_->isLocked();
  disable_->setChecked(!disabled);
  disable_->setToolTip(disabled ? QStringLiteral("Enable Track") : QStringLiteral("Disable Track"));
  lock_->setChecked(locked);
  lock_->setToolTip(locked ? QStringLiteral("Unlock Track") : QStringLiteral("Lock Track"));
  collapse_->setArrowType(lane_->isCollapsed() ? Qt::RightArrow : Qt::DownArrow);
}

// Expanding a lane whose stored height is 24 or less opens it at the default 64. The signal tells
// listeners that the row's height is no longer what it was.
void VQTrackViewController::toggleCollapseState() {
  if (lane_->isCollapsed())
    lane_->expand();
  else
    lane_->collapse();
  updateButtons();
  emit rowHeightChanged();
}

// The argument is the button's new check state, which means enabled, hence the negation.
void VQTrackViewController::disablePressed(bool enabledState) {
  if (!track_)
    return;
  track_->setDisabled(!enabledState);
  updateButtons();
  updateSegmentViewConstraints();
}

void VQTrackViewController::lockPressed(bool on) {
  if (!track_)
    return;
  track_->setLocked(on);
  track_->setExtLocked(on);
  // The lock changes what the selection shows too, so the delegate is handed all of the track's
  // segments.
  if (delegate_)
    delegate_->updateSelectionViewForSegments(track_->segments());
  updateButtons();
  updateSegmentViewConstraints();
}

// Zero counts as not set yet; a track that has a timescale keeps it.
void VQTrackViewController::verifyTimescale() {
  if (track_ && track_->timescale() == 0 && delegate_)
    track_->setTimescale(delegate_->timescale());
}

// Each call replaces the last one: with x 100 and offset 40, boxes beginning at 80, 100 and 250
// get 0, 40 and 40. An offset of 0 therefore clears them all.
void VQTrackViewController::shiftSegmentViewsAfter(double x, double offset) {
  for (VQSegmentViewController *controller : std::as_const(segments_)) {
    const double begin = converter_ ? converter_->timeToXPoint(controller->segment()->bgn(), lane_) : 0;
    controller->setBgnOffset(begin >= x ? offset : 0);
  }
}

QVariantMap VQTrackViewController::encodeUIState() const {
  return {{QStringLiteral("track-collapsed"), lane_->isCollapsed()},
          {QStringLiteral("track-height"), lane_->expandedHeight()}};
}

// The stored height is set even for a collapsed row, so that expanding finds it. A saved state
// that is not collapsed does not open a lane that is collapsed now.
void VQTrackViewController::restoreUIState(const QVariantMap &state) {
  if (state.contains(QStringLiteral("track-height")))
    lane_->setExpandedHeight(state.value(QStringLiteral("track-height")).toDouble());
  if (state.value(QStringLiteral("track-collapsed")).toBool())
    lane_->collapse();
  updateButtons();
  emit rowHeightChanged();
}

// The release, not the press, makes the cut. The lane still gets the release of a drag that ended
// outside it, so the razor checks the position and then does nothing.
void VQTrackViewController::handleLaneRelease(QMouseEvent *event) {
  const QPointF p = event->position();
  const bool inside = QRectF(lane_->rect()).contains(p);
  if (razorEnabled) {
    // With Option held the tab cuts every track instead.
    if (event->modifiers() & Qt::AltModifier) {
      if (delegate_)
        delegate_->rowPassesPress(event);
      return;
    }
    if (inside && converter_ && delegate_) {
      // The timescale is checked before the point is turned into a time for the cut.
      delegate_->verifyTimescale();
      delegate_->razorCut(track_, converter_->pointToTime(p, lane_));
    }
    return;
  }
  if (delegate_)
    delegate_->rowPassesPress(event);
}

// Returning true keeps the event from the widget; whatever no branch takes goes on to the base
// class.
bool VQTrackViewController::eventFilter(QObject *watched, QEvent *event) {
  const auto type = event->type();
  auto *mouse = dynamic_cast<QMouseEvent *>(event);
  // Comes before the row's own gestures, or a press on a narrow box would be handled as one on
  // empty lane.
  if (watched == lane_ && mouse && forwardToPlainBox(mouse))
    return true;
  if (watched == lane_ && mouse) {
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
      handleLaneRelease(mouse);
      return true;
    }
    if (type == QEvent::MouseButtonDblClick && !razorEnabled && converter_ && delegate_) {
      delegate_->verifyTimescale();
      delegate_->fillGap(converter_->pointToTime(mouse->position(), lane_), track_);
      return true;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove) {
      if (delegate_)
        delegate_->rowPassesPress(mouse);
      return true;
    }
  }
  if (watched == header_ && mouse) {
    // In a header 64 high the grip begins at y 59.
    const bool onGrip = mouse->position().y() >= header_->height() - kResizeGrip;
    if (type == QEvent::MouseButtonDblClick) {
      toggleCollapseState();
      return true;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && onGrip) {
      beginResize(mouse);
      return true;
    }
    if (type == QEvent::MouseMove) {
      // During a drag the resize cursor stays even when the pointer leaves the grip.
      header_->setCursor(resizing_ || onGrip ? Qt::SizeVerCursor : Qt::ArrowCursor);
      if (resizing_) {
        // Measured in global coordinates, as the header changes under the pointer while dragging.
        // From a height of 64 and a press at y 500, a move to 530 gives 94; one to 440 gives 4,
        // which the lane raises to 24.
        const double h = resizeStartHeight_ + (mouse->globalPosition().y() - resizeStartY_);
        lane_->setExpandedHeight(h);
        if (lane_->isCollapsed())
          lane_->expand();
        emit rowHeightChanged();
        return true;
      }
    }
    if (type == QEvent::MouseButtonRelease && resizing_) {
      resizing_ = false;
      const double h = resizeStartHeight_ + (mouse->globalPosition().y() - resizeStartY_);
      // A release at the height where the press began counts as a click on the grip and toggles
      // the row.
      if (h == resizeStartHeight_) {
        toggleCollapseState();
      } else if (h <= VQTrackView::collapsedHeight) {
        lane_->collapse();
      } else {
        lane_->setExpandedHeight(h);
        lane_->expand();
      }
      updateButtons();
      emit rowHeightChanged();
      return true;
    }
  }
  return VQViewController::eventFilter(watched, event);
}

// Sends the mouse events of one gesture to the box it began on. The press picks the box, or null
// over a gap, and the moves and the release reuse that choice wherever the pointer has gone.
bool VQTrackViewController::forwardToPlainBox(QMouseEvent *event) {
  const auto type = event->type();
  // A press on a box the lane draws itself (no pointer went over it first)
  // makes its widget, which takes the press and the rest of the gesture.
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
    pressedPlainBox_ = lane_->widgetForPlainBoxAt(event->position().toPoint());
  VQSegmentView *box = pressedPlainBox_;
  if (!box)
    return false;
  // Only the local position changes, from the lane's coordinates to the box's; scene and global
  // positions pass through as they are.
  QMouseEvent moved(type, box->mapFrom(lane_.data(), event->position()), event->scenePosition(),
                    event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                    event->pointingDevice());
  // With several buttons down the gesture lasts until the last one is up. It is cleared before
  // sending, and no member is read after that, here or in eventFilter.
  if (type == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton)
    pressedPlainBox_ = nullptr;
  QCoreApplication::sendEvent(box, &moved);
  return true;
}

// Starts from the height the row takes now, so a collapsed row is dragged from 24 and not from its
// stored expanded height.
void VQTrackViewController::beginResize(QMouseEvent *event) {
  resizing_ = true;
  resizeStartY_ = event->globalPosition().y();
  resizeStartHeight_ = lane_->rowHeight();
}
