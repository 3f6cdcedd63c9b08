// Copying, moving and dragging story nodes: the changed engine nodes and
// assets are returned for the document to install; a move also moves the
// mirror at once so outlines show it before the install.

#include "library/VQLibrary.h"

#include "library/VQEngineBridge.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace {
vq_sptr<zi_asset> movedEngineAsset(const VQStoryNodePtr &node) {
  return node && node->asset() ? node->asset()->asset() : nullptr;
}

// -1 (and anything outside the children) stands for the end.
qint64 resolvedIndex(qint64 index, const VQStoryNodePtr &target) {
  const qint64 count = target->childCount();
  return index < 0 || index > count ? count : index;
}

// Copies depth first. Each copy is a new node with its source's handle, so the assets are shared.
// The destination is passed by reference because adding a child yields a new value, and the caller
// needs the final one.
void copyTree(const vq_sptr<zi_storynode> &source, vq_sptr<zi_storynode> &destination,
              const vq_sptr<zi_library> &library, QSet<QString> &path, std::vector<vq_sptr<zi_object>> &result) {
  const vq_sptr<zi_array> children = source->_children();
  for (uint64_t i = 0; children && i < children->_count(); ++i) {
    // Children are listed by id; one the library does not hold is left out of the copy.
    const vq_sptr<zi_storynode> child = library->_node(vq_query<zi_string>(children->_element(i)));
    if (!child) continue;
    // A damaged project can list a node below itself: copy each once per path.
    const QString id = VQQString(child->_node_id());
    if (path.contains(id)) continue;
    vq_sptr<zi_storynode> childCopy = zi_storynode::create(destination->_node_id(), child->_handle());
    path.insert(id);
    copyTree(child, childCopy, library, path, result);
    // Taken off again so that the same node can be copied under another branch; only repeats below
    // itself are stopped.
    path.remove(id);
    destination = destination->_add_child(childCopy->_node_id());
  }
  // Appended after its children, when its list is final, so the top copy is the last element.
  result.push_back(destination);
}

bool contains(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &node) { return node && nodes.contains(node); }
} // namespace

vq_sptr<zi_array> VQCopyNodeTree(const vq_sptr<zi_storynode> &source, vq_sptr<zi_storynode> &destination,
                                 const vq_sptr<zi_library> &library) {
  std::vector<vq_sptr<zi_object>> result;
  if (source && destination && library) {
    // The source opens the path. If A lists B and B lists A, the copy of A gets a copy of B with
    // nothing below it.
    QSet<QString> path{VQQString(source->_node_id())};
    copyTree(source, destination, library, path, result);
  }
  return vq_array_from(result);
}

// No value means the drop is refused; an empty list means it was accepted but changed nothing.
std::optional<VQObjectList> VQLibrary::dragNodes(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &target,
                                                 qint64 index, bool altDown) {
  bool fromMedia = false;
  // One node that lies directly in a media container makes the whole drag count as coming from
  // media.
  for (const VQStoryNodePtr &node : nodes)
    if (auto parent = node ? node->parent() : nullptr; parent && parent->isMediaContainer()) fromMedia = true;
  if (target && target->isMediaContainer()) {
    if (!fromMedia) return std::nullopt;
    // Within media the nodes are moved, even with Alt held down.
    return moveNodes(nodes, target, index);
  }
  // Media dragged into the story is copied, so its entry in the container remains.
  return fromMedia || altDown ? copyNodes(nodes, target, index) : moveNodes(nodes, target, index);
}

std::shared_ptr<VQAsset> VQLibrary::_autoRenameNode(const VQStoryNodePtr &node, const VQStoryNodePtr &target,
                                                    bool newHandle) {
  const vq_sptr<zi_asset> asset = movedEngineAsset(node);
  if (!asset || !target) return nullptr;
  const QString name = target->nameOfCopyOfChild(node);
  const vq_sptr<zi_dict> entry = vq_dict_of({{zi_string::create("name"), VQEngineString(name)}});
  const vq_sptr<zi_dict> meta = asset->_meta() ? asset->_meta()->_merge(entry) : entry;
  // A copy gets its own handle, so the source asset keeps its name. A move keeps the handle, so
  // the renamed asset replaces the old one.
  const vq_sptr<zi_handle> handle = newHandle ? zi_handle::create(VQEngineString(name)) : asset->_handle();
  return VQAsset::assetWithAsset(zi_asset::create(handle, meta, asset->_object()));
}

VQObjectList VQLibrary::copyNodes(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &target, qint64 index) {
  VQObjectList result;
  if (!target || !target->baseNode()) return result;
  index = resolvedIndex(index, target);
  vq_sptr<zi_storynode> targetNode = target->baseNode();
  vq_sptr<zi_asset> targetAsset = movedEngineAsset(target);
  const vq_sptr<zi_library> lib = library();
  for (const VQStoryNodePtr &node : nodes) {
    // A selected node's selected descendants come along with it.
    if (!node || contains(nodes, node->parent())) continue;
    vq_sptr<zi_asset> asset = movedEngineAsset(node);
    if (!asset || !node->baseNode()) continue;
    // With a free name the copy shares the source's asset. With a taken one it gets a renamed
    // asset under a new handle, which must be in the result for the copy to refer to it.
    if (!nameIsUnique(node->name(), target, false)) {
      auto named = _autoRenameNode(node, target, true);
      result.append(named);
      // The rename gives null only without an asset or a target, and both were checked above.
      asset = named->asset();
    }
    if (targetAsset) targetAsset = VQAssetWithRebuiltGroup(targetAsset, asset, int32_t(index));
    vq_sptr<zi_storynode> copy = zi_storynode::create(targetNode->_node_id(), asset->_handle());
    // Fills the copy's child list before its id goes into the target. The returned array already
    // includes the copy itself as its last element.
    const vq_sptr<zi_array> copies = VQCopyNodeTree(node->baseNode(), copy, lib);
    for (uint64_t i = 0; i < copies->_count(); ++i) result.append(VQObject::newWithObject(copies->_element(i)));
    targetNode = targetNode->_insert_child(copy->_node_id(), uint64_t(index));
    ++index;
  }
  // Returned even when no node was copied, unlike in moveNodes.
  result.append(VQObject::newWithObject(targetNode));
  if (targetAsset) result.append(VQAsset::assetWithAsset(targetAsset));
  return result;
}

