// Removing story nodes: a removed node's engine node is marked deleted (the
// install drops its id), its parent's node and group lose it, and the mirror
// loses it at once. Files deleted from the media bin leave the whole story.

#include "library/VQLibrary.h"

#include "story/VQStory.h"
#include "story/VQStoryNode.h"

QList<QList<VQStoryNodePtr>> VQLibrary::_sortNodesByParent(const QList<VQStoryNodePtr> &nodes) {
  QList<QList<VQStoryNodePtr>> groups;
  for (const VQStoryNodePtr &node : nodes) {
    if (!node) continue;
    const VQStoryNodePtr parent = node->parent();
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const QList<VQStoryNodePtr> &g) { return g.first()->parent() == parent; });
    if (group != groups.end())
      group->append(node);
    else
      groups.append({node});
  }
  return groups;
}

VQObjectList VQLibrary::removeNodes(const QList<VQStoryNodePtr> &nodes) {
  VQObjectList result;
  for (const QList<VQStoryNodePtr> &group : _sortNodesByParent(nodes)) {
    const VQStoryNodePtr parent = group.first()->parent();
    result.append(parent && parent->isMediaContainer() ? removeAllCopiesOfNodes(group) : removeNodes(group, parent));
  }
  return result;
}

VQObjectList VQLibrary::removeAllCopiesOfNodes(const QList<VQStoryNodePtr> &nodes) {
  QList<VQStoryNodePtr> all;
  const auto owner = story();
  const VQStoryNodePtr root = rootNode();
  QList<vq_sptr<zi_handle>> kept;
  for (const VQStoryNodePtr &node : nodes) {
    const auto users = node && owner ? owner->nodesForHandle(node->handle()) : std::nullopt;
    if (!users) continue;
    all.append(*users);
    // The root cannot be removed: the asset it shows must stay.
    if (root && users->contains(root)) kept.append(node->handle());
  }
  VQObjectList result;
  for (const QList<VQStoryNodePtr> &group : _sortNodesByParent(all)) result.append(removeNodes(group, group.first()->parent()));
  result.removeIf([&](const std::shared_ptr<VQObject> &entry) {
    const auto asset = std::dynamic_pointer_cast<VQAsset>(entry);
    const vq_sptr<zi_asset> engine = asset ? asset->asset() : nullptr;
    return engine && !engine->_object() && std::any_of(kept.begin(), kept.end(), [&](const vq_sptr<zi_handle> &h) {
             return zi_handle::compare(h.get(), engine->_handle().get()) == 0;
           });
  });
  return result;
}

VQObjectList VQLibrary::removeNodes(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &parent) {
  VQObjectList result;
  vq_sptr<zi_storynode> parentNode = parent ? parent->baseNode() : nullptr;
  if (!parentNode || nodes.isEmpty()) return result;
  const auto owner = story();
  const bool fromMedia = parent->isMediaContainer();
  std::shared_ptr<VQAsset> parentAsset;
  for (const VQStoryNodePtr &node : nodes) {
    const vq_sptr<zi_storynode> base = node ? node->baseNode() : nullptr;
    if (!base || node->parent() != parent) continue;
    parentNode = parentNode->_remove_child(base->_node_id());
    const vq_sptr<zi_storynode> deleted = base->_mark_deleted();
    result.append(VQObject::newWithObject(deleted));
    // Each drop starts from the group the previous one left in the parent.
    if (auto without = VQParentAssetWithoutNode(node, parentNode, owner.get())) parentAsset = without;
    node->updateNode(deleted, node->asset());
    node->removeFromParent();
    if (owner) owner->uncacheStoryNode(node);
    if (fromMedia)
      if (const vq_sptr<zi_asset> asset = node->asset() ? node->asset()->asset() : nullptr)
        result.append(VQAsset::assetWithAsset(zi_asset::create(asset->_handle(), asset->_meta(), nullptr)));
  }
  // The parent holds its new node even when its group had nothing to drop:
  // a later group of the same removal with this parent starts from it.
  if (parent->baseNode() != parentNode) parent->updateNode(parentNode, parent->asset());
  if (parentAsset) result.append(parentAsset);
  result.append(VQObject::newWithObject(parentNode));
  return result;
}

VQObjectList VQLibrary::removeNode(const VQStoryNodePtr &node) {
  VQObjectList result;
  const VQStoryNodePtr parent = node ? node->parent() : nullptr;
  if (!parent) return result;
  const vq_sptr<zi_storynode> parentBase = parent->baseNode(), base = node->baseNode();
  if (parentBase && base) {
    const vq_sptr<zi_storynode> parentNode = parentBase->_remove_child(base->_node_id());
    const vq_sptr<zi_storynode> deleted = base->_mark_deleted();
    result.append(VQObject::newWithObject(parentNode));
    result.append(VQObject::newWithObject(deleted));
    const auto owner = story();
    if (auto without = VQParentAssetWithoutNode(node, parentNode, owner.get())) result.append(without);
    node->updateNode(deleted, node->asset());
    if (owner) owner->uncacheStoryNode(node);
  }
  node->removeFromParent();
  return result;
}
