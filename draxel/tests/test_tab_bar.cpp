// The tab bar on its own: slots, labels, half-open hit tests, dragging to
// reorder and scrolling by one tab, driven by pointer events.

#include "tab_test_support.h"
#include "ui/VQTabBar.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
VQTabViewItemRef makeItem(const QString &label) {
  auto item = std::make_shared<VQTabViewItem>();
  item->setLabel(label);
  return item;
}

// A bar with tabs "0".."n-1" whose strip shows 400 points.
struct Bar {
  VQTabControlView bar;
  explicit Bar(int count) {
    for (int i = 0; i < count; ++i)
      bar.addTabWithTabViewItem(makeItem(QString::number(i)));
    bar.resize(524, 24); // 524 - 36 - 32 + 4 - 8 - 32 - 20 = 400 for the strip
    bar.show();
  }
  QPointF inBar(double stripX) const { return QPointF(bar.tabs()->mapTo(&bar, QPoint(0, 0))) + QPointF(stripX, 11); }
  QString order() const {
    QString text;
    for (VQTabBarItem *tab : bar.items())
      text += tab->representedObject()->label();
    return text;
  }
  int x(int index) const { return bar.items()[index]->geometry().x(); }
  void press(double stripX) { vqSendMouse(&bar, QEvent::MouseButtonPress, inBar(stripX)); }
  void move(double stripX) { vqSendMouse(&bar, QEvent::MouseMove, inBar(stripX)); }
  void release(double stripX) { vqSendMouse(&bar, QEvent::MouseButtonRelease, inBar(stripX)); }
  // Runs the scroll animation to its end first.
  int scrolled() const {
    QPropertyAnimation *animation = bar.scrollAnimation();
    if (animation->state() == QAbstractAnimation::Running)
      animation->setCurrentTime(animation->duration());
    return -bar.tabs()->x();
  }
};
} // namespace

TEST(TabBar, EmptyBarHasNoSelectionAndATwoPointStrip) {
  VQTabControlView bar;
  EXPECT_EQ(bar.indexOfSelectedItem(), VQNotFound);
  EXPECT_EQ(bar.selectedTabViewItem(), nullptr);
  EXPECT_EQ(bar.tabs()->width(), 2);
}

TEST(TabBar, LabelsShowDefaultForEmptyUntitledForNoneAndFollowTheItem) {
  VQTabControlView bar;
  auto empty = makeItem(QStringLiteral(""));
  auto none = std::make_shared<VQTabViewItem>();
  bar.addTabWithTabViewItem(empty);
  bar.addTabWithTabViewItem(none);
  EXPECT_EQ(empty->label(), QStringLiteral("default"));
  EXPECT_EQ(bar.items()[0]->label()->text(), QStringLiteral("default"));
  EXPECT_EQ(bar.items()[1]->label()->text(), QStringLiteral("Untitled"));
  none->setLabel(QStringLiteral("Act 2"));
  EXPECT_EQ(bar.items()[1]->label()->text(), QStringLiteral("Act 2"));
  // A removed tab stops following its item.
  VQTabBarItem *gone = bar.items()[1];
  bar.removeTabWithTabViewItem(none);
  none->setLabel(QStringLiteral("Act 3"));
  EXPECT_EQ(gone->label()->text(), QStringLiteral("Act 2"));
}

TEST(TabBar, InsertingAndRemovingAtTheFrontShiftsEverySlot) {
  Bar b(2);
  EXPECT_EQ(b.bar.tabs()->width(), 318);
  auto front = makeItem(QStringLiteral("F"));
  b.bar.insertTabWithTabViewItem(front, 0);
  EXPECT_EQ(b.order(), QStringLiteral("F01"));
  EXPECT_EQ(b.x(0), 0);
  EXPECT_EQ(b.x(1), 158);
  EXPECT_EQ(b.x(2), 316);
  EXPECT_EQ(b.bar.tabs()->width(), 476);
  b.bar.removeTabWithTabViewItem(front);
  EXPECT_EQ(b.order(), QStringLiteral("01"));
  EXPECT_EQ(b.x(0), 0);
  EXPECT_EQ(b.x(1), 158);
  b.bar.removeTabWithTabViewItem(makeItem(QStringLiteral("0"))); // not held: by identity only
  EXPECT_EQ(b.bar.items().size(), 2);
}

TEST(TabBar, HitAreasTileTheStripHalfOpen) {
  Bar b(2);
  const struct {
    double x;
    int tab; // -1: none
  } cases[] = {{0, 0}, {157.9, 0}, {158, 1}, {159, 1}, {315.9, 1}, {316, -1}, {-0.1, -1}};
  for (const auto &c : cases) {
    VQTabBarItem *hit = b.bar.tabAtPoint(QPointF(c.x, 11));
    EXPECT_EQ(hit ? int(b.bar.items().indexOf(hit)) : -1, c.tab) << c.x;
  }
  EXPECT_EQ(b.bar.tabAtPoint(QPointF(10, 22)), nullptr); // bottom edge is outside
}

