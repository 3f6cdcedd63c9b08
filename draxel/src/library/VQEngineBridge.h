#pragma once
// Engine values as program values: strings, numbers, arrays and dictionaries
// become QVariant values, tags become the story's tag nodes and handles
// become handle wrappers. Anything else is carried as a wrapper.

#include "vqbase/vq_asset.h"

#include <QVariant>
#include <QVariantMap>

class VQStory;

// The one way program text becomes an engine string (UTF-8).
vq_sptr<zi_string> VQEngineString(const QString &text);

QVariant VQVariantFromEngine(const vq_sptr<zi_object> &object, VQStory *story = nullptr);
// A number from a number value or numeric text (C locale); 0 otherwise.
double VQNumberFromEngine(const vq_sptr<zi_object> &object);
// An asset's metadata with defaults for missing keys ("level" "Clip", "type"
// and "url" empty, "tags" an empty list).
QVariantMap VQAssetToDict(const vq_sptr<zi_asset> &asset, VQStory *story = nullptr);
