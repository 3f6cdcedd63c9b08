#pragma once
// The named colour palette: every colour of the dark theme is asked for by
// name. Cached accessors return a reference to their process-wide slot, filled
// on first use from the application's colour assets or, when the asset is
// missing, from the fallback coded beside the name; style-sheet and fixed rows
// answer a new colour on each call. Main thread only.

#include "theme/VQPaletteTable.h"

#include <QColor>
#include <QString>

#include <vector>

namespace VQAdditionsQuestionable {

// The asset colour of that name in sRGB, or no colour (with a log line).
QColor VQGetTheColorNamed(const QString &name);

#define VQ_DECLARE_CACHED(accessor, ...) const QColor &accessor();
#define VQ_DECLARE_VALUE(accessor, ...) QColor accessor();
VQ_PALETTE_TABLE(VQ_DECLARE_CACHED, VQ_DECLARE_CACHED, VQ_DECLARE_CACHED, VQ_DECLARE_VALUE, VQ_DECLARE_VALUE)
#undef VQ_DECLARE_CACHED
#undef VQ_DECLARE_VALUE

// These five stand for the platform's own colours of the same names; the theme
// installer makes them the defaults of every control (see VQThemeInstaller).
const QColor &alternateSelectedControlColor();
const QColor &secondarySelectedControlColor();
// headerColor, headerTextColor and textColor are style-sheet rows of the table.

// The platform's selected-control colour (the style's standard highlight).
const QColor &VQTextFocus();
// VQOrangeBright as it was at the first call.
const QColor &VQSliderFocus();

// Variants in hue, saturation and brightness: the component becomes
// x + x * factor (or x - x * factor), clamped to 0..1.
QColor VQColorIncreaseBrightness(const QColor &color, double factor);
QColor VQColorDecreaseBrightness(const QColor &color, double factor);
QColor VQColorIncreaseSaturation(const QColor &color, double factor);
QColor VQColorDecreaseSaturation(const QColor &color, double factor);

// The application's selected-text background, or no colour when it has none.
QColor VQcopySelectedTextBackgroundColor(const QColor &receiver = QColor());

// One entry per accessor of the table, in table order, for callers that pick a
// colour by its accessor's name.
struct PaletteRow {
  const char *accessor;
  enum Kind { Asset, AssetLike, PlainAsset, Derived, Alias, Sheet, Fixed } kind;
  const char *asset; // nullptr unless an asset row
  QColor (*color)();
};
const std::vector<PaletteRow> &paletteRows();

} // namespace VQAdditionsQuestionable
