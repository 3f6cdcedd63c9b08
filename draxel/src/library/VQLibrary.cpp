/*
 * Holds the current engine library and keeps the story's node objects in step with it. Engine
 * edits return a new library value, which is installed by swapping the held pointer; the story
 * then refreshes the nodes that the changed assets and engine nodes belong to. The lock covers a
 * single read or swap of the library or root pointer, not a whole edit. The modify functions leave
 * the installed library alone, so their results must be installed separately. The story is held
 * weakly, and without it there are no nodes to refresh.
 */
#include "library/VQLibrary.h"

#include "library/VQEngineBridge.h"
#include "library/VQLibraryDifference.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story/VQStoryStructure.h"
#include "timeline_model/VQNormalizedFrameRate.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <QtDebug>

#include <cmath>
#include <vector>

VQLibrary::VQLibrary() : library_(zi_library::create()) {}

VQLibrary::VQLibrary(const vq_sptr<zi_library> &library, const std::shared_ptr<VQStory> &story)
    : library_(library), story_(story) {}

std::shared_ptr<VQLibrary> VQLibrary::libraryWithLibrary(const vq_sptr<zi_library> &library,
                                                         const std::shared_ptr<VQStory> &story) {
  auto result = std::make_shared<VQLibrary>(library, story);
  result->readLibrary();
  return result;
}

void VQLibrary::readLibrary() {
  const vq_sptr<zi_library> lib = library();
  const vq_sptr<zi_storynode> root = lib ? lib->_root() : vq_sptr<zi_storynode>();
  if (!root) {
    qWarning("%s error: library has no root", "-[VQLibrary readLibrary]");
    return;
  }
  auto owner = story();
  VQStoryNodePtr rootNode = owner ? owner->nodeWithNode(root, lib) : nullptr;
  // Set before the check, so a failed read clears the former root instead of leaving a mirror of
  // another library.
  setRootNode(rootNode);
  if (!rootNode) {
    qWarning("%s error: failed to process root node", "-[VQLibrary readLibrary]");
    return;
  }
  // The owner cannot be null here, because rootNode was obtained from it.
  owner->addChildrenToNode(rootNode, root, lib);
}

vq_sptr<zi_library> VQLibrary::library() const {
  // The pointer is copied under the lock, so the caller's value stays alive even if another one is
  // installed meanwhile.
  std::lock_guard guard(lock_);
  return library_;
}

void VQLibrary::setLibrary(const vq_sptr<zi_library> &library) {
  std::lock_guard guard(lock_);
  library_ = library;
}

VQStoryNodePtr VQLibrary::rootNode() const {
  std::lock_guard guard(lock_);
  return rootNode_;
}

void VQLibrary::setRootNode(const VQStoryNodePtr &root) {
  std::lock_guard guard(lock_);
  rootNode_ = root;
}

QString VQLibrary::name() const {
  auto root = rootNode();
  return root ? root->name() : QString();
}

std::optional<QList<VQStoryNodePtr>> VQLibrary::replaceAsset(const std::shared_ptr<VQObject> &object) {
  auto asset = object ? vq_query<zi_asset>(object->base()) : vq_sptr<zi_asset>();
  if (!asset) return std::nullopt;
  const vq_sptr<zi_library> lib = library();
  // Without a held library the asset goes into a fresh empty one. The install happens even when
  // the story is gone and the result is nullopt.
  setLibrary((lib ? lib : zi_library::create())->_add_asset(asset));
  auto owner = story();
  return owner ? owner->updateNodesWithAsset(asset) : std::nullopt;
}

namespace {
template <class T> std::vector<vq_sptr<T>> elementsOf(const vq_sptr<zi_array> &array) {
  std::vector<vq_sptr<T>> found;
  // Nulls and elements of another type are skipped; a null array gives an empty vector.
  for (uint64_t i = 0; array && i < array->_count(); ++i)
    if (auto element = vq_query<T>(array->_element(i))) found.push_back(element);
  return found;
}
} // namespace

