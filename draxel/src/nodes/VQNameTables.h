#pragma once
// The fixed title tables of the node wrappers. A stored value is the index of
// its title; no other mapping exists. Made on first use, never destroyed,
// read from any thread.

#include <QStringList>

const QStringList &VQAspectRatioNames();    // "16:9" ... "1:1", then "Custom"
const QStringList &VQFitNames();            // "No Fit", "Fit To Edges"
const QStringList &VQTransitionTypeNames(); // "Cross Dissolve" ... "Fade Out"
const QStringList &VQEaseTypeNames();       // "Constant" ... "Ease In, Ease Out"

// The title at a stored index; "Unknown" for an index that has none.
QString VQNameAt(const QStringList &names, long long index);
// The title of the first aspect ratio within one millionth (relative) of
// ratio; "Custom" when none is (NaN included).
QString aspectRatioTitle(double ratio);
