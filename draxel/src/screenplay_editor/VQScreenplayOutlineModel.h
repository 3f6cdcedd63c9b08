#pragma once
// The outline of the shown screenplay: a tree model over the editor's
// screenplay nodes. The top level is the root's title row followed by the
// root's children; only story-group nodes are listed, and a scene opens onto
// its shots only while the shots mode shows them. Renames and drops are
// handed back to the editor, which posts them as library changes.

#include "screenplay_editor/VQScreenplayNode.h"

#include <QAbstractItemModel>

#include <functional>

struct VQDragInfo;

class VQScreenplayOutlineModel : public QAbstractItemModel {
  Q_OBJECT
public:
  // What a row shows beside its display text ("prefix  name").
  enum Role {
    PrefixRole = Qt::UserRole + 1, // the number text: "scene 3", "2", "B"; empty on the title row
    PillIndexRole,                 // the pill's index; empty: no pill
    PillLevelRole,                 // the story level that colours the pill
    SubtitleRole,                  // the node's name
    SynopsisRole,                  // the node's synopsis; an edit stores it
    TitleRowRole,                  // the root's own row
    RowRole,                       // an edit of both: {"name", "synopsis"}, empty for unchanged
  };

  explicit VQScreenplayOutlineModel(QObject *parent = nullptr);

  void setRoot(const VQScreenplayNodePtr &root);
  const VQScreenplayNodePtr &root() const { return root_; }
  // The row prefix of a node ("1", "scene 4", "B").
  std::function<QString(const VQScreenplayNode &)> prefixForItem;
  // The number a node's pill shows (the prefix without its word).
  std::function<QString(const VQScreenplayNode &)> pillIndexForItem;
  // (node, new name) for an edited row.
  std::function<void(const VQScreenplayNodePtr &, const QString &)> renameItem;
  // (node, new name, new synopsis) for an edited row; an empty text stays as it was.
  std::function<void(const VQScreenplayNodePtr &, const QString &, const QString &)> editRow;
  // Whether scenes list their shots (the shots mode).
  std::function<bool()> showsShots;
  // Drag and drop, in the outline's terms: the item (null for the top level)
  // and the child index among its shown children (-1 for a drop onto it).
  std::function<QByteArray(const QList<VQScreenplayNodePtr> &)> pasteboardData;
  std::function<bool(const VQDragInfo &, const VQScreenplayNodePtr &, int)> validateDrop;
  std::function<bool(const VQDragInfo &, const VQScreenplayNodePtr &, int)> acceptDrop;

  // The children the outline lists below a node (its story-group children).
  QList<VQScreenplayNodePtr> shownChildren(const VQScreenplayNode *node) const;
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

  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QModelIndexList &indexes) const override;
  bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                       const QModelIndex &parent) const override;
  bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                    const QModelIndex &parent) override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
  bool isTopLevel(const VQScreenplayNode *node) const;
  VQScreenplayNodePtr dropItem(const QModelIndex &parent) const;

  VQScreenplayNodePtr root_;
};
