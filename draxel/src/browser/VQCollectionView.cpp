/*
 * Shows numbered items, 0 to count_ - 1, through a small set of reused tiles. Changes of data or
 * layout follow one path: pool the tiles, prepare the layout, set the scroll ranges, then let
 * tile() place what is needed; scrolling runs only the last step. Tiles cover the viewport, so
 * their mouse events are caught in eventFilter, and presses there and on the bare viewport both
 * end in clickItem. Drag moves and the final drop share proposeDrop, so they are judged by the
 * same rules.
 */
#include "browser/VQCollectionView.h"

#include "browser/VQThumbnailCells.h"
#include "kit/VQModifiers.h"
#include "library/VQDragDropStash.h"
#include "theme/VQColorAdditions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
// Set on a tile's widget while it stands for an item and cleared when it is pooled, so eventFilter
// can tell from the widget alone which item was hit.
const char *const kItemProperty = "vqCollectionItem";

int itemOfTile(const QObject *view) {
  const QVariant item = view ? view->property(kItemProperty) : QVariant();
  return item.isValid() ? item.toInt() : -1;
}
} // namespace

VQCollectionView::VQCollectionView(QWidget *parent) : QAbstractScrollArea(parent) {
  // The layout asks for width and count whenever it needs them, so both must be up to date before
  // prepareLayout is called.
  layout_.setCollection({[this] { return double(viewport()->width()); }, [this] { return count_; }});
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// made_ owns the tiles; placed_ and pool_ only point to them. This runs before the base class
// deletes the viewport the tiles were made in.
VQCollectionView::~VQCollectionView() {
  for (VQThumbnailCtrl *tile : made_) delete tile;
}

void VQCollectionView::registerClass(const QString &identifier, TileFactory factory) {
  factories_.insert(identifier, std::move(factory));
}

// The tile belongs to neither placed_ nor a pool until tile() files it under its item. One
// requested outside itemForIndex would therefore not find its way back to the pool.
VQThumbnailCtrl *VQCollectionView::makeItem(const QString &identifier, int item) {
  VQThumbnailCtrl *tile = nullptr;
  std::vector<VQThumbnailCtrl *> &pool = pool_[identifier];
  if (!pool.empty()) {
    tile = pool.back();
    pool.pop_back();
    tile->prepareForReuse();
  } else {
    const TileFactory factory = factories_.value(identifier);
    tile = factory ? factory(viewport()) : new VQThumbnailCtrl(viewport());
    // recycle reads this name to choose the pool, so it must stay equal to the identifier.
    tile->setObjectName(identifier);
    tile->view()->installEventFilter(this);
    made_.push_back(tile);
  }
  tile->view()->setProperty(kItemProperty, item);
  return tile;
}

VQThumbnailCtrl *VQCollectionView::itemAtIndex(int item) const { return placed_.value(item); }

QList<VQThumbnailCtrl *> VQCollectionView::visibleItems() const {
  // QHash returns its keys in no fixed order, hence the sort.
  QList<int> items = placed_.keys();
  std::sort(items.begin(), items.end());
  QList<VQThumbnailCtrl *> tiles;
  for (int item : items) tiles << placed_.value(item);
  return tiles;
}

QPoint VQCollectionView::scrollOffset() const {
  return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPointF VQCollectionView::contentPointFromViewport(QPointF point) const { return point + scrollOffset(); }

void VQCollectionView::recycle(int item) {
  VQThumbnailCtrl *tile = placed_.take(item);
  if (!tile) return;
  tile->view()->hide();
  // Without an item number, late events from a pooled tile are no longer taken as clicks on its
  // old item.
  tile->view()->setProperty(kItemProperty, QVariant());
  pool_[tile->objectName()].push_back(tile);
}

void VQCollectionView::reloadData() {
  // keys() is a copy, so recycle may take entries out of placed_ during the loop. Pooling the
  // tiles first makes tile() ask the delegate for each one again.
  for (int item : placed_.keys()) recycle(item);
  count_ = delegate_ ? std::max(0, delegate_->numberOfItems(this)) : 0;
  // Selected items past the new end are dropped without a callback: {2, 7} becomes {2} when the
  // count falls to 5.
  QSet<int> kept;
  for (int item : std::as_const(selection_))
    if (item < count_) kept.insert(item);
  selection_ = kept;
  // The order matters: the layout reads count_, the scroll ranges need the layout's size, and
  // tile() needs the scroll position those ranges allow.
  layout_.prepareLayout();
  updateGeometries();
  tile();
}

// The count and selection stay as they are. Tiles are pooled so that the delegate sets them up
// again for the new size.
void VQCollectionView::invalidateLayout() {
  layout_.invalidateLayout();
  layout_.prepareLayout();
  for (int item : placed_.keys()) recycle(item);
  updateGeometries();
  tile();
}

void VQCollectionView::updateGeometries() {
  const QSizeF content = layout_.collectionViewContentSize();
  const QSize page = viewport()->size();
  // The margin below the last row belongs to the grid as well.
  const int height = int(std::ceil(content.height() + (count_ > 0 ? 2 * VQFlowLayout::kMargin : 0)));
  const int width = int(std::ceil(content.width()));
  verticalScrollBar()->setPageStep(page.height());
  verticalScrollBar()->setSingleStep(std::max(1, int(layout_.rowHeight() / 4)));
  // The range is what does not fit: content 1000 high in a page of 400 scrolls from 0 to 600, and
  // shorter content gives 0.
  verticalScrollBar()->setRange(0, std::max(0, height - page.height()));
  horizontalScrollBar()->setPageStep(page.width());
  horizontalScrollBar()->setSingleStep(16);
  horizontalScrollBar()->setRange(0, std::max(0, width - page.width()));
}

void VQCollectionView::tile() {
  const QPoint offset = scrollOffset();
  const int screen = std::max(1, viewport()->height());
  // What can be seen, and half a screen either side for smooth scrolling.
  const QRectF wanted(0, offset.y() - screen / 2.0, viewport()->width(), 2.0 * screen);
  const auto [first, last] = layout_.itemRangeInRect(wanted);
  // Tiles out of range are pooled before new ones are requested, so the same pass can use them
  // again. The range excludes last.
  for (int item : placed_.keys())
    if (item < first || item >= last) recycle(item);
  for (int item = first; item < last; ++item) {
    VQThumbnailCtrl *tile = placed_.value(item);
    if (!tile) {
      // When the delegate gives no tile, the place stays empty and is asked for again on the next
      // pass.
      if (!delegate_ || !(tile = delegate_->itemForIndex(this, item))) continue;
      tile->view()->setProperty(kItemProperty, item);
      placed_.insert(item, tile);
    }
    const auto attributes = layout_.layoutAttributesForItem(item);
    if (!attributes) continue;
    const QRectF frame = attributes->frame.translated(-offset);
    // Rounding down also holds above the top edge, where -0.5 becomes -1; a plain int conversion
    // would give 0 and shift the tile.
    tile->view()->setGeometry(QRect(QPoint(int(std::floor(frame.x())), int(std::floor(frame.y()))),
                                    QSize(int(std::round(frame.width())), int(std::round(frame.height())))));
    // isHidden asks about the tile's own state. isVisible would also be false whenever the grid
    // itself is not showing.
    if (tile->view()->isHidden()) tile->view()->show();
  }
}

void VQCollectionView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  if (layout_.shouldInvalidateLayoutForBoundsChange()) layout_.prepareLayout();
  updateGeometries();
  tile();
}

// Tiles are moved by giving them new geometry from the scroll offset, so the distances passed in
// are not needed.
void VQCollectionView::scrollContentsBy(int, int) { tile(); }

void VQCollectionView::setSelectionIndexes(const QSet<int> &items) {
  selection_ = items;
  // Only placed tiles are told. tile() does not pass the state to those placed later, which leaves
  // that to itemForIndex.
  for (auto it = placed_.cbegin(); it != placed_.cend(); ++it) it.value()->setSelected(selection_.contains(it.key()));
  viewport()->update();
}

// Works out the wanted selection first, then applies only the difference, as far as the delegate
// agrees.
void VQCollectionView::clickItem(int item, Qt::KeyboardModifiers modifiers) {
  const bool toggle = modifiers & Qt::ControlModifier; // Command
  const bool extend = modifiers & Qt::ShiftModifier;
  QSet<int> wanted;
  if (item < 0 || item >= count_) {
    // A click on no item clears the selection, but with a modifier held it leaves it alone.
    if (toggle || extend) return;
  } else if (toggle) {
    wanted = selection_;
    if (wanted.contains(item)) wanted.remove(item);
    else wanted.insert(item);
  } else if (extend && !selection_.isEmpty()) {
    // The span runs from the clicked item across the whole selection: with {3, 5}, a click on 8
    // selects 3 to 8, and one on 1 selects 1 to 5.
    const auto [low, high] = std::minmax_element(selection_.cbegin(), selection_.cend());
    wanted = selection_;
    for (int i = std::min(*low, item); i <= std::max(*high, item); ++i) wanted.insert(i);
  } else {
    wanted = {item};
  }
  QSet<int> added = wanted - selection_, removed = selection_ - wanted;
  if (added.isEmpty() && removed.isEmpty()) {
    if (delegate_ && !toggle && !extend && wanted.size() == 1) delegate_->didClickSelectedItem(this, item);
    return;
  }
  if (delegate_) {
    if (!added.isEmpty()) added = delegate_->shouldChangeHighlight(this, added, true);
    if (!removed.isEmpty()) removed = delegate_->shouldChangeHighlight(this, removed, false);
  }
  // Deselecting comes first, and the selection is updated before each callback. Going from {2} to
  // {5}, the delegate sees an empty selection and then {5}. Items it refused to release stay
  // selected beside the new ones.
  if (!removed.isEmpty()) {
    setSelectionIndexes(selection_ - removed);
    if (delegate_) delegate_->didDeselectItems(this, removed);
  }
  if (!added.isEmpty()) {
    setSelectionIndexes(selection_ + added);
    if (delegate_) delegate_->didSelectItems(this, added);
  }
}

void VQCollectionView::mousePressEvent(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() == Qt::LeftButton && !vqIsContextClick(event->button(), event->modifiers()))
    clickItem(indexOfItemAtPoint(contentPointFromViewport(event->position())), event->modifiers());
  QAbstractScrollArea::mousePressEvent(event);
}

