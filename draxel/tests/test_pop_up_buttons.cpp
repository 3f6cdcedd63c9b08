// Pop-up buttons: the menu at the pointer, cap-image drawing with its
// fallback, item colours, the dark field and the glossy layout.

#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"
#include "ui/VQPopUpButtons.h"

#include <QPainter>

#include <QTest>

#include <gtest/gtest.h>

namespace {
// The menu is a child of owner, so Qt deletes it together with the button. The order of the titles
// matters: the first case expects "24 fps" at the start and "30 fps" at index 2.
VQMenu *threeItems(QWidget *owner) {
  auto *menu = new VQMenu(QString(), owner);
  menu->addAction(QStringLiteral("24 fps"));
  menu->addAction(QStringLiteral("25 fps"));
  menu->addAction(QStringLiteral("30 fps"));
  return menu;
}

// A single flat colour lets one sampled pixel tell which image was painted there. The default
// height of 22 matches the height of the cell the caps are drawn into.
VQImage solid(const QColor &color, QSize size = QSize(6, 22)) {
  QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(color);
  return VQImage::fromImage(pixels);
}
} // namespace

TEST(PopUpButton, PressShowsTheMenuAndAChoiceBecomesTheTitle) {
  QWidget window;
  VQPopUpButton button(&window);
  // Attaching the menu is enough to select its first item, which is why a title can be read before
  // anything has been chosen.
  button.setPopUpMenu(threeItems(&button));
  button.resize(120, 22);
  window.show();
  EXPECT_EQ(button.titleOfSelectedItem(), QStringLiteral("24 fps"));
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(30, 10));
  EXPECT_TRUE(button.popUpMenu()->isVisible());
  // trigger() stands in for a click on the third item. It runs the action without closing the
  // menu, so the menu is hidden by hand on the next line.
  button.popUpMenu()->actions()[2]->trigger();
  button.popUpMenu()->hide();
  EXPECT_EQ(button.indexOfSelectedItem(), 2);
  EXPECT_EQ(button.titleOfSelectedItem(), QStringLiteral("30 fps"));
}

