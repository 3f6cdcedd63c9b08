#pragma once
// Makes the dark theme the application's: the Fusion style (flat header
// sections) and a palette in
// which the platform colours the palette answers for (text, selection,
// headers) are the theme's, so Qt's own controls draw with them too.

#include <QPalette>

namespace VQThemeInstaller {
// The application palette of the theme.
QPalette themePalette();
// The palette of header views (their sections are the header colours).
QPalette headerPalette();
// Installs style and palettes; call after the QApplication exists.
void install();
} // namespace VQThemeInstaller
