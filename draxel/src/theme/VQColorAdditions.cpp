/*
 * Defines the palette accessors by expanding one table, VQ_PALETTE_TABLE, with a different macro
 * for each kind of row. Asset rows look up a named colour once and keep it in a static slot; alias
 * rows hand on another accessor's slot; sheet and fixed rows compute a value on each call. The
 * same table is expanded again in paletteRows, so accessors and list cannot drift apart. Below the
 * table stand colours derived from others or from the platform, and functions that vary brightness
 * and saturation.
 */
#include "theme/VQColorAdditions.h"

#include "theme/VQColorAssets.h"
#include "theme/VQStyleSheet.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include <algorithm>

namespace VQAdditionsQuestionable {

QColor VQGetTheColorNamed(const QString &name) {
  if (name.isEmpty()) {
    qWarning("VQGetTheColorNamed: Missing name.");
    return {};
  }
  const QColor color = VQColorAssets::named(name);
  if (!color.isValid()) {
    qWarning("VQGetTheColorNamed: Bailing. Bad return from 'colorNamed:'");
    return {};
  }
  // Assets may be stored in another colour model; converting here lets callers rely on RGB.
  return color.toRgb();
}

namespace {
QColor srgb(double r, double g, double b, double a) {
  return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
// A missing asset logs one warning per slot, because the accessors call this only while filling
// it.
QColor assetOr(const char *asset, const QColor &fallback) {
  const QColor found = VQGetTheColorNamed(QString::fromLatin1(asset));
  return found.isValid() ? found : fallback;
}
} // namespace

// The slot is never refreshed: a change to the assets after the first call is not seen.
#define VQ_DEFINE_ASSET(accessor, asset, r, g, b, a)                                                           \
  const QColor &accessor() {                                                                                   \
    static const QColor slot = assetOr(asset, srgb(r, g, b, a));                                               \
    return slot;                                                                                               \
  }
// Here the fallback is another accessor, called only when the asset is missing; that call fills
// the other's slot as well. Rows must not fall back on each other in a circle, as a static would
// then be entered again during its own initialisation.
#define VQ_DEFINE_ASSET_LIKE(accessor, asset, other)                                                           \
  const QColor &accessor() {                                                                                   \
    static const QColor slot = [] {                                                                            \
      const QColor found = VQGetTheColorNamed(QStringLiteral(asset));                                          \
      return found.isValid() ? found : other();                                                                \
    }();                                                                                                       \
    return slot;                                                                                               \
  }
// Returns the very reference of the other accessor, so an alias has no slot of its own and can
// only name a cached accessor, not a sheet or fixed one, whose result would be a dangling
// temporary.
#define VQ_DEFINE_ALIAS(accessor, other)                                                                       \
  const QColor &accessor() { return other(); }
#define VQ_DEFINE_SHEET(accessor, key)                                                                         \
  QColor accessor() { return VQStyleSheet::fetchNSColor(QStringLiteral(key)); }
#define VQ_DEFINE_FIXED(accessor, r, g, b, a)                                                                  \
  QColor accessor() { return srgb(r, g, b, a); }
// The macros are passed by position: asset, asset-like, alias, sheet, fixed. The header's
// declarations use the same order, with references for the first three and values for the last
// two; the two must agree.
VQ_PALETTE_TABLE(VQ_DEFINE_ASSET, VQ_DEFINE_ASSET_LIKE, VQ_DEFINE_ALIAS, VQ_DEFINE_SHEET, VQ_DEFINE_FIXED)
#undef VQ_DEFINE_ASSET
#undef VQ_DEFINE_ASSET_LIKE
#undef VQ_DEFINE_ALIAS
#undef VQ_DEFINE_SHEET
#undef VQ_DEFINE_FIXED

const QColor &alternateSelectedControlColor() {
  // The plain asset look-up: no conversion, and no log line when missing.
  static const QColor slot = [] {
    const QColor found = VQColorAssets::named(QStringLiteral("VQalternateSelectedControlColor"));
    return found.isValid() ? found : srgb(0.0, 0.412, 0.851, 1.0);
  }();
  return slot;
}

// Keeps the hue and alpha of the alternate colour with 70% of its saturation and 80% of its
// brightness. For the coded fallback (0, 0.412, 0.851) saturation goes from 1 to 0.7 and
// brightness from 0.851 to about 0.681.
const QColor &secondarySelectedControlColor() {
  static const QColor slot = [] {
    float h, s, v, a;
    alternateSelectedControlColor().toRgb().getHsvF(&h, &s, &v, &a);
    return QColor::fromHsvF(h, s * 0.7f, v * 0.8f, a).toRgb();
  }();
  return slot;
}

const QColor &VQTextFocus() {
  // Reads the style's standard palette, not the application's current one, so a palette installed
  // by the program does not change the answer. QApplication must exist by the first call.
  static const QColor slot = QApplication::style()->standardPalette().color(QPalette::Highlight);
  return slot;
}

const QColor &VQSliderFocus() {
  static const QColor slot = VQOrangeBright();
  return slot;
}

namespace {
enum class Component { Saturation, Brightness };

// Generic RGB carries the same numbers as sRGB here, so the HSB form is read
// from the colour's RGB numbers and the result keeps them as they are.
QColor varied(const QColor &color, Component which, double factor) {
  // No colour becomes transparent black, which counts as valid, so callers cannot detect the bad
  // input with isValid.
  if (!color.isValid())
    return QColor::fromRgbF(0, 0, 0, 0);
  float h, s, v, a;
  color.toRgb().getHsvF(&h, &s, &v, &a); // greys answer hue -1, which fromHsvF takes back
  float &x = which == Component::Saturation ? s : v;
  // Decreasing arrives as a negative factor. A component of 0.5 becomes 0.6 with factor 0.2 and
  // 0.4 with -0.2; 0.9 with 0.2 gives 1.08 and is cut to 1. The change is proportional, so 0 stays
  // 0: black cannot be brightened nor a grey saturated.
  x = float(std::max(0.0, std::min(1.0, double(x) + double(x) * factor)));
  const QColor made = QColor::fromHsvF(h, s, v, a).toRgb();
  return QColor::fromRgbF(made.redF(), made.greenF(), made.blueF(), made.alphaF());
}
} // namespace

QColor VQColorIncreaseBrightness(const QColor &color, double factor) {
  return varied(color, Component::Brightness, factor);
}
QColor VQColorDecreaseBrightness(const QColor &color, double factor) {
  return varied(color, Component::Brightness, -factor);
}
QColor VQColorIncreaseSaturation(const QColor &color, double factor) {
  return varied(color, Component::Saturation, factor);
}
QColor VQColorDecreaseSaturation(const QColor &color, double factor) {
  return varied(color, Component::Saturation, -factor);
}

// The argument is ignored; the answer comes from the active group of the application palette,
// whatever state a window is in.
QColor VQcopySelectedTextBackgroundColor(const QColor &) {
  const QBrush brush = QApplication::palette().brush(QPalette::Active, QPalette::Highlight);
  if (brush.style() == Qt::NoBrush)
    return {};
  const QColor c = brush.color().toRgb();
  return QColor::fromRgbF(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

// Built once: two colours from outside the table, then the table's rows, then the two focus
// colours. Each row holds a captureless lambda, which converts to a plain function pointer, so
// building the list resolves no colour; that happens when a caller invokes the row's function.
const std::vector<PaletteRow> &paletteRows() {
  static const std::vector<PaletteRow> rows = [] {
    std::vector<PaletteRow> all;
    all.push_back({"alternateSelectedControlColor", PaletteRow::PlainAsset, "VQalternateSelectedControlColor",
                   [] { return alternateSelectedControlColor(); }});
    all.push_back({"secondarySelectedControlColor", PaletteRow::Derived, nullptr,
                   [] { return secondarySelectedControlColor(); }});
// The accessor's name becomes the row's string through #accessor. The QColor(...) copy gives
// reference and value accessors the same return type, as the function pointer requires.
#define VQ_ROW_ASSET(accessor, asset, ...) all.push_back({#accessor, PaletteRow::Asset, asset, [] { return QColor(accessor()); }});
#define VQ_ROW_ASSET_LIKE(accessor, asset, other) all.push_back({#accessor, PaletteRow::AssetLike, asset, [] { return QColor(accessor()); }});
#define VQ_ROW_ALIAS(accessor, other) all.push_back({#accessor, PaletteRow::Alias, nullptr, [] { return QColor(accessor()); }});
#define VQ_ROW_SHEET(accessor, key) all.push_back({#accessor, PaletteRow::Sheet, nullptr, [] { return QColor(accessor()); }});
#define VQ_ROW_FIXED(accessor, ...) all.push_back({#accessor, PaletteRow::Fixed, nullptr, [] { return QColor(accessor()); }});
    // Same macro order as in the expansion that defines the accessors.
    VQ_PALETTE_TABLE(VQ_ROW_ASSET, VQ_ROW_ASSET_LIKE, VQ_ROW_ALIAS, VQ_ROW_SHEET, VQ_ROW_FIXED)
#undef VQ_ROW_ASSET
#undef VQ_ROW_ASSET_LIKE
#undef VQ_ROW_ALIAS
#undef VQ_ROW_SHEET
#undef VQ_ROW_FIXED
    all.push_back({"VQTextFocus", PaletteRow::Derived, nullptr, [] { return VQTextFocus(); }});
    all.push_back({"VQSliderFocus", PaletteRow::Derived, nullptr, [] { return VQSliderFocus(); }});
    return all;
  }();
  return rows;
}

} // namespace VQAdditionsQuestionable
