// ctest: one process per case
// The named colour palette: cached accessors with their fallbacks, aliases,
// style-sheet rows and the brightness and saturation variants.

#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QJsonArray>
#include <QPalette>

#include <gtest/gtest.h>

using namespace VQAdditionsQuestionable;

namespace {
// The tests count log lines by this text, so rewording the palette's message means changing it
// here as well.
const QString kBailing = QStringLiteral("VQGetTheColorNamed: Bailing. Bad return from 'colorNamed:'");

// The getter returns a reference, so a test can compare addresses as well as colours. The
// accessor's name only labels failures.
struct Fallback {
  const char *accessor;
  const QColor &(*get)();
  QColor expected;
};
// Every asset row with its coded fallback.
std::vector<Fallback> assetRowsWithFallbacks() {
  std::vector<Fallback> rows;
// Writing #accessor gives the name as text, while the plain accessor becomes the function pointer.
// The asset name is dropped, because these rows describe what is answered when no asset is found.
#define VQ_ROW(accessor, asset, r, g, b, a) rows.push_back({#accessor, accessor, rgba(r, g, b, a)});
// Variadic, so one macro swallows the other kinds of row whatever their number of arguments.
#define VQ_SKIP(...)
  // The table takes one macro for each of five kinds of row, by position. Only the first kind is
  // collected, so a reordering of these parameters in the table would quietly collect other rows.
  VQ_PALETTE_TABLE(VQ_ROW, VQ_SKIP, VQ_SKIP, VQ_SKIP, VQ_SKIP)
#undef VQ_ROW
#undef VQ_SKIP
  return rows;
}
} // namespace

// Accessors keep their colour once made, so this case relies on running in a process of its own.
// In a process where another case had already filled the slots, the expected log lines would not
// appear.
TEST(Palette, WithoutAssetsEveryCachedAccessorGivesItsFallbackAndLogsOnce) {
  ThemeResourceFolder folder; // no colour assets
  LogCapture log;
  for (const Fallback &row : assetRowsWithFallbacks()) {
    log.clear();
    const QColor &first = row.get();
    EXPECT_TRUE(sameRgba(first, row.expected)) << row.accessor;
    EXPECT_EQ(&row.get(), &first) << row.accessor; // the same slot every time
    // The accessor has been called twice by now. One line means that only the first call looked
    // for the asset and the second answered from the slot.
    EXPECT_EQ(log.count(kBailing), 1) << row.accessor;
  }
  // Rows falling back to another accessor's colour (already made above).
  log.clear();
  EXPECT_EQ(VQScreenPlayPageBGColor(), VQTrackBed());
  EXPECT_EQ(VQAboutPanelScrollingText(), VQTextPressed());
  EXPECT_EQ(VQAboutPanelBG(), VQModalBG());
  // One line for each accessor on the left. The colours on the right were made in the loop, so
  // they add nothing to the count.
  EXPECT_EQ(log.count(kBailing), 3);
  // The plain look-up of the selection colour logs nothing.
  log.clear();
  EXPECT_TRUE(sameRgba(alternateSelectedControlColor(), rgba(0.0, 0.412, 0.851)));
  EXPECT_EQ(log.lines().size(), 0);
}

TEST(Palette, AssetsWinOverFallbacksAndRowsSharingAnAssetShareItsColour) {
  ThemeResourceFolder folder;
  // The assets must be written before the first accessor call, since a colour made earlier would
  // stay in its slot.
  folder.writeColors({{"VQVersionText", QJsonArray{0.1, 0.2, 0.3, 1.0}},
                      {"VQalternateSelectedControlColor", QJsonArray{0.5, 0.25, 1.0, 1.0}}});
  EXPECT_TRUE(sameRgba(VQVersionText(), rgba(0.1, 0.2, 0.3)));
  EXPECT_TRUE(sameRgba(VQVersionTextAlt(), rgba(0.1, 0.2, 0.3)));
  // One asset, two slots: each accessor caches its own copy of the colour.
  EXPECT_NE(&VQVersionText(), &VQVersionTextAlt());
  EXPECT_TRUE(sameRgba(alternateSelectedControlColor(), rgba(0.5, 0.25, 1.0)));
}

TEST(Palette, RowsSharingAnAssetKeepTheirOwnFallbacks) {
  ThemeResourceFolder folder;
  EXPECT_TRUE(sameRgba(VQVersionText(), rgba(0.796, 0.796, 0.796)));
  // Both rows miss the same asset, yet one answers light grey and the other black, so the fallback
  // belongs to the accessor and not to the asset name.
  EXPECT_TRUE(sameRgba(VQVersionTextAlt(), rgba(0, 0, 0)));
  // Two accessors of one name in two spellings: distinct assets and fallbacks.
  EXPECT_TRUE(sameRgba(VQScrollerBG(), rgba(0.133, 0.133, 0.133)));
  EXPECT_TRUE(sameRgba(scrollerBG(), rgba(0.13, 0.13, 0.13)));
}