bool VQCollectionView::eventFilter(QObject *watched, QEvent *event) {
  const int item = itemOfTile(watched);
  if (item < 0) return QAbstractScrollArea::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    setFocus(Qt::MouseFocusReason);
    if (mouse->button() != Qt::LeftButton || vqIsContextClick(mouse->button(), mouse->modifiers())) break;
    clickItem(item, mouse->modifiers());
    // Global coordinates keep the distance right even if the tile moves under the pointer.
    pressAt_ = mouse->globalPosition().toPoint();
    pressedItem_ = item;
    break;
  }
  case QEvent::MouseMove: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!pressAt_ || !(mouse->buttons() & Qt::LeftButton)) break;
    // With a start distance of 10, a move of 6 across and 5 down starts a drag, while 5 and 4 does
    // not.
    if ((mouse->globalPosition().toPoint() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) break;
    // Cleared before startDrag because exec runs its own event loop, and a further move in there
    // must not start a second drag.
    pressAt_.reset();
    startDrag(pressedItem_);
    return true;
  }
  case QEvent::MouseButtonRelease: pressAt_.reset(); break;
  default: break;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void VQCollectionView::keyPressEvent(QKeyEvent *event) {
  // Arrow keys carry no text and go on to the base class for scrolling. Return and Backspace do
  // carry text, so the delegate receives them as well.
  if (delegate_ && !event->text().isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    delegate_->insertText(this, event->text());
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

QMenu *VQCollectionView::menuForEvent(QPoint viewportPoint) {
  const int item = indexOfItemAtPoint(contentPointFromViewport(viewportPoint));
  if (contextMenuHandler_ && item >= 0) {
    // A context click outside the selection selects that item alone, without telling the delegate;
    // inside it, a multiple selection is kept.
    if (!selection_.contains(item)) setSelectionIndexes({item});
    // Only a tile the grid placed has a node to offer the handler.
    if (VQThumbnailCtrl *tile = placed_.value(item)) return contextMenuHandler_(tile->node(), true, this);
  }
  return baseMenuHandler ? baseMenuHandler() : nullptr;
}

void VQCollectionView::contextMenuEvent(QContextMenuEvent *event) {
  if (QMenu *menu = menuForEvent(event->pos())) {
    // popup returns at once, so the menu deletes itself when closed. The handlers must therefore
    // return a new menu each time.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }
}

void VQCollectionView::scrollToItem(int item) {
  const auto attributes = layout_.layoutAttributesForItem(item);
  if (!attributes) return;
  // Centred vertically.
  verticalScrollBar()->setValue(int(attributes->frame.center().y() - viewport()->height() / 2.0));
}

void VQCollectionView::setDropHighlight(const std::optional<VQLayoutAttributes> &target) {
  if (dropHighlight_ == target) return;
  dropHighlight_ = target;
  viewport()->update();
}

void VQCollectionView::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), QColor(0x1e, 0x1e, 0x1e));
  if (!dropHighlight_) return;
  const QRectF frame = dropHighlight_->frame.translated(-scrollOffset());
  const QColor colour = VQAdditionsQuestionable::VQLibrarySelectionColor();
  // A bar 2 wide marks a gap, and also a place past the last item, where there is no tile to
  // frame.
  if (dropHighlight_->category == VQLayoutAttributes::InterItemGap || dropHighlight_->item >= count_)
    p.fillRect(QRectF(frame.center().x() - 1, frame.y(), 2, frame.height()), colour);
  else if (const auto tile = layout_.layoutAttributesForItem(dropHighlight_->item))
    p.fillRect(tile->frame.translated(-scrollOffset()).adjusted(-2, -2, 2, 2), colour);
}

