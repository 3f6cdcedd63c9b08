#pragma once
// One node of a project's story tree (project, show, act, scene, shot, group,
// media folder or bin, or a clip-like leaf): an engine story node with the
// asset it shows, the asset's metadata as its data, and parent and children
// links. The engine library is the truth; the story rebinds and re-links
// nodes whenever a new library is installed, and a node never writes it.

#include "library/VQAsset.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <limits>
#include <memory>
#include <mutex>
#include <optional>

class QWidget;
class VQLibrary;
class VQStoryNode;
using VQStoryNodePtr = std::shared_ptr<VQStoryNode>;

// Orders children by a data key (`recursiveSort`).
struct VQSortDescriptor {
  QString key;
  bool ascending = true;
};

class VQStoryNode : public std::enable_shared_from_this<VQStoryNode> {
public:
  static constexpr qsizetype kNotFound = std::numeric_limits<qint64>::max();

  VQStoryNode() = default;
  ~VQStoryNode();
  VQStoryNode(const vq_sptr<zi_storynode> &node, const std::shared_ptr<VQAsset> &asset);
  static VQStoryNodePtr nodeWithNode(const vq_sptr<zi_storynode> &node, const std::shared_ptr<VQAsset> &asset);
  // Rebinds after a library change: node, asset, data and tag names; the
  // links stay.
  void updateNode(const vq_sptr<zi_storynode> &node, const std::shared_ptr<VQAsset> &asset);

  // Fields; each read or written whole under the node's lock.
  QVariantMap data() const;
  void setData(const QVariantMap &data);
  QList<VQStoryNodePtr> children() const;
  qsizetype childCount() const;
  QStringList versions() const;
  void setVersions(const QStringList &versions);
  VQStoryNodePtr parent() const;
  // The link alone; the parent's children are not touched.
  void setParent(const VQStoryNodePtr &parent);
  QString used() const;
  void setUsed(const QString &used);
  std::shared_ptr<VQAsset> asset() const;
  void setAsset(const std::shared_ptr<VQAsset> &asset);
  std::shared_ptr<VQLibrary> library() const;
  void setLibrary(const std::shared_ptr<VQLibrary> &library);
  vq_sptr<zi_storynode> node() const;
  void setNode(const vq_sptr<zi_storynode> &node);
  vq_sptr<zi_storynode> baseNode() const { return node(); }
  vq_sptr<zi_handle> handle() const;
  // The engine node's id, empty without one.
  QString nodeId() const;

  // Values of the data dictionary.
  QVariant valueForKey(const QString &key) const;
  // Every key-value write lands in the data dictionary; an invalid value
  // removes the key.
  void setValue(const QVariant &value, const QString &key);
  QString name() const { return valueForKey(QStringLiteral("name")).toString(); }
  void setName(const QString &name) { setValue(name, QStringLiteral("name")); }
  QVariant version() const { return valueForKey(QStringLiteral("version")); }
  QVariant start() const { return valueForKey(QStringLiteral("start")); }
  QVariant end() const { return valueForKey(QStringLiteral("end")); }
  QVariant rating() const { return valueForKey(QStringLiteral("rating")); }
  QVariant notes() const { return valueForKey(QStringLiteral("notes")); }
  QVariant fileSize() const { return valueForKey(QStringLiteral("file-size")); }
  double scrubTime() const;
  QString path() const { return valueForKey(QStringLiteral("url")).toString(); }
  QString url() const { return path(); }
  QString level() const { return valueForKey(QStringLiteral("level")).toString(); }
  QString type() const { return valueForKey(QStringLiteral("type")).toString(); }
  bool isEnabled() const { return flag("enabled"); }
  bool isLocked() const { return flag("locked"); }
  bool isOmitted() const { return flag("omitted"); }

  // Tree edits. Self, or an ancestor, is refused (logged): the tree stays a tree.
  void addChild(const VQStoryNodePtr &child);
  // index -1 appends; past the end appends with a warning.
  void insertChild(const VQStoryNodePtr &child, qint64 index);
  void removeChild(const VQStoryNodePtr &child);
  // With recursive NO the grandchildren stay with their own parents.
  void removeChildren(bool recursive);
  void removeFromParent();
  QList<VQStoryNodePtr> leafNodes() const;
  QList<VQStoryNodePtr> descendants();
  qsizetype indexInParent() const;
  qint64 depth() const;
  bool isBelow(const QString &level) const;
  // Whether node may go under the receiver.
  bool validParentOf(const VQStoryNodePtr &node) const;
  // Whether node is the receiver or one of its ancestors.
  bool isSelfOrAncestor(const VQStoryNode *node) const;
  void recursiveSort(const QList<VQSortDescriptor> &descriptors);