TEST(Palette, AliasesAnswerTheirTargetsSlot) {
  ThemeResourceFolder folder;
  // Comparing addresses proves that an alias hands out its target's slot. Equal colours in two
  // slots would fail here.
  EXPECT_EQ(&VQArcResolution(), &VQArcSetup());
  EXPECT_EQ(&VQArcSetup(), &VQArcColorBlue());
  EXPECT_EQ(&VQPlayHeadColor(), &VQOrangeBright());
  EXPECT_EQ(&VQButtonTextNormalAlt(), &VQButtonTextPressed());
  // Compared by value, so only an equal colour is asked for, not a shared slot.
  EXPECT_EQ(VQSliderFocus(), VQOrangeBright());
  // Fixed rows make a new colour each time.
  EXPECT_EQ(VQLibrarySelectionColor(), rgba(0.27, 0.75, 1.0));
}

TEST(Palette, DerivedSelectionColourHasLessSaturationAndBrightness) {
  ThemeResourceFolder folder;
  float h0, s0, v0, h1, s1, v1;
  alternateSelectedControlColor().getHsvF(&h0, &s0, &v0);
  secondarySelectedControlColor().getHsvF(&h1, &s1, &v1);
  EXPECT_NEAR(h1, h0, 1e-3);
  // With the coded fallback (0, 0.412, 0.851) the saturation is 1 and the brightness 0.851, so the
  // derived colour has about 0.7 and 0.681 at the same hue.
  EXPECT_NEAR(s1, s0 * 0.7, 1e-3);
  EXPECT_NEAR(v1, v0 * 0.8, 1e-3);
  // The colour is worked out in HSV but must come back as RGB, since QColor's equality also
  // compares the spec.
  EXPECT_EQ(secondarySelectedControlColor().spec(), QColor::Rgb);
}

TEST(Palette, BrightnessAndSaturationVariantsClampAndKeepGreysGrey) {
  const QColor blue = QColor::fromHsvF(0.6f, 0.5f, 0.8f, 0.75f);
  struct Case {
    QColor (*variant)(const QColor &, double);
    double factor;
    double saturation, brightness;
  };
  // The factor is relative: increasing multiplies by 1 + factor, decreasing by 1 - factor, and the
  // result is held within 0 to 1. Brightness 0.8 raised by 0.5 would be 1.2 and becomes 1.0.
  // Lowered by 2.0 it would be -0.8 and becomes 0. Lowered by 0.25 it is 0.6. Saturation 0.5
  // raised by 3.0 would be 2.0 and becomes 1.0.
  const Case cases[] = {
      {VQColorIncreaseBrightness, 0.5, 0.5, 1.0},  {VQColorDecreaseBrightness, 2.0, 0.5, 0.0},
      {VQColorDecreaseBrightness, 0.25, 0.5, 0.6}, {VQColorIncreaseSaturation, 0.5, 0.75, 0.8},
      {VQColorIncreaseSaturation, 3.0, 1.0, 0.8},  {VQColorDecreaseSaturation, 0.5, 0.25, 0.8},
  };
  for (const Case &c : cases) {
    const QColor result = c.variant(blue, c.factor);
    EXPECT_EQ(result.spec(), QColor::Rgb);
    float h, s, v, a;
    result.getHsvF(&h, &s, &v, &a);
    EXPECT_NEAR(v, c.brightness, 1e-3) << c.factor;
    // Black in RGB has lost its hue and saturation, so they can be compared only while some
    // brightness is left.
    if (c.brightness > 0) {
      EXPECT_NEAR(s, c.saturation, 1e-3) << c.factor;
      EXPECT_NEAR(h, 0.6, 1e-3) << c.factor;
    }
    EXPECT_NEAR(a, 0.75, 1e-4);
  }
  // A grey has no hue, which Qt reports as -1. The variant has to cope with that and still give a
  // grey: 0.5 * (1 - 0.5) = 0.25.
  const QColor grey = VQColorDecreaseBrightness(rgba(0.5, 0.5, 0.5), 0.5);
  EXPECT_TRUE(sameRgba(grey, rgba(0.25, 0.25, 0.25), 1e-4));
  // An invalid colour comes out as transparent black.
  EXPECT_TRUE(sameRgba(VQColorIncreaseSaturation(QColor(), 0.5), rgba(0, 0, 0, 0)));
}

TEST(Palette, SelectedTextBackgroundIsTheApplicationHighlightOrNothing) {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 20, 30));
  QApplication::setPalette(palette);
  // The accessor follows the current application palette, so the palette is set before each call
  // and the second call gives a different answer.
  EXPECT_EQ(VQcopySelectedTextBackgroundColor(), QColor(10, 20, 30));
  // A brush of style NoBrush still carries a colour, so an invalid answer shows that the style
  // counts and not just the brush's colour.
  palette.setBrush(QPalette::Active, QPalette::Highlight, Qt::NoBrush);
  QApplication::setPalette(palette);
  EXPECT_FALSE(VQcopySelectedTextBackgroundColor().isValid());
}

TEST(Palette, EveryRowAnswersAColourFromTheShippedTheme) {
  for (const PaletteRow &row : paletteRows())
    EXPECT_TRUE(row.color().isValid()) << row.accessor;
  // Adding or removing a palette row means changing this count too.
  EXPECT_EQ(paletteRows().size(), 108u);
}
