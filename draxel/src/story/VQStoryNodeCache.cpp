// The story's mirror of the library's node tree: one story node per engine
// node id, the assets by handle, and the re-linking after each install.

#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include <QQueue>
#include <QtDebug>

#include <cstdio>

namespace {

// Keeps one story node per engine node id and rebuilds the links between them from a library.
// nodeWithNode is the common way in: it resolves the asset, then rebinds the cached node or makes
// and registers a new one. addChildren walks the library downward and links a whole subtree, while
// updateStoryNode refreshes only the links directly around one node. nodeCache_ finds a node by id
// and assetDependencies_ lists the nodes made for a handle. A new node enters both and
// uncacheStoryNode takes it out of both, so the two must be changed together.
VQObjectKey handleKey(const vq_sptr<zi_handle> &handle) { return VQObjectKey{VQHandle::newWithHandle(handle)}; }
} // namespace

// Returns a new wrapper on each successful call, with its metadata already filled in from this
// story; null means a missing argument or a handle the library does not hold.
std::shared_ptr<VQAsset> VQStory::assetWithHandle(const vq_sptr<zi_handle> &handle,
                                                  const vq_sptr<zi_library> &library) {
  if (!handle || !library) {
    qWarning("%s error: no handle or library", "assetWithHandle");
    return nullptr;
  }
  vq_sptr<zi_asset> found = library->_asset(handle);
  if (!found) {
    // The direct lookup can miss an asset that the library still lists, so the whole list is
    // compared handle by handle. The loop condition tests found as well, which ends the scan at
    // the first match.
    const vq_sptr<zi_array> assets = library->_assets();
    for (uint64_t i = 0; assets && i < assets->_count() && !found; ++i) {
      auto candidate = vq_query<zi_asset>(assets->_element(i));
      if (candidate && zi_handle::compare(candidate->_handle().get(), handle.get()) == 0) {
        std::fputs("warning: vq_catalog::lookup(handle) failed, but handle found in library.\n", stderr);
        found = candidate;
      }
    }
  }
  if (!found) {
    qWarning("%s error: handle %p not found in library", "assetWithHandle", static_cast<void *>(handle.get()));
    return nullptr;
  }
  auto asset = VQAsset::assetWithAsset(found);
  asset->updateMetadataWithStory(this);
  return asset;
}

// Existing story nodes are reused by id, so pointers held elsewhere stay valid when a new library
// is installed and only their contents change. Links are not touched here; callers set them.
VQStoryNodePtr VQStory::nodeWithNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library) {
  if (!node || !library) return nullptr;
  // The asset is resolved before the cache is consulted: if it cannot be found, a cached node
  // keeps its old binding instead of being half updated.
  auto asset = assetWithHandle(node->_handle(), library);
  if (!asset) return nullptr;
  const QString key = VQQString(node->_node_id());
  if (VQStoryNodePtr cached = nodeCache_.value(key)) {
    cached->updateNode(node, asset);
    return cached;
  }
  VQStoryNodePtr made = VQStoryNode::nodeWithNode(node, asset);
  nodeCache_.insert(key, made);
  // Registered only on creation. Doing this on the cached path too would list the node again at
  // every rebind, and dependencyCount would grow with it.
  assetDependencies_[handleKey(node->_handle())].append(made);
  return made;
}

// Starts the walk with the base id in both collections, so a descendant that names the base as its
// child is turned away.
void VQStory::addChildrenToNode(const VQStoryNodePtr &node, const vq_sptr<zi_storynode> &base,
                                const vq_sptr<zi_library> &library) {
  if (!node || !base) return;
  QList<QString> path{VQQString(base->_node_id())};
  QSet<QString> built{path.first()};
  addChildren(node, base, library, path, built);
}

// path holds the ids from the base down to the current node, and built holds each id placed so far
// in the whole walk. Say A lists B and C, B lists A and D, and C lists D: A under B is invalid
// because it is on the path, D is built under B, and D under C is left out.
void VQStory::addChildren(const VQStoryNodePtr &node, const vq_sptr<zi_storynode> &base,
                          const vq_sptr<zi_library> &library, QList<QString> &path, QSet<QString> &built) {
  // A cached node arrives with the children of its last build, so they are dropped before the
  // library's list is read. Grandchildren keep their links until the recursion reaches their own
  // parent.
  node->removeChildren(false);
  const vq_sptr<zi_array> children = base->_children();
  const size_t n = children ? children->_count() : 0;
  const char *method = "addChildrenToNode";
  for (size_t i = 0; i < n; ++i) {
    auto id = vq_query<zi_string>(children->_element(i));
    // A damaged library can list a node below itself: such a child would
    // make the tree endless, so it counts as invalid.
    if (!id || path.contains(VQQString(id))) {
      qWarning("%s error: %s invalid child: %zu/%zu", method, qUtf8Printable(node->name()), i, n);
      continue;
    }
    // A damaged library can list a node under two parents: it stays with
    // the first, and is not built again for every path that reaches it.
    if (built.contains(VQQString(id))) {
      qWarning("%s error: %s child %s %zu/%zu already has a parent; left out", method, qUtf8Printable(node->name()),
               id->_characters(), i, n);
      continue;
    }
    // Without a library each child counts as missing, so the node ends up with no children.
    vq_sptr<zi_storynode> childBase = library ? library->_node(id) : vq_sptr<zi_storynode>();
    if (!childBase) {
      qWarning("%s error: %s child node %s %zu/%zu missing from library", method, qUtf8Printable(node->name()), id->_characters(),
               i, n);
      continue;
    }
    VQStoryNodePtr child = nodeWithNode(childBase, library);
    if (!child) {
      qWarning("%s error: %s child %s %zu/%zu not found", method, qUtf8Printable(node->name()), id->_characters(), i, n);
      continue;
    }
    // The id is on the path only while its own subtree is built and is taken off afterwards, so
    // siblings are not mistaken for ancestors. It stays in built for the rest of the walk.
    path.append(VQQString(id));
    built.insert(path.last());
    addChildren(child, childBase, library, path, built);
    path.removeLast();
    node->addChild(child);
  }
}