  // Level predicates.
  bool isRoot() const { return !parent(); }
  bool isLeafNode() const;
  bool isStoryContainer() const;
  bool isStoryGroup() const { return level() == QLatin1String("Story Group"); }
  bool isGroup() const { return level() == QLatin1String("Group"); }
  bool isArc() const { return level() == QLatin1String("ArcClip"); }
  bool isMediaFolder() const { return level() == QLatin1String("MediaFolder"); }
  bool isMediaBin() const { return level() == QLatin1String("MediaBin"); }
  bool isMediaContainer() const { return isMediaFolder() || isMediaBin(); }
  bool isShow() const { return level() == QLatin1String("Show"); }
  bool isScene() const { return level() == QLatin1String("Scene"); }
  bool isShot() const { return level() == QLatin1String("Shot"); }
  bool isText() const { return level() == QLatin1String("TextClip"); }
  bool isTransition() const { return level() == QLatin1String("TransitionClip"); }
  bool isGap() const { return level() == QLatin1String("GapClip"); }
  bool isExternal() const { return type().contains(QLatin1String("external")); }
  bool hasVideo() const { return type().contains(QLatin1String("video")); }
  bool isPlayable() const { return !isExternal() && !isArc(); }
  bool isTimelineTabsRoot() const;

  // The image name for outlines; empty for an external node, whose file icon
  // shows instead.
  QString iconName() const;
  VQImage icon() const;

  // Archive of the subtree: "data", "children"; a child names its parent
  // under "parent" only since the parent is in the same archive.
  QJsonObject encode() const;
  static VQStoryNodePtr decode(const QJsonObject &archive);
  // A detached deep copy (no engine node, asset or library).
  VQStoryNodePtr copy() const;

  // Rating control action: one "clickEvent" change through the library and
  // the document of the control's window.
  void ratingChanged(QWidget *control);
  static void updateAssets(const QVariantList &changed, const QString &title, QWidget *view);

  void dump() const;
  void dumpAll() const;

  // Naming, numbering and queries.
  QString fullname(const QString &separator) const;
  QString fullname() const { return fullname(QStringLiteral("-")); }
  QString storyPathName(const QString &separator) const;
  QString nameOfCopyOfChild(const VQStoryNodePtr &node) const;
  qint64 indexInParentForLevel() const;
  qint64 depthFirstSearch(const VQStoryNodePtr &root, const VQStoryNodePtr &target, bool *found) const;
  qint64 projectIndex() const;
  QString projectIndexStr() const;
  double duration() const;
  double totalDuration() const;
  double clipLength() const;
  QList<VQTagNodePtr> tagList() const;
  QString tagNames() const;
  // tagNames, kept until the next rebind.
  QString tags();
  QStringList tagNameList() const;
  QString allTags() const;
  void addTag(const VQTagNodePtr &tag);
  bool contains(const QString &text) const;
  bool containsFilters(const QStringList &filters) const;
  bool matchesAnyTags(const QList<VQTagNodePtr> &tags) const;
  bool matchesAllTags(const QList<VQTagNodePtr> &tags) const;
  QList<VQStoryNodePtr> childrenWithHandle(const vq_sptr<zi_handle> &handle) const;
  QList<VQStoryNodePtr> childrenWithTags(const QList<VQTagNodePtr> &tags, bool flattened);
  QList<VQStoryNodePtr> childrenWithString(const QString &text);
  QList<VQStoryNodePtr> filteredChildrenWithTags(const QList<VQTagNodePtr> &tags, const QString &text,
                                                 const QStringList &types, bool flattened);

private:
  bool flag(const char *key) const;
  void appendChild(const VQStoryNodePtr &child, qint64 index, const char *method, const char *selfMessage);

  mutable std::mutex lock_;
  QVariantMap data_;
  QList<VQStoryNodePtr> children_;
  QStringList versions_;
  std::weak_ptr<VQStoryNode> parent_;
  QString used_;
  std::shared_ptr<VQAsset> asset_;
  std::weak_ptr<VQLibrary> library_;
  vq_sptr<zi_storynode> node_;
  std::optional<QString> tagNames_; // main thread only
};

Q_DECLARE_METATYPE(VQStoryNodePtr)
