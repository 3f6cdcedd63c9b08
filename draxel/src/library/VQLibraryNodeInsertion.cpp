// New story nodes (a level's node, an existing engine node, one per imported
// asset, a media folder listing nodes) returned for the document to install,
// and the media bin, which is rebuilt in place from the media the story uses.

#include "library/VQLibrary.h"

#include "library/VQEngineBridge.h"
#include "library/VQLevelDefaults.h"
#include "library/VQMediaAssets.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <QHash>
#include <QtDebug>

#include <vector>

namespace {
vq_sptr<zi_asset> engineAsset(const VQStoryNodePtr &node) {
  return node && node->asset() ? node->asset()->asset() : nullptr;
}

vq_sptr<zi_string> idOf(const vq_sptr<zi_storynode> &node) { return node ? node->_node_id() : nullptr; }

// A missing node and a node without a child list both count as zero.
uint64_t childCount(const vq_sptr<zi_storynode> &node) {
  return node && node->_children() ? node->_children()->_count() : 0;
}

// -1 (and anything outside 0...count) stands for the end.
qint64 clamped(qint64 index, qint64 count) { return index < 0 || index > count ? count : index; }

vq_sptr<zi_group> groupOfLevel(const QString &level) { return zi_group::create(VQEngineString(level)); }
} // namespace

// Returns four entries in a fixed order: parent node, new node, new asset, parent asset. Without a
// parent the first and last are made from null.
VQObjectList VQLibrary::createNodeWithName(const QString &name, const QString &level, const VQStoryNodePtr &parent,
                                           qint64 index) {
  vq_sptr<zi_asset> parentAsset = engineAsset(parent);
  const vq_sptr<zi_group> group = groupOfLevel(level);
  // An arc takes its length from the parent clip, so it needs a parent with an asset; without one,
  // "ArcClip" is created like the other levels.
  const vq_sptr<zi_asset> asset = level == QLatin1String("ArcClip") && parentAsset
                                      ? VQCreateArcAsset(name, group, parent->clipLength())
                                      : VQCreateAssetWithLevel(name, level, group);
  if (!parent) qWarning("%s warning: creating root group", "-[VQLibrary createNodeWithName:level:parent:index:]");
  // With three children, both -1 and 7 become 3. Without a parent the index is 0.
  index = clamped(index, parent ? parent->childCount() : 0);
  const vq_sptr<zi_storynode> parentBase = parent ? parent->baseNode() : nullptr;
  // The link is stored on both sides: the new node holds the parent's id, and the parent's new
  // value lists the node's id. Both values must be installed together.
  const vq_sptr<zi_storynode> node = zi_storynode::create(idOf(parentBase), asset->_handle());
  const vq_sptr<zi_storynode> parentNode = parentBase ? parentBase->_insert_child(node->_node_id(), uint64_t(index)) : nullptr;
  // Uses the index of the child insertion, so the parent's group and its child list keep the same
  // order.
  if (parentAsset) parentAsset = VQAssetWithRebuiltGroup(parentAsset, asset, int32_t(index));
  return {VQObject::newWithObject(parentNode), VQObject::newWithObject(node), VQAsset::assetWithAsset(asset),
          VQAsset::assetWithAsset(parentAsset)};
}

VQObjectList VQLibrary::insertNode(const vq_sptr<zi_storynode> &node, const VQStoryNodePtr &parent, qint64 index) {
  const vq_sptr<zi_storynode> parentBase = parent ? parent->baseNode() : nullptr;
  if (!parentBase || !node) return {};
  // Counts the engine node's children, because the insertion below goes into that list and not
  // into the mirror.
  index = clamped(index, qint64(childCount(parentBase)));
  const vq_sptr<zi_storynode> parentNode = parentBase->_insert_child(node->_node_id(), uint64_t(index));
  // The node keeps the id its new parent has just listed; only its parent link is replaced. The
  // list of a former parent is not touched here.
  const vq_sptr<zi_storynode> placed = node->_with_parent(parentNode->_node_id());
  const vq_sptr<zi_library> lib = library();
  const vq_sptr<zi_asset> asset = lib ? lib->_asset(node->_handle()) : nullptr;
  vq_sptr<zi_asset> parentAsset = engineAsset(parent);
  // When the library has no asset for the node, the group stays as it is, and the parent's asset
  // is still returned.
  if (asset && parentAsset) parentAsset = VQAssetWithRebuiltGroup(parentAsset, asset, int32_t(index));
  return {VQObject::newWithObject(parentNode), VQObject::newWithObject(placed), VQAsset::assetWithAsset(parentAsset)};
}

