// Floating scrollers: header offset, placement, fading, click-through while
// invisible, and the stand-alone thin scroller.

#include "kit_test_support.h"
#include "ui/VQScrollView.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {
// A view gets a plain document or an item view, is sized and then shown or tiled, after which its
// scrollers are checked for geometry, opacity and value. Fades take time, so the tests spin until
// an opacity is reached before going on. This document class only counts the presses that reach
// it, which tells a click passed through a transparent scroller from one the scroller used itself.
// Wheel events are sent directly to a widget, so their effect on the value can be checked at once.
class Document : public QWidget {
public:
  int presses = 0;

protected:
  void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// The pixel delta is empty, so the angle delta alone decides the distance. 120 is one notch of a
// common mouse wheel, and a negative value scrolls down.
void wheel(QWidget *target, int delta) {
  const QPointF at(50, 50);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}
} // namespace

TEST(ScrollView, HeaderOffsetComesFromTheTableInside) {
  VQScrollView view;
  auto *table = new QTableView;
  QStandardItemModel model(3, 2);
  table->setModel(&model);
  // A fixed height makes the expected 24 independent of the platform style.
  table->horizontalHeader()->setFixedHeight(24);
  view.setWidget(table);
  EXPECT_EQ(view.tableHeaderOffsetFromSuperview(), 24);
  // The measurement above finds the header by itself; headerOffset() is read after this call has
  // had its chance to store the value.
  view.awakeFromNib();
  EXPECT_EQ(view.headerOffset(), 24);
  view.resize(200, 200);
  view.tile();
  EXPECT_EQ(view.verticalScroller()->activeRect().top(), 24);
  VQScrollView empty;
  EXPECT_EQ(empty.tableHeaderOffsetFromSuperview(), 0);
}

TEST(ScrollView, ContentThatFitsLeavesTheScrollersCollapsedAtTheEdges) {
  VQScrollView view;
  auto *document = new Document;
  // 100 by 100 inside 200 by 200 leaves nothing to scroll in either direction.
  document->resize(100, 100);
  view.setWidget(document);
  view.resize(200, 200);
  view.show();
  view.tile();
  // Collapsed means zero thickness at the far edge: the vertical scroller has x 200 and width 0
  // but keeps the full height of 200.
  EXPECT_EQ(view.verticalScroller()->geometry(), QRect(200, 0, 0, 200));
  EXPECT_EQ(view.horizontalScroller()->geometry(), QRect(0, 200, 200, 0));
  EXPECT_EQ(view.viewport()->size(), QSize(200, 200)); // the content is never narrowed
}

TEST(ScrollView, InvisibleScrollerPassesClicksToTheDocument) {
  VQScrollView view;
  auto *document = new Document;
  document->resize(1000, 1000);
  view.setWidget(document);
  view.resize(200, 200);
  view.show();
  VQScroller *vertical = view.verticalScroller();
  // The scroller already lies in its active place although it is transparent, so the click below
  // really hits it and has to be handed on.
  ASSERT_EQ(vertical->geometry(), vertical->activeRect());
  EXPECT_EQ(vertical->testPart(QPoint(5, 150)), QStyle::SC_None);
  QTest::mouseClick(vertical, Qt::LeftButton, {}, QPoint(5, 150));
  EXPECT_EQ(document->presses, 1);
  EXPECT_EQ(vertical->value(), 0);

  vertical->fadeIn();
  ASSERT_TRUE(spinUntil([&] { return vertical->alphaValue() == 1.0; }));
  // The same point as before, now on an opaque scroller: the document's count stays at 1 and the
  // value moves.
  QTest::mouseClick(vertical, Qt::LeftButton, {}, QPoint(5, 150));
  EXPECT_EQ(document->presses, 1);
  EXPECT_GT(vertical->value(), 0); // a page down
}

TEST(ScrollView, WheelScrollsAndKeepsTheScrollersUntilItStops) {
  VQScrollView view;
  auto *document = new Document;
  document->resize(1000, 1000);
  view.setWidget(document);
  view.resize(200, 200);
  view.show();
  VQScroller *vertical = view.verticalScroller();
  wheel(view.viewport(), -120);
  EXPECT_GT(vertical->value(), 0);
  ASSERT_TRUE(spinUntil([&] { return vertical->fadeOutScheduled(); }));
  wheel(view.viewport(), -120);
  EXPECT_FALSE(vertical->fadeOutScheduled()); // postponed by the new scroll
  EXPECT_GT(vertical->alphaValue(), 0.0);
  // Both conditions are needed, because a finished hide means zero opacity and the move to the
  // inactive place.
  ASSERT_TRUE(spinUntil([&] { return vertical->alphaValue() == 0.0 && vertical->geometry() == vertical->inActiveRect(); }));
  // A value set by the program shows the scroller again without moving it.
  vertical->setFloatValue(10);
  EXPECT_TRUE(vertical->fadeOutScheduled());
  ASSERT_TRUE(spinUntil([&] { return vertical->alphaValue() == 1.0; }));
  EXPECT_EQ(vertical->geometry(), vertical->inActiveRect());
}

