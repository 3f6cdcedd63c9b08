#pragma once
// The asset list of the library pane: the model and item delegate of an
// outline whose rows are the story nodes below a view root, filtered by media
// type, the tags switched on and a search text, sorted by the header's column.
// Columns are known by identifier ("name", "tags", "rating", "used", "start",
// "end", "url"; anything else shows the node's value for it). It turns double
// clicks into the tag and usage popovers, opening a file or the trim window,
// commits renames, keeps collapsed rows and the selected row in the story's
// settings and reports the selection to the document. Every edit is computed
// by the library and handed to the document as one "clickEvent" change.
//
// Rows are listed when the view first asks for them; internal pointers are
// rows, kept until the next refresh.

#include "library/VQDocumentProtocol.h"
#include "story/VQStoryNode.h"
#include "ui/VQOutlineView.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QWidget;
class VQAssetUsageCtrl;
class VQStory;
class VQTagHandler;
struct VQDragInfo;
struct VQTrimItem;

class VQLibraryListViewController : public QAbstractItemModel {
  Q_OBJECT
public:
  static inline const QString kCollapsedKey = QStringLiteral("collapsed.assets");
  static inline const QString kSelectedKey = QStringLiteral("selected.asset");
  static constexpr int kOnItem = -1;
  // What the item delegate paints.
  enum Role { NodeRole = Qt::UserRole + 1, ShowsPillRole, StatusRole, RatingRole, UsedRole, IdentifierRole };
  // The drag operations of a drop's validation.
  enum DragOperation { DragNone = 0, DragCopy = 1, DragLink = 2, DragMove = 16 };

  struct Column {
    QString identifier, title;
  };
  // The columns the pane shows, in order.
  static QList<Column> defaultColumns();

  explicit VQLibraryListViewController(const std::shared_ptr<VQStory> &story, QObject *parent = nullptr);
  ~VQLibraryListViewController() override;

