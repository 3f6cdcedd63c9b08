// Menus of the dark theme: item views drawn by state, the first and last
// items' backgrounds, sub-headings, state images and clicks.

#include "kit_test_support.h"
#include "ui/VQMenu.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A menu with its own set of distinct colours, so that a sampled pixel or title colour tells which
// of them was used. The three state images are the menu's defaults, which an item's own image can
// override.
struct ThemedMenu {
  VQMenu menu;
  ThemedMenu() {
    menu.bgColor = QColor(20, 20, 20);
    menu.textColor = QColor(200, 200, 200);
    menu.disabledColor = QColor(90, 90, 90);
    menu.selectedTextColor = QColor(255, 255, 255);
    menu.onStateImage = VQImage::imageNamed(QStringLiteral("MenuOnStateTemplate"));
    menu.offStateImage = VQImage::imageNamed(QStringLiteral("ActionTemplate"));
    menu.mixedStateImage = VQImage::imageNamed(QStringLiteral("MenuMixedStateTemplate"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    menu.setFont(font);
  }
  // Gives each item a view of 200 by 22, the size behind the fixed points used below, such as
  // (150, 11) for the mouse and (195, 11) for a pixel.
  VQMenuItem *add(const QString &title) {
    auto *item = VQMenuItem::itemWithTitle(title, {}, {}, &menu);
    item->setView(new VQMenuItemView(QRect(0, 0, 200, 22)));
    menu.addAction(item);
    return item;
  }
  // Waits until the menu is really visible, since the tests read view geometry and send mouse
  // events right after it.
  void open() {
    menu.popup(QPoint(0, 0));
    spinUntil([&] { return menu.isVisible(); });
  }
  // Grabbing makes the view paint at once. Tests call this before they read the title position or
  // the state image, even when they ignore the picture.
  QImage draw(VQMenuItem *item) { return item->view()->grab().toImage(); }
};
} // namespace

TEST(Menus, OneItemCoversTheBottomMarginNotTheTop) {
  ThemedMenu themed;
  VQMenuItem *only = themed.add(QStringLiteral("Only"));
  themed.open();
  VQMenuItemView *view = only->view();
  // The rectangle's y axis points up, so starting at -4 means reaching four pixels below the view.
  // With a height of 22 it runs from -4 to 22 and leaves the top margin alone.
  EXPECT_EQ(view->backgroundRect(), QRectF(0, -4, view->width(), view->height() + 4));
  const QImage menu = themed.menu.grab().toImage();
  // QRect's bottom is the last row inside the view, so adding 2 lands on the second row below it,
  // within the four-pixel margin.
  const QPoint bottom = view->geometry().bottomLeft() + QPoint(view->width() / 2, 2);
  // Makes sure the grabbed image has that row before a pixel is read from it.
  ASSERT_LT(bottom.y(), menu.height());
  EXPECT_EQ(menu.pixel(bottom), themed.menu.bgColor.rgb());
  const QPoint top = view->geometry().topLeft() + QPoint(view->width() / 2, -2);
  ASSERT_GE(top.y(), 0);
  EXPECT_NE(menu.pixel(top), themed.menu.bgColor.rgb());

  VQMenuItem *second = themed.add(QStringLiteral("Second"));
  // Closed and opened again so that the menu is shown afresh with both items in it.
  themed.menu.close();
  themed.open();
  // Now the first item grows upwards and the last downwards.
  EXPECT_EQ(only->view()->backgroundRect(), QRectF(0, 0, view->width(), view->height() + 4));
  EXPECT_EQ(second->view()->backgroundRect(), QRectF(0, -4, view->width(), view->height() + 4));
}

TEST(Menus, TitlesIndentByTheOwnStateImage) {
  ThemedMenu themed;
  VQMenuItem *plain = themed.add(QStringLiteral("Plain"));
  VQMenuItem *heading = themed.add(QStringLiteral("Heading"));
  heading->setSubHeading(true);
  VQMenuItem *imaged = themed.add(QStringLiteral("Imaged"));
  imaged->onStateImage = VQImage::imageNamed(QStringLiteral("FileText")); // 32 wide
  themed.open();
  themed.draw(plain);
  themed.draw(heading);
  themed.draw(imaged);
  // The image at the left sets the indent: the item's own 32 wide image puts its title 16 further
  // right than the menu's 16 wide one does, 28 + 16 = 44. A sub-heading starts at 16.
  EXPECT_EQ(plain->view()->titleX(), 28.0);
  EXPECT_EQ(heading->view()->titleX(), 16.0);
  EXPECT_EQ(imaged->view()->titleX(), 44.0);
  // The heading is still enabled, yet it takes the disabled colour.
  EXPECT_EQ(heading->view()->titleColor(), themed.menu.disabledColor);
}

TEST(Menus, HoverHighlightsExceptSubHeadingsAndKeepsDisabledTitles) {
  ThemedMenu themed;
  VQMenuItem *heading = themed.add(QStringLiteral("Heading"));
  heading->setSubHeading(true);
  VQMenuItem *disabled = themed.add(QStringLiteral("Disabled"));
  disabled->setEnabled(false);
  themed.open();
  const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);

