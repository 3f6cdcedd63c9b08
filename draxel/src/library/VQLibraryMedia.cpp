// Asset edits (arcs, trims, unique names, the project's name) and the media
// side of a library: partly imported and missing assets, reconnection in a
// folder, the media nodes under the root, and the dump.

#include "library/VQLibrary.h"

#include "kit/VQPresenter.h"
#include "library/VQAssetGraphs.h"
#include "library/VQEngineBridge.h"
#include "library/VQMediaExtensions.h"
#include "library/VQMediaFiles.h"
#include "story/VQStory.h"

#include "story/VQStoryNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cstdio>
#include <vector>

namespace {
// Gives a new asset with the same handle and object, so it can stand in for the old one. An asset
// without metadata gets the entries as its metadata.
vq_sptr<zi_asset> withMeta(const vq_sptr<zi_asset> &asset, const vq_sptr<zi_dict> &entries) {
  const vq_sptr<zi_dict> meta = asset->_meta() ? asset->_meta()->_merge(entries) : entries;
  return zi_asset::create(asset->_handle(), meta, asset->_object());
}

// Drops only the last suffix: "take.01.mov" gives "take.01".
QString baseName(const QUrl &url) { return QFileInfo(url.path()).completeBaseName(); }

// A null library or list visits nothing, and elements that are not assets are passed over.
template <class Each> void forEachAsset(const vq_sptr<zi_library> &library, Each each) {
  const vq_sptr<zi_array> assets = library ? library->_assets() : nullptr;
  for (uint64_t i = 0; assets && i < assets->_count(); ++i)
    if (const auto asset = vq_query<zi_asset>(assets->_element(i))) each(asset);
}
} // namespace

// Gives null without an asset, the very same object when the pin is not animated, and a new asset
// otherwise.
vq_sptr<zi_asset> VQLibrary::modifyArcForAsset(const vq_sptr<zi_asset> &asset, const QString &key,
                                               const std::shared_ptr<VQObject> &pin) {
  if (!asset) return nullptr;
  const auto arc = pin ? vq_query<zi_animpin>(pin->base()) : nullptr;
  // Without an animated pin there is nothing to store: the metadata stays.
  if (!arc) return asset;
  return withMeta(asset, vq_dict_of({{VQEngineString(key), arc}}));
}

VQObjectList VQLibrary::trimNode(const VQStoryNodePtr &node, double in, double out) {
  const vq_sptr<zi_asset> asset = node && node->asset() ? node->asset()->asset() : nullptr;
  if (!asset) return {};
  // The second merge works on the result of the first, so one asset carries both entries. With in
  // 2 and out 5 the metadata gets "start" 2.0 and "end" 5.0, stored as passed.
  const vq_sptr<zi_asset> trimmed = withMeta(withMeta(asset, vq_dict_of({{zi_string::create("start"), vq_value_of<double>({in})}})),
                                             vq_dict_of({{zi_string::create("end"), vq_value_of<double>({out})}}));
  return {VQAsset::assetWithAsset(trimmed)};
}

// Compares with the direct children only, by exact text. A node that is already a child of the
// parent counts as taking its own name, so callers ask before placing it. Without a parent there
// are no siblings to clash with.
bool VQLibrary::nameIsUnique(const QString &name, const VQStoryNodePtr &parent, bool showWarning) {
  if (!parent) return true;
  for (const VQStoryNodePtr &child : parent->children()) {
    if (child->name() != name) continue;
    // Copying and moving ask silently, since they rename the node themselves on a clash.
    if (showWarning) {
      VQAlert alert;
      alert.message = QStringLiteral("The name \"%1\" is already taken. Please choose a different name.").arg(name);
      VQPresenter::shared().runAlert(alert);
    }
    return false;
  }
  return true;
}

VQObjectList VQLibrary::renameProject(const QString &name) {
  const VQStoryNodePtr root = rootNode();
  // An unchanged name gives an empty list, so there is nothing to install.
  if (!root || name == root->name() || !root->asset()) return {};
  auto asset = VQAsset::assetWithAsset(modifyAsset(root->asset()->asset(), QStringLiteral("name"), name));
  asset->updateMetadataWithStory(story().get());
  // The mirror's root takes the renamed asset at once and keeps its engine node; the returned
  // asset is the same one.
  root->updateNode(root->baseNode(), asset);
  return {asset};
}

QList<std::shared_ptr<VQAsset>> VQLibrary::partialAssets() const {
  QList<std::shared_ptr<VQAsset>> partial;
  forEachAsset(library(), [&](const vq_sptr<zi_asset> &asset) {
    // A missing status, or one that is not a value, counts as complete. Status 0 is passed over as
    // well, while 1 or -1 puts the asset in the list.
    const auto status = asset->_meta() ? vq_query<zi_value>(asset->_meta()->_value_for_key(zi_string::create("status"))) : nullptr;
    if (status && status->element_as<int32_t>(0) != 0) partial.append(VQAsset::assetWithAsset(asset));
  });
  return partial;
}

