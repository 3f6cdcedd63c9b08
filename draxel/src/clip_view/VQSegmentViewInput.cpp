// The clip view's pointer, keys and menus: hovering, selecting, dragging,
// adding and deleting keyframes, nudging them with the arrows, the context
// menus and the value editor. The view changes no keyframe itself: every
// edit goes to its controller.
#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentEdgeView.h"
#include "clip_view/VQSegmentViewController.h"

#include "kit/VQModifiers.h"
#include "kit/VQPresenter.h"
#include "theme/VQStringAdditions.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>

#include <cmath>
#include <utility>

namespace {

// Covers the modifier-assisted click as well as the button itself, so a left press can also count
// as a context click.
bool isContextClick(const QMouseEvent *event) { return vqIsContextClick(event->button(), event->modifiers()); }

// The shortest text that reads back as the same number, with a point as decimal separator whatever
// the user's locale. adjustKeyframeValue parses with the same C locale.
QString numberText(double v) { return QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest); }

} // namespace

QMenu *VQSegmentView::shownMenu() const { return shownMenu_; }

// The area that reacts to the pointer. With a single component it extends 4 pixels beyond the
// drawn handle on every side; the centre stays the same. The index must be valid.
QRectF VQSegmentView::handleRect(int i) const {
  const QRectF r = layout_.handles[size_t(i)].rect;
  return layout_.vectorSize == 1 ? r.adjusted(-4, -4, 4, 4) : r;
}

// True if handle i belongs to the chosen component or touches that component's handle at the same
// key. With three components and curveIndex_ 1, handle 5 belongs to key 1 and is compared with
// handle 3 * 1 + 1 = 4. It needs a curveIndex_ of 0 or more.
bool VQSegmentView::selectedCurveOverlapsHandle(int i) const {
  const int vs = layout_.vectorSize;
  if (i % vs == curveIndex_)
    return true;
  const int same = vs * (i / vs) + curveIndex_;
  return same < numberOfHandles() && handleRect(i).intersects(handleRect(same));
}

// Puts off the rebuilding: the flag makes moveAt call updateTrackingAreas before it looks for what
// lies under the pointer.
void VQSegmentView::dropTrackingAreas() {
  tracker_.clear();
  hoverIndex_ = -1;
  trackingAreasDropped_ = true;
}

// Rebuilds every hit area from the current layout and component. It has to run whenever handles
// move, curveIndex_ is chosen by a click or menu, or the size changes.
void VQSegmentView::updateTrackingAreas() {
  trackingAreasDropped_ = false;
  tracker_.clear();
  // The handles may have moved from under the pointer: hover anew.
  hoverIndex_ = -1;
  // Runs on each return below, after the handles are in. The edge zones come next, and only then
  // is the last pointer position replayed, so the hover is found against the complete set without
  // waiting for a mouse move.
  const auto hoverAgain = qScopeGuard([this] {
    if (!controller_ || !controller_->editingHandleSelected())
      addTrackingAreaForTransitionHandles();
    if (pointer_)
      tracker_.mouseMoved(*pointer_);
  });
  if (!showAnimation_ || !curveInfo_)
    return;
  const int n = numberOfHandles();
  const int vs = layout_.vectorSize;
  const auto add = [&](int i) { tracker_.addArea(handleRect(i), i); };
  // With one component or none chosen, no handle needs precedence and plain order will do.
  if (vs < 2 || curveIndex_ < 0) {
    for (int i = 0; i < n; ++i)
      add(i);
    return;
  }
  // Handles hidden behind the chosen component's handle at the same key get no area, so a press
  // there cannot pick the wrong component.
  for (int i = 0; i < n; ++i)
    if (!selectedCurveOverlapsHandle(i))
      add(i);
  // The selected component's handles last, so they win where they overlap.
  for (int i = curveIndex_; i < n; i += vs)
    add(i);
}

// Takes the index stored with the area. Values below -1 are edge zones and bring up the transition
// control; the others are handles.
void VQSegmentView::handleEntered(const VQTrackingArea &area) {
  if (controller_ && controller_->editingHandleSelected())
    return;
  hoverIndex_ = area.userInfo.toInt();
  if (hoverIndex_ < -1)
    showEdgeView();
  // Hovering a handle also chooses its component: with three components, handle 7 gives 7 % 3 = 1.
  // While a dragged value is held the choice stays put, so passing over other handles does not
  // change it.
  if (!draggedValue_ && hoverIndex_ >= 0)
    curveIndex_ = hoverIndex_ % layout_.vectorSize;
  update();
}

