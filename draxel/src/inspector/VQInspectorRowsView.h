#pragma once
// One tab page of the inspector: its group rows stacked at the heights the
// groups ask for, inside a scroll view. The rows are the groups' own views;
// the pane's controller says how many there are and which group a row
// shows, so a reload never destroys a control. Groups are reordered by
// dragging their header.

#include <QPointer>
#include <QWidget>

#include <utility>

#include <QScrollArea>
class VQInspectorViewController;
class VQInspectorGroupCtrl;
struct VQDragInfo;

class VQInspectorRowsView : public QWidget {
  Q_OBJECT
public:
  VQInspectorRowsView(const QString &identifier, VQInspectorViewController *controller);

  const QString &identifier() const { return identifier_; }
  QScrollArea *scrollView() const { return scrollView_; }
  void setScrollView(QScrollArea *scrollView) { scrollView_ = scrollView; }

  void reloadData();
  int numberOfRows() const { return int(rowTops_.size()); }
  // The row showing the widget (or a widget inside it); -1 when none.
  int rowForView(const QWidget *widget) const;
  // First row and one past the last row inside the visible rectangle.
  std::pair<int, int> rowsInVisibleRect() const;
  void scrollRowToVisible(int row);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  // The gap a drop at y goes into: the row it lands above.
  int proposedRow(double y) const;
  VQDragInfo dragInfo(const QDropEvent *event) const;

  QString identifier_;
  VQInspectorViewController *controller_;
  QPointer<QScrollArea> scrollView_;
  QList<int> rowTops_;
  QList<QPointer<QWidget>> shown_;
  QPoint pressPoint_;
  int pressedRow_ = -1;
};
