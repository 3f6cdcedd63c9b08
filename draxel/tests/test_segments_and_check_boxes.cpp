// The breadcrumb segmented control, the check boxes and the empty dial.

#include "theme/VQColorAdditions.h"
#include "theme/VQThemeInstaller.h"
#include "ui/VQCheckBoxes.h"
#include "ui/VQSegmentedControl.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace VQAdditionsQuestionable;

namespace {
// The tests measure labels with this font and set it on the controls too, so both sides must
// agree. A pixel size, unlike a point size, does not change with the screen's resolution.
QFont pinnedFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  return font;
}
// Counts the fully opaque pixels whose red, green and blue each lie within the tolerance, so red
// 100 with tolerance 2 accepts 98 to 102. The area is not clipped, so it must lie inside the
// image.
int countColour(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 2) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      // The whole chain of conditions gives 0 or 1, and that is what is added.
      n += qAlpha(p) == 255 && std::abs(qRed(p) - colour.red()) <= tolerance &&
           std::abs(qGreen(p) - colour.green()) <= tolerance && std::abs(qBlue(p) - colour.blue()) <= tolerance;
    }
  return n;
}
} // namespace

TEST(SegmentedControl, EmptyControlDrawsNothing) {
  QWidget window;
  VQSegmentedControl control(&window);
  control.setGeometry(0, 0, 100, 22);
  // A plain sibling of the same size inherits the same palette, so a difference between the grabs
  // can only come from what the control paints.
  QWidget blank(&window);
  blank.setGeometry(0, 30, 100, 22);
  window.show();
  EXPECT_EQ(control.grab().toImage(), blank.grab().toImage());
}

TEST(SegmentedControl, WidthsArrowsAndTitleColours) {
  QWidget window;
  window.resize(400, 30);
  VQSegmentedControl control(&window);
  control.setFont(pinnedFont());
  control.setSegmentCount(3);
  control.setLabel(QStringLiteral("Show"), 0);
  control.setImage(VQImage::imageNamed(QStringLiteral("ActionTemplate")), 1);
  control.setLabel(QStringLiteral("Scene"), 2);
  control.setGeometry(0, 0, 300, 22);
  window.show();

  const QFontMetricsF metrics(pinnedFont());
  const auto spans = control.segmentSpans();
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].x, 2.0);
  // A label takes its text width plus 22, while the image segment below takes 32 in all. Each span
  // starts where the one before it ends, with no gap.
  EXPECT_DOUBLE_EQ(spans[0].width, metrics.size(Qt::TextSingleLine, QStringLiteral("Show")).width() + 22);
  EXPECT_DOUBLE_EQ(spans[1].width, 16.0 + 16);
  EXPECT_DOUBLE_EQ(spans[2].x, spans[1].x + spans[1].width);

  // Arrows at the left edge of every segment but the first.
  const QImage image = control.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // Looks at a box 7 wide that starts one pixel left of the edge: x = 60.4 gives columns 59 to 65.
  // The wide tolerance of 12 lets blended edge pixels of the arrow count.
  const auto arrowAt = [&](double x) {
    return countColour(image, QRect(int(x) - 1, 4, 7, 14), VQBreadcrumbArrow(), 12);
  };
  EXPECT_GT(arrowAt(spans[1].x), 3);
  EXPECT_GT(arrowAt(spans[2].x), 3);
  // The right end of the last segment must carry no arrow, as nothing follows it.
  EXPECT_EQ(arrowAt(spans[2].x + spans[2].width), 0);

  // With nothing selected yet, the last segment has the pressed colour. Selecting another segment
  // moves that colour there and gives the last one the alternate colour, until it is selected
  // itself.
  EXPECT_EQ(control.titleColor(0), VQTextNormal());
  EXPECT_EQ(control.titleColor(2), VQTextPressed());
  // Starts 11 pixels into the segment, half of the 22 of padding, which keeps the arrow at the
  // left edge out of the count.
  const QRect lastLabel(int(spans[2].x) + 11, 0, int(spans[2].width) - 11, 22);
  EXPECT_GT(countColour(image, lastLabel, VQTextPressed()), 3);
  control.setSelectedSegment(0);
  EXPECT_EQ(control.titleColor(2), VQTextPressedAlt());
  EXPECT_EQ(control.titleColor(0), VQTextPressed());
  const QImage selected = control.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // The sampled box holds 10 x 20 = 200 pixels, and more than 50 of them must show the selected
  // grey.
  EXPECT_GT(countColour(selected, QRect(1, 1, 10, 20), selectedGreyBG(), 1), 50);
  control.setSelectedSegment(2);
  EXPECT_EQ(control.titleColor(2), VQTextPressed());
}

