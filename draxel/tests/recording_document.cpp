#include "recording_document.h"

#include "library/VQAsset.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_storynode.h"

#include <vector>

namespace {
// Assets and story nodes of one entry: an asset, a story node, or an array of assets.
void collect(const vq_sptr<zi_object> &object, std::vector<vq_sptr<zi_object>> &assets,
             std::vector<vq_sptr<zi_object>> &nodes) {
  if (vq_query<zi_asset>(object)) {
    assets.push_back(object);
  } else if (vq_query<zi_storynode>(object)) {
    nodes.push_back(object);
  } else if (auto array = vq_query<zi_array>(object)) {
    for (uint64_t i = 0; i < array->_count(); ++i)
      if (vq_query<zi_asset>(array->_element(i))) assets.push_back(array->_element(i));
  }
}

vq_sptr<zi_object> engineOf(const QVariant &entry) {
  if (entry.metaType() == QMetaType::fromType<std::shared_ptr<VQAsset>>()) {
    const auto asset = entry.value<std::shared_ptr<VQAsset>>();
    return asset ? asset->base() : nullptr;
  }
  const auto object = VQObjectFromVariant(entry);
  return object ? object->base() : nullptr;
}
} // namespace

void RecordingDocument::updateAssets(const QVariantMap &change) {
  std::vector<vq_sptr<zi_object>> assets, nodes;
  if (change.contains(QStringLiteral("VQObject")))
    collect(engineOf(change.value(QStringLiteral("VQObject"))), assets, nodes);
  else
    for (const QVariant &entry : change.value(QStringLiteral("AssetList")).toList()) collect(engineOf(entry), assets, nodes);
  if (assets.empty() && nodes.empty()) return;
  library_->replaceAssets(vq_array_from(assets), vq_array_from(nodes));
  if (change.value(QStringLiteral("updateMedia")).toBool()) {
    ++mediaUpdates;
    library_->updateMediaBin();
  }
  changes.append(change);
  titles.append(change.value(QStringLiteral("title")).toString());
}

VQStory *RecordingDocument::story() { return library_ ? library_->story().get() : nullptr; }

void RecordingDocument::tagsChanged() {
  ++tagChanges;
  if (VQStory *s = story(); s && s->tags()) s->setTags(s->readTags(s->readTagNodes(s->tags())));
}
