#pragma once
// A document's library: the engine library value and the root of its story
// node mirror. Edits compute changed assets and nodes and return them; only
// the install operations change the value held here.

#include "library/VQAsset.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"

class VQStory;
class VQStoryNode;
class VQStoryStructure;
using VQStoryNodePtr = std::shared_ptr<VQStoryNode>;
using VQObjectList = QList<std::shared_ptr<VQObject>>;

// The asset with another object (handle and metadata kept).
vq_sptr<zi_asset> VQAssetWithObject(const vq_sptr<zi_asset> &asset, const vq_sptr<zi_instance> &object);
// The parent asset whose group took the child in at index; the parent itself
// when it has no group or the group refuses.
vq_sptr<zi_asset> VQAssetWithRebuiltGroup(const vq_sptr<zi_asset> &parent, const vq_sptr<zi_asset> &child,
                                          int32_t index);
// After node left its parent: the parent's asset without the child's clips,
// installed in the parent node with its new engine node.
std::shared_ptr<VQAsset> VQParentAssetWithoutNode(const VQStoryNodePtr &node, const vq_sptr<zi_storynode> &parentNode,
                                                  VQStory *story);
// Copies source's subtree under destination (which lists the copies on
// return): new nodes over the same handles, each after its descendants, the
// destination last.
vq_sptr<zi_array> VQCopyNodeTree(const vq_sptr<zi_storynode> &source, vq_sptr<zi_storynode> &destination,
                                 const vq_sptr<zi_library> &library);
// Debug printing on standard output.
void VQDumpAsset(const vq_sptr<zi_asset> &asset, bool verbose);
void VQDumpNodeTree(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library, int indent);
void VQDumpLibrary(const vq_sptr<zi_library> &library);

class VQLibrary : public std::enable_shared_from_this<VQLibrary> {
public:
  // An empty library, no root, no story.
  VQLibrary();
  // Not read yet: the factories below read at once.
  VQLibrary(const vq_sptr<zi_library> &library, const std::shared_ptr<VQStory> &story);

  // A new project's chain of story nodes, one per level of the structure.
  static std::shared_ptr<VQLibrary> libraryWithStructure(const VQStoryStructure &structure,
                                                         const QVariantMap &settings,
                                                         const std::shared_ptr<VQStory> &story);
  static std::shared_ptr<VQLibrary> libraryWithLibrary(const vq_sptr<zi_library> &library,
                                                       const std::shared_ptr<VQStory> &story);
  // Builds the story node mirror from the library's root.
  void readLibrary();

  vq_sptr<zi_library> library() const;
  vq_sptr<zi_library> base() const { return library(); }
  VQStoryNodePtr rootNode() const;
  void setRootNode(const VQStoryNodePtr &root);
  std::shared_ptr<VQStory> story() const { return story_.lock(); }
  void setStory(const std::shared_ptr<VQStory> &story) { story_ = story; }
  QString name() const;
  // The path's first character is its separator; the first component names
  // the root, each further one the first child of that name. Nil when any
  // component is not found, for an empty path and without a root.
  VQStoryNodePtr nodeAtPath(const QString &path) const;

  // Installs; the story node objects of the changed assets and nodes are
  // brought up to date (assets, then every reset, then every update).
  std::optional<QList<VQStoryNodePtr>> replaceAsset(const std::shared_ptr<VQObject> &object);
  QList<VQStoryNodePtr> replaceAssets(const vq_sptr<zi_array> &assets, const vq_sptr<zi_array> &nodes);
  // Installs another value of this library (an undo or redo snapshot) by
  // re-reading only the assets and nodes that are not the installed ones;
  // the nodes brought up to date. Nothing, and nothing installed, when the
  // two differ in root or in which assets or nodes they hold: the value is
  // then read whole.
  std::optional<QList<VQStoryNodePtr>> installChanges(const vq_sptr<zi_library> &target);

  // The asset with one metadata text changed ("F/L" reaches one level into
  // the dictionary under F); nothing is installed.
  static vq_sptr<zi_asset> modifyAsset(const vq_sptr<zi_asset> &asset, const QString &key, const QString &value);
  // The node's new asset (one entry); the node takes it and the value in place.
  VQObjectList modifyNode(const VQStoryNodePtr &node, const QString &key, const QString &value);

  // The asset with the animated pin under key; anything but an animated pin
  // leaves the metadata as it was.
  vq_sptr<zi_asset> modifyArcForAsset(const vq_sptr<zi_asset> &asset, const QString &key,
                                      const std::shared_ptr<VQObject> &pin);
  // The node's asset with "start" and "end" (seconds); the node is not changed.
  VQObjectList trimNode(const VQStoryNodePtr &node, double in, double out);
  // Whether no child of parent has the name (case-sensitive); a taken name
  // is announced with an alert when asked.
  static bool nameIsUnique(const QString &name, const VQStoryNodePtr &parent, bool showWarning);
  // The root's asset renamed (the root node shows it at once); empty when
  // the root already has the name.
  VQObjectList renameProject(const QString &name);