TEST(SegmentedControl, ClickSelectsTheSegmentDrawnUnderThePointer) {
  QWidget window;
  window.resize(400, 30);
  VQSegmentedControl control(&window);
  control.setFont(pinnedFont());
  control.setSegmentCount(3);
  control.setLabel(QStringLiteral("Show"), 0);
  control.setLabel(QString(), 1); // takes no width
  control.setLabel(QStringLiteral("Shot"), 2);
  control.setGeometry(0, 0, 300, 22);
  window.show();
  QSignalSpy clicks(&control, &VQSegmentedControl::segmentClicked);
  const auto spans = control.segmentSpans();
  // A segment without width must stay in the list, so that later indexes do not shift, yet it must
  // never catch a click. The click below therefore has to give 2, not 1.
  EXPECT_EQ(spans[1].width, 0.0);
  // The first pixel of the third segment belongs to it (half-open spans).
  QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(int(std::ceil(spans[2].x)), 11));
  EXPECT_EQ(control.selectedSegment(), 2);
  QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(3, 11));
  EXPECT_EQ(control.selectedSegment(), 0);
  QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(290, 11)); // past the last segment
  EXPECT_EQ(control.selectedSegment(), 0);
  // The click past the last segment changes no selection and emits no signal, so only the first
  // two count.
  EXPECT_EQ(clicks.count(), 2);
}

TEST(SegmentedControl, ContrastedLastLabelGetsTwoGreyHalves) {
  QWidget window;
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  window.setPalette(dark);
  window.setAutoFillBackground(true);
  window.resize(200, 30);
  VQSegmentedControl control(&window);
  control.setFont(pinnedFont());
  control.setSegmentCount(1);
  control.setLabel(QStringLiteral("Scene"), 0);
  control.setContrastLastItem(true);
  control.setGeometry(0, 0, 200, 22);
  window.show();
  const QImage image = control.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // White 0.9 and 0.7 at alpha 0.2 over a dark window: greys, lighter on top.
  const QRgb top = image.pixel(5, 5), bottom = image.pixel(5, 16), outside = image.pixel(195, 5);
  for (QRgb p : {top, bottom}) {
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qRed(p), qBlue(p));
  }
  // White 0.9 is 229.5 of 255 and white 0.7 is 178.5. Over a window of 30 this gives about 45.9 +
  // 24 = 70 on top and 35.7 + 24 = 60 below; the margin of 2 absorbs rounding.
  EXPECT_NEAR(qRed(top), 0.2 * 229.5 + 0.8 * qRed(outside), 2);
  EXPECT_NEAR(qRed(bottom), 0.2 * 178.5 + 0.8 * qRed(outside), 2);
}

