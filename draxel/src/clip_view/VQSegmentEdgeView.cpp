/*
 * Sorts the mouse gestures on a clip's edge into a default action, a menu or a trim. A left press
 * records its place and a new mouseDownEventID_; moving past the drag distance hands it to
 * beginTrim(), after which events are forwarded to trimTaker_, while a release runs the action or
 * schedules the menu. The scheduled menu remembers the id of its press, so a later press or a trim
 * cancels it. A menu choice ends in the same sendAction() as a double click.
 */
#include "clip_view/VQSegmentEdgeView.h"

#include "kit/VQModifiers.h"
#include "timeline_model/VQTrackModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTimer>

namespace {

// The entry texts matter beyond display: transitionSelected() finds the chosen kind by looking its
// text up among the type names.
QMenu *transitionMenu(QWidget *parent, std::initializer_list<int> kinds) {
  auto *menu = new QMenu(QStringLiteral("Add Transition"), parent);
  for (int kind : kinds)
    menu->addAction(VQTransitionTypeName(kind))->setData(kind);
  return menu;
}

int doubleClickInterval() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

} // namespace

VQSegmentEdgeView::VQSegmentEdgeView(QWidget *parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

VQSegmentEdgeView *VQSegmentEdgeView::createWithFrame(const QRect &frame, QWidget *parent) {
  auto *view = new VQSegmentEdgeView(parent);
  view->setGeometry(frame);
  return view;
}

void VQSegmentEdgeView::setSelected(bool on) {
  selected_ = on;
  updateMask();
  update();
}

QList<QRectF> VQSegmentEdgeView::selectedBars() const {
  // Two bars with a gap of 12 points around the middle.
  const QRectF r = rect();
  // The 9 is half of the 12 point gap plus the 3 point margin. At a height of 60 each bar is 21
  // high: one from 3 to 24, the other from 36 to 57.
  const double hh = r.height() * 0.5 - 9;
  return {QRectF(r.x(), r.y() + 3, r.width(), hh), QRectF(r.x(), r.y() + hh + 15, r.width(), hh)};
}

void VQSegmentEdgeView::updateMask() {
  // The gap between the bars is the trim handle's: presses there reach it.
  if (!selected_) {
    clearMask();
    return;
  }
  QRegion bars;
  for (const QRectF &bar : selectedBars())
    bars += bar.toAlignedRect();
  // The mask is built from the current size, so resizeEvent() has to rebuild it as well as
  // setSelected().
  setMask(bars);
}

void VQSegmentEdgeView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  updateMask();
}

void VQSegmentEdgeView::setHighlighted(bool on) {
  highlighted_ = on;
  update();
}

QMenu *VQSegmentEdgeView::createMenuAll(QWidget *parent) { return transitionMenu(parent, {0, 1, 2, 3}); }
QMenu *VQSegmentEdgeView::createMenuFadeIn(QWidget *parent) { return transitionMenu(parent, {2}); }
QMenu *VQSegmentEdgeView::createMenuFadeOut(QWidget *parent) { return transitionMenu(parent, {3}); }

QMenu *VQSegmentEdgeView::initMenu() {
  // The old menu is deleted later because it may still be handling the event that led here.
  if (menu_)
    menu_->deleteLater();
  menu_ = transitionType_ == 2   ? createMenuFadeIn(this)
          : transitionType_ == 3 ? createMenuFadeOut(this)
                                 : createMenuAll(this);
  connect(menu_, &QMenu::triggered, this, &VQSegmentEdgeView::transitionSelected);
  return menu_;
}

void VQSegmentEdgeView::showMenu(const QPoint &globalPosition) {
  QMenu *menu = initMenu();
  // Dismissed without a choice: the control lets go.
  connect(menu, &QMenu::aboutToHide, this, [this] {
    // The menu also hides when an entry is chosen. Waiting for the event loop lets
    // transitionSelected() run first and clear menuDisplayed_, and then nothing is left to do
    // here.
    QTimer::singleShot(0, this, [this] {
      if (!menuDisplayed_)
        return;
      menuDisplayed_ = false;
      mouseDown_ = false;
      setHighlighted(false);
      hide();
    });
  });
  menu->popup(globalPosition);
}

void VQSegmentEdgeView::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  if (highlighted_ || menuDisplayed_ || mouseDown_)
    return;
  hide();
  if (leaveAction_)
    leaveAction_();
}

void VQSegmentEdgeView::transitionSelected(QAction *item) {
  // The position in this list is the kind, so the names must stay in the order 0 to 3. A text that
  // is not found leaves transitionType_ as it was.
  const QStringList names{VQTransitionTypeName(0), VQTransitionTypeName(1), VQTransitionTypeName(2),
                          VQTransitionTypeName(3)};
  if (const int kind = int(names.indexOf(item ? item->text() : QString())); kind >= 0)
    transitionType_ = kind;
  mouseDown_ = false;
  menuDisplayed_ = false;
  setHighlighted(false);
  sendAction();
}

void VQSegmentEdgeView::sendAction() {
  // The action may hide or move this control: keep it alive until it returns.
  const QPointer<VQSegmentEdgeView> self = this;
  if (action_)
    action_();
  if (self)
    update();
}

