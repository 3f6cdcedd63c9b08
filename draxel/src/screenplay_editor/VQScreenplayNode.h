#pragma once
// The screenplay editor's tree of the story: one node per story node, holding
// the three engine values of its screenplay data (story node, story group,
// metadata). Every pane of the editor works on this tree; a node's `text` is
// its own Fountain text, and a subtree's text is its nodes' texts in pre-order.

#include "library/VQObject.h"

#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class zi_storygroup;
class VQScreenplayNode;
using VQScreenplayNodePtr = std::shared_ptr<VQScreenplayNode>;

class VQScreenplayNode : public std::enable_shared_from_this<VQScreenplayNode> {
public:
  // A node of an asset alone (no story node).
  static VQScreenplayNodePtr newWithAsset(const vq_sptr<zi_asset> &asset);
  // A node over the story node, with the library's asset for its handle.
  static VQScreenplayNodePtr newWithNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library);
  // The node and, below it, the subtrees of its child ids in order; ids the
  // library does not know, or already on the path (a damaged tree), are passed over.
  static VQScreenplayNodePtr newTreeWithRoot(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library);

  VQScreenplayNode(const vq_sptr<zi_handle> &handle, const vq_sptr<zi_object> &group, const vq_sptr<zi_dict> &meta);

  // Engine values.
  vq_sptr<zi_storynode> storyNode() const { return node_; }
  void setStoryNode(const vq_sptr<zi_storynode> &node) { node_ = node; }
  vq_sptr<zi_object> group() const { return group_; }
  void setGroup(const vq_sptr<zi_object> &group) { group_ = group; }
  vq_sptr<zi_dict> meta() const { return meta_; }
  void setMeta(const vq_sptr<zi_dict> &meta) { meta_ = meta; }
  vq_sptr<zi_handle> handle() const { return handle_; }
  vq_sptr<zi_storygroup> storyGroup() const;
  std::shared_ptr<VQObject> handleObj() const { return VQObject::newWithObject(handle_); }
  std::shared_ptr<VQObject> nodeObj() const { return VQObject::newWithObject(node_); }
  // A new asset of the handle, the metadata and the group.
  vq_sptr<zi_asset> asset() const;

  // Tree.
  VQScreenplayNodePtr parentNode() const { return parent_.lock(); }
  const QList<VQScreenplayNodePtr> &childNodes() const { return children_; }
  void setChildNodes(const QList<VQScreenplayNodePtr> &children);
  void insertChild(const VQScreenplayNodePtr &child, qsizetype index);
  void removeChild(const VQScreenplayNodePtr &child);
  QList<int> indexPath() const;
  VQScreenplayNodePtr treeRoot() const;
  VQScreenplayNodePtr descendantNodeAtIndexPath(const QList<int> &path) const;
  bool isDescendantOf(const VQScreenplayNode *ancestor) const;

  // Kind, by the story group's level.
  QString level() const;
  bool isShow() const;
  bool isSequence() const;
  bool isScene() const;
  bool isShot() const;
  bool isStoryGroup() const;

  QString displayName() const;
  QString title() const { return displayName(); }
  QString synopsis() const;
  QStringList characters() const;
  QStringList locations() const;
  // The node, then each child's flatten (pre-order).
  QList<VQScreenplayNodePtr> flatten() const;

  int sceneCount() const;
  int shotCount() const;
  // 1-based number among the scenes (shots) of the ancestor's subtree; null for the tree's root.
  int sceneNumberRelativeTo(const VQScreenplayNode *ancestor) const;
  int shotNumberRelativeTo(const VQScreenplayNode *ancestor) const;

  // The Fountain text of this node alone.
  QString text() const;

private:
  int numberRelativeTo(const VQScreenplayNode *ancestor, int (VQScreenplayNode::*count)() const) const;
  void appendFlattened(QList<VQScreenplayNodePtr> &list) const;

  vq_sptr<zi_handle> handle_;
  vq_sptr<zi_storynode> node_;
  vq_sptr<zi_object> group_;
  vq_sptr<zi_dict> meta_;
  std::weak_ptr<VQScreenplayNode> parent_;
  QList<VQScreenplayNodePtr> children_;
};

// The screenplay data's text of a scene, sequence or show with its heading,
// label and synopsis lines brought in line with the node's name and synopsis.
QString VQScreenplaySceneText(const QString &groupText, const QString &name, const QString &synopsis);
QString VQScreenplaySequenceText(const QString &groupText, const QString &title, int depth, const QString &synopsis);
QString VQScreenplayWithSynopsis(const QString &text, const QString &synopsis, bool scene);