  QTest::mouseMove(heading->view(), QPoint(150, 11));
  ASSERT_TRUE(heading->view()->mouseOver());
  QImage image = themed.draw(heading);
  // x = 195 is near the right edge, clear of the short title, so the pixel shows the background
  // alone.
  EXPECT_EQ(image.pixel(195, 11), themed.menu.bgColor.rgb());
  EXPECT_EQ(heading->view()->titleColor(), themed.menu.disabledColor);

  QTest::mouseMove(disabled->view(), QPoint(150, 11));
  ASSERT_TRUE(disabled->view()->mouseOver());
  EXPECT_FALSE(heading->view()->mouseOver());
  image = themed.draw(disabled);
  // Row 18 of 22 avoids the gradient at the top. The colour may still differ from the palette's by
  // up to 8 per channel.
  const QRgb lower = image.pixel(195, 18); // below the sheen
  EXPECT_NEAR(qBlue(lower), highlight.blue(), 8);
  EXPECT_NEAR(qRed(lower), highlight.red(), 8);
  EXPECT_EQ(disabled->view()->titleColor(), themed.menu.disabledColor);
}

TEST(Menus, StateImagesFollowStateAndMultiState) {
  ThemedMenu themed;
  VQMenuItem *item = themed.add(QStringLiteral("Item"));
  themed.open();
  // The view keeps one image view and changes its picture, so this pointer stays good through all
  // the states.
  VQImageView *image = item->view()->imageView();
  item->setState(0);
  themed.draw(item);
  EXPECT_TRUE(image->image().isNull()); // its own off image: none
  // The menu's off image is used only for a multi-state item; without that, state 0 shows the
  // item's own off image.
  item->setMultiState(true);
  themed.draw(item);
  EXPECT_EQ(image->image().name(), QStringLiteral("ActionTemplate"));
  item->setState(1);
  themed.draw(item);
  EXPECT_EQ(image->image().name(), QStringLiteral("MenuOnStateTemplate"));
  // Four pixels in from the left and four up from the bottom: 22 - 4 - 16 = 2 from the top.
  EXPECT_EQ(image->geometry(), QRect(4, 22 - 4 - 16, 16, 16));
  item->setState(-1);
  themed.draw(item);
  EXPECT_EQ(image->image().name(), QStringLiteral("MenuMixedStateTemplate"));
  // Must follow the -1 case, because the expected picture is the one left over from it.
  item->setState(7); // leaves the image as it was
  themed.draw(item);
  EXPECT_EQ(image->image().name(), QStringLiteral("MenuMixedStateTemplate"));
}

TEST(Menus, ClickClosesTheMenuThenTriggersTheItem) {
  ThemedMenu themed;
  VQMenuItem *item = themed.add(QStringLiteral("Go"));
  // Starts as true, so only the handler finding the menu closed can make it false.
  bool menuOpenWhenTriggered = true;
  QObject::connect(item, &QAction::triggered, [&] { menuOpenWhenTriggered = themed.menu.isVisible(); });
  QSignalSpy triggered(item, &QAction::triggered);
  themed.open();
  QTest::mouseClick(item->view(), Qt::LeftButton, {}, QPoint(50, 11));
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_FALSE(menuOpenWhenTriggered);
  EXPECT_FALSE(themed.menu.isVisible());
  // inherits() goes by the meta-object's class name, so code that walks a menu cannot assume each
  // action is a VQMenuItem.
  EXPECT_FALSE(VQMenuItem::separatorItem()->inherits("VQMenuItem"));
}