TEST(CheckBoxes, MixedStateDrawsItsOwnImageOrThePlatformsMark) {
  VQThemeInstaller::install();
  QWidget window;
  window.resize(300, 100);
  VQCheckBox ours(&window);
  QCheckBox plain(&window);
  // The cast gives both entries one pointer type, which the braced list needs. Both boxes get the
  // same state, text, font and size, so their grabs can be compared whole.
  for (QCheckBox *box : {static_cast<QCheckBox *>(&ours), &plain}) {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    box->setText(QStringLiteral("Mixed"));
    box->setFont(pinnedFont());
    box->resize(120, 24);
  }
  plain.move(0, 40);
  window.show();
  EXPECT_EQ(ours.grab().toImage(), plain.grab().toImage());

  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ours.setMixedStateImage(VQImage::fromImage(red));
  // The style itself says where the indicator sits, so the sampled centre does not depend on one
  // style's layout.
  QStyleOptionButton option;
  option.initFrom(&ours);
  const QRect indicator = ours.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &ours);
  EXPECT_EQ(ours.grab().toImage().pixel(indicator.center()), qRgb(255, 0, 0));
  // The image belongs to the mixed state alone: once checked, the box must look like the
  // platform's again.
  ours.setCheckState(Qt::Checked);
  plain.setCheckState(Qt::Checked);
  EXPECT_EQ(ours.grab().toImage(), plain.grab().toImage());
}

TEST(CheckBoxes, CellInsideAnotherControlDrawsLikeThePlatform) {
  QCheckBox plain;
  plain.setCheckState(Qt::Checked);
  QImage a(20, 20, QImage::Format_ARGB32), b(20, 20, QImage::Format_ARGB32);
  a.fill(Qt::transparent);
  b.fill(Qt::transparent);
  {
    // The inner block ends the painter before the images are compared.
    QPainter painter(&a);
    VQCheckBoxCell::drawImage(painter, QRect(2, 2, 16, 16), &plain);
  }
  {
    QPainter painter(&b);
    QStyleOptionButton option;
    option.initFrom(&plain);
    option.rect = QRect(2, 2, 16, 16);
    // initFrom copies general widget state such as enabled, but not the check mark, so that is
    // added by hand.
    option.state |= QStyle::State_On;
    plain.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, &plain);
  }
  EXPECT_EQ(a, b);
}

TEST(CheckBoxes, DarkCheckBoxTitleUsesTheThemeColour) {
  QWidget window;
  window.resize(200, 40);
  VQDarkCheckBox box(&window);
  box.setText(QStringLiteral("HHHH"));
  QFont font = pinnedFont();
  // Large bold strokes have solid cores in the exact text colour, where thin text would be mostly
  // blended edge pixels.
  font.setPixelSize(24);
  font.setBold(true);
  box.setFont(font);
  box.resize(180, 36);
  box.awakeFromNib();
  window.show();
  EXPECT_FALSE(box.allowsVibrancy());
  const QImage image = box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_GT(countColour(image, image.rect(), VQTextNormalAlt()), 20);
}

TEST(CheckBoxes, EmptyDialDrawsNoKnob) {
  QWidget window;
  window.resize(220, 80);
  VQEmptyDial dial(Qt::Horizontal, &window);
  QSlider slider(Qt::Horizontal, &window);
  for (QSlider *s : {static_cast<QSlider *>(&dial), &slider}) {
    s->setRange(0, 100);
    s->setValue(50);
    s->resize(200, 24);
  }
  slider.move(0, 40);
  window.show();
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.orientation = Qt::Horizontal;
  option.minimum = 0;
  option.maximum = 100;
  option.sliderPosition = option.sliderValue = 50;
  // The handle is located on the plain slider. The dial has the same size, range and value, so the
  // same point is where its knob would be.
  const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
  const QPoint above(handle.center().x(), handle.top() + 1); // knob, clear of the groove
  QWidget blank(&window);
  blank.setGeometry(0, 0, 200, 24);
  blank.lower();
  const QRgb background = blank.grab().toImage().pixel(above);
  // Proves that the point really hits a knob; without this the check on the dial could pass on a
  // badly chosen point.
  EXPECT_NE(slider.grab().toImage().pixel(above), background);
  EXPECT_EQ(dial.grab().toImage().pixel(above), background);
}