VQObjectList VQLibrary::insertAssets(const VQObjectList &assets, const VQStoryNodePtr &parent, qint64 index) {
  vq_sptr<zi_asset> parentAsset = engineAsset(parent);
  // A null parent also gives a null asset, so this test covers the uses of parent below.
  if (assets.isEmpty() || !parentAsset) return {};
  index = clamped(index, parent->childCount());
  vq_sptr<zi_storynode> parentNode = parent->baseNode();
  const auto owner = story();
  VQObjectList result;
  for (const auto &entry : assets) {
    auto wrapped = std::dynamic_pointer_cast<VQAsset>(entry);
    if (!wrapped) continue;
    // Must run before the engine asset is read, so that the node and the group are made from the
    // updated metadata.
    wrapped->updateMetadataWithStory(owner.get());
    vq_sptr<zi_asset> asset = wrapped->asset();
    if (!asset) continue;
    // An existing creation date is kept. Adding one makes a new engine asset, so it needs a new
    // wrapper or the result would hold the undated asset.
    if (!wrapped->metadata().contains(QStringLiteral("date-created"))) {
      asset = modifyAsset(asset, QStringLiteral("date-created"), VQCurrentDateString());
      wrapped = VQAsset::assetWithAsset(asset);
    }
    const vq_sptr<zi_storynode> node = zi_storynode::create(idOf(parentNode), asset->_handle());
    // Each insertion builds on the one before, which is why the parent's node and asset are
    // appended once, after the loop. Two assets thus give asset, node, asset, node, parent node,
    // parent asset.
    if (parentNode) parentNode = parentNode->_insert_child(node->_node_id(), uint64_t(index));
    parentAsset = VQAssetWithRebuiltGroup(parentAsset, asset, int32_t(index));
    result.append(wrapped);
    result.append(VQObject::newWithObject(node));
    // Keeps the given order: A and B inserted at 1 land at 1 and 2. With a fixed index B would end
    // up before A. Skipped entries do not advance it.
    ++index;
  }
  if (parentNode) result.append(VQObject::newWithObject(parentNode));
  result.append(VQAsset::assetWithAsset(parentAsset));
  return result;
}

VQObjectList VQLibrary::addList(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &parent, const QString &name) {
  const vq_sptr<zi_storynode> parentBase = parent ? parent->baseNode() : nullptr;
  // A folder without a parent node would be unreachable.
  if (nodes.isEmpty() || !parentBase) return {};
  const QString level = QStringLiteral("MediaFolder");
  const vq_sptr<zi_asset> folderAsset = VQCreateAssetWithLevel(name, level, groupOfLevel(level));
  VQObjectList result{VQAsset::assetWithAsset(folderAsset)};
  vq_sptr<zi_storynode> folder = zi_storynode::create(parentBase->_node_id(), folderAsset->_handle());
  for (const VQStoryNodePtr &node : nodes) {
    if (!node || node->isMediaContainer() || !node->baseNode()) continue;
    // A new node with the source's handle: the folder lists the same asset, and the source node
    // stays where it is.
    const vq_sptr<zi_storynode> child = zi_storynode::create(folder->_node_id(), node->baseNode()->_handle());
    // Adding a child yields a new folder value, so the folder is appended only after the loop,
    // when its list is complete. The children's parent links rely on its id staying the same.
    folder = folder->_add_child(child->_node_id());
    result.append(VQObject::newWithObject(child));
  }
  result.append(VQObject::newWithObject(parentBase->_add_child(folder->_node_id())));
  result.append(VQObject::newWithObject(folder));
  return result;
}

// Finds the first media bin under the root, or creates one as the root's first child, then refills
// it from the media in use.
void VQLibrary::updateMediaBin() {
  const VQStoryNodePtr root = rootNode();
  const auto owner = story();
  if (!root || !root->baseNode() || !owner) return;
  VQStoryNodePtr bin;
  for (const VQStoryNodePtr &child : root->children())
    if (child->isMediaBin()) {
      bin = child;
      break;
    }
  if (!bin) {
    const QString level = QStringLiteral("MediaBin");
    const vq_sptr<zi_asset> binAsset = VQCreateAssetWithLevel(QStringLiteral("Media"), level, groupOfLevel(level));
    const vq_sptr<zi_storynode> binNode = zi_storynode::create(root->baseNode()->_node_id(), binAsset->_handle());
    const vq_sptr<zi_storynode> rootBase = root->baseNode()->_insert_child(binNode->_node_id(), 0);
    // The asset, the bin node and the root that lists it go in as one value. The library is set
    // before the mirror is built, so the story node for the bin is made from a library that
    // already holds all three.
    const vq_sptr<zi_library> lib = library()->_add_asset(binAsset)->_with_node(binNode)->_with_node(rootBase);
    setLibrary(lib);
    // The root must hold the node that lists the bin: an edit under the root
    // would otherwise write back a root without it.
    root->updateNode(rootBase, root->asset());
    bin = owner->nodeWithNode(binNode, lib);
    // Position 0 matches the insertion into the engine root above; the two lists must agree.
    if (bin) root->insertChild(bin, 0);
  }
  _updateMediaBinNode(bin, mediaAssets());
}

