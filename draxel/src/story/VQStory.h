#pragma once
// A document's story model: the library with its mirror of story nodes (one
// story node per engine node id, cached, rebound as libraries change), the
// asset dependencies, the project's levels, the tag tree with its cache of tag
// nodes by id, the smart lists and the library pane's settings. One tag id
// has one tag node in a document.

#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"
#include "story/VQStoryStructure.h"

#include "vqbase/vq_library.h"

#include <QHash>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <unordered_set>

class QWidget;
class VQLibrary;

class VQStory : public std::enable_shared_from_this<VQStory> {
public:
  // The default tag groups and settings; the structure from
  // "project.structure" (none without it); no library yet.
  explicit VQStory(const QVariantMap &settings = {});
  // A new project's story, with the library of its structure's chain.
  static std::shared_ptr<VQStory> storyWithSettings(const QVariantMap &settings);

  // Locked: the inspector's queues read the library while the main thread
  // installs the next one.
  std::shared_ptr<VQLibrary> library() const {
    std::lock_guard guard(libraryLock_);
    return library_;
  }
  void setLibrary(const std::shared_ptr<VQLibrary> &library) {
    std::lock_guard guard(libraryLock_);
    library_ = library;
  }
  VQStoryStructurePtr structure() const { return structure_; }
  void setStructure(const VQStoryStructurePtr &structure) { structure_ = structure; }

  // Story nodes of engine nodes: cached by node id, rebound on each call.
  VQStoryNodePtr nodeWithNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library);
  std::shared_ptr<VQAsset> assetWithHandle(const vq_sptr<zi_handle> &handle, const vq_sptr<zi_library> &library);
  // Rebuilds the node's subtree from the engine tree, depth first.
  void addChildrenToNode(const VQStoryNodePtr &node, const vq_sptr<zi_storynode> &base,
                         const vq_sptr<zi_library> &library);
  // The rebound nodes showing the asset's handle; none when no node shows it,
  // empty for a null asset.
  std::optional<QList<VQStoryNodePtr>> updateNodesWithAsset(const vq_sptr<zi_asset> &asset);
  VQStoryNodePtr updateStoryNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library);
  void resetStoryNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library);
  void uncacheStoryNode(const VQStoryNodePtr &node);
  std::optional<QList<VQStoryNodePtr>> nodesForHandle(const vq_sptr<zi_handle> &handle) const;
  quint64 dependencyCount(const VQStoryNodePtr &node) const;
  void clearNodeCache() { nodeCache_.clear(); }
  void clearCache() {
    nodeCache_.clear();
    assetDependencies_.clear();
  }
  void dumpNodeCache() const;
  const QHash<QString, VQStoryNodePtr> &nodeCache() const { return nodeCache_; }
  const QHash<VQObjectKey, QList<VQStoryNodePtr>> &assetDependencies() const { return assetDependencies_; }
  // The media folders, breadth first from the root.
  QList<VQStoryNodePtr> listNodes() const;

  VQTagNodePtr tags() const { return tags_; }
  void setTags(const VQTagNodePtr &root) { tags_ = root; }
  QVariantMap uiSettings() const { return uiSettings_; }
  void setUiSettings(const QVariantMap &settings) { uiSettings_ = settings; }
  QVariantList smartLists() const { return smartLists_; }
  void addSmartList(const QString &name, const QVariant &node, const QList<VQTagNodePtr> &tags);
  static QVariantMap defaultUiSettings(const QVariant &rootNode);

  // The cached node of the tag's id, refreshed from it, or a new cached one.
  VQTagNodePtr tagWithTag(const vq_sptr<zi_tag> &tag);
  // The tag of that name in the tree, else in the cache; none without one.
  VQTagNodePtr cachedTagWithName(const QString &name) const;
  // The tag of that name (as above), or a new tag (new id) of that name.
  VQTagNodePtr tagWithName(const QString &name);
  VQTagNodePtr tagWithID(const QString &tagId) const;
  VQTagNodePtr newTagWithName(const QString &name);
  // Files a tag under "Custom" unless a tag of its name is in the tree.
  void addCustomTag(const VQTagNodePtr &tag);
  // A copy of the tag and its subtree made of new tags (new ids) with the
  // originals' names and states; with newName the copy's name is the
  // parent's copy name. Null for a tag without parent.
  VQTagNodePtr duplicateTag(const VQTagNodePtr &tag, bool newName);
  QList<VQTagNodePtr> activeTags() { return tags_->tagList(); }
  // Every tag off (undoable reset through the view), then the given ones on.
  void updateTags(const QList<VQTagNodePtr> &on, QWidget *view);

  // Engine tags <-> tag nodes; ids, names, states and order survive.
  VQTagNodePtr readTags(const vq_sptr<zi_tag> &root);
  vq_sptr<zi_tag> readTagNodes(const VQTagNodePtr &root) const;
  VQTagNodePtr tagNodeFromTag(const vq_sptr<zi_tag> &tag);
  static vq_sptr<zi_tag> tagFromTagNode(const VQTagNodePtr &node);

  qsizetype tagCacheCount() const { return tagCache_.size(); }

private:
  // Converts with the nodes built so far in this read: a damaged file listing
  // a tag twice (under two parents, or inside its own subtree) keeps the
  // first place only, so each tag is built once and written back once.
  VQTagNodePtr tagNodeFromTag(const vq_sptr<zi_tag> &tag, std::unordered_set<const VQTagNode *> &built);
  void addDefaultTags();
  // Node ids on the path from the top (a loop) and built in this read (a
  // second parent) are left out, so each node is built once per read.
  void addChildren(const VQStoryNodePtr &node, const vq_sptr<zi_storynode> &base, const vq_sptr<zi_library> &library,
                   QList<QString> &path, QSet<QString> &built);
  VQTagNodePtr copyTag(const VQTagNodePtr &tag, const QString &name);

  mutable std::mutex libraryLock_;
  std::shared_ptr<VQLibrary> library_;
  VQStoryStructurePtr structure_;
  QHash<QString, VQStoryNodePtr> nodeCache_;
  QHash<VQObjectKey, QList<VQStoryNodePtr>> assetDependencies_;
  VQTagNodePtr tags_;
  QVariantList smartLists_;
  QVariantMap uiSettings_;
  QHash<QString, VQTagNodePtr> tagCache_;
  QList<QString> tagOrder_; // cache order, for name scans
};
