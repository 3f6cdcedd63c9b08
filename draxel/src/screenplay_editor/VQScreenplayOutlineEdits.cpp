// The outline's own edits: drag and drop of rows (reorder and regroup),
// deletion of nodes, and switching a node to another version of its asset.
// Each builds new engine values from the current ones and posts them as one
// library change; the document installs it before the post returns, so the
// rows can be selected afterwards in the rebuilt outline.

#include "screenplay_editor/VQScreenplayEditorViewController.h"

#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"
#include "library/VQEngineBridge.h"
#include "screenplay_editor/VQScreenplayNodePasteboard.h"
#include "screenplay_editor/VQScreenplayOutlineModel.h"
#include "story/VQVersionControl.h"
#include "ui/VQOutlineView.h"

#include "vqtimeline/vq_group.h"

namespace {
QVariant wrapped(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }

// The node less the clips of child (its handle and group); unchanged when it is no group.
vq_sptr<zi_object> withoutClipsOf(const vq_sptr<zi_object> &group, const VQScreenplayNode &child) {
  const auto timeline = vq_query<zi_group>(group);
  const vq_sptr<zi_group> reduced = timeline ? timeline->_drop_child(child.handle(), child.group()) : nullptr;
  return reduced ? vq_sptr<zi_object>(reduced) : group;
}

// Takes the group separately from the node, so that a caller can build the asset from a group it
// has just changed; handle and meta stay the node's own.
vq_sptr<zi_asset> assetOf(const VQScreenplayNode &node, const vq_sptr<zi_object> &group) {
  return zi_asset::create(node.handle(), node.meta(), vq_query<zi_instance>(group));
}

// Ids are compared as text, so two separate engine values of the same story node count as equal.
QString idText(const vq_sptr<zi_storynode> &node) { return node ? VQQString(node->_node_id()) : QString(); }
} // namespace

// Keeps one entry for each story node id or asset handle, so a change list built in steps ends
// with the latest value of each. If a parent loses two children in turn, its first reduced value
// is replaced in place by the second, which lacks both. An object that is neither a story node nor
// an asset matches nothing and is appended.
QVariantList VQScreenplayEditorViewController::addUniqueObject(const QVariant &object, const QVariantList &list) {
  const std::shared_ptr<VQObject> wrapper = VQObjectFromVariant(object);
  const vq_sptr<zi_object> base = wrapper ? wrapper->base() : nullptr;
  const auto node = vq_query<zi_storynode>(base);
  const auto asset = node ? nullptr : vq_query<zi_asset>(base);
  QVariantList result = list;
  bool replaced = false;
  for (QVariant &entry : result) {
    const std::shared_ptr<VQObject> other = VQObjectFromVariant(entry);
    const vq_sptr<zi_object> otherBase = other ? other->base() : nullptr;
    bool same = false;
    if (node) {
      const auto otherNode = vq_query<zi_storynode>(otherBase);
      same = otherNode && idText(otherNode) == idText(node);
    } else if (asset) {
      const auto otherAsset = vq_query<zi_asset>(otherBase);
      same = otherAsset && zi_handle::compare(otherAsset->_handle().get(), asset->_handle().get()) == 0;
    }
    if (same) {
      entry = object;
      replaced = true;
    }
  }
  if (!replaced) result << object;
  return result;
}

// Writes only uid and version of each node, in the order given; draggedNodes uses them to find the
// nodes again. When no node qualifies the result is empty, and the outline model then starts no
// drag.
QByteArray VQScreenplayEditorViewController::pasteboardData(const QList<VQScreenplayNodePtr> &nodes) const {
  QList<VQScreenplayNodeReference> rows;
  for (const VQScreenplayNodePtr &node : nodes) {
    // Only a node with an engine object can be dragged.
    if (!node || !node->group() || !node->handle()) continue;
    rows << VQScreenplayNodeReference{VQQString(node->handle()->_uid()), VQQString(node->handle()->_version())};
  }
  return rows.isEmpty() ? QByteArray() : VQScreenplayNodePasteboardData(rows);
}

// Resolves the dragged rows to this editor's nodes, all or nothing: a drag from another process,
// unreadable data or a single row without a node gives nullopt, so a drop never moves just a part
// of what was dragged.
std::optional<QList<VQScreenplayNodePtr>> VQScreenplayEditorViewController::draggedNodes(const VQDragInfo &info) const {
  if (!info.fromThisProcess || !info.hasFormat(VQScreenplayNodeType)) return std::nullopt;
  const auto rows = VQScreenplayNodePasteboardRows(info.dataForFormat(VQScreenplayNodeType));
  if (!rows) return std::nullopt;
  QList<VQScreenplayNodePtr> nodes;
  for (const VQScreenplayNodeReference &row : *rows) {
    const vq_sptr<zi_handle> handle = zi_handle::find(VQEngineString(row.uid), VQEngineString(row.version));
    const VQScreenplayNodePtr node = handle ? assetTableNode(VQObject::newWithObject(handle)) : nullptr;
    if (!node) return std::nullopt;
    // A row listed twice moves once.
    if (!nodes.contains(node)) nodes << node;
  }
  return nodes;
}

