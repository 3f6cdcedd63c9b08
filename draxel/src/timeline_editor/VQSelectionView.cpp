/*
 * Draws the outline and handles round a clip box and turns handle drags and arrow keys into edits
 * of the timeline model. A press on a handle prepares an operation, moves perform it and the
 * release concludes it; an arrow key makes an edit directly, and the conclusion follows after a
 * pause. The model reads the operation's name, segment and value back through record_, which asks
 * the outline each time. Presses that hit no handle go to the clip box below, and unused keys to
 * the controller's delegate. An edit may destroy this widget, so handlers check a guarded pointer
 * before touching members again.
 */
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTrackView.h"

#include "clip_view/VQSegmentView.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQStringAdditions.h"
#include "timeline/VQDragInfoView.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQSelectionController.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQWindowPoint.h"
#include "timeline_model/VQEditingOperations.h"
#include "timeline_model/VQTimelineModel.h"

#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {
const QString kPrefix = QStringLiteral("VQTimelineEditingOperation");
constexpr int kNudgeConclusionDelay = 800; // ms after the last arrow release

// The overlay as the model's editing record.
class SelectionRecord : public VQTimelineEditingInfo {
public:
  explicit SelectionRecord(VQSelectionView *view) : view_(view) {}
  QString editingOperationName() const override { return view_ ? view_->editingOperationName() : QString(); }
  std::shared_ptr<VQObservable> editingOperationArgument() const override {
    return view_ ? view_->segment() : nullptr;
  }
  double editingOperationValue() const override { return view_ ? view_->editingOperationValue() : 0; }
  QObject *editingOperationView() const override { return view_; }
  qint32 editingOperationCount() const override { return view_ ? view_->editingOperationCount() : 0; }

private:
  // The record is shared with the model and can outlive the outline; it then answers with an empty
  // name, a null argument and zeros.
  QPointer<VQSelectionView> view_;
};

// A name with the prefix loses it, so VQTimelineEditingOperationRippleIn becomes RippleIn; any
// other name comes back whole.
QString stripped(const QString &name) { return name.startsWith(kPrefix) ? name.mid(kPrefix.size()) : name; }

// The outline is drawn with a pen 2 wide, half of which falls outside the path; the inset of 1
// keeps the stroke within the square.
QRectF inner(const QRectF &square) { return square.adjusted(1, 1, -1, -1); }
QPointF leftMiddle(const QRectF &r) { return {r.left(), r.center().y()}; }
QPointF rightMiddle(const QRectF &r) { return {r.right(), r.center().y()}; }
QPointF topMiddle(const QRectF &r) { return {r.center().x(), r.top()}; }
QPointF bottomMiddle(const QRectF &r) { return {r.center().x(), r.bottom()}; }
} // namespace

VQSelectionView::VQSelectionView(VQSegmentView *segmentView, VQTimeToScreenConverter *converter,
                                 VQSelectionController *ctrl)
    : QWidget(segmentView ? segmentView->parentWidget() : nullptr), segmentView_(segmentView),
      converter_(converter), ctrl_(ctrl), record_(std::make_shared<SelectionRecord>(this)) {
  // Without tracking, moves would arrive only while a button is down, and handles could not light
  // up under the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_NoSystemBackground);
  if (segmentView)
    connect(segmentView, &VQSegmentView::showAnimationChanged, this,
            [this](bool on) { setHideHandles(on); });
  followSegmentView();
}

VQSelectionView::~VQSelectionView() {
  // The delayed call captures this outline, so it must not fire after it is gone.
  if (pendingConclusion_ && ctrl_)
    ctrl_->clock().cancel(pendingConclusion_);
  // The read-out is made inside the delegate's container, so it does not go away with this widget.
  if (infoView_)
    infoView_->deleteLater();
}

void VQSelectionView::followSegmentView() {
  if (!segmentView_)
    return;
  // The outline is a sibling of the clip box, not its child, because a child would be clipped at
  // the box's edges while the handles reach past them.
  if (parentWidget() != segmentView_->parentWidget())
    setParent(segmentView_->parentWidget());
  if (auto *lane = qobject_cast<VQTrackView *>(parentWidget()))
    lane->addOverlay(this);
  const double m = kMargin;
  // With a margin of 5, a box at x 100 and 80 wide gives an outline at x 95 and 90 wide. Handle
  // positions depend on this shift.
  setGeometry(segmentView_->geometry().adjusted(-int(m), -int(m), int(m), int(m)));
  raise();
}

