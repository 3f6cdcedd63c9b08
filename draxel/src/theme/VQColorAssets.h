#pragma once
// The application's colour assets: "Colors.json" in the theme's resource
// folder, an object from asset name to colour. Read once, at the first
// look-up; a missing or unreadable file means no assets.

#include <QColor>
#include <QString>

namespace VQColorAssets {
// The colour as stored, or no colour.
QColor named(const QString &name);
} // namespace VQColorAssets
