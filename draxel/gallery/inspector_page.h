#pragma once
// The gallery page of inspector parameter rows, one row per control kind.

class QWidget;

#include <QString>

// A page of rows in their dark panel: "inspector" (numbers),
// "inspector-choices", "inspector-story" or "inspector-arc"; the caller owns it.
QWidget *makeInspectorGalleryPage(const QString &name);
