#pragma once
// The rows of the screenplay outline: the node's level pill with its number,
// the number text and the node's name on the first line, its synopsis under
// them. Editing a row edits its name and its synopsis in place; each field
// that changed is stored on its own when the editor closes.

#include <QStyledItemDelegate>

class QLineEdit;

// The editor of one row: the name, then the synopsis (Tab moves between them).
class VQScreenplayOutlineRowEditor : public QWidget {
  Q_OBJECT
public:
  explicit VQScreenplayOutlineRowEditor(QWidget *parent = nullptr);
  QLineEdit *nameField() const { return name_; }
  QLineEdit *synopsisField() const { return synopsis_; }

signals:
  void finished();

private:
  QLineEdit *name_, *synopsis_;
};

class VQScreenplayOutlineCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  void setEditorData(QWidget *editor, const QModelIndex &index) const override;
  void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
  void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