void VQSegmentView::clearHover() {
  // The tracker forgets too, so the next move over a handle hovers it again.
  tracker_.mouseLeft();
  hoverIndex_ = -1;
}

// Leaving an edge zone hides its control unless the control is highlighted. The old hoverIndex_ is
// needed to tell an edge from a handle, so it is reset last.
void VQSegmentView::handleExited(const VQTrackingArea &) {
  if (hoverIndex_ < -1) {
    selectedIndex_ = -1;
    if (!edgeView_ || !edgeView_->isHighlighted())
      hideEdgeView();
  }
  hoverIndex_ = -1;
  update();
}

// Tests lastPos_, which the caller must have set, against a square around the handle's centre. The
// reach is 8 pixels on an arc and 4 otherwise, and the limit itself does not count as a hit.
bool VQSegmentView::clickedOnKeyPointWithIndex(int i) const {
  if (i < 0 || i >= numberOfHandles())
    return false;
  const double reach = curveInfo_ && curveInfo_->isArc ? 8 : 4;
  const QPointF c = handleRect(i).center();
  return std::abs(lastPos_.x() - c.x()) < reach && std::abs(lastPos_.y() - c.y()) < reach;
}

// Returns whether the press belongs to the curve, that is, to a key or to the path. The hover area
// can be larger than the click area, so a hover that fails the stricter test is dropped before it
// becomes the selection.
bool VQSegmentView::handleClick(const QPointF &p) {
  lastPos_ = p;
  if (hoverIndex_ >= 0 && !clickedOnKeyPointWithIndex(hoverIndex_))
    clearHover();
  selectedIndex_ = hoverIndex_;
  if (selectedIndex_ >= 0) {
    selectHandle(selectedIndex_);
    return true;
  }
  update();
  return pointOnPath(p);
}

// A negative index leaves the selection as it is; menuForEvent relies on this when no handle is
// hovered. Selecting also chooses the key's component, ends any shown drag value and tells the
// controller, which deleteSelectedKeyframe depends on.
void VQSegmentView::selectHandle(int i) {
  if (i < 0)
    return;
  selectedIndex_ = i;
  curveIndex_ = i % layout_.vectorSize;
  draggedValue_.reset();
  if (i >= numberOfHandles()) {
    qDebug("selectHandle: index out of range, handleIndex = %d, numHandles = %ld", i, long(numberOfHandles()));
    return;
  }
  if (controller_)
    controller_->selectKeyframe(layout_.handles[size_t(i)].keyframe);
  update();
}

// Clears what the previous press left, then decides who owns this one: an edge control, the curve,
// the delegate or the clip. moveAt and releaseAt act on the flags set here.
void VQSegmentView::pressAt(QMouseEvent *event) {
  const QPointF p = event->position();
  mouseDownLocation_ = p;
  pointer_ = p;
  menuHover_ = -1;
  pressed_ = false;
  curvePress_ = false;
  passedPress_ = false;
  clicks_.press(event->button(), event->globalPosition(), event->timestamp());
  // Remembered for releaseAt, since Qt reports the double click at the press while keys are added
  // and deleted at the release.
  doublePress_ = event->type() == QEvent::MouseButtonDblClick;
  if (event->button() == Qt::RightButton) {
    if (showAnimation_) {
      // The context menu event comes separately. This prepares the selected handle and the list of
      // curves under the pointer that the menu will offer.
      handleClick(p);
      curveNearestToPoint(p);
    }
    return;
  }
  if (event->button() != Qt::LeftButton)
    return;
  if (isContextClick(event) && !showAnimation_ && controller_ && !controller_->transitionInfo().isEmpty()) {
    showTransitionMenu(event->globalPosition().toPoint());
    return;
  }
  if (hoverIndex_ < -1) {
    // A press on an edge zone is its control's, also beside the control: a
    // drag from anywhere on the edge trims it.
    selectedIndex_ = hoverIndex_;
    showEdgeView();
    if (edgeView_ && edgeView_->isVisible())
      edgeView_->takePress(event);
    return;
  }
  if (showAnimation_ && !isContextClick(event))
    curvePress_ = handleClick(p);
  if (!delegate_ || !delegate_->shouldSelect(this)) {
    // A press the clip may not take goes on to the delegate, except when the curve has claimed it,
    // so keys can still be edited there.
    if (delegate_ && !curvePress_) {
      passedPress_ = true;
      delegate_->segmentViewPassesPress(this, event);
    }
    return;
  }
  // Selection changes only at the release, so that a drag can take over first. The state at the
  // press is kept because it decides between selecting and unselecting.
  pressed_ = true;
  wasSelectedAtPress_ = selected_;
  pressAt_ = event->scenePosition();
}