void VQSelectionView::addHandle(int position, const VQSegmentModelPtr &segment, const QString &name) {
  // A position holds one handle; adding another there replaces it.
  handles_[position] = Handle{segment, position, name};
  update();
}

void VQSelectionView::removeHandle(int position) {
  handles_.remove(position);
  update();
}

void VQSelectionView::removeAllHandles() {
  handles_.clear();
  update();
}

void VQSelectionView::setHideHandles(bool on) {
  if (on == hideHandles_)
    return;
  hideHandles_ = on;
  // During a drag the hover is kept. mousePressEvent counts on this by setting editing_ before it
  // hides the handles.
  if (on && !editing_)
    hover_.reset();
  update();
}

bool VQSelectionView::segmentLocked() const {
  // The first handle with a segment decides for the outline, and an outline without handles counts
  // as unlocked.
  for (const Handle &handle : handles_)
    if (handle.obj)
      return handle.obj->isLocked();
  return false;
}

QSizeF VQSelectionView::clipSize() const {
  return segmentView_ ? QSizeF(segmentView_->size()) : QSizeF(width() - 2 * kMargin, height() - 2 * kMargin);
}

QRectF VQSelectionView::trackingRectForHandle(int position) const {
  // The positions run from the top left corner down the left side, along the bottom, up the right
  // side and back to 7 at the middle of the top. Sizes are the clip box's, but the squares are in
  // this widget's coordinates, whose origin lies a margin outside the box. For a box of 100 by 40,
  // position 5 starts at (100, 20).
  const double w = clipSize().width(), h = clipSize().height();
  QPointF origin;
  switch (position) {
  case 0: origin = {0, 0}; break;
  case 1: origin = {0, h / 2}; break;
  case 2: origin = {0, h}; break;
  case 3:
    // A transition's bottom handle follows the cut instead of the middle of the edge.
    if (isTransition && converter_ && segmentView_)
      origin = {converter_->timeToXPoint(cutTime, segmentView_) - 4.5, h};
    else
      origin = {w / 2, h};
    break;
  case 4: origin = {w, h}; break;
  case 5: origin = {w, h / 2}; break;
  case 6: origin = {w, 0}; break;
  case 7: origin = {w / 2, 0}; break;
  // An unknown position gives an empty rectangle, which no point can hit.
  default: return {};
  }
  return QRectF(origin, QSizeF(kHandleSize, kHandleSize));
}

QRectF VQSelectionView::infoRectForHandle(int position) const {
  // These rectangles are relative to the clip box with y growing upward; displayInfo turns them
  // over. Those for the left edge end at x 0, those for the right edge start 20 past it.
  const double w = clipSize().width(), h = clipSize().height();
  const double W = isTransition ? 170 : 150, W2 = isTransition ? 150 : 170;
  // A transition's read-out sits over its cut; a clip has none, and its
  // Slide handle is in the middle of its top edge.
  const VQSegmentModelPtr edited = segment();
  const bool hasCut = edited && !edited->transitionInfo().isEmpty();
  const double cutX = hasCut && converter_ ? converter_->timeToXPoint(cutTime, segmentView_) : w / 2;
  switch (position) {
  case 0: return {-W, h - 39, W, 49};
  case 1: return {-150, h / 2 - 19.5, 150, 49};
  case 2: return {-W2, 0, W2, 49};
  case 3: return {cutX - W / 2 + 10, -59, W, 49};
  case 4: return {w + 20, 0, 170, 49};
  case 5: return {w + 20, h / 2 - 19.5, 150, 49};
  case 6: return {w + 20, h - 39, W, 49};
  case 7: return {w / 2 - W / 2 + 10, h + 10, 150, 49};
  default: return {0, 0, W, 49};
  }
}

std::optional<VQSelectionView::Handle> VQSelectionView::handleAtLocation(const QPointF &point) const {
  // Finding no handle here is what sends presses on a hidden or locked outline down to the clip
  // box.
  if (hideHandles_ || segmentLocked())
    return std::nullopt;
  for (const Handle &handle : handles_)
    if (trackingRectForHandle(handle.position).contains(point))
      return handle;
  return std::nullopt;
}