QList<VQStoryNodePtr> VQLibrary::replaceAssets(const vq_sptr<zi_array> &assets, const vq_sptr<zi_array> &nodes) {
  vq_sptr<zi_library> lib = library();
  if (!lib) lib = zi_library::create();
  // Both edits are made on the local value and installed once, so no reader gets the new assets
  // without the new nodes.
  if (assets) lib = lib->_replace_assets(assets);
  if (nodes) lib = lib->_with_nodes(nodes);
  setLibrary(lib);
  return relink(elementsOf<zi_asset>(assets), elementsOf<zi_storynode>(nodes), lib);
}

std::optional<QList<VQStoryNodePtr>> VQLibrary::installChanges(const vq_sptr<zi_library> &target) {
  const vq_sptr<zi_library> installed = library();
  if (!installed || !target || !rootNode()) return std::nullopt;
  // Compared before anything is installed, so a nullopt leaves the library as it was and the
  // caller can still read the target whole.
  std::optional<VQLibraryDifference> difference = VQDifferenceOfLibraries(*installed, *target);
  if (!difference) return std::nullopt;
  setLibrary(target);
  return relink(difference->assets, difference->nodes, target);
}

QList<VQStoryNodePtr> VQLibrary::relink(const std::vector<vq_sptr<zi_asset>> &assets,
                                        const std::vector<vq_sptr<zi_storynode>> &nodes,
                                        const vq_sptr<zi_library> &lib) {
  QList<VQStoryNodePtr> updated;
  auto owner = story();
  if (!owner) return updated;
  // Results are appended without removing duplicates, so a node may be listed twice when its asset
  // and its engine node both changed.
  for (const auto &asset : assets)
    if (auto changed = owner->updateNodesWithAsset(asset)) updated.append(*changed);
  // Every node is emptied before any is re-linked, so a node that moved
  // between two changed parents ends up under its new one only.
  for (const auto &node : nodes)
    if (!node->_is_deleted()) owner->resetStoryNode(node, lib);
  // Deleted nodes, left out of the reset above, are passed on here too.
  for (const auto &node : nodes)
    if (auto storyNode = owner->updateStoryNode(node, lib)) updated.append(storyNode);
  return updated;
}

vq_sptr<zi_asset> VQLibrary::modifyAsset(const vq_sptr<zi_asset> &asset, const QString &key, const QString &value) {
  if (!asset) return {};
  const vq_sptr<zi_string> v = VQEngineString(value);
  vq_sptr<zi_dict> meta = asset->_meta() ? asset->_meta() : zi_dict::create();
  if (!key.contains(QLatin1Char('/'))) {
    meta = meta->_merge(vq_dict_of({{VQEngineString(key), v}}));
  } else {
    const QStringList parts = key.split(QLatin1Char('/'));
    const vq_sptr<zi_string> first = VQEngineString(parts.first());
    // The merge at the end replaces the whole value under the first part, so its old entries are
    // merged in beforehand. With F holding {A: 1}, the key "F/L" and value "2" give F {A: 1, L:
    // 2}. A value there that is no dictionary is replaced by the single new entry.
    vq_sptr<zi_dict> inner = vq_query<zi_dict>(meta->_value_for_key(first));
    const vq_sptr<zi_dict> entry = vq_dict_of({{VQEngineString(parts.last()), v}});
    inner = inner ? inner->_merge(entry) : entry;
    meta = meta->_merge(vq_dict_of({{first, inner}}));
  }
  // The handle is kept, so the result stands for the same asset when it is installed.
  return zi_asset::create(asset->_handle(), meta, asset->_object());
}

VQObjectList VQLibrary::modifyNode(const VQStoryNodePtr &node, const QString &key, const QString &value) {
  if (!node || !node->asset()) return {};
  vq_sptr<zi_asset> changed = modifyAsset(node->asset()->asset(), key, value);
  // Must come before the metadata is set below: without a story the new asset takes its metadata
  // from the node's data, which has to contain the new value already.
  node->setValue(value, key);
  auto asset = VQAsset::assetWithAsset(changed);
  if (auto owner = story())
    asset->updateMetadataWithStory(owner.get());
  else
    asset->setMeta(node->data());
  // The node shows the change at once, but the library still holds the old asset until the
  // returned one is installed, for example with replaceAsset.
  node->setAsset(asset);
  return {asset};
}