// pointer_ is updated first because updateTrackingAreas replays it. A key drag needs a press that
// began on the curve with a handle selected; otherwise a held press moves the clip, and anything
// else is left to the parent.
void VQSegmentView::moveAt(QMouseEvent *event) {
  pointer_ = event->position();
  if (trackingAreasDropped_)
    updateTrackingAreas();
  tracker_.mouseMoved(event->position());
  if ((event->buttons() & Qt::LeftButton) && showAnimation_ && curvePress_ && selectedIndex_ >= 0) {
    dragKeyframe(event);
    return;
  }
  if (pressed_ && !curvePress_ && (event->buttons() & Qt::LeftButton)) {
    dragClip(event);
    return;
  }
  event->ignore();
}

// While the delegate returns false the press stays armed, and the next move asks again.
void VQSegmentView::dragClip(QMouseEvent *event) {
  // A clip drag ends the press: its release goes to the drag, not here.
  if (delegate_ && delegate_->segmentViewDragged(this, pressAt_, event))
    pressed_ = false;
}

// Passes the controller both the step since the last event and the absolute position, as fractions
// of the plot. lastPos_ advances with every event, so the steps do not accumulate.
void VQSegmentView::dragKeyframe(QMouseEvent *event) {
  const VQKeyframeHandle *record = handleRecord(selectedIndex_);
  if (!record || !controller_)
    return;
  const QPointF p = event->position(), l = lastPos_;
  const double W = layout_.width(), H = layout_.ui.height();
  double d = p.x() - l.x();
  const double kx = layout_.x0() + record->x * W;
  double fx = (p.x() - layout_.x0()) / W;
  // The key follows only once the pointer has passed it in the direction moved.
  if ((d > 0 && kx >= p.x()) || (d < 0 && p.x() >= kx)) {
    d = 0;
    fx = record->x;
  }
  const VQModifierFlags flags = vqModifierFlagsFromQt(event->modifiers());
  // Shift holds the time, so only the value changes. Control below does the opposite, and both
  // together hold the key in place.
  if (flags & VQModifierShift) {
    fx = record->x;
    d = 0;
  }
  double fy = record->y, dy = 0;
  if (!(flags & VQModifierControl)) {
    fy = layout_.valueAt(p.y());
    // The sign turns because y grows downward: on a height of 100, moving up by 7 pixels gives 7 /
    // 70 = 0.1.
    dy = -(p.y() - l.y()) / (0.7 * H);
  }
  // The result feeds the label, and its presence tells curveMouseUp that the release ends a drag
  // and is not a click.
  draggedValue_ = controller_->dragKeyframe(d / W, dy, fx, fy, *record);
  lastPos_ = p;
  update();
}

// Finishes the press in a fixed order: one that was passed on, then the curve, then the clip's
// selection. A double-click press counts as two even if the click counter reports fewer.
void VQSegmentView::releaseAt(QMouseEvent *event) {
  const int count =
      std::max(clicks_.release(event->button(), event->globalPosition(), event->timestamp()), doublePress_ ? 2 : 1);
  // The exchange clears the flag for any button, so it cannot leak into a later release.
  if (std::exchange(passedPress_, false) && event->button() == Qt::LeftButton) {
    // The lane under the clip cuts its track at the release.
    event->ignore();
    return;
  }
  // Without the focus the arrow and delete keys would not reach keyPressEvent.
  setFocus(Qt::MouseFocusReason);
  pointer_ = event->position();
  updateTrackingAreas();
  if (event->button() != Qt::LeftButton)
    return;
  if (showAnimation_ && controller_) {
    // A release over the controller's visible keyframe bar neither edits the curve nor changes the
    // clip's selection.
    QWidget *bar = controller_->keyframeView();
    if (bar && bar->isVisible() && bar->geometry().contains(event->position().toPoint()))
      return;
  }
  if (showAnimation_) {
    // False means the curve has used up the release, so the clip's selection must not toggle as
    // well.
    if (!curveMouseUp(event, count)) {
      pressed_ = false;
      return;
    }
  }
  if (!pressed_ || !delegate_)
    return;
  pressed_ = false;
  // The state from the press decides, and the delegate is asked again at the release before
  // anything changes.
  if (wasSelectedAtPress_) {
    if (delegate_->shouldUnselect(this))
      delegate_->segmentViewDidUnselect(this);
  } else if (delegate_->shouldSelect(this)) {
    delegate_->segmentViewDidSelect(this);
  }
}

