// The tab bar: tabs placed by slot, hit-tested half-open, scrolled by one tab
// and reordered by dragging.

#include "ui/VQTabBar.h"

#include "kit/VQTargetAction.h"
#include "theme/VQButtonAdditions.h"
#include "theme/VQStyleSheet.h"
#include "ui/VQTabView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kEdgeSpacing = 20; // standard spacing to a superview's edge
constexpr int kSpacing = 8;      // standard spacing between views
// Horizontal travel in pixels that a press must exceed before it becomes a drag; a move of exactly
// 3 is still a click.
constexpr double kDragThreshold = 3.0;
constexpr int kAddButtonWidth = 32;

// The platform's point-in-rectangle rule: min edges inside, max edges not.
bool halfOpenContains(const QRectF &rect, const QPointF &point) {
  // QRectF::contains counts all four edges as inside, so a point on a shared edge would hit two
  // tabs; the strict tests on right and bottom give it to one.
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
         point.y() < rect.bottom();
}
} // namespace

// ---- VQTabBarItem ----

VQTabBarItem::VQTabBarItem(const VQTabViewItemRef &item) : representedObject_(item) {
  bgSelected_ = VQImage::imageNamed(QStringLiteral("ControlBarTab-Selected"));
  bgUnselected_ = VQImage::imageNamed(QStringLiteral("ControlBarTab"));
}

// Builds the whole tab: the two backgrounds come from the constructor, the button and label are
// added here. The tab has no parent yet, so until insertTabWithTabViewItem puts it in the strip
// nothing owns it.
VQTabBarItem *VQTabBarItem::tabBarItemWithTabViewItem(const VQTabViewItemRef &item, QObject *target,
                                                      const QByteArray &action) {
  auto *tab = new VQTabBarItem(item);
  tab->button_ = VQAdditions::buttonWithImageNamed(QStringLiteral("Icon-TabClose-D"),
                                                   VQPlatformButton::MomentaryChange, target, action, tab);
  tab->button_->setAlternateImage(VQImage::imageNamed(QStringLiteral("Icon-TabClose-P")));
  tab->label_ = new QLabel(tab);
  // Presses on the text pass through to the tab and, since the tab does not handle them, travel up
  // to the control view, which does the selecting and dragging.
  tab->label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  tab->label_->setTextInteractionFlags(Qt::NoTextInteraction);
  QPalette palette = tab->label_->palette();
  palette.setColor(QPalette::WindowText, VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")));
  tab->label_->setPalette(palette);
  // The tab is the connection's context object, so Qt drops the connection when the tab is
  // destroyed; prepareForRemoval ends it sooner.
  tab->labelFollow_ = connect(item.get(), &VQTabViewItem::labelChanged, tab, [tab] { tab->showLabel(); });
  tab->showLabel();
  return tab;
}

void VQTabBarItem::setSelected(bool selected) {
  selected_ = selected;
  update();
}

// A removed tab lives on until its deferred delete runs, and without this a label change in
// between would still reach it.
void VQTabBarItem::prepareForRemoval() { disconnect(labelFollow_); }

// A null label shows as "Untitled", while an empty but non-null one is shown as it is. The tooltip
// keeps the full text because the label may hold a shortened one.
void VQTabBarItem::showLabel() {
  const QString &text = representedObject_->label();
  const QString shown = text.isNull() ? QStringLiteral("Untitled") : text;
  label_->setToolTip(shown);
  label_->setText(label_->fontMetrics().elidedText(shown, Qt::ElideRight, label_->width()));
}

void VQTabBarItem::resizeEvent(QResizeEvent *) {
  const QSize b = button_->sizeHint();
  button_->setGeometry(kEdgeSpacing, (height() - b.height()) / 2, b.width(), b.height());
  // QRect::right() is left + width - 1, hence the + 1. With a button 16 wide the label starts at
  // 35 + 1 + 8 = 44, and in a tab of 160 it gets 160 - 44 - 8 = 108.
  const int labelX = button_->geometry().right() + 1 + kSpacing;
  label_->setGeometry(labelX, 0, std::max(0, width() - labelX - kSpacing), height());
  // The elision depends on the label's width, so the text is cut afresh from the full label after
  // each resize.
  showLabel();
}

void VQTabBarItem::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  (selected_ ? bgSelected_ : bgUnselected_).draw(painter, rect());
}

