#pragma once
// The outline of the shown screenplay: a tree model over the editor's
// screenplay nodes, each row its level prefix and name; a rename is handed
// back to the editor, which posts it as a library change.

#include "screenplay_editor/VQScreenplayNode.h"

#include <QAbstractItemModel>

#include <functional>

class VQScreenplayOutlineModel : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit VQScreenplayOutlineModel(QObject *parent = nullptr);

  void setRoot(const VQScreenplayNodePtr &root);
  const VQScreenplayNodePtr &root() const { return root_; }
  // The row prefix of a node ("1", "scene 4", "B").
  std::function<QString(const VQScreenplayNode &)> prefixForItem;
  // (node, new name) for an edited row.
  std::function<void(const VQScreenplayNodePtr &, const QString &)> renameItem;

  VQScreenplayNodePtr nodeForIndex(const QModelIndex &index) const;
  QModelIndex indexForNode(const VQScreenplayNode *node) const;
  void reload();

  QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  VQScreenplayNodePtr root_;
};