// Returns true if the release should go on to the clip's selection. A second click deletes the
// hovered key, or adds one on the path if nothing is selected and the curve is no arc; a single
// click ends a drag, opens a menu or chooses a component.
bool VQSegmentView::curveMouseUp(QMouseEvent *event, int count) {
  const QPointF p = event->position();
  const bool control = vqModifierFlagsFromQt(event->modifiers()) & VQModifierControl;
  const bool arc = curveInfo_ && curveInfo_->isArc;
  if (count >= 2) {
    if (selectedIndex_ != -1) {
      if (const VQKeyframeHandle *record = handleRecord(hoverIndex_); record && controller_) {
        // Copied because the record lives in layout_, which the deletion can replace while the
        // controller is still using it.
        const VQKeyframeHandle doomed = *record;
        selectedIndex_ = -1;
        clearHover();
        controller_->deleteKeyframe(doomed);
        update();
      }
    } else if (!arc && pointOnPath(p)) {
      addKeyframe();
    }
    return false;
  }
  if (selectedIndex_ >= 0) {
    if (draggedValue_) {
      draggedValue_.reset();
      const VQKeyframeHandle *record = handleRecord(selectedIndex_);
      // The key may have ended up away from the pointer, for instance with its time held by Shift.
      // It is then no longer hovered.
      if (record && !VQPointOnKeyPoint(layout_, lastPos_, record->x, record->y))
        clearHover();
      if (controller_)
        controller_->endDragKeyframe();
      update();
      return false;
    }
    if (control) {
      curveNearestToPoint(p);
      popUpMenu(event->globalPosition().toPoint());
    }
    update();
    return true;
  }
  const int c = curveNearestToPoint(p);
  if (c != -1 && control) {
    popUpMenu(event->globalPosition().toPoint());
  } else if (c != -1) {
    // Clicks where curves overlap step through them.
    const int m = curveIndex_ != -1 ? curveIndex_ : c;
    const auto at = std::find(selectedCurves_.begin(), selectedCurves_.end(), m);
    if (at != selectedCurves_.end())
      curveIndex_ = std::next(at) == selectedCurves_.end() ? selectedCurves_.front() : *std::next(at);
    else
      curveIndex_ = selectedCurves_.front();
    // The chosen component's handles take precedence in the hit areas, so those follow the new
    // choice.
    updateTrackingAreas();
  }
  selectedIndex_ = -1;
  draggedValue_.reset();
  update();
  return true;
}

// With the curve showing, the second press is treated like any other and pressAt notes that it was
// double. Otherwise it goes to the delegate.
void VQSegmentView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (showAnimation_) {
    pressAt(event);
    return;
  }
  if (delegate_)
    delegate_->segmentViewPassesPress(this, event);
}

void VQSegmentView::leaveEvent(QEvent *event) {
  // A context menu takes the pointer away while it asks, and the edge
  // control while it shows over the edge: keep the hover.
  const bool edgeShown = edgeView_ && edgeView_->isVisible();
  if ((!shownMenu_ || !shownMenu_->isVisible()) && !edgeShown) {
    pointer_.reset();
    tracker_.mouseLeft();
  }
  QWidget::leaveEvent(event);
}

