#pragma once
// A tab view showing a VQTabControlView in place of plain tabs. It keeps the
// bar and its own list of items in step (a drag reorders only the bar), posts
// VQTabViewDidAddTabViewItem / VQTabViewDidRemoveTabViewItem with the item
// under "NSTabViewItem", forwards the add button to a chosen target and action
// and can reopen closed tabs at their old place.

#include "kit/VQUndoManager.h"
#include "ui/VQTabBar.h"
#include "ui/VQTabViewItem.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantList>
#include <QWidget>

inline const QString VQTabViewDidAddTabViewItem = QStringLiteral("VQTabViewDidAddTabViewItem");
inline const QString VQTabViewDidRemoveTabViewItem = QStringLiteral("VQTabViewDidRemoveTabViewItem");

class VQTabView;

// Asked around every change of the selected item.
class VQTabViewDelegate {
public:
  virtual ~VQTabViewDelegate() = default;
  virtual bool tabViewShouldSelect(VQTabView *, const VQTabViewItemRef &) { return true; }
  virtual void tabViewWillSelect(VQTabView *, const VQTabViewItemRef &) {}
  virtual void tabViewDidSelect(VQTabView *, const VQTabViewItemRef &) {}
};

// A closed tab: its view controller and its place in bar order.
struct VQClosedTab {
  QPointer<VQViewController> viewController;
  int index = 0;
};

class VQTabView : public QWidget {
  Q_OBJECT
public:
  explicit VQTabView(QWidget *parent = nullptr);
  ~VQTabView() override;

  VQTabControlView *tabControlView() const { return tabControlView_; }

  VQTabViewItemRef addViewController(VQViewController *controller);
  VQTabViewItemRef insertViewController(VQViewController *controller, int index);
  void addTabViewItem(const VQTabViewItemRef &item);
  void insertTabViewItem(const VQTabViewItemRef &item, int index);
  // Records the close when asked to, then removes; none does nothing.
  void removeTabViewItem(const VQTabViewItemRef &item);

  void selectTabViewItem(const VQTabViewItemRef &item);
  // A bar index; one outside the bar does nothing.
  void selectTabViewItemAtIndex(int index);
  void selectTabViewItemWithIdentifier(const QVariant &identifier);

  // Items in bar order.
  QList<VQTabViewItemRef> tabViewItems() const;
  // Represented objects of the view controllers, own order; null without one.
  QVariantList contentsOfTabs() const;
  // Own-list index of the selected item; VQNotFound when none.
  qint64 selectedTabViewItemIndex() const;
  int numberOfTabViewItems() const { return int(ownItems_.size()); }
  VQTabViewItemRef tabViewItemAtIndex(int index) const { return ownItems_.value(index); }
  VQTabViewItemRef selectedTabViewItem() const { return selected_; }

  bool savesClosedTabs() const { return savesClosedTabs_; }
  void setSavesClosedTabs(bool saves) { savesClosedTabs_ = saves; }
  const QList<VQClosedTab> &lastClosedTabs() const { return lastClosedTabs_; }
  void setLastClosedTabs(const QList<VQClosedTab> &tabs) { lastClosedTabs_ = tabs; }
  const QByteArray &addTabAction() const { return addTabAction_; }
  void setAddTabAction(const QByteArray &action) { addTabAction_ = action; }
  QObject *addTabTarget() const { return addTabTarget_; }
  void setAddTabTarget(QObject *target) { addTabTarget_ = target; }
  const QColor &bgColor() const { return bgColor_; }
  void setBgColor(const QColor &color);
  VQTabViewDelegate *delegate() const { return delegate_; }
  void setDelegate(VQTabViewDelegate *delegate) { delegate_ = delegate; }
  // Undo actions aimed at a closed tab's view controller are dropped from it.
  void setUndoManager(VQUndoManager *manager) { undoManager_ = manager; }

  bool tabBarHidden() const { return tabControlView_->isHidden(); }
  void setTabBarHidden(bool hidden);
  QSize minimumSize() const { return tabControlView_->minimumSize(); }
  // The area below the bar, whether or not the bar shows.
  QRect contentRect() const;

public slots:
  void takeSelectedTabViewItemFromSender(QObject *sender);
  void addEmptyTab(QObject *sender);
  void undoCloseTab(QObject *sender = nullptr);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void removeTabViewItemNow(const VQTabViewItemRef &item);
  void ownInsert(const VQTabViewItemRef &item, int index);
  void ownRemove(const VQTabViewItemRef &item);
  void ownSelect(const VQTabViewItemRef &item);
  void keepBarInLine();
  void layoutContent();
  void postAboutItem(const QString &name, const VQTabViewItemRef &item);

  VQTabControlView *tabControlView_ = nullptr;
  QStackedWidget *stack_ = nullptr;
  QList<VQTabViewItemRef> ownItems_;
  VQTabViewItemRef selected_;
  bool savesClosedTabs_ = false;
  QByteArray addTabAction_;
  QPointer<QObject> addTabTarget_;
  QColor bgColor_;
  QList<VQClosedTab> lastClosedTabs_;
  VQTabViewDelegate *delegate_ = nullptr;
  QPointer<VQUndoManager> undoManager_;
};
