#pragma once
// The project video choices as plain values: frame rates and resolutions by
// the labels the pop-ups show. Below the document, so the nodes and the
// theme read them without it; built once, safe from any thread.

#include <QStringList>
#include <QVariantMap>

// Label -> frames per second (int for whole rates, else double).
const QVariantMap &VQVideoFrameRateTable();
// The labels in the order the pop-ups show them.
QStringList VQVideoFrameRateStrings();
// Label -> [width, height] (two ints).
const QVariantMap &VQVideoResolutionTable();