  // --- set-up, by the pane (setting a filter reloads nothing by itself)
  std::shared_ptr<VQStory> story() const { return story_.lock(); }
  VQOutlineView *view() const { return view_; }
  // Becomes the view's model and item delegate.
  void setView(VQOutlineView *view);
  void setColumns(const QList<Column> &columns);
  QList<Column> columns() const { return columns_; }
  int columnOf(const QString &identifier) const;
  VQStoryNodePtr viewRoot() const { return viewRoot_; }
  void setViewRoot(const VQStoryNodePtr &node) { viewRoot_ = node; }
  QString searchFilter() const { return searchFilter_; }
  void setSearchFilter(const QString &text) { searchFilter_ = text; }
  QStringList typeFilter() const { return typeFilter_; }
  void setTypeFilter(const QStringList &types) { typeFilter_ = types; }
  bool flattened() const { return flattened_; }
  void setFlattened(bool flat) { flattened_ = flat; }
  bool tagFiltering() const { return tagFiltering_; }
  void setTagFiltering(bool on) { tagFiltering_ = on; }
  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *document) { docDelegate_ = document; }
  // Sort keys by column identifier, most significant first; empty keeps the story's order.
  QList<VQSortDescriptor> sortDescriptors() const { return sortDescriptors_; }
  void setSortDescriptors(const QList<VQSortDescriptor> &descriptors);
  QList<int> previousSelection() const { return previousSelection_; }
  VQStoryNodePtr trimNode() const { return trimNode_; }

  void clearCache();
  void refresh();
  void restoreState();
  void setRowBgColours(VQOutlineView *outline);

  // --- what is listed
  QList<VQStoryNodePtr> filteredChildrenOfNode(const VQStoryNodePtr &node) const;
  QList<VQStoryNodePtr> sortedNodes(const QList<VQStoryNodePtr> &nodes) const;
  // The displayed children of a node (null: the view root), through the one-node cache.
  QList<VQStoryNodePtr> itemsForView(const VQStoryNodePtr &node);
  // How often children were filtered and sorted since creation.
  int filterRuns() const { return filterRuns_; }
  VQStoryNodePtr nodeForIndex(const QModelIndex &index) const;
  QModelIndex indexForNode(const VQStoryNodePtr &node, int column = 0) const;
  QList<VQStoryNodePtr> selectedNodes() const;
  // A cell's text as the list shows it.
  QString textForColumn(const VQStoryNodePtr &node, const QString &identifier) const;

  // --- edits, each one titled update of the document of the view's window
  void updateAssets(const QList<std::shared_ptr<VQObject>> &changed, const QString &title, QObject *view, bool redraw);
  bool renameNode(const VQStoryNodePtr &node, const QString &newName);
  // End of editing a name: a refused rename puts the old name back.
  void controlTextShouldEndEditing(const VQStoryNodePtr &node, QLineEdit *editor);
  void setRating(const VQStoryNodePtr &node, int rating);

  // --- actions
  void doubleClick(const QModelIndex &clicked);
  void openFile(const VQStoryNodePtr &node);
  // Prepares the trim window off the main thread and shows it on it.
  void trimWindow(const QVariant &node);
  void trim(const VQTrimItem *item);
  void popupTagEditor(const VQStoryNodePtr &node, const QRect &cell);
  void popupAssetUsageView(const VQStoryNodePtr &node, const QRect &cell);
  VQAssetUsageCtrl *assetUsageCtrl() const { return assetUsageCtrl_; }
  VQTagHandler *tagHandler() const { return tagHandler_; }
  // The popover last shown, while it is open.
  QWidget *popover() const { return popover_; }

  // --- drag and drop (the outline's data source)
  static bool canDrag(const VQStoryNodePtr &node);
  // Stashes the node and its asset under a new key and announces the drag;
  // empty when the row cannot be dragged.
  QString pasteboardWriterForItem(const VQStoryNodePtr &node);
  struct DropProposal {
    int operation = DragNone;
    VQStoryNodePtr item; // null: the view root
    int childIndex = kOnItem;
  };
  DropProposal validateDrop(const VQDragInfo &info, const VQStoryNodePtr &item, int childIndex);
  bool acceptDrop(const VQDragInfo &info, const VQStoryNodePtr &item, int childIndex);

  // --- QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  bool hasChildren(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order) override;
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
  // One listed row: its node (kept alive until the next refresh), where it
  // is and, once listed, the rows under it.
  struct Entry {
    VQStoryNodePtr node;
    Entry *parent = nullptr;
    int row = 0;
    bool listed = false, leaf = false;
    int used = -1; // -1 until the document was asked
    std::vector<Entry *> shown;
  };

  static Entry *entryOf(const QModelIndex &index) { return static_cast<Entry *>(index.internalPointer()); }
  const std::vector<Entry *> &shownRows(Entry *entry) const;
  Entry *rootEntry() const;
  Entry *entryForNode(const VQStoryNodePtr &node) const;
  VQStoryNodePtr effectiveRoot() const;
  void layOutColumns();
  VQDocumentProtocol *windowDocument() const;
  QWidget *popupParent() const;
  void selectionChanged();
  void itemExpanded(const QModelIndex &index, bool expanded);
  void showPopover(QWidget *content, const QRect &cell);
  bool used(Entry *entry) const;
  VQStoryNodePtr dropTarget(const VQStoryNodePtr &item) const;
  bool acceptTagDrop(const VQDragInfo &info, const VQStoryNodePtr &target);
  bool acceptNodeDrop(const VQDragInfo &info, const VQStoryNodePtr &target, qint64 index);

  std::weak_ptr<VQStory> story_;
  QPointer<VQOutlineView> view_;
  QList<Column> columns_;
  VQStoryNodePtr cachedNode_;
  QList<VQStoryNodePtr> cachedResults_;
  bool flattened_ = false, tagFiltering_ = true;
  VQStoryNodePtr viewRoot_;
  QString searchFilter_;
  QStringList typeFilter_{QStringLiteral("all")};
  QPointer<VQDocumentProtocol> docDelegate_;
  QList<VQSortDescriptor> sortDescriptors_;
  // Made on first use, owned by this controller.
  VQAssetUsageCtrl *assetUsageCtrl_ = nullptr;
  VQTagHandler *tagHandler_ = nullptr;
  QPointer<QWidget> popover_;
  QList<int> previousSelection_;
  VQStoryNodePtr trimNode_;
  bool reloading_ = false;
  int filterRuns_ = 0;
  // Rows are allocated one by one so their addresses hold until the refresh.
  mutable std::vector<std::unique_ptr<Entry>> entries_;
  // The rows before the last refresh: indexes Qt still holds while it
  // finishes an event (a drag start) must not point at freed rows.
  std::vector<std::unique_ptr<Entry>> retired_;
  mutable Entry *root_ = nullptr;
};