double VQSelectionView::handleValue() const {
  if (!selected_ || !selected_->obj)
    return 0;
  const QString name = stripped(selected_->name);
  const VQSegmentModel &segment = *selected_->obj;
  // In and Slide handles report the segment's start, Out its end and Slip its source in-point. A
  // cut has no such field, so it reports the value worked out from the pointer.
  if (name.contains(QLatin1String("In")) || name.contains(QLatin1String("Slide")))
    return segment.bgn();
  if (name.contains(QLatin1String("Out")))
    return segment.end();
  if (name.contains(QLatin1String("Slip")))
    return segment.srcIn();
  if (name.contains(QLatin1String("Cut")))
    return editingOperationValue();
  return 0;
}

QString VQSelectionView::nameOfSelectedHandle() const {
  if (!selected_)
    return {};
  QString name = stripped(selected_->name);
  // RippleIn and RippleOut both read as Ripple. For transitions only the solo handles name one
  // side; the paired ones read In+Out.
  if (!name.contains(QLatin1String("Transition")))
    return name.remove(QLatin1String("In")).remove(QLatin1String("Out"));
  const QString mark = QStringLiteral("\u25B7\u25C1 ");
  if (name.contains(QLatin1String("Cut")))
    return mark + QStringLiteral("Cut");
  if (name.contains(QLatin1String("Solo")))
    return mark + (name.contains(QLatin1String("In")) ? QStringLiteral("In") : QStringLiteral("Out"));
  return mark + QStringLiteral("In+Out");
}

double VQSelectionView::editingOperationValue() const {
  if (!converter_)
    return 0;
  const QString name = editingOperationName();
  // Slide and Slip are relative: a start value of 4 and a drag worth 2 seconds give 6, wherever on
  // the clip the handle was caught. The other operations take the time under the pointer itself.
  if (name == VQTimelineEditingOperationSlide || name == VQTimelineEditingOperationSlip)
    return initialValue_ + converter_->lengthToDuration(lastHandlePoint_.x() - editStartingPoint_.x());
  return converter_->pointToTime(lastHandlePoint_, nullptr);
}

QString VQSelectionView::loggingInfo() const {
  const VQSegmentModelPtr segment = this->segment();
  return QStringLiteral("%1 Clip: %2").arg(stripped(editingOperationName()), segment ? segment->title() : QString());
}

void VQSelectionView::displayInfo() {
  if (!selected_ || !converter_ || !segmentView_ || !ctrl_ || !ctrl_->delegate)
    return;
  QWidget *container = ctrl_->delegate->infoContainer();
  if (!container)
    return;
  const double rate = converter_->timescale();
  // The difference is measured from the value held at the last press on a handle, so arrow nudges
  // add up in the read-out too.
  const double v = handleValue(), d = v - initialValue_;
  const double duration = selected_->obj ? selected_->obj->duration() : 0;
  auto tc = [rate](double t) { return VQAdditions::timecodeWithTimeInSeconds(t, rate); };
  // The table's rectangles are the clip box's; ours is 5 points out.
  // The table's y grows upward from the clip box's bottom, as the read-out's
  // place beside each handle shows: turned over to the widgets' downward y.
  QRectF r = infoRectForHandle(selected_->position);
  // For a box 60 high, position 7 spans 70 to 119 upward and ends up at -59 to -10, which is 10
  // above the box. Position 3 spans -59 to -10 and ends up from 70, which is 10 below it.
  r.moveTop(clipSize().height() - r.bottom());
  // QWidget::mapTo needs the container to be an ancestor of the clip box.
  r.moveTopLeft(QPointF(segmentView_->mapTo(container, r.topLeft().toPoint())));
  if (!infoView_) {
    infoView_ = VQDragInfoView::createWithFrame(r, container);
    infoView_->setMode(1);
  }
  infoView_->setHandleStr(nameOfSelectedHandle());
  // The blank stands where a minus sign would, and keeps positive and negative values in line.
  infoView_->setValueStr(v >= 0 ? QStringLiteral(" ") + tc(v) : tc(v));
  infoView_->setDeltaStr(d >= 0 ? QStringLiteral("+") + tc(d) : tc(d));
  infoView_->setDurationStr(duration >= 0 ? QStringLiteral(" ") + tc(duration) : tc(duration));
  // Never narrower or lower than its text, whatever the font.
  r.setSize(r.size().expandedTo(infoView_->fittingSize()));
  // A read-out that would leave the container jumps to the other side by its width plus 20. At x
  // -30 and 150 wide it moves to 140; in a container 500 wide, one at 400 moves to 230.
  if (r.x() < 0)
    r.translate(r.width() + 20, 0);
  else if (r.x() > container->width() - r.width())
    r.translate(-(r.width() + 20), 0);
  infoView_->setGeometry(r.toAlignedRect());
  infoView_->show();
  infoView_->raise();
  infoView_->update();
}

