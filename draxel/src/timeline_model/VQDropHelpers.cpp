/*
 * Turns dropped addresses and drag stash keys into wrapped engine objects. Addresses go through
 * the asset maker, while keys are looked up in the stash, whose entries are maps holding the live
 * asset or story node under a fixed name. The single-item functions answer null when nothing
 * usable is found, and the list functions leave those items out.
 */
#include "timeline_model/VQDropHelpers.h"

#include "timeline_model/VQEngineReading.h"

#include "library/VQAsset.h"
#include "library/VQDragDropStash.h"
#include "library/VQMediaAssets.h"
#include "story/VQStoryNode.h"

namespace {

// The stash entry's value under name (entries are dictionaries of live objects).
QVariant stashed(const QString &key, const QString &name) {
  // An entry that is not a map gives an invalid QVariant, which the callers' value() turns into a
  // null pointer.
  const QVariant entry = VQDragDropStash::stash().entry(key);
  return entry.typeId() == QMetaType::QVariantMap ? entry.toMap().value(name) : QVariant();
}

} // namespace

std::shared_ptr<VQObject> VQObjectAssetFromURL(const QUrl &url) {
  vq_sptr<zi_asset> asset = VQAssetFromURL(url);
  return asset ? VQObject::newWithObject(asset) : nullptr;
}

VQObjectList VQObjectAssetsFromURLs(const QList<QUrl> &urls) {
  VQObjectList assets;
  for (const QUrl &url : urls)
    if (auto asset = VQObjectAssetFromURL(url))
      assets.append(asset);
  return assets;
}

std::shared_ptr<VQObject> VQStashedAsset(const QString &key) {
  const auto asset = stashed(key, QStringLiteral("VQAsset")).value<std::shared_ptr<VQAsset>>();
  vq_sptr<zi_asset> engine = asset ? asset->asset() : nullptr;
  if (!engine)
    return nullptr;
  // Read from the engine metadata: the wrapper's cached fields are not for worker threads.
  vq_sptr<zi_dict> meta = engine->_meta();
  // A substring test, so a longer type containing the word is refused as well; a missing type
  // reads as an empty string and passes.
  if (VQStringOf(meta ? meta->_value_for_key(VQKey("type")) : nullptr).contains(QLatin1String("external")))
    return nullptr;
  return VQObject::newWithObject(engine);
}

// Skipped keys leave no gap, so the result can be shorter than the keys and its positions need not
// match theirs.
VQObjectList VQStashedAssets(const QStringList &keys) {
  VQObjectList assets;
  for (const QString &key : keys)
    if (auto asset = VQStashedAsset(key))
      assets.append(asset);
  return assets;
}

std::shared_ptr<VQObject> VQStashedStoryNode(const QString &key) {
  const auto node = stashed(key, QStringLiteral("VQStoryNode")).value<VQStoryNodePtr>();
  return node ? VQObject::newWithObject(node->baseNode()) : nullptr;
}