// ---- VQTabControlView ----

VQTabControlView::VQTabControlView(QWidget *parent) : QWidget(parent) {
  tabScrollView_ = new QScrollArea(this);
  tabScrollView_->setFrameShape(QFrame::NoFrame);
  tabScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tabScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip keeps the size layoutStrip gives it, so it can be wider than the viewport and
  // scroll.
  tabScrollView_->setWidgetResizable(false);
  tabScrollView_->viewport()->setAutoFillBackground(false);
  tabs_ = new QWidget;
  tabs_->setAutoFillBackground(false);
  tabScrollView_->setWidget(tabs_);
  // The scroll bar is hidden but still holds the scroll position, so animating its value moves the
  // strip.
  scrollAnimation_ = new QPropertyAnimation(tabScrollView_->horizontalScrollBar(), "value", this);
  scrollAnimation_->setDuration(200);

  // The target stays null until setParentTabView names the tab view.
  addTabButton_ = VQAdditions::buttonWithImageNamed(QStringLiteral("ControlBarTab-Add-D"),
                                                    VQPlatformButton::MomentaryChange, nullptr,
                                                    QByteArrayLiteral("addEmptyTab"), this);
  addTabButton_->setAlternateImage(VQImage::imageNamed(QStringLiteral("ControlBarTab-Add-P")));
  leftNavigationButton_ = VQAdditions::buttonWithImageNamed(
      QStringLiteral("ControlBar-Prev-D"), VQPlatformButton::MomentaryPushIn, this, QByteArrayLiteral("scrollLeft"), this);
  rightNavigationButton_ = VQAdditions::buttonWithImageNamed(QStringLiteral("ControlBar-Next-D"),
                                                             VQPlatformButton::MomentaryPushIn, this,
                                                             QByteArrayLiteral("scrollRight"), this);
  backGroundImage_ = VQImage::imageNamed(QStringLiteral("ControlBarTabBG"));
  // Has to come last: it runs layoutBar, which uses the scroll view and all three buttons.
  layoutStrip();
}

void VQTabControlView::setParentTabView(VQTabView *tabView) {
  tabView_ = tabView;
  addTabButton_->setTarget(tabView);
}

// The pointer is held as a plain QWidget, and the cast is valid because setParentTabView is the
// one place that assigns it.
VQTabView *VQTabControlView::tabView() const { return static_cast<VQTabView *>(tabView_.data()); }

// With the default width 160 and spacing -2 the step is 158, so three tabs take 474 + 2 = 476.
// Without tabs the result is minus the spacing, here 2.
double VQTabControlView::stripWidth() const { return step() * items_.size() - interitemSpacing_; }

void VQTabControlView::setItemSize(const QSizeF &size) {
  itemSize_ = size;
  restackSlots(0);
}
void VQTabControlView::setInteritemSpacing(double spacing) {
  interitemSpacing_ = spacing;
  restackSlots(0);
}
// The space affects just the bar's own layout, so the tabs' slots need no restacking.
void VQTabControlView::setLeftSpace(double space) {
  leftSpace_ = space;
  layoutBar();
}
void VQTabControlView::setBottomSpace(double space) {
  bottomSpace_ = space;
  layoutBar();
}
void VQTabControlView::setBackGroundImage(const VQImage &image) {
  backGroundImage_ = image;
  update();
}

// Gives the tabs from the index on their places again; earlier ones must already be in their
// slots. The layout that follows still covers the whole strip.
void VQTabControlView::restackSlots(int from) {
  for (int i = from; i < items_.size(); ++i)
    items_[i]->setXPos(step() * i);
  layoutStrip();
}

void VQTabControlView::addTabWithTabViewItem(const VQTabViewItemRef &item) {
  insertTabWithTabViewItem(item, int(items_.size()));
}