void VQCollectionView::startDrag(int pressed) {
  if (!delegate_ || pressed < 0) return;
  QList<int> items(selection_.cbegin(), selection_.cend());
  // The pressed item may be unselected, for instance after a toggle click, and is then dragged
  // alone.
  if (!selection_.contains(pressed)) items = {pressed};
  std::sort(items.begin(), items.end());
  if (!delegate_->canDragItems(this, QSet<int>(items.cbegin(), items.cend()))) return;
  QStringList keys;
  for (int item : items)
    if (const auto key = delegate_->pasteboardWriterForItem(this, item)) keys << *key;
  if (keys.isEmpty()) return;
  auto *mime = new QMimeData;
  mime->setData(VQAssetRefType, VQDragDropStash::itemData(keys));
  auto *drag = new QDrag(this);
  drag->setMimeData(mime);
  if (VQThumbnailCtrl *tile = placed_.value(pressed)) {
    const QImage picture = tile->draggingImage();
    drag->setPixmap(QPixmap::fromImage(picture).scaledToWidth(std::min(picture.width(), 120)));
  }
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
}

// Returns true only if the delegate accepts. It may change item and operation, so the highlight is
// drawn from its answer rather than from the point under the mouse.
bool VQCollectionView::proposeDrop(QDropEvent *event, int &item, VQDropOperation &operation) {
  const QPointF at = contentPointFromViewport(event->position());
  const auto target = layout_.layoutAttributesForDropTargetAtPoint(at);
  if (!target || !delegate_) {
    setDropHighlight(std::nullopt);
    return false;
  }
  VQDragInfo info = VQDragInfo::fromEvent(*event, dragSequence_);
  info.location = at;
  item = target->item;
  operation = target->category == VQLayoutAttributes::InterItemGap ? VQDropOperation::Before : VQDropOperation::On;
  const Qt::DropAction action = delegate_->validateDrop(this, info, item, operation);
  if (action == Qt::IgnoreAction) {
    setDropHighlight(std::nullopt);
    return false;
  }
  event->setDropAction(action);
  setDropHighlight(operation == VQDropOperation::On ? layout_.layoutAttributesForItem(item)
                                                    : layout_.layoutAttributesForInterItemGapBeforeItem(item));
  return true;
}