void VQSelectionView::hideInfo() {
  if (infoView_)
    infoView_->hide();
}

void VQSelectionView::passToOwner(QEvent *event) {
  if (ctrl_ && ctrl_->delegate)
    ctrl_->delegate->selectionPassesEvent(event);
}

void VQSelectionView::mousePressEvent(QMouseEvent *event) {
  keyPressed_ = false;
  opCount_ = 0;
  // Each press chooses anew, so a press beside the handles, or with another button, drops the
  // selected handle.
  selected_ = event->button() == Qt::LeftButton ? handleAtLocation(event->position()) : std::nullopt;
  update();
  setFocus(Qt::MouseFocusReason);
  if (!selected_) {
    hideInfo();
    if (segmentView_) {
      // The clip box expects positions in its own coordinates, so the event is rebuilt from the
      // global position.
      QMouseEvent mapped(event->type(), segmentView_->mapFromGlobal(event->globalPosition()), event->scenePosition(),
                         event->globalPosition(), event->button(), event->buttons(), event->modifiers());
      segmentView_->pressAt(&mapped);
    }
    return;
  }
  editing_ = true;
  // Handles vanish while a clip is trimmed, but a transition keeps its handles in view.
  if (!isTransition)
    setHideHandles(true);
  // Must come before handleValue(), which for a cut works from these points, and before the model
  // is told, since the record reads them as well.
  lastHandlePoint_ = editStartingPoint_ = VQWindowPoint(event, this);
  initialValue_ = handleValue();
  if (ctrl_ && ctrl_->timelineModel())
    ctrl_->timelineModel()->prepareEditingOperation(record_);
  displayInfo();
}