void VQTabControlView::insertTabWithTabViewItem(const VQTabViewItemRef &item, int index) {
  if (!item || index < 0 || index > items_.size())
    return;
  // Done before the tab is built, so its first text is already the replacement. A null label is
  // left alone and shows as "Untitled".
  if (!item->label().isNull() && item->label().isEmpty())
    item->setLabel(QStringLiteral("default"));
  VQTabBarItem *tab = VQTabBarItem::tabBarItemWithTabViewItem(item, this, QByteArrayLiteral("closeTab"));
  tab->setParent(tabs_);
  items_.insert(index, tab);
  // setParent hides a widget, so the tab has to be shown explicitly.
  tab->show();
  restackSlots(index);
}

// Drops the tab from the bar alone. The tab view's list is kept by VQTabView::removeTabViewItem,
// which calls this after updating its own side.
void VQTabControlView::removeTabWithTabViewItem(const VQTabViewItemRef &item) {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [&](VQTabBarItem *tab) { return tab->representedObject() == item; });
  if (item && it != items_.end())
    removeTabBarItem(*it);
  if (parentWidget())
    parentWidget()->updateGeometry();
}

void VQTabControlView::removeTabBarItem(VQTabBarItem *item) {
  item->prepareForRemoval();
  items_.removeOne(item);
  item->hide();
  // The removal may have been started by this tab's own close button, whose click is still being
  // handled, so the delete waits for the event loop.
  item->deleteLater();
  restackSlots(0);
}

VQTabBarItem *VQTabControlView::tabAtPoint(const QPointF &point) const {
  for (VQTabBarItem *tab : items_) {
    QRectF area = tab->geometry();
    // The hit area is one step wide. At spacing -2, tab 0 answers for 0 to 158 and tab 1 from 158,
    // though their frames overlap by 2; a positive spacing gives the gap to the tab on its left.
    area.setWidth(area.width() + interitemSpacing_);
    if (halfOpenContains(area, point))
      return tab;
  }
  return nullptr;
}

void VQTabControlView::selectItem(VQTabBarItem *item) {
  // Also ends the round trip with the tab view, whose answer to the action below selects the same
  // tab again and stops here because it is already marked.
  if (!item || !items_.contains(item) || item->isSelected())
    return;
  unselectAll();
  // Marked before the action goes out, because the receiver asks the bar for the selected index.
  item->setSelected(true);
  VQTargetAction::sendAction(QByteArrayLiteral("takeSelectedTabViewItemFromSender"), tabView_, this);
}

void VQTabControlView::unselectAll() {
  for (VQTabBarItem *tab : items_)
    tab->setSelected(false);
}

qint64 VQTabControlView::indexOfSelectedItem() const {
  for (int i = 0; i < items_.size(); ++i)
    if (items_[i]->isSelected())
      return i;
  return VQNotFound;
}

void VQTabControlView::selectTabAtIndex(int index) {
  if (index >= 0 && index < items_.size())
    selectItem(items_[index]);
}

VQTabViewItemRef VQTabControlView::selectedTabViewItem() const {
  for (VQTabBarItem *tab : items_)
    if (tab->isSelected())
      return tab->representedObject();
  return nullptr;
}

void VQTabControlView::selectTabViewItem(const VQTabViewItemRef &item) {
  if (!item)
    return;
  for (VQTabBarItem *tab : items_)
    if (tab->representedObject() == item)
      selectItem(tab);
}

void VQTabControlView::selectTab(QObject *) {
  if (tabView_)
    VQTargetAction::sendAction(QByteArrayLiteral("takeSelectedTabViewItemFromSender"), tabView_, this);
}

// Finds the tab by looking for the one that contains the sending button. The bar removes nothing
// itself: the tab view does, and then calls back to drop the tab. If no tab matches, the item
// stays null and the tab view ignores it.
void VQTabControlView::closeTab(QObject *sender) {
  auto *widget = qobject_cast<QWidget *>(sender);
  VQTabViewItemRef item;
  for (VQTabBarItem *tab : items_)
    if (widget && tab->isAncestorOf(widget)) {
      item = tab->representedObject();
      break;
    }
  if (VQTabView *view = tabView())
    view->removeTabViewItem(item);
}

