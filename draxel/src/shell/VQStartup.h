#pragma once
// The program's start function: tool-tip defaults, the theme, one process
// per session, the delegate, and the event loop.
#include <QStringList>

class QApplication;

namespace VQStartup {
// Stores the three tool-tip defaults and applies them to the application
// (wake-up delay through a proxy style, font size, plain-text tips).
void applyToolTipDefaults(QApplication &app);
// Fonts the program names that this platform lacks: "Pica Becker" and
// "Courier10 BT" are drawn with DejaVu Sans and Courier Prime.
void installFontSubstitutions();
// main's body; returns the exit status.
int run(int argc, char **argv);
} // namespace VQStartup
