#pragma once
// The selection info the mediator hands the inspector pane: {"summary": the
// header, tab name: array of parameter dictionaries}. Equality is by value:
// engine wrappers compare by engine value, pins by pin, icons by image key,
// so an unchanged selection never rebuilds its controls.

#include "theme/VQImage.h"

#include <QVariant>
#include <QVariantMap>

Q_DECLARE_METATYPE(VQImage)

bool VQSelectionInfoEqual(const QVariant &a, const QVariant &b);
inline bool VQSelectionInfoEqual(const QVariantMap &a, const QVariantMap &b) {
  return VQSelectionInfoEqual(QVariant(a), QVariant(b));
}
