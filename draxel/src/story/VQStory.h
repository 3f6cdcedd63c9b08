#pragma once
// A document's story model: the project's tag tree with its cache of tag
// nodes by id, the smart lists and the library pane's settings. One tag id
// has one tag node in a document.

#include "library/VQTagNode.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QWidget;

class VQStory {
public:
  // A new project's story: the default tag groups and settings.
  VQStory();

  VQTagNodePtr tags() const { return tags_; }
  void setTags(const VQTagNodePtr &root) { tags_ = root; }
  QVariantMap uiSettings() const { return uiSettings_; }
  void setUiSettings(const QVariantMap &settings) { uiSettings_ = settings; }
  QVariantList smartLists() const { return smartLists_; }
  void addSmartList(const QString &name, const QVariant &node, const QList<VQTagNodePtr> &tags);
  static QVariantMap defaultUiSettings(const QVariant &rootNode);

  // The cached node of the tag's id, refreshed from it, or a new cached one.
  VQTagNodePtr tagWithTag(const vq_sptr<zi_tag> &tag);
  VQTagNodePtr cachedTagWithName(const QString &name) const;
  // The cached tag of that name, or a new tag (new id) of that name.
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
  void addDefaultTags();
  VQTagNodePtr copyTag(const VQTagNodePtr &tag, const QString &name);

  VQTagNodePtr tags_;
  QVariantList smartLists_;
  QVariantMap uiSettings_;
  QHash<QString, VQTagNodePtr> tagCache_;
  QList<QString> tagOrder_; // cache order, for name scans
};
