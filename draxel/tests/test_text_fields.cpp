// Text fields: growing while edited, the double-click handler, the expansion
// tip and the two cells' text rectangles.

#include "theme/VQColorAdditions.h"
#include "ui/VQTextFields.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A size in pixels does not depend on the screen's resolution, which keeps the measured widths and
// line heights comparable between machines.
QFont pinnedFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  return font;
}
} // namespace

TEST(TextField, ReportsTheTypedTextsSizeWhileEditingAndTheStoredOneAfter) {
  QWidget window;
  // Declared after the window, so it is destroyed first and leaves its parent's child list; the
  // window then does not try to delete it.
  VQTextField field(&window);
  field.setFont(pinnedFont());
  field.awakeFromNib();
  field.setStringValue(QStringLiteral("Shot"));
  window.show();
  field.setFocus();
  const int stored = field.sizeHint().width();
  // Puts the caret after "Shot" with nothing selected, so the typed keys are appended and do not
  // replace the text.
  field.end(false);
  QTest::keyClicks(&field, QStringLiteral(" with a much longer name"));
  EXPECT_TRUE(field.isEditing());
  EXPECT_EQ(field.stringValue(), QStringLiteral("Shot")); // not committed yet
  const int typing = field.sizeHint().width();
  // Typing adds 24 characters, which at 12 pixels take well over 50 pixels.
  EXPECT_GT(typing, stored + 50);
  // The size follows the text key by key in both directions. This also removes the final "e",
  // hence "nam" in the committed value.
  QTest::keyClick(&field, Qt::Key_Backspace);
  EXPECT_LT(field.sizeHint().width(), typing);
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_FALSE(field.isEditing());
  EXPECT_EQ(field.stringValue(), QStringLiteral("Shot with a much longer nam"));
  field.setStringValue(QStringLiteral("Shot"));
  // Once editing has ended, the size comes from the stored value again.
  EXPECT_EQ(field.sizeHint().width(), stored);
}

TEST(TextField, DoubleClickCallsTheHandlerOnceTripleClickNoMore) {
  QWidget window;
  VQTextField field(&window);
  field.setStringValue(QStringLiteral("Scene 4"));
  window.show();
  int calls = 0;
  field.setDoubleClickHandler([&] { ++calls; });
  QTest::mouseClick(&field, Qt::LeftButton);
  EXPECT_EQ(calls, 0);
  QTest::mouseDClick(&field, Qt::LeftButton); // press, release, double-click, release
  EXPECT_EQ(calls, 1);
  QTest::mousePress(&field, Qt::LeftButton); // a third click is a plain press
  QTest::mouseRelease(&field, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
}

TEST(TextField, TruncatedValueShowsATipDrawnOnGrey) {
  QWidget window;
  VQTextField field(&window);
  field.setFont(pinnedFont());
  field.setStringValue(QStringLiteral("A rather long clip name that cannot fit"));
  // Far narrower than the text, so the value is cut off and there is something for the tip to
  // show.
  field.resize(60, 22);
  window.show();
  EXPECT_TRUE(field.isTruncated());
  // The enter event is sent directly, so the test does not depend on where the pointer is.
  // sendEvent() returns after delivery, so the tip can be checked at once.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), field.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&field, &enter);
  ASSERT_NE(field.expansionTip(), nullptr);
  EXPECT_TRUE(field.expansionTip()->isVisible());
  EXPECT_TRUE(field.expansionTip()->windowFlags() & Qt::ToolTip);
  EXPECT_GT(field.expansionTip()->width(), 60);
  const QImage tip = field.expansionTip()->grab().toImage();
  // The top right corner is background, away from the text. The tolerance covers rounding to 8
  // bits: 0.3 * 255 is 76.5, stored as 76 or 77, which reads back as 0.298 or 0.302.
  EXPECT_NEAR(tip.pixelColor(tip.width() - 1, 0).redF(), 0.3, 0.01);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&field, &leave);
  EXPECT_FALSE(field.expansionTip()->isVisible());
}