// The cell draws nothing and returns false while one of the three cap images is missing, even if
// the triangles are there. Once the last cap is set it draws and returns true.
TEST(PopUpButton, CellDrawsCapsAndTrianglesOnlyWithAllThreeCaps) {
  VQPopUpButton button;
  button.setPopUpMenu(threeItems(&button));
  button.resize(120, 22);
  auto cell = std::make_unique<VQPopUpButtonCell>();
  cell->startCap = solid(Qt::red);
  cell->centerFill = solid(Qt::green);
  cell->triangles = solid(Qt::blue, QSize(7, 12));
  button.setCell(std::move(cell));
  QImage canvas(120, 22, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  EXPECT_FALSE(button.cell()->drawBorderAndBackground(painter, QRectF(0, 0, 120, 22)));
  // The triangles would cover x 108 to 114 and y 0 to 11, so this pixel would be blue had they
  // been drawn.
  EXPECT_EQ(canvas.pixelColor(110, 5), QColor(Qt::black)); // no triangles either
  button.cell()->endCap = solid(Qt::yellow);
  // A frame starting at y = 30 lies wholly below the canvas, which is 22 high. The caps therefore
  // fall outside it, and only something placed without regard to the frame's origin can leave a
  // mark.
  EXPECT_TRUE(button.cell()->drawBorderAndBackground(painter, QRectF(0, 30, 120, 22)));
  painter.end();
  // Triangles at (width - 7 - 5, 0) whatever the frame's origin.
  EXPECT_EQ(canvas.pixelColor(120 - 12 + 3, 5), QColor(Qt::blue));
  // x = 106 is two pixels left of the triangles, which start at 120 - 7 - 5 = 108. It stays black
  // because the green centre went to the frame below the canvas.
  EXPECT_EQ(canvas.pixelColor(120 - 12 - 2, 5), QColor(Qt::black));
}

// The colour reaches the menu through its palette when a cell is set, so the menu must already be
// attached. Setting a second cell replaces the colour left by the first.
TEST(PopUpButton, ItemColourIsLightGreyUnlessTheStyleSheetNamesOne) {
  VQPopUpButton button;
  button.setPopUpMenu(threeItems(&button));
  button.setCell(std::make_unique<VQPopUpButtonCell>());
  EXPECT_EQ(button.popUpMenu()->palette().color(QPalette::Text), QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3));
  auto named = std::make_unique<VQPopUpButtonCell>();
  named->ssTextColorName = QStringLiteral("labelTextNormal");
  button.setCell(std::move(named));
  EXPECT_EQ(button.popUpMenu()->palette().color(QPalette::Text), VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")));
}

TEST(PopUpButton, DarkButtonIsARoundedFieldWithTrianglesAtTheRight) {
  VQDarkPopUpButton button;
  button.setPopUpMenu(threeItems(&button));
  button.awakeFromNib();
  button.resize(140, 22);
  const double iw = button.triangles().size().width();
  // The triangles keep 10 points free on their right: an image 7 wide would start at 140 - 7 - 10
  // = 123. The text is given the width up to that same point.
  EXPECT_EQ(button.triangleRect().topLeft(), QPointF(140 - iw - 10, 2));
  EXPECT_EQ(button.textRect().width(), 140 - iw - 10);
  const QImage shown = button.grab().toImage();
  // The sample is taken near the top of the field, well away from its rounded ends and the
  // triangles. rgb() leaves the alpha out of the comparison.
  EXPECT_EQ(shown.pixelColor(60, 3).rgb(), VQAdditionsQuestionable::VQTextEditBG().rgb());
}

TEST(PopUpButton, GlossyPlacesImageAndTitle) {
  VQGlossyPopUpButton button;
  button.awakeFromNib();
  EXPECT_TRUE(button.pullsDown());
  button.setPopUpMenu(threeItems(&button));
  button.resize(120, 24);
  button.setImage(solid(Qt::white, QSize(16, 16)));
  // grab() makes the button paint, and the rectangles are read only after that. The paint is
  // repeated once the title is set, because the title changes the layout: the image moves from x =
  // 46 to x = 8.
  button.grab();
  // No title: the image sits 6 points left of the middle.
  EXPECT_EQ(button.lastImageRect(), QRectF((120 - 16) / 2.0 - 6, 4, 16, 16));
  button.setText(QStringLiteral("Export"));
  button.grab();
  EXPECT_EQ(button.lastImageRect().x(), 8);
  EXPECT_EQ(button.lastTitleRect().x(), 16 + 16); // 16 points after the image
  EXPECT_FALSE(button.showingMenu());
  // The menu's signals are emitted by hand, so the flag can be checked without a menu opening on
  // screen. It follows these two signals, which requires the menu to be attached first.
  emit button.popUpMenu()->aboutToShow();
  EXPECT_TRUE(button.showingMenu());
  emit button.popUpMenu()->aboutToHide();
  EXPECT_FALSE(button.showingMenu());
}

TEST(PopUpButton, IconButtonDrawsItsImageInsetByFour) {
  VQIconPopUpButton button;
  button.setImage(solid(Qt::red, QSize(8, 8)));
  button.resize(24, 24);
  const QImage shown = button.grab().toImage();
  EXPECT_EQ(shown.pixelColor(12, 12), QColor(Qt::red));
  // (2, 2) lies inside the margin of 4 around the image, so the red must not reach it.
  EXPECT_NE(shown.pixelColor(2, 2), QColor(Qt::red));
}

TEST(PopUpButton, DarkCellBezelLoadsItsTrianglesOnce) {
  QImage canvas(100, 26, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  VQImage triangles;
  // The empty image is passed by reference and comes back filled. A caller that keeps it can hand
  // the same image to later calls.
  VQDarkPopUpButton::drawBezel(painter, QRectF(0, 0, 100, 26), triangles);
  painter.end();
  EXPECT_FALSE(triangles.isNull());
  EXPECT_EQ(canvas.pixelColor(40, 12).rgb(), VQAdditionsQuestionable::VQTextEditBG().rgb());
  EXPECT_EQ(canvas.pixelColor(40, 1), QColor(Qt::black)); // the field starts 2.5 lower
  EXPECT_EQ(canvas.pixelColor(98, 12), QColor(Qt::black)); // and is 4 narrower
}
