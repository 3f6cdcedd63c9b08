#pragma once
// The control shown over a clip's hovered edge: a double click adds the
// edge's default transition, a click (once no second click follows) or a
// right click opens the menu of the transitions the edge can take. A press
// that drags trims the edge instead, however long it was held: the clip's
// outline takes the gesture over.
// Beside a selection the control is two bars, and the trim handle between
// them takes presses itself.

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QMenu>

// Who takes over a drag begun on the edge, and where in it the press lands
// (the edge's trim handle); no taker: the press stays the control's.
struct VQEdgeTrim {
  QPointer<QWidget> taker;
  QPointF handle;
};

class VQSegmentEdgeView : public QWidget {
  Q_OBJECT
public:
  explicit VQSegmentEdgeView(QWidget *parent = nullptr);
  static VQSegmentEdgeView *createWithFrame(const QRect &frame, QWidget *parent);

  // The clip or its neighbour on this edge is selected: drawn as two bars.
  bool selected() const { return selected_; }
  void setSelected(bool on);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on);
  bool mouseIsDown() const { return mouseDown_; }
  bool menuDisplayed() const { return menuDisplayed_; }
  int mouseDownEventID() const { return mouseDownEventID_; }
  // 2 at an edge facing a gap before the clip, 3 after it, else 0; after a
  // choice, the chosen kind.
  int transitionType() const { return transitionType_; }
  void setTransitionType(int type) { transitionType_ = type; }
  // What adding a transition does; called with this control.
  void setAction(std::function<void()> action) { action_ = std::move(action); }
  // The pointer left the control without a press or menu: it hides, then this runs.
  void setLeaveAction(std::function<void()> action) { leaveAction_ = std::move(action); }
  // Called once a press has dragged past the drag distance.
  void setTrimAction(std::function<VQEdgeTrim()> action) { trimAction_ = std::move(action); }
  // Takes a press that landed on the edge's zone beside this control, with
  // the rest of its gesture.
  void takePress(const QMouseEvent *event);
  // The widget running a trim begun here, while it runs.
  QWidget *trimTaker() const { return trimTaker_; }

  static QMenu *createMenuAll(QWidget *parent);
  static QMenu *createMenuFadeIn(QWidget *parent);
  static QMenu *createMenuFadeOut(QWidget *parent);
  // The menu for the current transition type, rebuilt before each showing.
  QMenu *initMenu();
  QMenu *menu() const { return menu_; }
  void showMenu(const QPoint &globalPosition);
  void transitionSelected(QAction *item);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void sendAction();
  // After the double-click interval: the menu, if the press is still the
  // last one and the button is held (or released) as expected.
  void showMenuLater(const QPoint &globalPosition, bool whileHeld);
  // The two bars drawn beside a selection, in this view's coordinates.
  QList<QRectF> selectedBars() const;
  void updateMask();
  // Hands the press that dragged to the trim's taker; false without one.
  bool beginTrim(const QMouseEvent *event);
  void forwardToTaker(const QMouseEvent *event);

  bool selected_ = false, highlighted_ = false, mouseDown_ = false, menuDisplayed_ = false;
  int mouseDownEventID_ = 0;
  int transitionType_ = 0;
  int clickCount_ = 1;
  std::function<void()> action_, leaveAction_;
  std::function<VQEdgeTrim()> trimAction_;
  QPointF pressGlobal_;
  QPointer<QWidget> trimTaker_;
  QPointer<QMenu> menu_;
};
