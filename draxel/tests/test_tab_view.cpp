// The tab view over its bar: view controllers as tabs, closing and reopening,
// the two orders of items, the bar's hidden state and the add button.

#include "kit/VQNotificationCenter.h"
#include "tab_test_support.h"
#include "ui/VQTabView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
// Panes standing in for the project window's timelines.
struct Pane {
  VQViewController controller;
  QWidget view;
  explicit Pane(const QString &title) {
    controller.setTitle(title);
    controller.setView(&view);
    // The represented object is the original title, and contentsOfTabs() returns it. It is set
    // once, so a later setTitle() on the controller renames the tab but leaves this value alone.
    controller.setRepresentedObject(title);
  }
};

struct Panes {
  // The member order matters: panes is declared after tabView and so is destroyed before it. A
  // pane's view is a plain member, not a heap object. If it were still a child when the tab view
  // went, QWidget's destructor would try to delete it.
  VQTabView tabView;
  std::vector<std::unique_ptr<Pane>> panes;
  QStringList added, removed;
  explicit Panes(const QStringList &titles) {
    tabView.resize(800, 300);
    for (const QString &title : titles) {
      // The tab view is handed the address of the controller, so each pane lives in its own
      // allocation. Storing Pane by value would move the controllers whenever the vector grew.
      panes.push_back(std::make_unique<Pane>(title));
      tabView.addViewController(&panes.back()->controller);
    }
    // The observers are added after the initial tabs, so added and removed list only what a test
    // does itself. Reopening B in a bar built from A, B and C therefore leaves just "B" in added.
    auto &center = VQNotificationCenter::defaultCenter();
    center.addObserver(&tabView, VQTabViewDidAddTabViewItem, &tabView, [this](const VQNotification &note) {
      added << note.userInfo.value(QStringLiteral("NSTabViewItem")).value<VQTabViewItemRef>()->label();
    });
    center.addObserver(&tabView, VQTabViewDidRemoveTabViewItem, &tabView, [this](const VQNotification &note) {
      removed << note.userInfo.value(QStringLiteral("NSTabViewItem")).value<VQTabViewItemRef>()->label();
    });
    tabView.show();
  }
  // Looks the item up by its current label in bar order and returns the first match, so a renamed
  // tab is no longer found under its old title. A label without a match gives null, and
  // removeTabViewItem() ignores null: a misspelt label makes a removal silently do nothing.
  VQTabViewItemRef item(const QString &label) const {
    for (const VQTabViewItemRef &item : tabView.tabViewItems())
      if (item->label() == label)
        return item;
    return nullptr;
  }
  QString barOrder() const {
    QString text;
    for (const VQTabViewItemRef &item : tabView.tabViewItems())
      text += item->label();
    return text;
  }
  // Reads the items by index from the tab view's own list, while barOrder() reads them as the bar
  // shows them. The two agree until a tab is dragged: moving A past B gives "BAC" in the bar and
  // still "ABC" here.
  QString ownOrder() const {
    QString text;
    for (int i = 0; i < tabView.numberOfTabViewItems(); ++i)
      text += tabView.tabViewItemAtIndex(i)->label();
    return text;
  }
  QString selected() const { return tabView.selectedTabViewItem() ? tabView.selectedTabViewItem()->label() : QString(); }
};

// The add button's action is given as a slot name, so the receiver needs Q_OBJECT and a real slot
// that takes the sender. Because the class is defined in a .cpp file, the moc output has to be
// included at the end of the file.
class AddTabReceiver : public QWidget {
  Q_OBJECT
public:
  QObject *lastSender = nullptr;
public slots:
  void newTimeline(QObject *sender) { lastSender = sender; }
};

struct RefusingDelegate : VQTabViewDelegate {
  QStringList log;
  // The question is logged before it is answered, so a refused item still leaves a "should" entry.
  // Only a missing "did" entry tells that the selection was turned down.
  bool tabViewShouldSelect(VQTabView *, const VQTabViewItemRef &item) override {
    log << QStringLiteral("should ") + item->label();
    return item->label() != QStringLiteral("C");
  }
  void tabViewDidSelect(VQTabView *, const VQTabViewItemRef &item) override { log << QStringLiteral("did ") + item->label(); }
};
} // namespace