TEST(TextField, BackgroundImageIsDrawnMirrored) {
  QImage pixels(10, 10, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::black);
  for (int x = 0; x < 10; ++x)
    pixels.setPixelColor(x, 0, Qt::red); // the top row
  const VQImage image = VQImage::fromImage(pixels);
  VQTextField field;
  field.setFrame(false);
  field.setBgImage(&image);
  // Without a frame and at the image's own size, field pixels and image pixels match one to one,
  // so the image's row 0 must show up in row 9.
  field.resize(10, 10);
  const QImage shown = field.grab().toImage();
  EXPECT_EQ(shown.pixelColor(5, 9), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(5, 0), QColor(Qt::black));
}

TEST(TextFieldCells, VerticalCentringInsetsOrGrows) {
  const QFont font = pinnedFont();
  const QFontMetricsF metrics(font);
  const double line = metrics.ascent() + metrics.descent();
  // The first two heights are taller than a line and give an inset; 8 is shorter and gives a
  // negative one.
  for (double height : {40.0, 22.0, 8.0}) {
    const QRectF frame(3, 5, 100, height);
    const QRectF adjusted = VQTextFieldCell::adjustedFrameToVerticallyCenterText(frame, font);
    // With a line of 14, a height of 40 gives floor(12.5) = 12, so top 17 and height 16. A height
    // of 8 gives floor(-3.5) = -4, so top 1 and again height 16. Rounding down also for negative
    // values is what leaves the line enough room.
    const double inset = std::floor((height - line) / 2 - 0.5);
    EXPECT_DOUBLE_EQ(adjusted.top(), 5 + inset) << height;
    EXPECT_DOUBLE_EQ(adjusted.height(), height - 2 * inset) << height;
    EXPECT_EQ(adjusted.left(), 3);
    if (height < line) {
      EXPECT_GT(adjusted.height(), height); // grows above and below
    }
  }
}

TEST(TextFieldCells, CenteredTitleMovesIntoTheMiddleUnlessTooTall) {
  const QFont font = pinnedFont();
  const QRectF bounds(0, 0, 120, 40);
  const QRectF title(2, 0, 116, 40);
  const QRectF centred = VQCenteredTextFieldCell::titleRectForBounds(bounds, title, QStringLiteral("Take"), font);
  const double h = QFontMetricsF(font).boundingRect(title, Qt::TextWordWrap, QStringLiteral("Take")).height();
  // The title's own 2 plus another 2 on the left.
  EXPECT_DOUBLE_EQ(centred.x(), 4);
  // With a text height of 14 this is 13 - 0.5 = 12.5.
  EXPECT_DOUBLE_EQ(centred.y(), (40 - h) / 2 - 0.5);
  EXPECT_DOUBLE_EQ(centred.height(), h);
  // A height of 6 cannot hold a 12 pixel font, so the title rectangle comes back unchanged,
  // without even the shift to the right.
  const QRectF low(2, 0, 116, 6);
  EXPECT_EQ(VQCenteredTextFieldCell::titleRectForBounds(QRectF(0, 0, 120, 6), low, QStringLiteral("Take"), font), low);
  const QRectF empty = VQCenteredTextFieldCell::titleRectForBounds(bounds, title, QString(), font);
  EXPECT_DOUBLE_EQ(empty.height(), 0);
  // Empty text has height 0, so y is 40 / 2 - 0.5.
  EXPECT_DOUBLE_EQ(empty.y(), 19.5);
}

TEST(TextFieldCells, DarkFieldUsesTheThemeTextColour) {
  VQDarkTextField field;
  // Called by hand because the field is made in code; the palette is read only afterwards.
  field.awakeFromNib();
  EXPECT_EQ(field.palette().color(QPalette::Text), VQAdditionsQuestionable::VQTextNormal());
  EXPECT_FALSE(field.allowsVibrancy());
}
