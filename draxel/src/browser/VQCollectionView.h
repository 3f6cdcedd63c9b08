#pragma once
// The library's icon grid view: a scroll area that places tile widgets
// (VQThumbnailCtrl) where its VQFlowLayout says. Tiles exist only for the
// rows in view plus one screen; tiles scrolled away go back to a pool and
// are handed out again. It keeps the selection, turns clicks into selection
// callbacks, right clicks into the handler's menu, mouse drags into drags
// of the delegate's pasteboard data, and Qt's drag events into drop
// proposals (before a tile, or on one) that the delegate validates.

#include "browser/VQFlowLayout.h"
#include "kit/VQDragInfo.h"
#include "story/VQStoryNode.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class VQCollectionView;
class VQThumbnailCtrl;

enum class VQDropOperation { On, Before };

// What the grid asks of its owner: its items (as a data source) and what
// selections, drags and drops mean (as a delegate).
class VQCollectionViewDelegate {
public:
  virtual ~VQCollectionViewDelegate() = default;
  virtual int numberOfItems(VQCollectionView *view) = 0;
  // A configured tile for the item, from makeItem.
  virtual VQThumbnailCtrl *itemForIndex(VQCollectionView *view, int item) = 0;

  // Items about to be highlighted for selection (forSelection) or for
  // deselection; the answer is the items to change.
  virtual QSet<int> shouldChangeHighlight(VQCollectionView *, const QSet<int> &items, bool /*forSelection*/) {
    return items;
  }
  virtual void didSelectItems(VQCollectionView *, const QSet<int> &) {}
  virtual void didDeselectItems(VQCollectionView *, const QSet<int> &) {}
  // A plain click on the item that already is the whole selection.
  virtual void didClickSelectedItem(VQCollectionView *, int /*item*/) {}
  // Text typed while the grid has the focus.
  virtual void insertText(VQCollectionView *, const QString &) {}

  virtual bool canDragItems(VQCollectionView *, const QSet<int> &) { return false; }
  // The stash key the item is dragged as, or none.
  virtual std::optional<QString> pasteboardWriterForItem(VQCollectionView *, int) { return std::nullopt; }
  // May move the proposal; IgnoreAction refuses it.
  virtual Qt::DropAction validateDrop(VQCollectionView *, const VQDragInfo &, int & /*item*/,
                                      VQDropOperation & /*operation*/) {
    return Qt::IgnoreAction;
  }
  virtual bool acceptDrop(VQCollectionView *, const VQDragInfo &, int /*item*/, VQDropOperation) { return false; }
  // The drag left the grid or ended.
  virtual void draggingExited(VQCollectionView *) {}
};

class VQCollectionView : public QAbstractScrollArea {
  Q_OBJECT
public:
  using ContextMenuHandler = std::function<QMenu *(const VQStoryNodePtr &, bool, VQCollectionView *)>;
  using TileFactory = std::function<VQThumbnailCtrl *(QWidget *parent)>;

  explicit VQCollectionView(QWidget *parent = nullptr);
  ~VQCollectionView() override;

  VQFlowLayout &collectionViewLayout() { return layout_; }
  VQCollectionViewDelegate *delegate() const { return delegate_; }
  void setDelegate(VQCollectionViewDelegate *delegate) { delegate_ = delegate; }
  ContextMenuHandler contextMenuHandler() const { return contextMenuHandler_; }
  void setContextMenuHandler(ContextMenuHandler handler) { contextMenuHandler_ = std::move(handler); }
  // The menu for a click on no tile.
  std::function<QMenu *()> baseMenuHandler;

  void registerClass(const QString &identifier, TileFactory factory);
  // A pooled tile of the identifier, or a new one: for itemForIndex.
  VQThumbnailCtrl *makeItem(const QString &identifier, int item);
  // The tile placed for the item, if the item is in or near view.
  VQThumbnailCtrl *itemAtIndex(int item) const;
  QList<VQThumbnailCtrl *> visibleItems() const;
  // Every tile made so far: placed and pooled.
  const std::vector<VQThumbnailCtrl *> &allItems() const { return made_; }
  int numberOfItems() const { return count_; }

  // Asks the delegate again for the count and the tiles in view.
  void reloadData();
  // Lays the tiles out again after an item size change.
  void invalidateLayout();

  QSet<int> selectionIndexes() const { return selection_; }
  // Sets the selection without calling the delegate.
  void setSelectionIndexes(const QSet<int> &items);
  // A click on an item (or on no item: -1), as the mouse gives it.
  void clickItem(int item, Qt::KeyboardModifiers modifiers);

  // Content coordinates: the layout's, whatever the scroll position.
  QPointF contentPointFromViewport(QPointF point) const;
  int indexOfItemAtPoint(QPointF contentPoint) const { return layout_.indexOfItemAtPoint(contentPoint); }
  // The menu a context click at the viewport point shows.
  QMenu *menuForEvent(QPoint viewportPoint);
  void scrollToItem(int item);
  // Where a drop would land now, drawn as a bar or a frame.
  void setDropHighlight(const std::optional<VQLayoutAttributes> &target);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void updateGeometries();
  // Places the tiles of the rows in view plus one screen; pools the rest.
  void tile();
  void recycle(int item);
  QPoint scrollOffset() const;
  void startDrag(int pressed);
  bool proposeDrop(QDropEvent *event, int &item, VQDropOperation &operation);

  VQFlowLayout layout_;
  VQCollectionViewDelegate *delegate_ = nullptr;
  ContextMenuHandler contextMenuHandler_;
  QHash<QString, TileFactory> factories_;
  QHash<QString, std::vector<VQThumbnailCtrl *>> pool_;
  QHash<int, VQThumbnailCtrl *> placed_;
  std::vector<VQThumbnailCtrl *> made_;
  QSet<int> selection_;
  int count_ = 0;
  std::optional<VQLayoutAttributes> dropHighlight_;
  quint64 dragSequence_ = 0;
  // A left press on a tile that may become a drag.
  std::optional<QPoint> pressAt_;
  int pressedItem_ = -1;
  bool inTile_ = false;
};