TEST(TabView, ControllerTitleRenamesItsTab) {
  Panes p({QStringLiteral("A")});
  p.panes[0]->controller.setTitle(QStringLiteral("Edit 1"));
  EXPECT_EQ(p.tabView.tabControlView()->items()[0]->label()->text(), QStringLiteral("Edit 1"));
  EXPECT_EQ(p.selected(), QStringLiteral("Edit 1")); // the first tab comes up selected
}

TEST(TabView, ClosingTheMiddleTabAndReopeningPutsItBackUnselected) {
  Panes p({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  // Saving has to be on before the tab is closed, because the record is made during the removal.
  p.tabView.setSavesClosedTabs(true);
  p.tabView.removeTabViewItem(p.item(QStringLiteral("B")));
  ASSERT_EQ(p.tabView.lastClosedTabs().size(), 1);
  EXPECT_EQ(p.tabView.lastClosedTabs()[0].index, 1);
  EXPECT_EQ(p.removed, QStringList{QStringLiteral("B")});
  EXPECT_EQ(p.barOrder(), QStringLiteral("AC"));
  // Reopening puts B back at its recorded index 1, announces it as an added tab and uses up the
  // record. A was selected throughout and must stay so, in the tab view as well as in the bar.
  p.tabView.undoCloseTab();
  EXPECT_EQ(p.barOrder(), QStringLiteral("ABC"));
  EXPECT_EQ(p.ownOrder(), QStringLiteral("ABC"));
  EXPECT_EQ(p.tabView.tabViewItems()[1]->viewController(), &p.panes[1]->controller);
  EXPECT_EQ(p.selected(), QStringLiteral("A"));
  EXPECT_EQ(p.tabView.tabControlView()->indexOfSelectedItem(), 0);
  EXPECT_EQ(p.added, QStringList{QStringLiteral("B")});
  EXPECT_TRUE(p.tabView.lastClosedTabs().isEmpty());
}

TEST(TabView, ReopeningInReverseOrderRestoresTheBar) {
  Panes p({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  p.tabView.setSavesClosedTabs(true);
  p.tabView.removeTabViewItem(p.item(QStringLiteral("C")));
  p.tabView.removeTabViewItem(p.item(QStringLiteral("A")));
  EXPECT_EQ(p.barOrder(), QStringLiteral("B"));
  // The records are taken last in, first out, because each index fits the bar as it was just
  // before that close. A goes back to 0, giving "AB", then C to 2, giving "ABC".
  p.tabView.undoCloseTab();
  p.tabView.undoCloseTab();
  EXPECT_EQ(p.barOrder(), QStringLiteral("ABC"));
  p.tabView.undoCloseTab(); // nothing left
  EXPECT_EQ(p.barOrder(), QStringLiteral("ABC"));
}

TEST(TabView, WithoutSavingClosedTabsNothingComesBack) {
  Panes p({QStringLiteral("A"), QStringLiteral("B")});
  p.tabView.removeTabViewItem(p.item(QStringLiteral("B")));
  EXPECT_TRUE(p.tabView.lastClosedTabs().isEmpty());
  p.tabView.undoCloseTab();
  EXPECT_EQ(p.barOrder(), QStringLiteral("A"));
  p.tabView.removeTabViewItem(nullptr);
  EXPECT_EQ(p.barOrder(), QStringLiteral("A"));
}

TEST(TabView, ARecordedPlaceBeyondTheBarReopensAtTheEnd) {
  Panes p({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  p.tabView.setSavesClosedTabs(true);
  p.tabView.removeTabViewItem(p.item(QStringLiteral("C"))); // recorded at 2
  // Switching saving off stops new records but keeps the old ones. B's close is thus not recorded,
  // and the undo brings back C. Its place 2 lies beyond a bar that holds only A, so it is
  // appended.
  p.tabView.setSavesClosedTabs(false);
  p.tabView.removeTabViewItem(p.item(QStringLiteral("B")));
  p.tabView.undoCloseTab();
  EXPECT_EQ(p.barOrder(), QStringLiteral("AC"));
}

TEST(TabView, ATabWithoutControllerRecordsNoCloseAndHasNoContents) {
  Panes p({QStringLiteral("A")});
  auto plain = std::make_shared<VQTabViewItem>();
  plain->setLabel(QStringLiteral("P"));
  p.tabView.addTabViewItem(plain);
  // A tab without a controller contributes an invalid QVariant instead of being skipped, so
  // positions in the contents still match the tab view's own indexes.
  EXPECT_EQ(p.tabView.contentsOfTabs(), (QVariantList{QStringLiteral("A"), QVariant()}));
  p.tabView.setSavesClosedTabs(true);
  p.tabView.removeTabViewItem(plain);
  // Only the record for reopening depends on the controller. The removal itself goes ahead and is
  // announced like any other.
  EXPECT_TRUE(p.tabView.lastClosedTabs().isEmpty());
  EXPECT_EQ(p.removed, QStringList{QStringLiteral("P")});
}

TEST(TabView, DragReordersTheBarButNotTheOwnList) {
  Panes p({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  VQTabControlView *bar = p.tabView.tabControlView();
  const auto at = [&](double x) { return QPointF(bar->tabs()->mapTo(bar, QPoint(0, 0))) + QPointF(x, 11); };
  vqSendMouse(bar, QEvent::MouseButtonPress, at(50));
  // Two moves to the same point are needed. The first starts the drag and shifts A by 100, and the
  // second compares the shifted frame with its neighbour: A's right edge at 260 is past B's middle
  // at 238, so they swap.
  vqSendMouse(bar, QEvent::MouseMove, at(150));
  vqSendMouse(bar, QEvent::MouseMove, at(150));
  vqSendMouse(bar, QEvent::MouseButtonRelease, at(150));
  EXPECT_EQ(p.barOrder(), QStringLiteral("BAC"));
  EXPECT_EQ(p.ownOrder(), QStringLiteral("ABC"));
  EXPECT_EQ(p.tabView.contentsOfTabs(), (QVariantList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
  EXPECT_EQ(p.selected(), QStringLiteral("A"));
  // This index counts in the tab view's own list. A now stands second in the bar but is still
  // number 0 here, so a bar index must not be passed where an own index is expected.
  EXPECT_EQ(p.tabView.selectedTabViewItemIndex(), 0);
  // Clicking the tab now first in the bar selects B, own index 1.
  vqSendMouse(bar, QEvent::MouseButtonPress, at(20));
  vqSendMouse(bar, QEvent::MouseButtonRelease, at(20));
  EXPECT_EQ(p.selected(), QStringLiteral("B"));
  EXPECT_EQ(p.tabView.selectedTabViewItemIndex(), 1);
  EXPECT_TRUE(p.panes[1]->view.isVisible());
  EXPECT_FALSE(p.panes[0]->view.isVisible());
}

TEST(TabView, CloseButtonRemovesItsTabAndTheNextTakesTheSelection) {
  Panes p({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  p.tabView.selectTabViewItemAtIndex(1);
  EXPECT_EQ(p.selected(), QStringLiteral("B"));
  QTest::mouseClick(p.tabView.tabControlView()->items()[1]->button(), Qt::LeftButton);
  EXPECT_EQ(p.barOrder(), QStringLiteral("AC"));
  // C slides into the closed tab's place, so the selected index stays 1 while the selected item
  // changes.
  EXPECT_EQ(p.selected(), QStringLiteral("C"));
  EXPECT_EQ(p.tabView.tabControlView()->indexOfSelectedItem(), 1);
  p.tabView.removeTabViewItem(p.item(QStringLiteral("C"))); // the last: the new last one
  EXPECT_EQ(p.selected(), QStringLiteral("A"));
  EXPECT_EQ(p.tabView.tabControlView()->indexOfSelectedItem(), 0);
  p.tabView.removeTabViewItem(p.item(QStringLiteral("A")));
  EXPECT_EQ(p.tabView.selectedTabViewItemIndex(), VQNotFound);
  EXPECT_EQ(p.removed, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
}

TEST(TabView, SelectionOutsideTheBarDoesNothingAndTheDelegateMayRefuse) {
  Panes p({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  RefusingDelegate delegate;
  p.tabView.setDelegate(&delegate);
  // With three tabs, 3 is the first index past the end. Neither this call nor the one with -1
  // reaches the delegate, which is why the first log entry checked below is "should B".
  p.tabView.selectTabViewItemAtIndex(3);
  p.tabView.selectTabViewItemAtIndex(-1);
  EXPECT_EQ(p.selected(), QStringLiteral("A"));
  p.tabView.selectTabViewItemAtIndex(1);
  EXPECT_EQ(p.selected(), QStringLiteral("B"));
  p.tabView.selectTabViewItem(p.item(QStringLiteral("C")));
  EXPECT_EQ(p.selected(), QStringLiteral("B"));
  EXPECT_EQ(p.tabView.tabControlView()->indexOfSelectedItem(), 1); // the bar follows the refusal
  EXPECT_EQ(delegate.log.first(), QStringLiteral("should B"));
  EXPECT_FALSE(delegate.log.contains(QStringLiteral("did C")));
}

TEST(TabView, HiddenBarGivesTheViewTheWholeBounds) {
  Panes p({QStringLiteral("A")});
  // The pane's view may be nested below the tab view, so its origin is mapped before comparing.
  // The bar takes the top 24 of 300 points, which leaves 276.
  const QRect shown = QRect(p.panes[0]->view.mapTo(&p.tabView, QPoint(0, 0)), p.panes[0]->view.size());
  EXPECT_EQ(shown, QRect(0, 24, 800, 276));
  p.tabView.setTabBarHidden(true);
  EXPECT_TRUE(p.tabView.tabBarHidden());
  const QRect whole = QRect(p.panes[0]->view.mapTo(&p.tabView, QPoint(0, 0)), p.panes[0]->view.size());
  EXPECT_EQ(whole, QRect(0, 0, 800, 300));
  // contentRect() does not follow the hidden state: it keeps reporting the area below the bar even
  // while the view fills the whole bounds.
  EXPECT_EQ(p.tabView.contentRect(), QRect(0, 24, 800, 276));
}

TEST(TabView, AddButtonGoesToItsTargetOrUpTheParents) {
  AddTabReceiver window;
  auto *tabView = new VQTabView(&window);
  tabView->setAddTabAction(QByteArrayLiteral("newTimeline"));
  window.resize(600, 200);
  tabView->resize(600, 200);
  window.show();
  // No target is set yet, so the action is looked for up the parent chain and found on the window.
  // The sender passed on is the tab view, not the button that was clicked.
  QTest::mouseClick(tabView->tabControlView()->addTabButton(), Qt::LeftButton);
  EXPECT_EQ(window.lastSender, tabView);
  AddTabReceiver other;
  tabView->setAddTabTarget(&other);
  QTest::mouseClick(tabView->tabControlView()->addTabButton(), Qt::LeftButton);
  EXPECT_EQ(other.lastSender, tabView);
}

TEST(TabView, ClosingDropsTheControllersUndoActions) {
  Panes p({QStringLiteral("A"), QStringLiteral("B")});
  VQUndoManager undo;
  p.tabView.setUndoManager(&undo);
  // With grouping by event off, each begin and end pair below forms an undo step of its own.
  // Otherwise both registrations could end up in one group, and a single undo would not tell them
  // apart.
  undo.setGroupsByEvent(false);
  int undone = 0;
  // B's action is registered first and A's last, so A's is on top of the stack. Closing B must
  // take out the lower step: one undo then runs A's action, and nothing is left to undo.
  for (Pane *pane : {p.panes[1].get(), p.panes[0].get()}) {
    undo.beginUndoGrouping();
    undo.registerUndo(&pane->controller, [&] { ++undone; });
    undo.endUndoGrouping();
  }
  p.tabView.removeTabViewItem(p.item(QStringLiteral("B")));
  undo.undo();
  EXPECT_EQ(undone, 1);
  EXPECT_FALSE(undo.canUndo());
}

#include "test_tab_view.moc"