// Works in two passes: nodes already in the target are reordered first, then nodes from other
// parents are brought in behind them. The index moves on after each node, so the dragged nodes end
// up next to each other.
VQObjectList VQLibrary::moveNodes(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &target, qint64 index) {
  VQObjectList result;
  if (!target || !target->baseNode()) return result;
  index = resolvedIndex(index, target);
  vq_sptr<zi_storynode> targetNode = target->baseNode();
  vq_sptr<zi_asset> targetAsset = movedEngineAsset(target);
  bool moved = false;

  // Reordering within the target first; positions count after the node left.
  QList<VQStoryNodePtr> others;
  for (const VQStoryNodePtr &node : nodes) {
    if (!node) continue;
    if (node->parent() != target) {
      others.append(node);
      continue;
    }
    const qint64 i = node->indexInParent();
    // With children A, B, C, D, dropping A at 3 gives position 2: once A is out, inserting at 2
    // yields B, C, A, D.
    const qint64 position = index > i ? index - 1 : index;
    // The node already lies where it was dropped. Nothing changes, but the next node has to follow
    // it.
    if (position == i) {
      index = i + 1;
      continue;
    }
    const vq_sptr<zi_string> id = node->baseNode() ? node->baseNode()->_node_id() : nullptr;
    // The engine list and the mirror are reordered in step, because indexInParent reads the mirror
    // for the next node.
    if (id) targetNode = targetNode->_remove_child(id)->_insert_child(id, uint64_t(position));
    node->removeFromParent();
    target->insertChild(node, position);
    index = position + 1;
    moved = true;
  }

  // Look-ups see the nodes changed so far before the library's own; an
  // overlay rather than a new library value per node keeps a large move linear.
  const vq_sptr<zi_library> lib = library();
  QHash<QString, vq_sptr<zi_storynode>> changed;
  const auto nodeWithId = [&](const vq_sptr<zi_string> &id) -> vq_sptr<zi_storynode> {
    if (!id) return nullptr;
    if (auto found = changed.constFind(VQQString(id)); found != changed.constEnd()) return *found;
    return lib ? lib->_node(id) : nullptr;
  };
  const auto record = [&](const vq_sptr<zi_storynode> &node) { changed.insert(VQQString(node->_node_id()), node); };
  QList<VQStoryNodePtr> oldParents;
  auto owner = story();
  for (const VQStoryNodePtr &node : others) {
    // Travels with its selected parent.
    if (contains(nodes, node->parent())) continue;
    const VQStoryNodePtr parent = node->parent();
    // The root, and a node that holds the target, cannot go below it: the
    // subtree would leave the tree as a loop.
    if (!node->baseNode() || !parent || target->isSelfOrAncestor(node.get())) continue;
    vq_sptr<zi_asset> asset = movedEngineAsset(node);
    if (!nameIsUnique(node->name(), target, false)) {
      if (auto named = _autoRenameNode(node, target, false)) {
        result.append(named);
        asset = named->asset();
      }
    }
    vq_sptr<zi_storynode> engineNode = node->baseNode();
    // Read through the overlay: a second node leaving the same parent must start from the list
    // that already lacks the first, or the first would reappear there.
    vq_sptr<zi_storynode> old = nodeWithId(engineNode->_parent_id());
    if (old) {
      old = old->_remove_child(engineNode->_node_id());
      // Each old parent is noted once and appended after the loop, so the result holds its final
      // list and not one value per moved node.
      if (!oldParents.contains(parent)) oldParents.append(parent);
    }
    targetNode = targetNode->_insert_child(engineNode->_node_id(), uint64_t(index));
    engineNode = engineNode->_with_parent(targetNode->_node_id());
    record(targetNode);
    if (old) record(old);
    record(engineNode);
    if (targetAsset) targetAsset = VQAssetWithRebuiltGroup(targetAsset, asset, int32_t(index));
    result.append(VQObject::newWithObject(engineNode));
    // Without an engine node of its own in the library the old parent keeps
    // the one it has rather than losing it.
    if (auto without = VQParentAssetWithoutNode(node, old ? old : parent->baseNode(), owner.get()))
      result.append(without);
    // The mirror changes within the loop, so the name test for the next node sees this one: of two
    // nodes named "Shot" moved into a target without that name, the second is renamed.
    node->removeFromParent();
    target->insertChild(node, index);
    ++index;
    moved = true;
  }
  for (const VQStoryNodePtr &parent : oldParents)
    if (const vq_sptr<zi_storynode> base = parent->baseNode())
      if (auto node = nodeWithId(base->_node_id())) result.append(VQObject::newWithObject(node));
  // A drag that leaves everything in place returns an empty list, so there is nothing to install.
  if (moved) {
    result.append(VQObject::newWithObject(targetNode));
    if (targetAsset) result.append(VQAsset::assetWithAsset(targetAsset));
  }
  return result;
}