// Gives the dependents the new asset while each keeps its engine node. A null asset returns an
// empty list, whereas nullopt says that no entry exists for the handle.
std::optional<QList<VQStoryNodePtr>> VQStory::updateNodesWithAsset(const vq_sptr<zi_asset> &asset) {
  if (!asset) return QList<VQStoryNodePtr>();
  const auto dependents = nodesForHandle(asset->_handle());
  if (!dependents) return std::nullopt;
  // One wrapper is made and shared by all dependents, so its metadata is computed once, before any
  // node is rebound to it.
  auto wrapped = VQAsset::assetWithAsset(asset);
  wrapped->updateMetadataWithStory(this);
  for (const auto &node : *dependents) node->updateNode(node->node(), wrapped);
  return dependents;
}

// Refreshes one node with its parent link and direct children, without going deeper. A null
// library is caught by nodeWithNode returning null, so the lookups below run only with a library.
VQStoryNodePtr VQStory::updateStoryNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library) {
  if (!node || node->_is_deleted()) return nullptr;
  const char *method = "updateStoryNode";
  VQStoryNodePtr storyNode = nodeWithNode(node, library);
  if (!storyNode) {
    qWarning("%s error: no storyNode for node %s", method, node->_node_id() ? node->_node_id()->_characters() : "");
    return nullptr;
  }
  // The parent is rebound as well, but setParent sets the link alone: the parent's own child list
  // is not changed here.
  if (vq_sptr<zi_string> parentId = node->_parent_id()) {
    vq_sptr<zi_storynode> parentBase = library->_node(parentId);
    VQStoryNodePtr parent = parentBase ? nodeWithNode(parentBase, library) : nullptr;
    if (!parentBase)
      qWarning("%s error: parent not found in library", method);
    else if (!parent)
      qWarning("%s error: no parent", method);
    else if (parent->isSelfOrAncestor(storyNode.get())) // itself, or a node below it: a loop
      qWarning("%s error: adding self as parent", method);
    else
      storyNode->setParent(parent);
  }
  const vq_sptr<zi_array> children = node->_children();
  for (uint64_t i = 0; children && i < children->_count(); ++i) {
    auto id = vq_query<zi_string>(children->_element(i));
    // A child that cannot be resolved is skipped and the remaining ones are still linked.
    if (!id) continue;
    vq_sptr<zi_storynode> childBase = library->_node(id);
    if (!childBase) {
      qWarning("%s error: child not found in library", method);
      continue;
    }
    if (VQStoryNodePtr child = nodeWithNode(childBase, library)) storyNode->addChild(child);
  }
  return storyNode;
}

// Empties the node's child list but leaves the children in the cache. A node not cached yet is
// created by the lookup.
void VQStory::resetStoryNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library) {
  if (!node || !library) return;
  if (VQStoryNodePtr storyNode = nodeWithNode(node, library)) storyNode->removeChildren(false);
}

// Must run while the node still has its engine node, since both the id and the handle that find
// its entries come from there.
void VQStory::uncacheStoryNode(const VQStoryNodePtr &node) {
  if (!node) return;
  nodeCache_.remove(node->nodeId());
  const vq_sptr<zi_storynode> base = node->node();
  const VQObjectKey key = handleKey(base ? base->_handle() : vq_sptr<zi_handle>());
  auto found = assetDependencies_.find(key);
  if (found == assetDependencies_.end()) {
    qWarning("odd... no nodes depend on this node's asset");
    return;
  }
  QList<VQStoryNodePtr> remaining = found.value();
  remaining.removeAll(node);
  // The entry stays even when its list becomes empty, so nodesForHandle then returns an empty list
  // and not nullopt.
  found.value() = remaining;
}

std::optional<QList<VQStoryNodePtr>> VQStory::nodesForHandle(const vq_sptr<zi_handle> &handle) const {
  auto found = assetDependencies_.constFind(handleKey(handle));
  if (found == assetDependencies_.constEnd()) return std::nullopt;
  return found.value();
}

// A null node and a handle without an entry both count as 0.
quint64 VQStory::dependencyCount(const VQStoryNodePtr &node) const {
  const auto dependents = node ? nodesForHandle(node->handle()) : std::nullopt;
  return dependents ? quint64(dependents->size()) : 0;
}

void VQStory::dumpNodeCache() const {
  for (auto it = nodeCache_.begin(); it != nodeCache_.end(); ++it) {
    qWarning("key = %s", qUtf8Printable(it.key()));
    it.value()->dump();
  }
}

// Walks breadth first from the library's root, so folders nearer the root come first. Nested
// folders are included, media bins are not, and without a library or root the list is empty.
QList<VQStoryNodePtr> VQStory::listNodes() const {
  QList<VQStoryNodePtr> folders;
  VQStoryNodePtr root = library_ ? library_->rootNode() : nullptr;
  if (!root) return folders;
  QQueue<VQStoryNodePtr> queue;
  queue.enqueue(root);
  while (!queue.isEmpty()) {
    VQStoryNodePtr node = queue.dequeue();
    if (node->isMediaFolder()) folders.append(node);
    for (const auto &child : node->children()) queue.enqueue(child);
  }
  return folders;
}
