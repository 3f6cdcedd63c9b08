#pragma once
// The control shown over a clip's hovered edge: a double click adds the
// edge's default transition, a click (once no second click follows), a
// press held for the double-click interval or a right click opens the menu
// of the transitions the edge can take.

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QMenu>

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
  void mouseMoveEvent(QMouseEvent *) override {}
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void sendAction();
  // After the double-click interval: the menu, if the press is still the
  // last one and the button is held (or released) as expected.
  void showMenuLater(const QPoint &globalPosition, bool whileHeld);

  bool selected_ = false, highlighted_ = false, mouseDown_ = false, menuDisplayed_ = false;
  int mouseDownEventID_ = 0;
  int transitionType_ = 0;
  int clickCount_ = 1;
  std::function<void()> action_, leaveAction_;
  QPointer<QMenu> menu_;
};