void VQCollectionView::dragEnterEvent(QDragEnterEvent *event) {
  // One number serves the whole visit, so the moves and the drop that follow carry the same one.
  dragSequence_ = VQDragInfo::nextSequenceNumber();
  dragMoveEvent(event);
  // Entering is accepted even where no drop lands yet, so moves keep coming.
  event->accept();
}

void VQCollectionView::dragMoveEvent(QDragMoveEvent *event) {
  int item = 0;
  VQDropOperation operation = VQDropOperation::Before;
  if (proposeDrop(event, item, operation)) event->accept();
  else event->ignore();
}

void VQCollectionView::dragLeaveEvent(QDragLeaveEvent *) {
  setDropHighlight(std::nullopt);
  if (delegate_) delegate_->draggingExited(this);
}

void VQCollectionView::dropEvent(QDropEvent *event) {
  int item = 0;
  VQDropOperation operation = VQDropOperation::Before;
  // Asked again at the drop point, since the answer may differ from that of the last move. True
  // also means there is a delegate for acceptDrop below.
  const bool proposed = proposeDrop(event, item, operation);
  setDropHighlight(std::nullopt);
  // This comes before acceptDrop, so a delegate must not discard in draggingExited what it needs
  // to accept the drop.
  if (delegate_) delegate_->draggingExited(this);
  if (!proposed) {
    event->ignore();
    return;
  }
  VQDragInfo info = VQDragInfo::fromEvent(*event, dragSequence_);
  info.location = contentPointFromViewport(event->position());
  if (delegate_->acceptDrop(this, info, item, operation)) event->accept();
  else event->ignore();
}