// Mapping the viewport's origin into the strip gives the scroll offset. The intersection cuts off
// viewport area beyond the strip, which exists when the tabs are narrower than the viewport.
QRectF VQTabControlView::visibleStripRect() const {
  const QWidget *viewport = tabScrollView_->viewport();
  return QRectF(tabs_->mapFrom(viewport, QPoint(0, 0)), QSizeF(viewport->size()))
      .intersected(QRectF(QPointF(0, 0), QSizeF(tabs_->size())));
}

void VQTabControlView::scrollLeft() { scrollByOneTab(false); }
void VQTabControlView::scrollRight() { scrollByOneTab(true); }

// Looks up the tab at the visible edge. If it is cut off, it is scrolled fully into view; if it is
// wholly visible, the target is the place one step further. With the right end of the strip
// showing, the probe hits no tab and nothing moves.
void VQTabControlView::scrollByOneTab(bool toRight) {
  const QRectF visible = visibleStripRect();
  const QPointF probe(toRight ? visible.right() : visible.left(), visible.center().y());
  VQTabBarItem *tab = tabAtPoint(probe);
  if (!tab)
    return;
  QRectF target = tab->geometry();
  const bool wholly = target.left() >= visible.left() && target.right() <= visible.right();
  if (wholly)
    target.translate(toRight ? step() : -step(), 0);
  scrollRectToVisible(target);
}

void VQTabControlView::scrollSelectedTabToVisible() {
  for (VQTabBarItem *tab : items_)
    if (tab->isSelected())
      scrollRectToVisible(tab->geometry());
}

// The least scroll that shows the rectangle; the left edge wins when it does
// not fit.
void VQTabControlView::scrollRectToVisible(const QRectF &rect) {
  QScrollBar *bar = tabScrollView_->horizontalScrollBar();
  const double width = tabScrollView_->viewport()->width();
  // A scroll under way counts from where it is going.
  double value = scrollAnimation_->state() == QAbstractAnimation::Running ? scrollAnimation_->endValue().toInt()
                                                                          : bar->value();
  // With a viewport 300 wide at 0, a tab from 316 to 476 gives 476 - 300 = 176. The left edge is
  // tested second so that it has the last word.
  if (rect.right() > value + width)
    value = rect.right() - width;
  if (rect.left() < value)
    value = rect.left();
  tabs_->update(rect.toAlignedRect());
  scrollAnimation_->stop();
  // Starts from where the bar is now, so a scroll that interrupts another does not jump. The old
  // end value was read above, before stop() changed the state.
  scrollAnimation_->setStartValue(bar->value());
  scrollAnimation_->setEndValue(int(std::lround(value)));
  scrollAnimation_->start();
}

QSize VQTabControlView::minimumSize() const {
  const double width = tabScrollView_->viewport()->width() + leftNavigationButton_->sizeHint().width() +
                       rightNavigationButton_->sizeHint().width() + addTabButton_->sizeHint().width() + 8.0;
  return QSizeF(width, itemSize_.height()).toSize();
}

void VQTabControlView::resizeEvent(QResizeEvent *) { layoutBar(); }

// Places the scroll buttons from the right edge inwards, then gives the tabs what is left.
// Changing the strip's width therefore also moves the add button.
void VQTabControlView::layoutBar() {
  const int w = width(), h = height();
  const QSize right = rightNavigationButton_->sizeHint(), left = leftNavigationButton_->sizeHint();
  const int rightX = w - kEdgeSpacing - right.width();
  const int leftX = rightX - left.width();
  rightNavigationButton_->setGeometry(rightX, 0, right.width(), h);
  leftNavigationButton_->setGeometry(leftX, 0, left.width(), h);
  const double tabsHeight = std::max(itemSize_.height(), h - bottomSpace_);
  // With a bar 800 wide and scroll buttons of 20, leftX is 740 and room is 740 - 8 - 32 + 4 - 36 =
  // 668. Three tabs use 476 of it; five need 792 and are held to 668, so they scroll.
  const double room = leftX - kSpacing - kAddButtonWidth - 2 * interitemSpacing_ - leftSpace_;
  // The lower bound comes last, so one tab's width is kept even when there is less room.
  const double tabsWidth = std::max(itemSize_.width(), std::min(stripWidth(), room));
  tabScrollView_->setGeometry(QRectF(leftSpace_, 0, tabsWidth, tabsHeight).toRect());
  addTabButton_->setGeometry(
      QRectF(leftSpace_ + tabsWidth + 2 * interitemSpacing_, 0, kAddButtonWidth, tabsHeight).toRect());
}

