#pragma once
// Reading the entries of a library update ("VQObject", "AssetList").

#include "vqbase/vq_object.h"

#include <QVariant>

#include <vector>

// The engine object of an entry: a VQAsset's asset or a VQObject's base.
vq_sptr<zi_object> VQEngineObjectOfEntry(const QVariant &entry);
// Sorts one entry into assets and story nodes; an array gives its assets, in
// order, and anything else nothing.
void VQCollectUpdateEntry(const vq_sptr<zi_object> &object, std::vector<vq_sptr<zi_object>> &assets,
                          std::vector<vq_sptr<zi_object>> &nodes);