bool VQSegmentView::event(QEvent *event) {
  // Accepting the override makes Qt deliver the arrow as a key press instead of triggering a
  // shortcut bound to it. Only a selected key claims the arrows.
  if (event->type() == QEvent::ShortcutOverride && handleRecord(selectedIndex_) && controller_) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void VQSegmentView::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  const VQKeyframeHandle *record = handleRecord(selectedIndex_);
  const bool arc = curveInfo_ && curveInfo_->isArc;
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    // On an arc with nothing selected the key goes to the base class, which leaves it for the
    // parent.
    if (showAnimation_ && !(arc && selectedIndex_ == -1)) {
      deleteKeyframe();
      return;
    }
  } else if (record && controller_ &&
             (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
    const double fps = framesPerSecond();
    // Left and Right move by one frame, 1/24 of a second at 24 fps. Up and Down move by a
    // hundredth of the value range, so a range of 200 gives steps of 2.
    const double frame = fps > 0 ? 1 / fps : 1;
    const double step = 0.01 * controller_->valueRange();
    // Taken by value, because the adjustment may replace the layout that the record points into.
    const VQKeyframeHandle k = *record;
    const double value = k.value + (key == Qt::Key_Up ? step : key == Qt::Key_Down ? -step : 0);
    const double time = k.time + (key == Qt::Key_Right ? frame : key == Qt::Key_Left ? -frame : 0);
    controller_->adjustKeyframe(k, value, time);
    update();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A transition's menu comes first. Without the curve, a mouse request goes to the delegate for the
// clip's menu; a keyboard request goes on to popUpMenu, which then finds no menu to show.
void VQSegmentView::contextMenuEvent(QContextMenuEvent *event) {
  if (!showAnimation_ && controller_ && !controller_->transitionInfo().isEmpty()) {
    showTransitionMenu(event->globalPos());
    return;
  }
  if (event->reason() == QContextMenuEvent::Mouse && !showAnimation_) {
    if (delegate_)
      delegate_->segmentViewWantsClipMenu(this, event->globalPos());
    else
      event->ignore();
    return;
  }
  popUpMenu(event->globalPos());
}

void VQSegmentView::popUpMenu(const QPoint &globalPosition) {
  // Saved before the menu opens, since the hover can change while the pointer is on it. menuHandle
  // reads it back.
  menuHover_ = hoverIndex_;
  QMenu *menu = menuForEvent();
  if (!menu)
    return;
  if (shownMenu_)
    shownMenu_->deleteLater();
  shownMenu_ = menu;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu, &QMenu::aboutToHide, menu, [menu] { menu->deleteLater(); });
  menu->popup(globalPosition);
}

// Null means no menu: the curve is not showing, or it is an arc without a selected handle.
QMenu *VQSegmentView::menuForEvent() {
  if (!showAnimation_)
    return nullptr;
  const bool arc = curveInfo_ && curveInfo_->isArc;
  if (selectedIndex_ >= 0) {
    // Moves the selection to the hovered handle. If there is none the call changes nothing and the
    // menu serves the key already selected.
    selectHandle(hoverIndex_);
    const VQKeyframeHandle *record = handleRecord(selectedIndex_);
    QMenu *menu = arc && controller_ ? controller_->plotPointMenu(this) : keyframeMenu();
    // The mark is used as a position in the menu. In keyframeMenu the disabled heading takes 0, so
    // Linear and Smooth stand at 1 and 2, equal to their tags; a new entry above them would tick
    // the wrong one.
    const int marked = arc ? plotPointTypeForHandle(selectedIndex_) : record ? record->interpMode : -1;
    const QList<QAction *> items = menu->actions();
    if (marked >= 0 && marked < (arc ? 4 : 3) && marked < items.size()) {
      items[marked]->setCheckable(true);
      items[marked]->setChecked(true);
    }
    return menu;
  }
  return arc ? nullptr : addKeyframeMenu();
}

QMenu *VQSegmentView::keyframeMenu() {
  auto *menu = new QMenu(QStringLiteral("Keyframe"), this);
  menu->addAction(QStringLiteral("Interpolation"))->setEnabled(false);
  const std::pair<const char *, int> kinds[] = {{"Linear", 1}, {"Smooth", 2}};
  for (const auto &[title, tag] : kinds) {
    QAction *item = menu->addAction(QStringLiteral("    ") + QString::fromLatin1(title));
    item->setData(tag);
    connect(item, &QAction::triggered, this, [this, tag = tag] { interpolationChanged(tag); });
  }
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("Delete Keyframe")), &QAction::triggered, this, [this] { deleteKeyframe(); });
  connect(menu->addAction(QStringLiteral("Adjust Keyframe Time...")), &QAction::triggered, this,
          [this] { adjustKeyframeTime(); });
  connect(menu->addAction(QStringLiteral("Adjust Keyframe Value...")), &QAction::triggered, this,
          [this] { adjustKeyframeValue(); });
  addCurveOptionsToMenu(menu);
  return menu;
}

QMenu *VQSegmentView::addKeyframeMenu() {
  auto *menu = new QMenu(QStringLiteral("Curve"), this);
  connect(menu->addAction(QStringLiteral("Add Keyframe")), &QAction::triggered, this, [this] { addKeyframe(); });
  addCurveOptionsToMenu(menu);
  return menu;
}

