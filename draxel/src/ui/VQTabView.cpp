// The tab view: own list, bar, notifications and reopening closed tabs.

#include "ui/VQTabView.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQTargetAction.h"
#include "kit/VQUndoManager.h"
#include "theme/VQStyleSheet.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

VQTabView::VQTabView(QWidget *parent) : QWidget(parent) {
  stack_ = new QStackedWidget(this);
  tabControlView_ = new VQTabControlView(this);
  // Gives the bar its action target, so the add button and tab selections reach this view.
  tabControlView_->setParentTabView(this);
  bgColor_ = VQStyleSheet::fetchNSColor(QStringLiteral("bgLower"));
}

// Items are shared and can outlive the view, so their label bindings are ended here.
VQTabView::~VQTabView() {
  for (const VQTabViewItemRef &item : ownItems_)
    item->unbindLabel();
}

VQTabViewItemRef VQTabView::addViewController(VQViewController *controller) {
  return insertViewController(controller, int(ownItems_.size()));
}

VQTabViewItemRef VQTabView::insertViewController(VQViewController *controller, int index) {
  auto item = std::make_shared<VQTabViewItem>();
  item->setViewController(controller);
  item->bindLabelToTitle(controller);
  insertTabViewItem(item, index);
  return item;
}

void VQTabView::addTabViewItem(const VQTabViewItemRef &item) { insertTabViewItem(item, int(ownItems_.size())); }

// Refuses null items, duplicates and indexes outside 0 to the count, without posting anything.
void VQTabView::insertTabViewItem(const VQTabViewItemRef &item, int index) {
  if (!item || index < 0 || index > ownItems_.size() || ownItems_.contains(item))
    return;
  // The bar goes first: ownInsert may select the item at once, and its tab must exist by then to
  // be highlighted.
  tabControlView_->insertTabWithTabViewItem(item, index);
  ownInsert(item, index);
  postAboutItem(VQTabViewDidAddTabViewItem, item);
}

void VQTabView::removeTabViewItem(const VQTabViewItemRef &item) {
  if (!item || !ownItems_.contains(item))
    return;
  // A tab without a view controller has nothing to reopen.
  const bool record = savesClosedTabs_ && item->viewController();
  // Taken before the removal, while the item still has a place. The index is the one in the bar,
  // so it reflects any reordering by dragging.
  const VQClosedTab entry{item->viewController(), int(tabViewItems().indexOf(item))};
  removeTabViewItemNow(item);
  if (record)
    lastClosedTabs_.prepend(entry);
}

// Order matters: ownRemove picks the successor, the bar then drops the tab, and last the successor
// is highlighted. When nothing is left, selected_ is null and the bar ignores the call.
void VQTabView::removeTabViewItemNow(const VQTabViewItemRef &item) {
  item->unbindLabel();
  if (undoManager_ && item->viewController())
    undoManager_->removeAllActions(item->viewController());
  ownRemove(item);
  tabControlView_->removeTabWithTabViewItem(item);
  tabControlView_->selectTabViewItem(selected_);
  postAboutItem(VQTabViewDidRemoveTabViewItem, item);
}

// Records are kept newest first, so the tab closed last comes back first. Its old index is capped
// at the present count: a tab closed at 4 returns at 3 when three remain. It is selected only if
// nothing else is.
void VQTabView::undoCloseTab(QObject *) {
  while (!lastClosedTabs_.isEmpty()) {
    const VQClosedTab entry = lastClosedTabs_.takeFirst();
    if (!entry.viewController)
      continue; // its controller is gone
    // Tabs closed without a record may have shortened the bar.
    insertViewController(entry.viewController, std::min(entry.index, numberOfTabViewItems()));
    return;
  }
}

void VQTabView::selectTabViewItem(const VQTabViewItemRef &item) {
  tabControlView_->selectTabViewItem(item);
  // Needed even though the bar reports its selections back: a tab that is already highlighted
  // sends no action. If the item is already selected, this does nothing.
  ownSelect(item);
  keepBarInLine();
  tabControlView_->scrollSelectedTabToVisible();
}

// The index counts tabs in the bar's order, which dragging can change, so the item is read back
// from the bar and not from ownItems_.
void VQTabView::selectTabViewItemAtIndex(int index) {
  if (index < 0 || index >= tabControlView_->items().size())
    return;
  tabControlView_->selectTabAtIndex(index);
  ownSelect(tabControlView_->selectedTabViewItem());
  keepBarInLine();
  tabControlView_->scrollSelectedTabToVisible();
}

void VQTabView::selectTabViewItemWithIdentifier(const QVariant &identifier) {
  const auto it = std::find_if(ownItems_.begin(), ownItems_.end(),
                               [&](const VQTabViewItemRef &item) { return item->identifier() == identifier; });
  if (it == ownItems_.end())
    return;
  // The view decides first, and the bar is then given selected_ instead of the found item, so a
  // refusal by the delegate leaves the highlight where it was. The first matching identifier wins.
  ownSelect(*it);
  tabControlView_->selectTabViewItem(selected_);
}

