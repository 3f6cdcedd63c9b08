// After installing the theme, Qt's own controls draw with the palette's
// colours: sampled from what they paint, not read back from their palettes.

#include "theme/VQColorAdditions.h"
#include "theme/VQThemeInstaller.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

using namespace VQAdditionsQuestionable;

namespace {
bool near(QRgb pixel, const QColor &color, int tolerance) {
  const QColor c = color.toRgb();
  return std::abs(qRed(pixel) - c.red()) <= tolerance && std::abs(qGreen(pixel) - c.green()) <= tolerance &&
         std::abs(qBlue(pixel) - c.blue()) <= tolerance;
}
int countNear(const QImage &image, const QRect &area, const QColor &color, int tolerance) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      n += near(image.pixel(x, y), color, tolerance);
  return n;
}
QFont bigBold() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(28);
  font.setBold(true);
  return font;
}
} // namespace

TEST(ThemeInstaller, LineEditTextAndHeaderSectionsTakeThePaletteColours) {
  VQThemeInstaller::install();
  auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));

  QLineEdit edit;
  edit.setFont(bigBold());
  edit.setText(QStringLiteral("HIHIHI"));
  edit.resize(240, 48);
  const QImage field = edit.grab().toImage();
  // Solid glyph stems are the text colour; the field itself the base colour.
  EXPECT_GT(countNear(field, field.rect(), textColor(), 2), 20);
  EXPECT_TRUE(near(field.pixel(field.width() - 6, field.height() / 2), VQTextEditBG(), 2));

  QStandardItemModel model(3, 2);
  model.setHorizontalHeaderLabels({QStringLiteral("HHH"), QStringLiteral("III")});
  QTableView table;
  table.setModel(&model);
  table.horizontalHeader()->setFont(bigBold());
  table.resize(400, 200);
  table.show();
  QHeaderView *header = table.horizontalHeader();
  const QImage sections = header->grab().toImage();
  const int left = header->sectionPosition(0), width = header->sectionSize(0);
  // The section face is the header colour, its title the header text colour.
  const QRect face(left + 3, 2, 6, sections.height() - 4);
  EXPECT_EQ(countNear(sections, face, headerColor(), 1), face.width() * face.height());
  EXPECT_GT(countNear(sections, QRect(left, 0, width, sections.height()), headerTextColor(), 2), 10);
  EXPECT_FALSE(near(headerColor().rgb(), textColor(), 10)); // the two checks see different colours
}

TEST(ThemeInstaller, SelectionUsesTheSelectedControlColours) {
  VQThemeInstaller::install();
  const QPalette palette = QApplication::palette();
  EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), alternateSelectedControlColor());
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), secondarySelectedControlColor());
  EXPECT_EQ(VQcopySelectedTextBackgroundColor(), alternateSelectedControlColor());
}