QList<VQStoryNodePtr> VQLibrary::_updateMediaBinNode(const VQStoryNodePtr &bin, const QList<VQStoryNodePtr> &media) {
  QList<VQStoryNodePtr> result;
  const auto owner = story();
  vq_sptr<zi_storynode> binNode = bin ? bin->baseNode() : nullptr;
  if (!binNode || !owner) return result;
  vq_sptr<zi_library> lib = library();
  std::vector<vq_sptr<zi_storynode>> newNodes;
  // Remembers which folder held a file, so the rebuilt bin puts it back there. When two folders
  // list the same URL, the later one replaces the earlier.
  QHash<QString, VQStoryNodePtr> folderOfUrl;
  QList<VQStoryNodePtr> folders, replaced;
  for (const VQStoryNodePtr &folder : bin->children()) {
    // Noted before the bin is emptied, because afterwards the old nodes can no longer be reached
    // through it.
    replaced.append(folder);
    if (!folder->isMediaFolder() || !folder->baseNode()) continue;
    // A fresh node with the old folder's handle keeps its asset but starts without children; files
    // no longer in use therefore drop out.
    const vq_sptr<zi_storynode> folderNode = zi_storynode::create(binNode->_node_id(), folder->baseNode()->_handle());
    const VQStoryNodePtr folderStory = owner->nodeWithNode(folderNode, lib);
    if (!folderStory) continue;
    folders.append(folderStory);
    for (const VQStoryNodePtr &child : folder->children()) {
      replaced.append(child);
      // A child without a file has nothing to match.
      if (!child->url().isEmpty()) folderOfUrl.insert(child->url(), folderStory);
    }
  }
  bin->removeChildren(false);
  // The replaced nodes leave the story's caches, so counts of a file's users
  // stay true after each rebuild.
  for (const VQStoryNodePtr &node : replaced) owner->uncacheStoryNode(node);
  // The bin keeps its id, parent and handle and loses only its list, so the root's link to it
  // still holds.
  binNode = zi_storynode::create(binNode->_node_id(), binNode->_parent_id(), zi_array::create(), binNode->_handle());

  for (const VQStoryNodePtr &file : media) {
    const vq_sptr<zi_storynode> fileBase = file ? file->baseNode() : nullptr;
    if (!fileBase || file->isMediaContainer()) continue;
    const VQStoryNodePtr folderStory = folderOfUrl.value(file->url());
    if (!folderStory) {
      const vq_sptr<zi_storynode> node = zi_storynode::create(binNode->_node_id(), fileBase->_handle());
      binNode = binNode->_add_child(node->_node_id());
      if (auto made = owner->nodeWithNode(node, lib)) result.append(made);
      newNodes.push_back(node);
      continue;
    }
    const vq_sptr<zi_storynode> node = zi_storynode::create(folderStory->baseNode()->_node_id(), fileBase->_handle());
    const VQStoryNodePtr made = owner->nodeWithNode(node, lib);
    // The new list is stored in the folder's story node, since the next file for this folder and
    // the loop over folders below both read it from there.
    folderStory->updateNode(folderStory->baseNode()->_add_child(node->_node_id()), folderStory->asset());
    if (made) {
      folderStory->addChild(made);
      result.append(made);
    }
    newNodes.push_back(node);
  }
  // Folders join the bin after the loose files, when their lists are complete. With media a, b and
  // c, where b was in folder F, the bin lists a, c, F and F lists b. A folder left empty stays.
  for (const VQStoryNodePtr &folderStory : folders) {
    newNodes.push_back(folderStory->baseNode()->_with_parent(binNode->_node_id()));
    binNode = binNode->_add_child(folderStory->baseNode()->_node_id());
    result.append(folderStory);
  }
  newNodes.push_back(binNode);
  // The nodes enter the library in one step, and the story node of the bin is updated from that
  // library afterwards; earlier it would not find the new children.
  lib = lib->_with_nodes(vq_array_from(newNodes));
  setLibrary(lib);
  if (auto updated = owner->updateStoryNode(binNode, lib)) result.append(updated);
  return result;
}
