#pragma once
// The gallery page of inspector parameter rows, one row per control kind.

class QWidget;

// A page of rows in their dark panel; the caller owns it.
QWidget *makeInspectorGalleryPage();
