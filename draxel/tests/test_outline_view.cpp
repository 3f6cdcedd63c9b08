// The outline view's stripes, selection by item, context menus and headers.

#include "theme/VQColorAdditions.h"
#include "ui/VQOutlineView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {
// Three top rows; the first has two children.
struct Outline {
  // Declared before the view so that it is destroyed after it: setModel does not take ownership,
  // and the view keeps pointing at the model.
  QStandardItemModel model;
  VQOutlineView view;
  Outline() {
    model.setHorizontalHeaderLabels({QStringLiteral("Story"), QStringLiteral("Kind")});
    for (const char *name : {"Show", "Scene", "Shot"})
      model.appendRow({new QStandardItem(QString::fromLatin1(name)), new QStandardItem(QStringLiteral("x"))});
    model.item(0)->appendRow(new QStandardItem(QStringLiteral("Child A")));
    // Child rows have an item in the first column only. They stay hidden until a test expands row
    // 0.
    model.item(0)->appendRow(new QStandardItem(QStringLiteral("Child B")));
    view.setModel(&model);
    view.awakeFromNib();
    view.evenColor = QColor(40, 40, 40);
    view.oddColor = QColor(25, 25, 25);
    // Extended selection lets two rows be selected at once, which the selection test depends on.
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(300, 300);
    view.show();
  }
};
} // namespace

TEST(OutlineView, SelectItemByValue) {
  Outline o;
  const QModelIndex shot = o.model.index(2, 0), scene = o.model.index(1, 0);
  const QModelIndex child = o.model.index(0, 0, o.model.index(0, 0));
  EXPECT_TRUE(o.view.selectItem(shot));
  // Select without Clear adds the scene row to the shot row. If selectItem selected the shot again
  // from scratch, the count below would be 1, not 2.
  o.view.selectionModel()->select(scene, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_TRUE(o.view.selectItem(shot)); // already selected: nothing changes
  EXPECT_EQ(o.view.selectionModel()->selectedRows().size(), 2);
  EXPECT_FALSE(o.view.selectItem(child)); // inside a collapsed parent
  EXPECT_FALSE(o.view.selectItem(QModelIndex()));
  o.view.expand(o.model.index(0, 0));
  EXPECT_TRUE(o.view.selectItem(child));
  // Selecting the child replaces the two rows selected before, so one is left.
  EXPECT_EQ(o.view.selectionModel()->selectedRows().size(), 1);
}

TEST(OutlineView, ContextMenuComesFromTheHandler) {
  Outline o;
  o.view.selectItem(o.model.index(1, 0));
  // Starts as a valid index, so an invalid one afterwards proves that the handler was called and
  // was given no item.
  QModelIndex asked = o.model.index(0, 0);
  bool forContext = false;
  QMenu menu;
  o.view.contextMenuHandler = [&](const QModelIndex &item, bool context, VQOutlineView *) {
    asked = item;
    forContext = context;
    return &menu;
  };
  QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(50, 280), QPoint(50, 280));
  QApplication::sendEvent(o.view.viewport(), &below);
  EXPECT_FALSE(asked.isValid());
  EXPECT_TRUE(forContext);
  EXPECT_EQ(o.view.lastContextMenu(), &menu);
  // A request below the rows leaves the selection on row 1.
  EXPECT_EQ(o.view.selectionModel()->selectedRows().value(0), o.model.index(1, 0));
  menu.close();

  // visualRect is in viewport coordinates, the same space as the position of the event sent to the
  // viewport.
  const QRect third = o.view.visualRect(o.model.index(2, 0));
  QContextMenuEvent onRow(QContextMenuEvent::Mouse, third.center(), third.center());
  QApplication::sendEvent(o.view.viewport(), &onRow);
  EXPECT_EQ(asked, o.model.index(2, 0));
  // A request on an unselected row moves the selection there, from row 1 to row 2.
  EXPECT_EQ(o.view.selectionModel()->selectedRows().value(0), o.model.index(2, 0));
  menu.close();

  o.view.contextMenuHandler = nullptr; // Qt's own handling: no menu, the event goes on
  QContextMenuEvent plain(QContextMenuEvent::Mouse, third.center(), third.center());
  QApplication::sendEvent(o.view.viewport(), &plain);
  EXPECT_FALSE(plain.isAccepted());
}

TEST(OutlineView, StripesContinueBelowTheLastRow) {
  Outline o;
  const QImage image = o.view.viewport()->grab().toImage();
  const int s = int(o.view.stripeHeight());
  // With a height of 0 each sample below would be read at y 0 and say nothing about the stripes.
  ASSERT_GT(s, 0);
  // Rows 0, 1, 2 hold items; rows 3 to 6 are empty space.
  for (int row = 3; row < 7; ++row) {
    // Rows count from 0, so row 3 takes evenColor and row 4 oddColor. With a stripe height of 20,
    // row 3 is sampled at y 3 * 20 + 10 = 70, the middle of its stripe.
    const QColor expected = row % 2 ? o.view.evenColor : o.view.oddColor;
    EXPECT_EQ(QColor(image.pixel(250, row * s + s / 2)), expected) << row;
  }
}

TEST(OutlineView, HeaderTitlesIndentByName) {
  Outline o;
  o.view.fixColumnHeaders();
  o.model.setHorizontalHeaderLabels({QStringLiteral("Story Node"), QStringLiteral("Kind")});
  // Puts the border between the sections at x 150, which both scan ranges below rely on.
  o.view.header()->resizeSection(0, 150);
  const QImage header = o.view.header()->grab().toImage();
  const QColor text = VQAdditionsQuestionable::headerTextColor();
  // Scans column by column from the left and returns how far the first text-coloured pixel lies
  // from the section's left edge. The tolerance of 40 admits blended glyph edges.
  const auto firstInk = [&](int from, int to) {
    for (int x = from; x < to; ++x)
      for (int y = 0; y < header.height(); ++y) {
        const QColor c(header.pixel(x, y));
        if (std::abs(c.red() - text.red()) < 40 && std::abs(c.blue() - text.blue()) < 40 &&
            c.rgb() != VQAdditionsQuestionable::VQCenterBarBG().rgb())
          return x - from;
      }
    // No ink found; -1 then fails the lower bounds below.
    return -1;
  };
  const int story = firstInk(0, 150), kind = firstInk(150, 300);
  EXPECT_GE(story, 10);
  EXPECT_LE(story, 12);
  EXPECT_GE(kind, 4);
  EXPECT_LE(kind, 6);
  EXPECT_EQ(header.pixel(140, header.height() / 2), VQAdditionsQuestionable::VQCenterBarBG().rgb());
}

TEST(OutlineView, TableViewNeverTakesFocus) {
  VQTableView table;
  EXPECT_EQ(table.focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(table.becomeFirstResponder());
}
