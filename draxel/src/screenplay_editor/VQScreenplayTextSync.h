#pragma once
// Fountain text back into story structure: the whole text is parsed into a
// fresh story, merged into the editor's existing nodes so that what is still
// recognisably the same keeps its handle, node id and shots, and the story
// nodes and assets that differ from the installed library become the change
// list the editor posts. Also the timeline sync of a screenplay's groups.

#include "screenplay_editor/VQScreenplayNode.h"

#include <QVariantList>

// The node's text without its first line (and that line's break).
QString VQScreenplayNodeBody(const VQScreenplayNode &node);
// The level of the node's group, or a null string without one.
QString VQScreenplayNodeLevel(const VQScreenplayNode &node);

// The story of the text's lines as a new node tree ({"library", "node"} of the parse).
VQScreenplayNodePtr VQScreenplayTreeOfText(const QString &text);
// Merges the new node into the candidates (consumed as they match), under parent.
VQScreenplayNodePtr VQMergeScreenplayNode(const VQScreenplayNodePtr &node, QList<VQScreenplayNodePtr> &candidates,
                                          const VQScreenplayNodePtr &parent);
// The story nodes and assets of the subtree; a node met again on its path is left out.
vq_sptr<zi_library> VQLibraryOfScreenplayTree(const VQScreenplayNodePtr &node);
// Story nodes (VQObject) then assets (VQAsset) of the tree that differ from the library.
QVariantList VQScreenplayChangedObjects(const VQScreenplayNodePtr &root, const vq_sptr<zi_library> &library);
// The story-group nodes that left the text in this editing session, each
// with its subtree (shots, notes, tags) and the node it followed, so that
// typing them back brings them back rather than new ones.
class VQScreenplayDroppedNodes {
public:
  // The tree's nodes in pre-order with the dropped ones at their former places.
  QList<VQScreenplayNodePtr> candidatesWith(const QList<VQScreenplayNodePtr> &tree) const;
  // After a merge: what was in before and is not in the tree now is kept;
  // what came back is let go.
  void update(const QList<VQScreenplayNodePtr> &before, const VQScreenplayNodePtr &root);
  void clear() { dropped_.clear(); }
  bool contains(const VQScreenplayNodePtr &node) const;

private:
  struct Dropped {
    VQScreenplayNodePtr node;
    std::weak_ptr<VQScreenplayNode> predecessor;
    qsizetype formerIndex = 0;
  };
  QList<Dropped> dropped_;
};

// Parse, merge into root's tree (and the dropped nodes, when given), and the
// changes against the library.
QVariantList VQScreenplayTextChanges(const QString &text, const VQScreenplayNodePtr &root,
                                     const vq_sptr<zi_library> &library, VQScreenplayDroppedNodes *dropped = nullptr);

// The story-group assets of the subtree rebuilt so that their child groups'
// clips follow the tree's order (deepest groups first).
QVariantList VQTimelineSyncAssets(const VQScreenplayNodePtr &node, const vq_sptr<zi_library> &library);
