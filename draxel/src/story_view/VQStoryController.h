#pragma once
// The story outline's model and item delegate: one row at the top for the
// story's root, then the story tree, with leaf nodes (clips, gaps, text and
// transitions) shown only on request; columns "name" (icon or level pill,
// renamed in place) and "version". It keeps the outline's expanded state and
// selection in the story's settings, stashes dragged rows and takes drops of
// story nodes, tags and files. Every edit is computed by the library and
// handed to the document as one "clickEvent" change.
//
// Rows are listed when the view first asks for them, each node's level read
// once; internal pointers are rows, kept until the next reset: the story
// changes nodes in place and the outline refreshes after.

#include "story/VQStoryNode.h"
#include "ui/VQOutlineView.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class QLineEdit;
class VQDocumentProtocol;
class VQStory;
class VQTagNode;
struct VQDragInfo;

class VQStoryController : public QAbstractItemModel {
  Q_OBJECT
public:
  enum Column { NameColumn = 0, VersionColumn = 1 };
  // Index meaning "on the item itself" for drop child indexes.
  static constexpr int kOnItem = -1;
  enum Role { PillIndexRole = Qt::UserRole + 1, PillLevelRole, ShowsPillRole };
  static inline const QString kCollapsedKey = QStringLiteral("collapsed.storyNodes");
  static inline const QString kSelectedKey = QStringLiteral("selected.storyNode");

  explicit VQStoryController(const std::shared_ptr<VQStory> &story, QObject *parent = nullptr);

  std::shared_ptr<VQStory> story() const { return story_.lock(); }
  VQOutlineView *view() const { return view_; }
  // Becomes the view's model and item delegate.
  void setView(VQOutlineView *view);
  QPointer<VQDocumentProtocol> docDelegate;
  bool showLeafNodes() const { return showLeafNodes_; }
  void setShowLeafNodes(bool show) { showLeafNodes_ = show; }
  // Visual rows last reported to the document.
  QList<int> previousSelection() const { return previousSelection_; }

  void refresh();
  void restoreState();
  void clearSelection();
  void clearCache() {}
  void setRowBgColours(VQOutlineView *outline);
  // The changed objects of a rename; empty when the name is refused.
  QList<std::shared_ptr<VQObject>> renameNode(const VQStoryNodePtr &node, const QString &newName);
  // End of editing a row's name: the rename rules, then the change.
  void controlTextShouldEndEditing(const VQStoryNodePtr &node, QLineEdit *editor);
  // Hands an edit to the document of the view's window as one "clickEvent"
  // change; nothing without such a document.
  static void updateAssets(const QVariantList &assets, const QString &title, QObject *view, bool redraw);

  VQStoryNodePtr nodeForIndex(const QModelIndex &index) const;
  QModelIndex indexForNode(const VQStoryNodePtr &node, int column = NameColumn) const;
  // The outline's visual row of an index (its ancestors expanded), or -1.
  int rowOf(const QModelIndex &index) const;

  // Drag start: stashes each draggable row's node and asset under a new key;
  // empty data when no row can be dragged.
  QByteArray pasteboardData(const QModelIndexList &items);
  static bool canDrag(const VQStoryNodePtr &node);
  struct DropProposal {
    Qt::DropAction operation = Qt::IgnoreAction;
    QModelIndex item;
    int childIndex = kOnItem;
  };
  // childIndex counts the children shown.
  DropProposal validateDrop(const VQDragInfo &info, const QModelIndex &item, int childIndex) const;
  // Whether anything was applied.
  bool acceptDrop(const VQDragInfo &info, const QModelIndex &item, int childIndex);

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  bool hasChildren(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QModelIndexList &indexes) const override;
  bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                       const QModelIndex &parent) const override;
  bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                    const QModelIndex &parent) override;
  // Moves happen through the library: Qt must not take the source rows away.
  bool removeRows(int, int, const QModelIndex & = {}) override { return false; }

private:
  // One row met since the last reset: its node (kept alive until the next
  // reset, as the story changes nodes in place), where it is and, once
  // listed, the rows under it. Indexes point at these.
  struct Entry {
    VQStoryNodePtr node;
    QString level;
    Entry *parent = nullptr;
    int row = 0;
    bool listed = false;
    int flags = 0; // the name column's
    std::vector<Entry *> shown;
  };
  // Entries live in blocks so that their addresses hold until the reset.
  class EntryStore {
  public:
    Entry *add();
    void clear();
    bool isEmpty() const { return blocks_.empty(); }
    Entry *first() const { return blocks_.empty() ? nullptr : &blocks_.front()[0]; }

  private:
    static constexpr size_t kBlock = 1024;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    size_t used_ = kBlock;
  };

  void layOutColumns(VQOutlineView *view);
  VQStoryNodePtr root() const;
  static Entry *entryOf(const QModelIndex &index) { return static_cast<Entry *>(index.internalPointer()); }
  static int rowFlags(const Entry &entry);
  // The root's row, made on first use and held until the next reset.
  Entry *rootEntry() const;
  // The rows under a row, listed on first use.
  const std::vector<Entry *> &shownRows(Entry *entry) const;
  // The row of a node whose ancestors have rows, or null.
  Entry *entryForNode(const VQStoryNodePtr &node) const;
  // The children shown under a node: its rows when it has one.
  QList<VQStoryNodePtr> shownChildren(const VQStoryNodePtr &node) const;
  VQDocumentProtocol *windowDocument() const;
  // The index among all children of a shown-children index.
  qint64 allChildrenIndex(const VQStoryNodePtr &target, int shownIndex) const;
  void itemExpanded(const QModelIndex &index, bool expanded);
  void selectionChanged();
  bool acceptNodeDrop(const VQDragInfo &info, const VQStoryNodePtr &target, qint64 index);
  bool acceptTagDrop(const VQDragInfo &info, const VQStoryNodePtr &target);
  // The root's rename reaching the document, its settings and the tag root;
  // the assets whose tags were rewritten.
  QList<std::shared_ptr<VQObject>> renameProject(const QString &newName);
  QList<std::shared_ptr<VQObject>> retaggedAssets(const std::shared_ptr<VQTagNode> &tagRoot);

  std::weak_ptr<VQStory> story_;
  QPointer<VQOutlineView> view_;
  bool showLeafNodes_ = false;
  QList<int> previousSelection_;
  bool restoringSelection_ = false;
  mutable EntryStore entries_;
};

// Draws a row's icon or level pill and name; edits the name in a line edit.
class VQStoryItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit VQStoryItemDelegate(VQStoryController *controller);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
  VQStoryController *controller_;
};
