#pragma once
// Lists of the dark theme: an outline view with two stripe colours painted
// under its rows (and on below the last one), the theme's disclosure images,
// dark column headers, selection by item and a context menu from a handler;
// a table view that never takes keyboard focus.

#include <QHeaderView>
#include <QModelIndex>
#include <QTableView>
#include <QTreeView>

#include <functional>

class QMenu;

// The header cell's drawing steps (y down, as the header is a flipped view).
class VQTableHeaderCell {
public:
  static void drawWithFrame(QPainter &painter, const QRectF &frame, const QString &title, const QWidget *view);
  static void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, const QString &title,
                                    const QWidget *view);
  static void _drawHighlight(QPainter &painter, const QRectF &rect);
  // Where the title is drawn: 10 points in for "Story..." and "Name", else 4.
  static QRectF titleRect(const QRectF &frame, const QString &title, const QWidget *view);
};

class VQOutlineHeader : public QHeaderView {
  Q_OBJECT
public:
  explicit VQOutlineHeader(QWidget *parent = nullptr);

protected:
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

class VQOutlineView : public QTreeView {
  Q_OBJECT
public:
  // (item under the pointer or an invalid index, context menu, view) -> menu or nullptr
  using ContextMenuHandler = std::function<QMenu *(const QModelIndex &, bool, class VQOutlineView *)>;

  explicit VQOutlineView(QWidget *parent = nullptr);
  void awakeFromNib();

  QColor evenColor, oddColor;
  ContextMenuHandler contextMenuHandler;

  void fixColumnHeaders();
  bool selectItem(const QModelIndex &item);
  // Fills the stripes crossing a rectangle of the viewport.
  void drawStripes(QPainter &painter, const QRect &rect);
  double stripeHeight() const;
  // The menu the last right click showed (nullptr for none).
  QMenu *lastContextMenu() const { return lastMenu_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  QMenu *lastMenu_ = nullptr;
};

class VQTableView : public QTableView {
  Q_OBJECT
public:
  explicit VQTableView(QWidget *parent = nullptr);
  bool becomeFirstResponder() const { return false; }
};