QList<std::shared_ptr<VQAsset>> VQLibrary::missingAssets() const {
  QList<std::shared_ptr<VQAsset>> missing;
  // Held once, so the walk and the story's look-ups below use the same library value.
  const vq_sptr<zi_library> lib = library();
  const auto owner = story();
  forEachAsset(lib, [&](const vq_sptr<zi_asset> &asset) {
    const auto text = asset->_meta() ? vq_query<zi_string>(asset->_meta()->_value_for_key(zi_string::create("url"))) : nullptr;
    if (!text || text->_length() == 0) return;
    // Stored texts must form a URL as they are: the "Clip" default with
    // blanks in it forms none and is never missing.
    const QUrl url(VQQString(text), QUrl::StrictMode);
    if (!VQIsMissingLocalFile(url)) return;
    // Without a story, or when the story has no asset for the handle, the missing file is not
    // listed.
    if (auto found = owner ? owner->assetWithHandle(asset->_handle(), lib) : nullptr) missing.append(found);
  });
  return missing;
}

QList<std::shared_ptr<VQAsset>> VQLibrary::reconnectAssets(const QList<std::shared_ptr<VQAsset>> &assets,
                                                           const QUrl &folder) {
  const QHash<QString, QUrl> firstByName = firstMediaFilesByBaseName(folder);
  std::vector<vq_sptr<zi_asset>> changes;
  for (const auto &asset : assets) {
    if (!asset || !asset->asset()) continue;
    // The asset's extension is not part of the key, so one that pointed at "clip.mov" can be
    // reconnected to a "clip.mp4". Assets without a match are left out of the result.
    const auto match = firstByName.constFind(baseName(asset->url));
    if (match == firstByName.constEnd()) continue;
    // Encoding in full stores a blank as %20. missingAssets parses the stored text strictly, and a
    // raw blank would form no URL there.
    changes.push_back(modifyAsset(asset->asset(), QStringLiteral("url"), match->toString(QUrl::FullyEncoded)));
  }
  // Re-read from the new files; the caller installs them, as one undoable change.
  QList<std::shared_ptr<VQAsset>> result;
  if (changes.empty()) return result;
  const vq_sptr<zi_array> refreshed = VQRefreshAssetsFromMedia(vq_array_from(changes));
  for (size_t i = 0; refreshed && i < refreshed->_count(); ++i)
    if (const auto asset = vq_query<zi_asset>(refreshed->_element(i))) result.append(VQAsset::assetWithAsset(asset));
  return result;
}

QList<VQStoryNodePtr> VQLibrary::_mediaAssetsForNode(const VQStoryNodePtr &node) const {
  if (!node) return {};
  // Lets a single childless node with a file stand for itself. It also catches a child below that
  // has a file but is no leaf: the recursive call returns it from here.
  if (!node->isMediaContainer() && !node->isExternal() && node->childCount() == 0 && !node->url().isEmpty())
    return {node};
  QList<VQStoryNodePtr> found;
  for (const VQStoryNodePtr &child : node->children()) {
    // Skips the whole subtree, so media listed only in a container does not count as used by the
    // story.
    if (child->isMediaContainer() || child->isExternal()) continue;
    if (child->isLeafNode() && child->childCount() == 0 && !child->url().isEmpty())
      found.append(child);
    else
      found.append(_mediaAssetsForNode(child));
  }
  return found;
}

// Keeps the first node in tree order for each URL text: nodes for a.mov, b.mov and a.mov again
// give two entries.
QList<VQStoryNodePtr> VQLibrary::mediaAssets() const {
  QList<VQStoryNodePtr> kept;
  QSet<QString> urls;
  for (const VQStoryNodePtr &node : _mediaAssetsForNode(rootNode()))
    if (!urls.contains(node->url())) {
      urls.insert(node->url());
      kept.append(node);
    }
  return kept;
}

bool VQLibrary::containsNode(const VQStoryNodePtr &node) const {
  const vq_sptr<zi_storynode> base = node ? node->baseNode() : nullptr;
  const vq_sptr<zi_library> lib = library();
  // Looked up by id, so a different value of the same node also counts as contained.
  return base && lib && lib->_node(base->_node_id());
}

void VQLibrary::dump() const {
  const VQStoryNodePtr root = rootNode();
  std::printf("Library Root handle = %p\n", root ? static_cast<const void *>(root->handle().get()) : nullptr);
  VQDumpLibrary(library());
}