// Changes nothing, since it answers while the drag is still moving; acceptDrop asks it once more
// before it edits. No item stands for the top level, so the root becomes the target.
bool VQScreenplayEditorViewController::validateDrop(const VQDragInfo &info, const VQScreenplayNodePtr &item,
                                                    int childIndex) const {
  const auto dragged = draggedNodes(info);
  if (!dragged || !root_) return false;
  const VQScreenplayNodePtr target = item ? item : root_;
  for (const VQScreenplayNodePtr &node : *dragged) {
    if (node->level() == QLatin1String("Show")) return false;
    // Shots change their order inside their own scene only.
    if (node->isShot() && !(item && item->childNodes().contains(node))) return false;
  }
  // Walks from the target up to the root. Meeting a dragged node on the way means the target is
  // that node or lies inside it, and the move would make the node its own ancestor.
  for (VQScreenplayNodePtr up = target; up; up = up->parentNode())
    if (dragged->contains(up)) return false;
  if (target->isShot()) return false;
  // Scenes do not nest: a scene may take in its own shots, but no other scene.
  if (target->isScene())
    for (const VQScreenplayNodePtr &node : *dragged)
      if (node->isScene()) return false;
  // A drop onto a row, rather than between two rows, arrives with index -1 and is refused here.
  return childIndex >= 0;
}

