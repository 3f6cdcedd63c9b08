#pragma once
// Engine values read as program values, one way: numbers keep their C++
// kind, short vectors become VQVector, strings QString, arrays and
// dictionaries QVariantList and QVariantMap, tags the story's tag nodes, pins
// VQPin, handles VQHandle. nil (an invalid QVariant) stays distinct from an
// empty value.

#include "vqbase/vq_asset.h"
#include "vqbase/vq_value.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

class VQStory;

QVariant NSValueFromVQValue(const vq_sptr<zi_value> &value);
QVariant NSObjectFromVQObject(const vq_sptr<zi_object> &object, VQStory *story);
// An asset's metadata converted, with the defaults of missing keys; a null
// asset gives the defaults alone, an asset without metadata nothing.
std::optional<QVariantMap> assetToDict(const vq_sptr<zi_asset> &asset, VQStory *story);
// Sets each default whose key is missing; present entries stay as they are.
QVariantMap &VQAssetDictDefaults(QVariantMap &dict);

double VQMetaDouble(const QString &key, const vq_sptr<zi_dict> &dict);
int32_t VQMetaInt(const QString &key, const vq_sptr<zi_dict> &dict);
QString VQMetaString(const QString &key, const vq_sptr<zi_dict> &dict);
QVariantMap VQMetaDictionary(const QString &key, const vq_sptr<zi_dict> &dict);