// Adds entries only if there are several components and the last hit test found some under the
// pointer. Each action captures its component by value, as the list may be refilled before it is
// used.
void VQSegmentView::addCurveOptionsToMenu(QMenu *menu) {
  if (layout_.vectorSize < 2 || selectedCurves_.empty() || !curveInfo_)
    return;
  menu->addSeparator();
  for (int c : selectedCurves_) {
    const QString name = c < curveInfo_->curveNames.size() ? curveInfo_->curveNames[c] : QString();
    QAction *item = menu->addAction(QStringLiteral("Select %1").arg(name));
    item->setData(c);
    connect(item, &QAction::triggered, this, [this, c] { selectCurve(c); });
  }
}

int VQSegmentView::menuHandle() const {
  // The pointer is on the menu by now: the handle it was over counts.
  return menuHover_ >= 0 ? menuHover_ : hoverIndex_;
}

// Accepts 0 to 2, though keyframeMenu offers only 1 and 2. Kind 0 also drops the selection and the
// hover.
void VQSegmentView::interpolationChanged(int kind) {
  if (kind < 0 || kind > 2 || menuHandle() == -1 || !controller_)
    return;
  controller_->interpolationChanged(kind);
  if (kind == 0) {
    selectedIndex_ = -1;
    clearHover();
  }
  update();
}

// Uses the place of the last press, not the current pointer, which may be on the menu by now. With
// the area starting at 10 and 200 wide, a press at 60 adds a key at 0.25.
void VQSegmentView::addKeyframe() {
  const QRectF u = uiRect();
  if (controller_ && u.width() > 0)
    controller_->addKeyframe((mouseDownLocation_.x() - u.x()) / u.width());
  clearHover();
  update();
}

// The controller deletes the key it was last told about through selectHandle, so clearing the
// index here first does not lose the target.
void VQSegmentView::deleteKeyframe() {
  if (selectedIndex_ == -1)
    return;
  selectedIndex_ = -1;
  clearHover();
  if (controller_)
    controller_->deleteSelectedKeyframe();
  update();
}

void VQSegmentView::adjustKeyframeTime() {
  const VQKeyframeHandle *record = handleRecord(menuHandle());
  if (!record || !controller_)
    return;
  // The copy outlives the dialog, during which the curve may be laid out again and the record
  // pointer become invalid.
  const VQKeyframeHandle k = *record;
  const double fps = framesPerSecond() > 0 ? framesPerSecond() : 1;
  const QString shown = VQAdditions::timecodeWithTimeInSeconds(k.time, fps);
  const QString answer = editValue(shown, QStringLiteral("Keyframe Time"));
  // Text that reads as no time makes no edit.
  const QString seconds = VQAdditions::timeInSecondsWithTimecode(answer, fps);
  bool ok = false;
  const double t = seconds.toDouble(&ok);
  if (ok && std::isfinite(t) && t != k.time)
    controller_->adjustKeyframe(k, k.value, t);
  update();
}

// Cancelling returns the shown text unchanged, so comparing the texts covers both a cancelled
// dialog and an untouched value.
void VQSegmentView::adjustKeyframeValue() {
  const VQKeyframeHandle *record = handleRecord(menuHandle());
  if (!record || !controller_)
    return;
  const VQKeyframeHandle k = *record;
  const QString shown = numberText(k.value);
  const QString answer = editValue(shown, QStringLiteral("Keyframe Value"));
  bool ok = false;
  const double v = QLocale::c().toDouble(answer.trimmed(), &ok);
  // Text that is no finite number makes no edit.
  if (answer != shown && ok && std::isfinite(v))
    controller_->adjustKeyframe(k, v, k.time);
  update();
}

void VQSegmentView::selectCurve(int component) {
  if (component == curveIndex_)
    return;
  curveIndex_ = component;
  // The hit areas give the chosen component precedence and must be rebuilt for the new one.
  updateTrackingAreas();
  update();
}

// Waits for the user's answer. Any response but the first button, OK, gives back the text passed
// in, so the button order matters here.
QString VQSegmentView::editValue(const QString &value, const QString &title) {
  VQAlert alert;
  alert.style = VQAlert::Style::Informational;
  alert.windowTitle = QStringLiteral("Adjust %1").arg(title);
  alert.message = QStringLiteral("%1:").arg(title);
  alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
  alert.hasAccessoryText = true;
  alert.accessoryText = value;
  alert.accessorySize = QSize(200, 22);
  const VQAlertResponse response = VQPresenter::shared().runAlert(alert, this);
  return response.button == VQAlertResponse::FirstButton ? response.accessoryText : value;
}
