/*
 * Stacks the views of the groups in one page and lets the user drag them into another order.
 * reloadData asks the controller for the number of rows, their heights and groups, and records
 * each row's top in rowTops_. Hit testing, scrolling and drop placement all read those tops, so
 * they are only as current as the last reload. A drag starts in the event filter on a group's
 * header, and the drop goes to the controller, which changes the order and reloads this page.
 */
#include "inspector/VQInspectorRowsView.h"

#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorViewController.h"
#include "kit/VQDragInfo.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {
// Equal to the width the group constructor gives its view and header; change them together.
constexpr int kRowWidth = 440;
}

VQInspectorRowsView::VQInspectorRowsView(const QString &identifier, VQInspectorViewController *controller)
    : identifier_(identifier), controller_(controller) {
  setObjectName(identifier);
  setFocusPolicy(Qt::NoFocus);
  setAcceptDrops(true);
  setFixedWidth(kRowWidth);
}

void VQInspectorRowsView::reloadData() {
  const int rows = controller_->numberOfRows(this);
  QList<QPointer<QWidget>> shown;
  rowTops_.clear();
  int y = 0;
  for (int row = 0; row < rows; ++row) {
    rowTops_ << y;
    const int height = int(std::ceil(controller_->heightOfRow(this, row)));
    // A row without a group still takes up its height, so the tops stay in step with the row
    // numbers.
    if (VQInspectorGroupCtrl *group = controller_->groupAtRow(row, this)) {
      QWidget *view = group->view();
      if (view->parentWidget() != this)
        view->setParent(this);
      // applyLayout sets a frame of its own, so the row's size and position have to come after it.
      group->applyLayout();
      view->setFixedSize(kRowWidth, height);
      view->move(0, y);
      view->show();
      // Installing the same filter again does not stack up: Qt keeps one entry per filter object,
      // so repeated reloads are harmless here.
      if (QWidget *header = group->headerView())
        header->installEventFilter(this);
      shown << view;
    }
    y += height;
  }
  // Rows that went away leave the page; their controller decides their fate.
  for (const QPointer<QWidget> &view : std::as_const(shown_))
    if (view && view->parentWidget() == this && !shown.contains(view))
      view->hide();
  shown_ = shown;
  setFixedHeight(std::max(y, 1));
}

// Climbs to the direct child of this page, then looks for the row whose span contains that child's
// top. The page itself and widgets outside it give -1.
int VQInspectorRowsView::rowForView(const QWidget *widget) const {
  for (const QWidget *w = widget; w; w = w->parentWidget()) {
    if (w->parentWidget() != this)
      continue;
    for (int row = 0; row < rowTops_.size(); ++row) {
      const int bottom = row + 1 < rowTops_.size() ? rowTops_[row + 1] : height();
      if (w->y() >= rowTops_[row] && w->y() < bottom)
        return row;
    }
    return -1;
  }
  return -1;
}

std::pair<int, int> VQInspectorRowsView::rowsInVisibleRect() const {
  const QRect visible = visibleRegion().boundingRect();
  int first = -1, end = 0;
  for (int row = 0; row < rowTops_.size(); ++row) {
    const int bottom = row + 1 < rowTops_.size() ? rowTops_[row + 1] : height();
    // QRect::bottom() is the last pixel inside, hence the + 1. With tops 0 and 90 in a page 110
    // high, a visible area starting at 95 gives 1 and 2. When nothing is visible the result is 0
    // and 0, an empty range.
    if (bottom > visible.top() && rowTops_[row] < visible.bottom() + 1) {
      if (first < 0)
        first = row;
      end = row + 1;
    }
  }
  return {std::max(first, 0), end};
}

void VQInspectorRowsView::scrollRowToVisible(int row) {
  if (!scrollView_ || row < 0 || row >= rowTops_.size())
    return;
  // The scroll bar limits the value to its range, so a row near the end may stop below the top
  // edge.
  scrollView_->verticalScrollBar()->setValue(rowTops_[row]);
}

int VQInspectorRowsView::proposedRow(double y) const {
  for (int row = 0; row < rowTops_.size(); ++row) {
    const int bottom = row + 1 < rowTops_.size() ? rowTops_[row + 1] : height();
    // The middle of each row decides. With tops 0 and 90 and a height of 110, y 40 gives row 0, y
    // 50 gives row 1, and y 105 gives 2, the gap after the last row.
    if (y < (rowTops_[row] + bottom) / 2.0)
      return row;
  }
  return int(rowTops_.size());
}

VQDragInfo VQInspectorRowsView::dragInfo(const QDropEvent *event) const {
  VQDragInfo info;
  info.location = event->position();
  for (const QString &format : event->mimeData()->formats())
    info.data.insert(format, event->mimeData()->data(format));
  // Qt reports no source for a drag from another application, and validateDrop then refuses it
  // because the source is not the page.
  info.source = event->source();
  info.fromThisProcess = event->source() != nullptr;
  return info;
}

bool VQInspectorRowsView::eventFilter(QObject *watched, QEvent *event) {
  auto *header = qobject_cast<QWidget *>(watched);
  if (!header || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove))
    return QWidget::eventFilter(watched, event);
  const auto *mouse = static_cast<QMouseEvent *>(event);
  if (event->type() == QEvent::MouseButtonPress) {
    pressedRow_ = rowForView(header);
    pressPoint_ = mouse->globalPosition().toPoint();
    // The press is only noted and passed on, so the header still receives it.
    return false;
  }
  if (!(mouse->buttons() & Qt::LeftButton) || pressedRow_ < 0 ||
      (mouse->globalPosition().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance())
    return false;
  auto *drag = new QDrag(this);
  drag->setMimeData(controller_->pasteboardWriterForRow(this, pressedRow_));
  // Cleared before exec, which runs its own event loop until the drop is over; a later move then
  // cannot start a second drag from the same press.
  pressedRow_ = -1;
  drag->exec(Qt::MoveAction);
  return true;
}

void VQInspectorRowsView::dragEnterEvent(QDragEnterEvent *event) { dragMoveEvent(event); }

void VQInspectorRowsView::dragMoveEvent(QDragMoveEvent *event) {
  if (controller_->validateDrop(this, dragInfo(event), proposedRow(event->position().y()), true))
    event->acceptProposedAction();
  else
    event->ignore();
}

void VQInspectorRowsView::dropEvent(QDropEvent *event) {
  // acceptDrop validates again, so the answer does not rest on an earlier move event.
  if (controller_->acceptDrop(this, dragInfo(event), proposedRow(event->position().y()), true))
    event->acceptProposedAction();
  else
    event->ignore();
}