// Works in two passes: the first takes each dragged node out of its parent, the second inserts
// them one after another into the target. Story nodes (the order of children) and groups (their
// clips) are separate structures, so both are edited at each step. Everything is collected in one
// list and posted once at the end.
bool VQScreenplayEditorViewController::acceptDrop(const VQDragInfo &info, const VQScreenplayNodePtr &item,
                                                  int childIndex) {
  // What validation refuses (a node into itself, below a shot) is never built.
  if (!validateDrop(info, item, childIndex)) return false;
  const auto dragged = draggedNodes(info);
  const VQScreenplayNodePtr target = item ? item : root_;
  // Top-level row 0 is the title row: top-level index 1 is the root's child 0.
  int index = item ? childIndex : childIndex - 1;
  QVariantList changes;
  for (const VQScreenplayNodePtr &node : *dragged) {
    const VQScreenplayNodePtr parent = node->parentNode();
    if (!parent || !parent->storyNode() || !node->storyNode()) continue;
    // The reduced group and story node are stored on the parent at once, so that the next dragged
    // node with the same parent starts from them. Working from the old values would bring the node
    // just removed back.
    parent->setGroup(withoutClipsOf(parent->group(), *node));
    const vq_sptr<zi_asset> parentAsset = assetOf(*parent, parent->group());
    parent->setStoryNode(parent->storyNode()->_remove_child(node->storyNode()->_node_id()));
    changes = addUniqueObject(wrapped(parent->storyNode()), changes);
    changes = addUniqueObject(wrapped(parentAsset), changes);
    // Moving down inside one parent: the node's own place no longer counts.
    if (parent == target && node->indexPath().last() < index) --index;
  }
  if (!target->storyNode()) return false;
  // From here on the target is built in local values. They are read after the first pass because
  // the target may itself have been one of the parents that lost a child.
  vq_sptr<zi_storynode> targetNode = target->storyNode();
  vq_sptr<zi_object> targetGroup = target->group();
  const QString targetId = idText(targetNode);
  for (const VQScreenplayNodePtr &node : *dragged) {
    if (!node->storyNode()) continue;
    // If the target has no group, or the group returns nothing, the group stays as it was and only
    // the story order changes.
    if (const auto group = vq_query<zi_group>(targetGroup))
      if (const vq_sptr<zi_group> taken =
              group->_take_child(node->handle(), int32_t(index), vq_query<zi_group>(node->group()), node->meta()))
        targetGroup = taken;
    // An index past the end (or negative) appends.
    targetNode = targetNode->_insert_child(node->storyNode()->_node_id(), uint64_t(qint64(index)));
    // A node that stays under the same parent keeps its parent id, so a plain reorder needs no new
    // value for the node itself.
    if (VQQString(node->storyNode()->_parent_id()) != targetId)
      changes = addUniqueObject(wrapped(node->storyNode()->_with_parent(targetNode->_node_id())), changes);
    // The next node goes right behind this one, which keeps the dragged order: two nodes dropped
    // at index 2 end at 2 and 3.
    ++index;
  }
  target->setGroup(targetGroup);
  target->setStoryNode(targetNode);
  // If the target was also a source parent, the list still holds its value from the first pass.
  // These two calls replace that value, so the posted target has the insertions too.
  changes = addUniqueObject(wrapped(targetNode), changes);
  changes = addUniqueObject(wrapped(assetOf(*target, targetGroup)), changes);
  updateLibrary(changes);
  // The document installed the change: the rows are rebuilt.
  outlineView_->selectionModel()->clearSelection();
  // The indexes are looked up only now, because the rebuild invalidates earlier ones. Select adds
  // to the selection, so the rows chosen by earlier turns of the loop stay selected.
  for (const VQScreenplayNodePtr &node : *dragged)
    outlineView_->selectionModel()->select(outlineModel_->indexForNode(node.get()),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  return true;
}

// Detaches the nodes rather than erasing them: each gets a new parent id and leaves its parent's
// child list and clips. No entry that removes an asset or story node from the library is posted.
void VQScreenplayEditorViewController::deleteScreenplayNodes(const QList<VQScreenplayNodePtr> &nodes) {
  QVariantList changes, parents;
  vq_sptr<zi_library> library = lib_;
  for (const VQScreenplayNodePtr &node : nodes) {
    const vq_sptr<zi_storynode> story = node ? node->storyNode() : nullptr;
    if (!story) continue;
    const vq_sptr<zi_string> parentId = story->_parent_id();
    const vq_sptr<zi_storynode> parentStory =
        library && parentId && parentId->_length() > 0 ? library->_node(parentId) : nullptr;
    changes = addUniqueObject(wrapped(story->_with_parent(zi_string::create(""))), changes);
    // A node without a parent story node is only detached.
    if (!parentStory) continue;
    const vq_sptr<zi_storynode> reduced = parentStory->_remove_child(story->_node_id());
    // A working copy of the library, not the shown one. When two children of one parent are
    // deleted, the second lookup finds the parent already without the first child; reading from
    // lib_ would give it back.
    library = library->_with_node(reduced);
    parents = addUniqueObject(wrapped(reduced), parents);
    if (const VQScreenplayNodePtr parent = node->parentNode()) {
      parent->setStoryNode(reduced);
      parent->setGroup(withoutClipsOf(parent->group(), *node));
      changes = addUniqueObject(wrapped(assetOf(*parent, parent->group())), changes);
    }
  }
  for (const QVariant &parent : parents) changes = addUniqueObject(parent, changes);
  // Also covers an empty node list, which leaves no changes, so nodes.first() below has an element
  // to return.
  if (changes.isEmpty()) return;
  // Read before the post, since the deleted node has no row afterwards. Deleting at row 5 selects
  // row 4; at row 0 or below the selection is left alone.
  const int row = outlineRow(nodes.first());
  updateLibrary(changes);
  if (row > 0) selectOutlineRow(row - 1);
}

bool VQScreenplayEditorViewController::versionControlShouldSelectVersion(VQVersionControl *control,
                                                                         const QString &version) {
  if (control) switchNodeVersion(control->handle(), version);
  // The control keeps its version; the rebuilt row shows the new one.
  return false;
}

// Puts the node of another version of the same asset in the old node's place, in the parent's
// story order as well as in its clips, and posts that as one change. It returns false, with
// nothing changed, if either node is not found or both are the same. Without both parents and all
// story nodes no change is posted, and only expansion and selection carry over.
bool VQScreenplayEditorViewController::switchNodeVersion(const std::shared_ptr<VQObject> &handle,
                                                         const QString &version) {
  const auto oldHandle = vq_query<zi_handle>(handle ? handle->base() : nullptr);
  if (!oldHandle) return false;
  const vq_sptr<zi_handle> newHandle = zi_handle::create(oldHandle, VQEngineString(version));
  const VQScreenplayNodePtr oldNode = assetTableNode(handle);
  const VQScreenplayNodePtr newNode = newHandle ? assetTableNode(VQObject::newWithObject(newHandle)) : nullptr;
  if (!oldNode || !newNode || oldNode == newNode) return false;
  // Both states are taken before the post, because rebuilding the rows resets the view and the old
  // node may have no row afterwards.
  const bool wasExpanded = outlineView_->isExpanded(outlineModel_->indexForNode(oldNode.get()));
  const bool wasSelected = outlineView_->selectionModel()->isRowSelected(
      outlineModel_->indexForNode(oldNode.get()).row(), outlineModel_->indexForNode(oldNode.get()).parent());
  const VQScreenplayNodePtr oldParent = oldNode->parentNode(), newParent = newNode->parentNode();
  if (oldParent && newParent && oldNode->storyNode() && newNode->storyNode() && oldParent->storyNode() &&
      newParent->storyNode()) {
    const bool sameParent = oldParent == newParent;
    // Reads the group from the library's asset instead of the node; null when the library or the
    // asset is missing.
    const auto libraryGroup = [this](const vq_sptr<zi_handle> &h) {
      const vq_sptr<zi_asset> asset = lib_ ? lib_->_asset(h) : nullptr;
      return asset ? vq_sptr<zi_object>(asset->_object()) : nullptr;
    };
    const vq_sptr<zi_object> oldGroup = libraryGroup(oldHandle);
    vq_sptr<zi_object> newGroup = libraryGroup(newHandle);
    if (const auto group = vq_query<zi_group>(newGroup))
      if (const vq_sptr<zi_group> reduced = group->_drop_child(newHandle, newGroup)) newGroup = reduced;
    // Clears the old version's clips from the parent before the new ones go in, so the two
    // versions do not overlap there.
    vq_sptr<zi_object> parentGroup = oldParent->group();
    if (const auto group = vq_query<zi_group>(parentGroup))
      if (const vq_sptr<zi_group> reduced = group->_drop_child(oldHandle, oldGroup)) parentGroup = reduced;
    QList<VQScreenplayNodePtr> siblings = oldParent->childNodes();
    // Within one parent the new version takes the old one's place, once.
    if (sameParent) {
      // The new node must leave the list before the place is counted. From (new, A, old) the list
      // becomes (A, old), which gives k = 1 and the final order (A, new); counted with the new
      // node still in it, k would be 2.
      siblings.removeAll(newNode);
      if (const auto group = vq_query<zi_group>(parentGroup))
        if (const vq_sptr<zi_group> reduced = group->_drop_child(newHandle, newGroup)) parentGroup = reduced;
    }
    const int k = int(siblings.indexOf(oldNode));
    if (const auto group = vq_query<zi_group>(parentGroup))
      if (const vq_sptr<zi_group> taken = group->_take_child(newHandle, k, vq_query<zi_group>(newGroup), newNode->meta()))
        parentGroup = taken;
    const vq_sptr<zi_asset> parentAsset = assetOf(*oldParent, parentGroup);
    const vq_sptr<zi_asset> newAsset = zi_asset::create(newHandle, newNode->meta(), vq_query<zi_instance>(newGroup));
    // Repeats on the story node what was done to the group: the same removals, then the insertion
    // at the same k, so that story order and clip order agree.
    vq_sptr<zi_storynode> parentStory = oldParent->storyNode()->_remove_child(oldNode->storyNode()->_node_id());
    if (sameParent) parentStory = parentStory->_remove_child(newNode->storyNode()->_node_id());
    // A node not found among the siblings has k = -1, which would become a huge number as
    // unsigned; qMax makes it 0.
    parentStory = parentStory->_insert_child(newNode->storyNode()->_node_id(), uint64_t(qMax(0, k)));
    QVariantList changes;
    // Within one parent the new node's parent id already fits, so only the parent and the old node
    // change. Between two parents four story nodes change: both parents, the detached old node and
    // the new node, which now names the old parent.
    if (sameParent) {
      oldParent->setStoryNode(parentStory);
      oldNode->setStoryNode(oldNode->storyNode()->_with_parent(zi_string::create("")));
      changes << wrapped(parentStory) << wrapped(oldNode->storyNode());
    } else {
      newParent->setStoryNode(newParent->storyNode()->_remove_child(newNode->storyNode()->_node_id()));
      oldParent->setStoryNode(parentStory);
      oldNode->setStoryNode(oldNode->storyNode()->_with_parent(zi_string::create("")));
      newNode->setStoryNode(newNode->storyNode()->_with_parent(parentStory->_node_id()));
      changes << wrapped(oldParent->storyNode()) << wrapped(newParent->storyNode()) << wrapped(oldNode->storyNode())
              << wrapped(newNode->storyNode());
    }
    changes << wrapped(parentAsset) << wrapped(newAsset);
    updateLibrary(changes);
  }
  // Looked up after the post, so the index belongs to the rebuilt rows.
  const QModelIndex at = outlineModel_->indexForNode(newNode.get());
  if (wasExpanded) outlineView_->expand(at);
  if (wasSelected) outlineView_->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return true;
}

// Opens each scene that has children, but goes down only through rows that are already open, so
// scenes inside a collapsed sequence stay as they are. The show is passed through regardless,
// because its title row has no children in the model and cannot be expanded.
void VQScreenplayEditorViewController::expandShotChildrenOfNode(const VQScreenplayNodePtr &node) {
  if (!node) return;
  const QModelIndex at = outlineModel_->indexForNode(node.get());
  if (node->isScene() && !node->childNodes().isEmpty()) outlineView_->expand(at);
  if (outlineView_->isExpanded(at) || node->isShow())
    for (const VQScreenplayNodePtr &child : node->childNodes()) expandShotChildrenOfNode(child);
}
