/*
 * Unwraps library update entries into engine objects and sorts them into assets and story nodes by
 * querying their interfaces. Both target lists are appended to, so one pair can gather several
 * entries.
 */
#include "document/VQUpdateEntries.h"

#include "library/VQAsset.h"
#include "library/VQObject.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_storynode.h"

vq_sptr<zi_object> VQEngineObjectOfEntry(const QVariant &entry) {
  if (entry.metaType() == QMetaType::fromType<std::shared_ptr<VQAsset>>()) {
    const auto asset = entry.value<std::shared_ptr<VQAsset>>();
    return asset ? asset->asset() : nullptr;
  }
  const auto object = VQObjectFromVariant(entry);
  return object ? object->base() : nullptr;
}

void VQCollectUpdateEntry(const vq_sptr<zi_object> &object, std::vector<vq_sptr<zi_object>> &assets,
                          std::vector<vq_sptr<zi_object>> &nodes) {
  if (vq_query<zi_asset>(object)) {
    assets.push_back(object);
  } else if (vq_query<zi_storynode>(object)) {
    nodes.push_back(object);
  } else if (const auto array = vq_query<zi_array>(object)) {
    // Elements are tested one by one: an array of asset, node, asset adds two assets and drops the
    // node.
    for (uint64_t i = 0; i < array->_count(); ++i)
      if (vq_query<zi_asset>(array->_element(i))) assets.push_back(array->_element(i));
  }
}
