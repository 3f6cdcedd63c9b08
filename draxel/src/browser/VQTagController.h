#pragma once
// The tag outline's model: one row at the top for the root tag, then the tag
// tree; columns "name" (icon and name, renamed in place) and "state" (a check
// box). Drops are decided over plain drag values so they run without a window
// system; tree changes made beside the model reach the view as a reset.

#include "library/VQTagNode.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <memory>

class VQOutlineView;
class VQStory;
struct VQDragInfo;

class VQTagController : public QAbstractItemModel {
  Q_OBJECT
public:
  enum Column { NameColumn = 0, StateColumn = 1 };
  // Index meaning "on the item itself" for drop child indexes.
  static constexpr int kOnItem = -1;

  explicit VQTagController(const std::shared_ptr<VQStory> &story, QObject *parent = nullptr);

  std::shared_ptr<VQStory> story() const { return story_.lock(); }
  VQOutlineView *view() const { return view_; }
  // Becomes the view's model; stripes and outline state follow the view.
  void setView(VQOutlineView *view);

  void refresh();
  void restoreState();
  void setRowBgColours(VQOutlineView *outline);
  void updateAssets(const QVariantList &assets, const QString &title, QObject *sender);

  VQTagNodePtr tagForIndex(const QModelIndex &index) const;
  QModelIndex indexForTag(const VQTagNodePtr &tag, int column = NameColumn) const;

  // Drag start: stashes the tag under a new key and returns the item's data.
  QByteArray pasteboardData(const QModelIndexList &items);
  struct DropProposal {
    Qt::DropAction operation = Qt::IgnoreAction;
    QModelIndex item;
    int childIndex = kOnItem;
  };
  DropProposal validateDrop(const VQDragInfo &info, const QModelIndex &item, int childIndex) const;
  bool acceptDrop(const VQDragInfo &info, const QModelIndex &item, int childIndex);

  // Renames through the rename rules; refused renames reload the row later.
  bool renameTag(const VQTagNodePtr &tag, const QString &newName, QObject *sender);

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::LinkAction; }
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QModelIndexList &indexes) const override;
  bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                       const QModelIndex &parent) const override;
  bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                    const QModelIndex &parent) override;
  // A move drops by itself; Qt must not take the source rows away after it.
  bool removeRows(int, int, const QModelIndex & = {}) override { return false; }

private:
  VQTagNodePtr root() const;
  QObject *documentOf(QObject *sender) const;
  void postStoryUpdated(bool redraw) const;
  void itemExpanded(const QModelIndex &index, bool expanded);
  void selectionChanged();

  std::weak_ptr<VQStory> story_;
  QPointer<VQOutlineView> view_;
};