TEST(TabBar, ClickSelectsWithoutMovingAnything) {
  Bar b(3);
  b.press(159); // in the overlap: the second tab
  b.release(159);
  EXPECT_EQ(b.bar.indexOfSelectedItem(), 1);
  EXPECT_EQ(b.bar.selectedTabViewItem()->label(), QStringLiteral("1"));
  EXPECT_FALSE(b.bar.isDragging());
  EXPECT_EQ(b.order(), QStringLiteral("012"));
  EXPECT_EQ(b.x(1), 158);
  b.bar.selectTabAtIndex(2);
  EXPECT_FALSE(b.bar.items()[1]->isSelected());
  EXPECT_EQ(b.bar.indexOfSelectedItem(), 2);
}

TEST(TabBar, DragStartsOnlyBeyondThreePoints) {
  Bar b(3);
  b.press(50);
  b.move(53);
  EXPECT_FALSE(b.bar.isDragging());
  EXPECT_EQ(b.x(0), 0);
  b.move(53.5);
  EXPECT_TRUE(b.bar.isDragging());
  EXPECT_EQ(b.x(0), 4); // 3.5 rounded to the pixel grid
  b.release(53.5);
  EXPECT_FALSE(b.bar.isDragging());
  EXPECT_EQ(b.x(0), 0);
}

TEST(TabBar, DragIsClampedToTheStrip) {
  Bar b(3);
  b.press(50);
  b.move(10);
  b.move(-100);
  EXPECT_EQ(b.x(0), 0);
  b.release(-100);
  b.press(400);
  b.move(600);
  b.move(900);
  EXPECT_EQ(b.x(2), 476 - 160);
  EXPECT_EQ(b.order(), QStringLiteral("012"));
}

TEST(TabBar, DraggingPastTheNeighboursMiddleSwapsThem) {
  Bar b(3);
  b.press(50);
  b.move(150); // first drag event: the frames are still those of the slots
  EXPECT_EQ(b.order(), QStringLiteral("012"));
  EXPECT_EQ(b.x(0), 100);
  b.move(150); // right edge 260 is past the neighbour's middle 238
  EXPECT_EQ(b.order(), QStringLiteral("102"));
  EXPECT_EQ(b.x(0), 0);   // the neighbour takes the old slot at once
  EXPECT_EQ(b.x(1), 100); // the dragged tab stays under the pointer
  b.move(40);             // back past the neighbour's new middle 80
  b.move(40);
  EXPECT_EQ(b.order(), QStringLiteral("012"));
  b.move(150);
  b.move(150);
  b.release(150);
  EXPECT_EQ(b.order(), QStringLiteral("102"));
  EXPECT_EQ(b.x(1), 158); // snaps into its new slot
  EXPECT_EQ(b.bar.draggedItem()->representedObject()->label(), QStringLiteral("0"));
}

TEST(TabBar, NavigationButtonsScrollOneTab) {
  Bar b(5); // strip 788, 400 visible
  ASSERT_EQ(b.bar.tabScrollView()->viewport()->width(), 400);
  QTest::mouseClick(b.bar.rightNavigationButton(), Qt::LeftButton);
  EXPECT_EQ(b.bar.scrollAnimation()->state(), QAbstractAnimation::Running); // animated
  EXPECT_EQ(b.scrolled(), 476 - 400); // the half-hidden third tab comes fully into view
  QTest::mouseClick(b.bar.rightNavigationButton(), Qt::LeftButton);
  EXPECT_EQ(b.scrolled(), 634 - 400); // then the next one
  b.bar.scrollLeft();
  EXPECT_EQ(b.scrolled(), 158); // the half-hidden second tab
  b.bar.scrollLeft();
  EXPECT_EQ(b.scrolled(), 0);
  b.bar.scrollLeft();
  EXPECT_EQ(b.scrolled(), 0);
}

TEST(TabBar, AddButtonSitsOverTheStripEndAndNavigationAtTheRight) {
  Bar b(1);
  EXPECT_EQ(b.bar.tabScrollView()->geometry(), QRect(36, 0, 160, 22));
  EXPECT_EQ(b.bar.addTabButton()->geometry().x(), 36 + 160 - 4);
  EXPECT_EQ(b.bar.rightNavigationButton()->geometry().right() + 1, 524 - 20);
  EXPECT_EQ(b.bar.leftNavigationButton()->geometry().right() + 1, b.bar.rightNavigationButton()->geometry().x());
  const QImage image = b.bar.grab().toImage();
  const QImage tab = b.bar.items()[0]->grab().toImage();
  EXPECT_NE(image.pixelColor(5, 5), tab.pixelColor(80, 5)); // bar background vs tab background
  b.bar.selectTabAtIndex(0);
  EXPECT_NE(b.bar.items()[0]->grab().toImage().pixelColor(80, 5), tab.pixelColor(80, 5));
}
