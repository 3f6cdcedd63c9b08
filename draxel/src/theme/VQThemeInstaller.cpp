/*
 * Builds the theme's palettes from named colours and makes them, together with the style, the
 * application's. The header palette starts as a copy of the general one and differs only in its
 * button colours.
 */
#include "theme/VQThemeInstaller.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQThemeStyle.h"

#include <QApplication>

namespace VQThemeInstaller {

using namespace VQAdditionsQuestionable;

QPalette themePalette() {
  QPalette p;
  // Covers the active and inactive groups only; disabled colours are set one by one further down.
  const auto both = [&p](QPalette::ColorRole role, const QColor &color) {
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
  };
  both(QPalette::Window, VQModalBG());
  both(QPalette::WindowText, normalGrey());
  both(QPalette::Base, VQTextEditBG());
  both(QPalette::AlternateBase, VQListEvenRowBG());
  both(QPalette::Text, textColor());
  both(QPalette::PlaceholderText, disabledGrey());
  both(QPalette::Button, normalGreyBG());
  both(QPalette::ButtonText, VQButtonTextNormal());
  both(QPalette::BrightText, VQTextPressed());
  both(QPalette::ToolTipBase, menuGreyBG());
  both(QPalette::ToolTipText, VQTextPressed());
  both(QPalette::HighlightedText, VQTextPressed());
  both(QPalette::Light, VQTextEditStroke());
  both(QPalette::Midlight, VQTrackBed());
  both(QPalette::Mid, scrollerFG());
  both(QPalette::Dark, VQDarkTabViewBGEdge());
  both(QPalette::Shadow, QColor(Qt::black));
  // Set per group, so a selection changes colour when its window becomes inactive.
  p.setColor(QPalette::Active, QPalette::Highlight, alternateSelectedControlColor());
  p.setColor(QPalette::Inactive, QPalette::Highlight, secondarySelectedControlColor());
  p.setColor(QPalette::Disabled, QPalette::Window, VQModalBG());
  p.setColor(QPalette::Disabled, QPalette::Base, VQTextEditBGDisabled());
  p.setColor(QPalette::Disabled, QPalette::Button, normalGreyBG());
  p.setColor(QPalette::Disabled, QPalette::Text, disabledGrey());
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabledGrey());
  p.setColor(QPalette::Disabled, QPalette::ButtonText, VQButtonTextDisabled());
  p.setColor(QPalette::Disabled, QPalette::Highlight, secondarySelectedControlColor());
  return p;
}

// VQThemeStyle fills header sections with the Button brush, so replacing that role in the three
// groups colours them in each state.
QPalette headerPalette() {
  QPalette p = themePalette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Button, headerColor());
    p.setColor(group, QPalette::ButtonText, headerTextColor());
  }
  return p;
}

// The order matters: switching styles can reset the palette, and a palette set without a class
// name overrides earlier class palettes, so the header one goes last. The application takes
// ownership of the style.
void install() {
  QApplication::setStyle(new VQThemeStyle);
  QApplication::setPalette(themePalette());
  QApplication::setPalette(headerPalette(), "QHeaderView");
}

} // namespace VQThemeInstaller
