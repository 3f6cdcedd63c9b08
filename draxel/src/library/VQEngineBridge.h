#pragma once
// Shorthands over the value conversion (VQValueConversion.h) that callers of
// the asset wrapper use.

#include "library/VQValueConversion.h"

#include "vqbase/vq_asset.h"

#include <QVariant>
#include <QVariantMap>

class VQStory;

// The one way program text becomes an engine string (UTF-8).
vq_sptr<zi_string> VQEngineString(const QString &text);

inline QVariant VQVariantFromEngine(const vq_sptr<zi_object> &object, VQStory *story = nullptr) {
  return NSObjectFromVQObject(object, story);
}
// A number from a number value or numeric text (C locale); 0 otherwise.
double VQNumberFromEngine(const vq_sptr<zi_object> &object);
// assetToDict, an empty dictionary where it gives nothing.
inline QVariantMap VQAssetToDict(const vq_sptr<zi_asset> &asset, VQStory *story = nullptr) {
  return assetToDict(asset, story).value_or(QVariantMap());
}