void VQSelectionView::mouseMoveEvent(QMouseEvent *event) {
  if (editing_ && selected_) {
    // Raised before the model is called, so the record's count is 1 at the first move of a drag.
    ++opCount_;
    lastHandlePoint_ = VQWindowPoint(event, this);
    QPointer<VQSelectionView> self(this);
    if (ctrl_ && ctrl_->timelineModel())
      ctrl_->timelineModel()->performEditingOperation(record_);
    if (!self)
      return;
    // The cut handle and the read-out are placed by cutTime, so it has to follow the pointer
    // before they are drawn again.
    if (selected_ && selected_->name == VQTimelineEditingOperationTransitionCut)
      cutTime = editingOperationValue();
    displayInfo();
    update();
    return;
  }
  // The clip below sees the pointer too: its curve's keyframes hover and
  // drag, and a drag of the selected clip's body moves the clip.
  const bool dragging = (event->buttons() & Qt::LeftButton) && !keyPressed_;
  if (segmentView_ && (segmentView_->showAnimation() || dragging)) {
    QMouseEvent mapped(event->type(), segmentView_->mapFromGlobal(event->globalPosition()), event->scenePosition(),
                       event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    segmentView_->moveAt(&mapped);
  }
  // Hover is worked out only for a free pointer: no button down and no arrow key used since the
  // last press.
  if (event->buttons() != Qt::NoButton || keyPressed_) {
    return;
  }
  const auto over = handleAtLocation(event->position());
  // hover_ is read only when both sides hold a handle, since the first test already settles the
  // case where just one does. The outline repaints only when the handle under the pointer changes.
  const bool changed = over.has_value() != hover_.has_value() || (over && over->position != hover_->position);
  hover_ = over;
  if (changed)
    update();
}

void VQSelectionView::mouseReleaseEvent(QMouseEvent *event) {
  // A trim begun on the clip's edge control grabbed the pointer for this gesture.
  if (mouseGrabber() == this)
    releaseMouse();
  if (!editing_) {
    if (segmentView_) {
      QMouseEvent mapped(event->type(), segmentView_->mapFromGlobal(event->globalPosition()), event->scenePosition(),
                         event->globalPosition(), event->button(), event->buttons(), event->modifiers());
      segmentView_->releaseAt(&mapped);
    }
    return;
  }
  // Cleared before the handles come back and before the conclusion, so both find the drag over,
  // with the count at 0.
  editing_ = false;
  opCount_ = 0;
  if (!isTransition)
    setHideHandles(false);
  // The conclusion installs a new library and rebuilds rows inside this
  // event: keep nothing but the guarded pointer across it.
  QPointer<VQSelectionView> self(this);
  if (ctrl_ && ctrl_->timelineModel())
    ctrl_->timelineModel()->concludeEditingOperation(record_);
  if (!self)
    return;
  // A handle released inside its own square stays selected, ready for the arrow keys; released
  // elsewhere it is dropped.
  if (selected_ && !trackingRectForHandle(selected_->position).contains(event->position())) {
    hover_.reset();
    selected_.reset();
  }
  hideInfo();
  update();
}

void VQSelectionView::leaveEvent(QEvent *) {
  if (hover_ && !editing_) {
    hover_.reset();
    update();
  }
}

void VQSelectionView::contextMenuEvent(QContextMenuEvent *event) {
  if (!segmentView_ || !segmentView_->showAnimation()) {
    // An ignored context menu event goes on to the parent widget, so the lane can answer it.
    event->ignore();
    return;
  }
  QContextMenuEvent mapped(event->reason(), segmentView_->mapFromGlobal(event->globalPos()), event->globalPos(),
                           event->modifiers());
  QCoreApplication::sendEvent(segmentView_, &mapped);
}

bool VQSelectionView::event(QEvent *event) {
  // Accepting the override makes Qt deliver the arrow as an ordinary key press here instead of
  // triggering a shortcut bound to it.
  if (event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool keyframeSelected =
        segmentView_ && segmentView_->showAnimation() && segmentView_->selectedIndex() >= 0;
    if ((selected_ || keyframeSelected) && (key == Qt::Key_Left || key == Qt::Key_Right)) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void VQSelectionView::keyPressEvent(QKeyEvent *event) {
  // A keyframe selected on the clip's curve takes the keys first.
  if (!selected_ && segmentView_ && segmentView_->showAnimation() && segmentView_->selectedIndex() >= 0) {
    // Marked accepted first, so that a refusal by the clip box shows as a cleared flag; the key
    // then falls through to the owner.
    event->accept();
    QCoreApplication::sendEvent(segmentView_, event);
    if (event->isAccepted())
      return;
  }
  const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
  if (!selected_ || !arrow) {
    passToOwner(event);
    return;
  }
  keyPressed_ = true;
  ++opCount_;
  // The count is 1 on the first press after a release. Cancelling here joins a new run of nudges
  // to the one before, so the two are concluded together.
  if (opCount_ == 1 && pendingConclusion_ && ctrl_) {
    ctrl_->clock().cancel(pendingConclusion_);
    pendingConclusion_ = 0;
  }
  const double rate = converter_ ? converter_->timescale() : 0;
  // One unit of the timescale: at 25 a nudge is 0.04, so Right takes 10 to 10.04. Without a rate
  // the step is 0 and the value stays.
  const double step = rate > 0 ? 1 / rate : 0;
  const double v = handleValue() + (event->key() == Qt::Key_Right ? step : -step);
  QPointer<VQSelectionView> self(this);
  if (ctrl_ && ctrl_->timelineModel())
    ctrl_->timelineModel()->makeEdit(record_, v);
  if (!self)
    return;
  displayInfo();
  update();
}

void VQSelectionView::keyReleaseEvent(QKeyEvent *event) {
  // A held key sends repeated releases; with a handle selected they are skipped, so only letting
  // go starts the pause.
  if (!selected_ || event->isAutoRepeat()) {
    if (!selected_)
      passToOwner(event);
    return;
  }
  opCount_ = 0;
  if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)
    return;
  if (!ctrl_)
    return;
  // Each release restarts the wait: releases at 0, 500 and 900 ms lead to one conclusion at 1700
  // ms.
  if (pendingConclusion_)
    ctrl_->clock().cancel(pendingConclusion_);
  pendingConclusion_ = ctrl_->clock().after(kNudgeConclusionDelay, this, [this] {
    // Cleared first, because the conclusion can destroy the outline, whose destructor would then
    // cancel a call that is already running.
    pendingConclusion_ = 0;
    hideInfo();
    if (ctrl_ && ctrl_->timelineModel())
      ctrl_->timelineModel()->concludeEditingOperation(record_);
  });
}

void VQSelectionView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = VQAdditionsQuestionable::VQTimelineSelectionColor();
  const bool drawHandles = !hideHandles_ && !segmentLocked();
  QPainterPath path;
  if (drawHandles) {
    // One path round the eight positions: a circle where a handle is, a
    // straight cut across a corner without one.
    static const std::pair<QPointF (*)(const QRectF &), QPointF (*)(const QRectF &)> entries[8] = {
        {rightMiddle, bottomMiddle}, {topMiddle, bottomMiddle}, {topMiddle, rightMiddle},
        {leftMiddle, rightMiddle},   {leftMiddle, topMiddle},   {bottomMiddle, topMiddle},
        {bottomMiddle, leftMiddle},  {rightMiddle, leftMiddle}};
    // The walk starts at the left of the top handle and runs through the positions in order. Each
    // table entry gives the points where it enters and leaves that square, so position 0 is
    // entered at its right and left at its bottom.
    path.moveTo(leftMiddle(inner(trackingRectForHandle(7))));
    for (int position = 0; position < 8; ++position) {
      const QRectF r = inner(trackingRectForHandle(position));
      const QPointF a = entries[position].first(r), b = entries[position].second(r);
      path.lineTo(a);
      if (handles_.contains(position)) {
        path.addEllipse(r);
      } else {
        path.lineTo(b);
      }
      // Adding an ellipse leaves the path's current point on the circle, so the next straight
      // piece must be set to start at the exit point.
      path.moveTo(b);
    }
  } else {
    // Without handles the outline shrinks to the clip box's own edge.
    path.addRoundedRect(QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin), 5, 5);
  }
  painter.setPen(QPen(colour, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  // Only the five-handle set has the cut handle at position 3; the line runs from it up to the
  // clip's top edge.
  if (isTransition && handles_.size() >= 3) {
    const QRectF square = trackingRectForHandle(3);
    painter.setPen(QPen(colour, 1));
    painter.drawLine(QPointF(square.center().x(), square.top()), QPointF(square.center().x(), kMargin));
  }
  painter.setPen(Qt::NoPen);
  if (hover_ && drawHandles) {
    painter.setBrush(QColor(255, 204, 0));
    painter.drawEllipse(trackingRectForHandle(hover_->position).adjusted(2, 2, -2, -2));
  }
  if (selected_ && drawHandles) {
    painter.setBrush(colour);
    painter.drawEllipse(trackingRectForHandle(selected_->position));
    // The paired handles at the top corners light up together: 6 minus 0 is 6, and 6 minus 6 is 0.
    if (isTransition && (selected_->position == 0 || selected_->position == 6))
      painter.drawEllipse(trackingRectForHandle(6 - selected_->position));
  }
  // The handles are hidden during this drag, so the slip is drawn separately as a bar from the
  // handle's place to where it was dragged. A square 10 wide at x 50, moved 30 to the right, gives
  // a bar from 50 to 90 with a circle at each end.
  if (editing_ && selected_ && selected_->name == VQTimelineEditingOperationSlip) {
    const QRectF start = trackingRectForHandle(7);
    const QRectF moved = start.translated(lastHandlePoint_.x() - editStartingPoint_.x(), 0);
    // Cut to the widget, so on a long drag the far circle stops at the outline's edge instead of
    // leaving the view.
    const QRectF bar = start.united(moved).intersected(rect());
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(bar.topLeft(), start.size()));
    painter.drawEllipse(QRectF(QPointF(bar.right() - start.width(), bar.top()), start.size()));
    painter.drawRect(bar.adjusted(5, 0, -5, 0));
  }
}