  // A new node of the level under parent (nil: a root, logged): the parent's
  // node, the node, its asset, the parent's asset (always four entries).
  VQObjectList createNodeWithName(const QString &name, const QString &level, const VQStoryNodePtr &parent,
                                  qint64 index);
  // An existing engine node put under parent; its former parent is left as is.
  VQObjectList insertNode(const vq_sptr<zi_storynode> &node, const VQStoryNodePtr &parent, qint64 index);
  // One new node per asset (entries that are not assets are ignored), dated
  // when undated; empty without a parent asset.
  VQObjectList insertAssets(const VQObjectList &assets, const VQStoryNodePtr &parent, qint64 index);
  // A media folder appended under parent listing new nodes over the nodes'
  // assets (media containers among them are left out).
  VQObjectList addList(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &parent, const QString &name);
  // Keeps the bin "Media" first under the root and rebuilds it from the
  // media the story uses; changes the library value and the mirror.
  void updateMediaBin();
  QList<VQStoryNodePtr> _updateMediaBinNode(const VQStoryNodePtr &bin, const QList<VQStoryNodePtr> &media);

  // A drop of nodes on target: media leave the bin as copies, story nodes
  // move (copy with Option); nothing may enter a media container except
  // media from one (nullopt: refused).
  std::optional<VQObjectList> dragNodes(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &target, qint64 index,
                                        bool altDown);
  // New nodes over the same assets (an asset renamed with a new handle when
  // its name is taken under target); the mirror is not changed.
  VQObjectList copyNodes(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &target, qint64 index);
  // Moves the nodes under target at index; the mirror moves at once.
  VQObjectList moveNodes(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &target, qint64 index);
  // The node's asset under target's copy name; a new handle when asked.
  std::shared_ptr<VQAsset> _autoRenameNode(const VQStoryNodePtr &node, const VQStoryNodePtr &target, bool newHandle);

  // Deletes the nodes, grouped by parent; from a media container every node
  // that uses the same file goes, and so does the file's asset.
  VQObjectList removeNodes(const QList<VQStoryNodePtr> &nodes);
  // The children among nodes marked deleted, the parent's group without
  // them; the mirror loses them at once.
  VQObjectList removeNodes(const QList<VQStoryNodePtr> &nodes, const VQStoryNodePtr &parent);
  VQObjectList removeAllCopiesOfNodes(const QList<VQStoryNodePtr> &nodes);
  // One node (an empty timeline tab's); never its asset.
  VQObjectList removeNode(const VQStoryNodePtr &node);
  // Groups by parent, in the order of each group's first entry.
  static QList<QList<VQStoryNodePtr>> _sortNodesByParent(const QList<VQStoryNodePtr> &nodes);

  // Tags reach assets through their metadata "tags" (copies of tag values,
  // matched by tag id). The asset edits return new assets, never install.
  // Adds each tag not present by id or name (automatic tags count as
  // present and are never copied); clear starts from no tags.
  std::shared_ptr<VQAsset> applyTags(const QList<VQTagNodePtr> &tags, const std::shared_ptr<VQAsset> &asset,
                                     bool clearOldTags);
  QList<std::shared_ptr<VQAsset>> applyTags(const QList<VQTagNodePtr> &tags, const QList<VQStoryNodePtr> &nodes,
                                            bool clearOldTags);
  // The assets below root whose tags carry one of the tags' ids, with the
  // tags' current values.
  QList<std::shared_ptr<VQAsset>> replaceTags(const QList<VQTagNodePtr> &tags, const VQStoryNodePtr &root);
  QList<std::shared_ptr<VQAsset>> removeTags(const QList<VQTagNodePtr> &tags, const VQStoryNodePtr &root);
  // Detach the named tags from the tag tree (unLinkTags only those no node
  // uses); the detached tag nodes.
  QList<VQTagNodePtr> removeNamedTags(const QStringList &names);
  QList<VQTagNodePtr> unLinkTags(const QStringList &names);

  // Assets whose "status" is not 0 (an import that did not finish).
  QList<std::shared_ptr<VQAsset>> partialAssets() const;
  // Assets whose file URL names no reachable file (web addresses never).
  QList<std::shared_ptr<VQAsset>> missingAssets() const;
  // Each asset relinked to the first media file under the folder with its
  // file's base name and re-read from it. Nothing is installed: the caller
  // submits the returned assets to the document.
  QList<std::shared_ptr<VQAsset>> reconnectAssets(const QList<std::shared_ptr<VQAsset>> &assets, const QUrl &folder);
  // Media nodes below node, depth first; media containers are not entered.
  QList<VQStoryNodePtr> _mediaAssetsForNode(const VQStoryNodePtr &node) const;
  // The media nodes under the root, one per URL.
  QList<VQStoryNodePtr> mediaAssets() const;
  bool containsNode(const VQStoryNodePtr &node) const;
  void dump() const;

private:
  void setLibrary(const vq_sptr<zi_library> &library);
  QList<VQStoryNodePtr> relink(const std::vector<vq_sptr<zi_asset>> &assets,
                               const std::vector<vq_sptr<zi_storynode>> &nodes, const vq_sptr<zi_library> &lib);

  mutable std::mutex lock_;
  vq_sptr<zi_library> library_;
  VQStoryNodePtr rootNode_;
  std::weak_ptr<VQStory> story_;
};
