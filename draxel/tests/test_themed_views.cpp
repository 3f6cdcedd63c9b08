// Window overlays and plain themed views.

#include "kit/VQGeometry.h"
#include "theme/VQColorAdditions.h"
#include "ui/VQThemedViews.h"
#include "ui/VQWindowOverlay.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

using namespace VQAdditionsQuestionable;

// Checks overlays and themed views mostly by painting them into images and reading single pixels,
// so the colours tested are those that reach the screen. Visibility, layer geometry and simple
// flags are read from the widgets directly. Where a view has a parent window, the window is
// declared first: locals are destroyed in reverse order, so the child goes before the parent that
// would otherwise delete it.
TEST(WindowOverlay, ToggleFlipsTheHiddenState) {
  QWidget window;
  VQWindowOverlay overlay(&window);
  overlay.hide();
  overlay.toggle();
  // isHidden() is asked because the window is never shown. isVisible() would be false after either
  // toggle.
  EXPECT_FALSE(overlay.isHidden());
  overlay.toggle();
  EXPECT_TRUE(overlay.isHidden());
  overlay.show();
  EXPECT_FALSE(overlay.isHidden());
}

TEST(WindowOverlay, RadialShadeReachesItsEdgeColourAtSixtyFivePercentOfTheShortSide) {
  QWidget window;
  window.resize(200, 100);
  VQWindowOverlay overlay(&window);
  overlay.setGeometry(0, 0, 200, 100);
  window.show();
  // This format keeps colour apart from alpha, so red reads 0.25 * 255, about 64, even though the
  // pixel is only 0.7 opaque.
  const QImage image = overlay.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const auto alpha = [&](int x) { return qAlpha(image.pixel(x, 50)); };
  const auto red = [&](int x) { return qRed(image.pixel(x, 50)); };
  // Centre: grey 0.25 at alpha 0.7; edge: black at alpha 0.7.
  EXPECT_NEAR(red(100), 64, 2);
  EXPECT_NEAR(alpha(100), 178, 2);
  // The short side is 100, so the radius is 65 and the shade ends at x = 165. The first probe at
  // 166 is just past it, and the last is the edge of the widget.
  for (int x : {100 + 66, 100 + 80, 199}) {
    EXPECT_LE(red(x), 1) << x;
    EXPECT_NEAR(alpha(x), 178, 2) << x;
  }
  EXPECT_GT(red(100 + 40), 5); // still shading inside the radius
}

TEST(WindowOverlay, FlatShadesLetWhatIsUnderShowThrough) {
  VQWindowOverlay overlay;
  QImage canvas(10, 10, QImage::Format_ARGB32);
  // An opaque white ground gives the blend a known second term, the 0.3 or 0.2 that the shade lets
  // through.
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  overlay.drawDarkFlatOverlay(painter, QRectF(0, 0, 5, 10));
  overlay.drawLightFlatOverlay(painter, QRectF(5, 0, 5, 10));
  painter.end();
  // 0.25 over white at 0.7: 0.25 * 0.7 + 0.3 = 0.475.
  EXPECT_NEAR(qRed(canvas.pixel(2, 5)), 121, 2);
  EXPECT_NEAR(qRed(canvas.pixel(7, 5)), 204, 2); // 0.75 * 0.8 + 0.2
}

TEST(ThemedViews, DarkPanelsUseTheModalBackground) {
  QWidget window;
  window.resize(120, 80);
  VQDarkView dark(&window);
  dark.setGeometry(0, 0, 60, 80);
  VQDarkRoundedView rounded(&window);
  rounded.setGeometry(60, 0, 60, 80);
  window.show();
  EXPECT_EQ(dark.grab().toImage().pixel(30, 40), VQModalBG().rgb());
  const QImage r = rounded.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(r.pixel(30, 40), VQModalBG().rgb());
  // The corner pixel must be fully transparent, which is why the image is converted to a format
  // with alpha first.
  EXPECT_EQ(qAlpha(r.pixel(0, 0)), 0);
  // Children are clipped to the rounded corners.
  EXPECT_FALSE(rounded.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(rounded.mask().contains(QPoint(30, 40)));
}

TEST(ThemedViews, DarkTabViewLayersArePlacedOnceFromTheContentArea) {
  VQDarkTabView tabs;
  tabs.addTab(new QLabel(QStringLiteral("one")), QStringLiteral("One"));
  tabs.resize(300, 200);
  tabs.show();
  // The layers are placed by this call from the content area of that moment, so the size must be
  // set and the view shown before it.
  tabs.awakeFromNib();
  const QRectF c = tabs.contentRect();
  const QRectF inner = VQGeometry::flippedRect(QRectF(tabs.innerLayer()->geometry()), tabs.height());
  const QRectF outer = VQGeometry::flippedRect(QRectF(tabs.outerLayer()->geometry()), tabs.height());
  // The outer layer reaches 5 past the content on the left and right, and the inner one 3, which
  // leaves a rim of 2 on each side. Both are compared in flipped coordinates, the ones
  // contentRect() uses.
  EXPECT_EQ(outer, QRectF(c.x() - 5, c.y() - 20, c.width() + 10, c.height() - 10).toRect());
  EXPECT_EQ(inner, QRectF(c.x() - 3, c.y() - 17, c.width() + 6, c.height() - 21).toRect());
  EXPECT_EQ(tabs.innerLayer()->background(), VQDarkTabViewBG());
  EXPECT_EQ(tabs.outerLayer()->background(), VQModalBG());
  const QRect before = tabs.innerLayer()->geometry();
  tabs.resize(500, 400);
  // A later resize leaves the layer where it was, so its place does not follow the content area.
  EXPECT_EQ(tabs.innerLayer()->geometry(), before);
}

TEST(ThemedViews, SmallViewFlagsAndTheTabButton) {
  EXPECT_FALSE(VQVisualEffectView().allowsVibrancy());
  EXPECT_TRUE(VQFlippedView().isFlipped());
  VQTabButton button(QStringLiteral("inspector.color"));
  EXPECT_EQ(button.identifier(), QStringLiteral("inspector.color"));
  EXPECT_EQ(button.geometry(), QRect(0, 0, 24, 20));
  EXPECT_EQ(button.tabViewItem(), nullptr);
  auto item = std::make_shared<VQTabViewItem>(QStringLiteral("color"));
  button.setTabViewItem(item);
  EXPECT_EQ(button.tabViewItem()->identifier(), QVariant(QStringLiteral("color")));
}