void VQSegmentEdgeView::showMenuLater(const QPoint &globalPosition, bool whileHeld) {
  const int id = mouseDownEventID_;
  QTimer::singleShot(doubleClickInterval(), this, [this, id, globalPosition, whileHeld] {
    // A second click or a trim has raised the id by now, and a menu opened by other means has set
    // menuDisplayed_; in each case this timer must do nothing.
    if (mouseDown_ != whileHeld || mouseDownEventID_ != id || menuDisplayed_)
      return;
    menuDisplayed_ = true;
    showMenu(globalPosition);
  });
}

bool VQSegmentEdgeView::beginTrim(const QMouseEvent *event) {
  // Without a trim action, or when it names no taker, the press keeps its state and can still
  // become a click.
  const VQEdgeTrim trim = trimAction_ ? trimAction_() : VQEdgeTrim{};
  QWidget *taker = trim.taker;
  if (!taker)
    return false;
  // This press is over: no menu follows it.
  mouseDown_ = false;
  ++mouseDownEventID_;
  highlighted_ = false;
  trimTaker_ = taker;
  const QPointF global = taker->mapToGlobal(trim.handle);
  // The taker gets a press exactly on its trim handle, wherever on the edge the real press landed,
  // so that it starts the trim as if its own handle had been pressed.
  QMouseEvent press(QEvent::MouseButtonPress, trim.handle, taker->window()->mapFromGlobal(global), global,
                    Qt::LeftButton, Qt::LeftButton, event->modifiers());
  QCoreApplication::sendEvent(taker, &press);
  // The rest of the gesture goes to the taker, wherever the pointer goes.
  if (trimTaker_)
    trimTaker_->grabMouse();
  // The move that started the trim is passed on too; otherwise the edge would lag behind until the
  // next one.
  forwardToTaker(event);
  hide();
  return true;
}

void VQSegmentEdgeView::forwardToTaker(const QMouseEvent *event) {
  QWidget *taker = trimTaker_;
  if (!taker)
    return;
  const QPointF global = event->globalPosition();
  QMouseEvent moved(event->type(), taker->mapFromGlobal(global), taker->window()->mapFromGlobal(global), global,
                    event->button(), event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(taker, &moved);
}

void VQSegmentEdgeView::mouseMoveEvent(QMouseEvent *event) {
  if (trimTaker_) {
    forwardToTaker(event);
    return;
  }
  // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 4
  // down already counts.
  const bool dragged = (event->globalPosition() - pressGlobal_).manhattanLength() >= QApplication::startDragDistance();
  if (mouseDown_ && !menuDisplayed_ && (event->buttons() & Qt::LeftButton) && dragged)
    beginTrim(event);
}

void VQSegmentEdgeView::mousePressEvent(QMouseEvent *event) {
  trimTaker_ = nullptr;
  if (event->button() == Qt::RightButton) {
    menuDisplayed_ = true;
    showMenu(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton)
    return;
  clickCount_ = 1;
  pressGlobal_ = event->globalPosition();
  highlighted_ = true;
  mouseDown_ = true;
  menuDisplayed_ = false;
  ++mouseDownEventID_;
  update();
  // A held press waits for a drag (a trim) or a release (the menu): a slow
  // drag must not turn into the menu.
}

void VQSegmentEdgeView::takePress(const QMouseEvent *event) {
  const QPointF global = event->globalPosition();
  QMouseEvent press(QEvent::MouseButtonPress, mapFromGlobal(global), window()->mapFromGlobal(global), global,
                    event->button(), event->buttons(), event->modifiers());
  // The real press went to another widget, which would also get the moves and the release.
  // Grabbing brings them here; mouseReleaseEvent() lets go again.
  grabMouse();
  mousePressEvent(&press);
}

void VQSegmentEdgeView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  mousePressEvent(event);
  // Set after mousePressEvent(), which resets the count to 1. The release then runs the action
  // instead of scheduling the menu.
  clickCount_ = 2;
}

void VQSegmentEdgeView::mouseReleaseEvent(QMouseEvent *event) {
  if (mouseGrabber() == this)
    releaseMouse();
  if (event->button() != Qt::LeftButton)
    return;
  if (trimTaker_) {
    forwardToTaker(event);
    trimTaker_ = nullptr;
    return;
  }
  mouseDown_ = false;
  // The action run by sendAction() may delete this control, so members are touched afterwards only
  // if it still exists.
  const QPointer<VQSegmentEdgeView> self = this;
  if (clickCount_ == 2 && !menuDisplayed_) {
    highlighted_ = false;
    hide();
    sendAction();
  } else if (clickCount_ == 1) {
    // A single click opens the menu once no second click followed.
    showMenuLater(event->globalPosition().toPoint(), false);
  }
  if (!self)
    return;
  if (vqIsContextClick(Qt::LeftButton, event->modifiers()) && !menuDisplayed_) {
    // Setting this also stops the menu scheduled just above, which would otherwise open a second
    // time.
    menuDisplayed_ = true;
    showMenu(event->globalPosition().toPoint());
  }
  update();
}

void VQSegmentEdgeView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  QPainterPath whole;
  whole.addRoundedRect(r, 4, 4);
  if (highlighted_) {
    painter.fillPath(whole, QColor(255, 165, 0));
    painter.setPen(QPen(Qt::white, 0.5));
    painter.drawPath(whole);
    return;
  }
  const QColor colour = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.9f);
  if (!selected_) {
    painter.fillPath(whole, colour);
    return;
  }
  for (const QRectF &bar : selectedBars()) {
    QPainterPath path;
    path.addRoundedRect(bar, 4, 4);
    painter.fillPath(path, colour);
  }
}
