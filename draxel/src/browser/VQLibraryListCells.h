#pragma once
// The cells of the asset list: the name with its level pill or icon (renamed
// in place), the rating as five marks with their placeholders (clicked to
// rate unless the node is locked), a check mark in "used", and text elsewhere.

#include <QStyledItemDelegate>

class VQLibraryListViewController;

class VQLibraryListCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kRatingMarks = 5;
  static constexpr int kRatingMarkWidth = 14;

  explicit VQLibraryListCellDelegate(VQLibraryListViewController *controller);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
  // The rating a click at x (in the cell) gives.
  static int ratingAt(double x, const QRect &cell);

protected:
  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
  void paintPill(QPainter *painter, QStyleOptionViewItem &option, const QModelIndex &index) const;
  void paintRating(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
  void paintUsed(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

  VQLibraryListViewController *controller_;
};