void VQTabControlView::layoutStrip() {
  tabs_->resize(QSizeF(stripWidth(), itemSize_.height()).toSize());
  for (VQTabBarItem *tab : items_) {
    // While dragging, the held tab follows the pointer and the others sit in their slots.
    const double x = (isDragging_ && tab == draggedItem_) ? dragX_ : tab->xPos();
    tab->setGeometry(QRectF(x, 0, itemSize_.width(), itemSize_.height()).toRect());
  }
  // The strip's width decides the viewport's width and the add button's place.
  layoutBar();
}

void VQTabControlView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  backGroundImage_.draw(painter, rect());
}

void VQTabControlView::mousePressEvent(QMouseEvent *event) {
  // Kept in the bar's coordinates, like the positions in mouseMoveEvent; only the hit test needs
  // the strip's.
  dragOrigin_ = event->position();
  draggedItem_ = tabAtPoint(tabs_->mapFrom(this, event->position()));
  if (draggedItem_) {
    selectItem(draggedItem_);
    // Selecting runs the tab view's code, which could delete the tab and so clear this guarded
    // pointer.
    if (draggedItem_)
      draggedItem_->raise(); // drawn over its neighbours
  }
  event->accept();
}

void VQTabControlView::mouseMoveEvent(QMouseEvent *event) {
  const double x = event->position().x();
  if (!isDragging_) {
    if (!draggedItem_ || std::abs(x - dragOrigin_.x()) <= kDragThreshold)
      return;
    isDragging_ = true;
  }
  VQTabBarItem *dragged = draggedItem_;
  const int i = int(items_.indexOf(dragged));
  // A tab removed during the drag is no longer in the list, even if its deferred delete has not
  // run yet.
  if (!dragged || i < 0)
    return;
  VQTabBarItem *prev = i > 0 ? items_[i - 1] : nullptr;
  VQTabBarItem *next = i + 1 < items_.size() ? items_[i + 1] : nullptr;
  // The dragged tab's xPos stays at the slot it had when pressed, even after swaps, because the
  // travel is measured from the press. A tab pressed at 158 and pulled 100 to the left lands at
  // 58.
  double newX = x - dragOrigin_.x() + dragged->xPos();
  // Three tabs make a strip of 476, so the furthest place is 476 - 160 = 316, exactly the last
  // slot.
  const double stripRight = tabs_->width();
  if (newX < 0)
    newX = 0;
  else if (newX + itemSize_.width() > stripRight)
    newX = stripRight - itemSize_.width();
  dragX_ = newX;
  // Frames from the last layout decide the swap.
  const QRectF current = dragged->geometry();
  const auto middle = [](VQTabBarItem *tab) { return QRectF(tab->geometry()).center().x(); };
  // At most one swap is made for each move event. A neighbour at 0 to 160 has its middle at 80, so
  // it gives way once the dragged frame's left edge is below that, and takes slot i, which the
  // dragged tab has left.
  if (prev && middle(prev) > current.left()) {
    items_.swapItemsAt(i, i - 1);
    prev->setXPos(step() * i);
  } else if (next && current.right() > middle(next)) {
    items_.swapItemsAt(i, i + 1);
    next->setXPos(step() * i);
  }
  layoutStrip();
}

void VQTabControlView::mouseReleaseEvent(QMouseEvent *) {
  dragOrigin_ = QPointF();
  if (isDragging_) {
    // Cleared before restacking, or layoutStrip would still place the tab at dragX_ instead of its
    // new slot.
    isDragging_ = false;
    restackSlots(0);
  }
  isDragging_ = false;
}