TEST(ScrollView, AroundAnItemViewTheScrollersDriveItsOwnBars) {
  VQScrollView view;
  QStandardItemModel model(1000, 3);
  for (int row = 0; row < 1000; ++row)
    model.setItem(row, 0, new QStandardItem(QString::number(row)));
  auto *tree = new QTreeView;
  tree->setModel(&model);
  tree->header()->setFixedHeight(24);
  // Three sections of at least 200 make 600, twice the view's width of 300.
  tree->header()->setMinimumSectionSize(200); // wider than the view: both ways scroll
  view.setWidget(tree);
  view.resize(300, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  // The tree fills the view and shows no bars of its own; the scrollers stay below its header.
  EXPECT_EQ(tree->size(), view.viewport()->size());
  // A visible bar of the tree's own would take width from its viewport; here just the frame on
  // both sides is missing.
  EXPECT_EQ(tree->viewport()->width(), tree->width() - 2 * tree->frameWidth());
  EXPECT_FALSE(tree->verticalScrollBar()->isVisible());
  EXPECT_EQ(view.scrolledArea(), tree);
  EXPECT_EQ(view.headerOffset(), 24);
  VQScroller *vertical = view.verticalScroller();
  EXPECT_EQ(vertical->activeRect().top(), 24);
  EXPECT_EQ(vertical->maximum(), tree->verticalScrollBar()->maximum());
  EXPECT_GT(vertical->maximum(), 0);
  EXPECT_GT(view.horizontalScroller()->maximum(), 0);

  // Moving the scroller scrolls the tree.
  vertical->setValue(100);
  EXPECT_EQ(tree->verticalScrollBar()->value(), 100);
  EXPECT_GT(tree->indexAt(QPoint(5, 5)).row(), 0);

  // The wheel over the tree scrolls it, and the scroller follows and shows.
  vertical->setValue(0);
  // Moving the scroller showed it, so it must first fade out again; otherwise the later wait for
  // full opacity would prove nothing about the wheel.
  ASSERT_TRUE(spinUntil([&] { return vertical->alphaValue() == 0.0; }));
  wheel(tree->viewport(), -120);
  EXPECT_GT(tree->verticalScrollBar()->value(), 0);
  EXPECT_EQ(vertical->value(), tree->verticalScrollBar()->value());
  EXPECT_EQ(vertical->geometry(), vertical->activeRect());
  ASSERT_TRUE(spinUntil([&] { return vertical->alphaValue() == 1.0; }));

  // Invisible, the scroller lets a click through to the row under it.
  ASSERT_TRUE(spinUntil([&] { return vertical->alphaValue() == 0.0; }));
  view.tile(); // placed, still transparent
  ASSERT_EQ(vertical->geometry(), vertical->activeRect());
  const QPoint inScroller(vertical->width() / 2, 60);
  // The row is looked up by mapping the click point from the scroller to the tree's viewport,
  // because row heights depend on the style.
  const QModelIndex under = tree->indexAt(tree->viewport()->mapFromGlobal(vertical->mapToGlobal(inScroller)));
  ASSERT_TRUE(under.isValid());
  QTest::mouseClick(vertical, Qt::LeftButton, {}, inScroller);
  EXPECT_EQ(tree->currentIndex().row(), under.row());

  // Taking the tree out gives the scrollers back to this view's own bars.
  view.takeWidget();
  EXPECT_EQ(view.scrolledArea(), &view);
  // Once taken out, the tree is no longer the view's to destroy, so the test deletes it.
  delete tree;
}

TEST(ScrollView, ThinScrollerThicknessAndRadius) {
  struct Case {
    QRectF frame;
    bool horizontal;
    double thickness, radius;
  };
  // The numbers fit a thickness of 0.4 times the size across and a radius of half that, capped at
  // 8: 15 gives 6 and 3, while 50 gives 20 and 8 instead of 10. The last frame has no height and
  // still counts as vertical, so its width of 200 gives 80.
  const Case cases[] = {
      {QRectF(0, 0, 200, 15), true, 6, 3},
      {QRectF(0, 0, 30, 200), false, 12, 6},
      {QRectF(0, 0, 50, 200), false, 20, 8},
      {QRectF(0, 0, 200, 0), false, 80, 8},
  };
  for (const Case &c : cases) {
    VQScroller2 scroller(c.frame);
    EXPECT_EQ(scroller.isHorizontal, c.horizontal) << c.frame.width();
    EXPECT_EQ(scroller.thickness, c.thickness) << c.frame.width();
    EXPECT_EQ(scroller.radius, c.radius) << c.frame.width();
    EXPECT_EQ(scroller.colorPtr, scroller.colorNormal);
  }
}