void VQTabView::takeSelectedTabViewItemFromSender(QObject *sender) {
  auto *bar = qobject_cast<VQTabControlView *>(sender);
  if (!bar)
    return;
  const qint64 index = bar->indexOfSelectedItem();
  // VQNotFound is the largest qint64 and does not fit an int, so it is ruled out before the cast.
  if (index != VQNotFound)
    selectTabViewItemAtIndex(int(index));
}

// Items in the order shown in the bar. contentsOfTabs and selectedTabViewItemIndex go by ownItems_
// instead, which dragging does not reorder.
QList<VQTabViewItemRef> VQTabView::tabViewItems() const {
  QList<VQTabViewItemRef> items;
  for (VQTabBarItem *tab : tabControlView_->items())
    items.append(tab->representedObject());
  return items;
}

QVariantList VQTabView::contentsOfTabs() const {
  QVariantList contents;
  // An item without a controller adds an invalid QVariant, so positions still match ownItems_.
  for (const VQTabViewItemRef &item : ownItems_)
    contents.append(item->viewController() ? item->viewController()->representedObject() : QVariant());
  return contents;
}

qint64 VQTabView::selectedTabViewItemIndex() const {
  const qsizetype index = ownItems_.indexOf(selected_);
  return selected_ && index >= 0 ? index : VQNotFound;
}

// Called by the bar's add button; it passes the request on, and does nothing while no action is
// set.
void VQTabView::addEmptyTab(QObject *) {
  if (!addTabAction_.isEmpty())
    VQTargetAction::sendAction(addTabAction_, addTabTarget_, this);
}

void VQTabView::setBgColor(const QColor &color) {
  bgColor_ = color;
  update();
}

void VQTabView::setTabBarHidden(bool hidden) {
  tabControlView_->setHidden(hidden);
  layoutContent();
}

QRect VQTabView::contentRect() const {
  const int barHeight = tabControlView_->height();
  return QRect(0, barHeight, width(), height() - barHeight);
}

void VQTabView::ownInsert(const VQTabViewItemRef &item, int index) {
  ownItems_.insert(index, item);
  if (QWidget *view = item->view())
    stack_->addWidget(view);
  if (!selected_)
    selectTabViewItem(item); // the first tab comes up selected
}

// After a removal the item now at that place is selected, else the last.
void VQTabView::ownRemove(const VQTabViewItemRef &item) {
  // The item must be in the list. Removing the selected B from A, B, C leaves C at index 1, which
  // is selected; removing C at 2 falls back to the last, B.
  const qsizetype index = ownItems_.indexOf(item);
  ownItems_.removeAt(index);
  // QStackedWidget does not delete a view it removes, so the controller's view survives for
  // reopening.
  if (QWidget *view = item->view())
    stack_->removeWidget(view);
  if (selected_ != item)
    return;
  // If the delegate then refuses the successor, nothing stays selected.
  selected_.reset();
  if (!ownItems_.isEmpty())
    ownSelect(ownItems_.value(index, ownItems_.last()));
}

// Asks the delegate, then announces, changes and reports, so the "will" call still sees the old
// selection and the "did" call the new one. Selecting the current item again returns before the
// delegate is asked.
void VQTabView::ownSelect(const VQTabViewItemRef &item) {
  if (!item || item == selected_ || !ownItems_.contains(item))
    return;
  if (delegate_ && !delegate_->tabViewShouldSelect(this, item))
    return;
  if (delegate_)
    delegate_->tabViewWillSelect(this, item);
  selected_ = item;
  if (QWidget *view = item->view())
    stack_->setCurrentWidget(view);
  if (delegate_)
    delegate_->tabViewDidSelect(this, item);
}

// A refused selection leaves the highlighted tab on the selected item.
void VQTabView::keepBarInLine() {
  if (selected_ && tabControlView_->selectedTabViewItem() != selected_)
    tabControlView_->selectTabViewItem(selected_);
}

void VQTabView::postAboutItem(const QString &name, const VQTabViewItemRef &item) {
  VQNotificationCenter::defaultCenter().post(name, this, {{QStringLiteral("NSTabViewItem"), QVariant::fromValue(item)}});
}

void VQTabView::resizeEvent(QResizeEvent *) { layoutContent(); }

void VQTabView::layoutContent() {
  const VQTabControlView *bar = tabControlView_;
  // With the bar's defaults this is 22 + 2 = 24. The bar keeps this geometry while hidden; only
  // the stack moves up to fill the space.
  const int barHeight = int(bar->itemSize().height() + bar->bottomSpace());
  tabControlView_->setGeometry(0, 0, width(), barHeight);
  const int shown = tabBarHidden() ? 0 : barHeight;
  stack_->setGeometry(0, shown, width(), height() - shown);
}

void VQTabView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), bgColor_);
}
