#pragma once
// The program's mutable mirror of one engine tag: a node of the project's tag
// tree (groups and tags to any depth) and the row object of the tag outline.
// States: 0 off, 1 on, -1 mixed; a tag whose state is not 0 is active.

#include "vqbase/vq_storynode.h"

#include <QJsonObject>
#include <limits>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class QWidget;
class VQTagNode;
using VQTagNodePtr = std::shared_ptr<VQTagNode>;

class VQTagNode : public std::enable_shared_from_this<VQTagNode> {
public:
  static constexpr qsizetype kNotFound = std::numeric_limits<qint64>::max();
  static constexpr qsizetype kAppend = -1;

  VQTagNode() = default;
  // Name, id and state from the tag; children are linked by the story.
  static VQTagNodePtr tagWithTag(const vq_sptr<zi_tag> &tag);
  // Refreshes base, id, name and state; children and parent stay.
  void updateFromTag(const vq_sptr<zi_tag> &tag);

  vq_sptr<zi_tag> base() const;
  void setBase(const vq_sptr<zi_tag> &tag);

  QString name;
  QString tagId;
  qint64 state = 0;
  VQTagNodePtr parent() const { return parent_.lock(); }
  const QList<VQTagNodePtr> &children() const { return children_; }

  // Tree edits.
  void addChild(const VQTagNodePtr &child);
  // Nothing when a child with the same tag id is present.
  void addUniqueChild(const VQTagNodePtr &child);
  // index kAppend (-1) appends; otherwise 0...count.
  void insertChild(const VQTagNodePtr &child, qsizetype index);
  void removeChild(const VQTagNodePtr &child);
  void removeFromParent();
  // Tears the subtree down: every node below loses its children and parent,
  // and so does the receiver (which stays in its parent's list).
  void removeChildren();
  qsizetype indexInParent() const;

  // Queries, depth first.
  QList<VQTagNodePtr> tagList();
  QStringList allTagNames() const;
  QList<VQTagNodePtr> leafNodes();
  QList<VQTagNodePtr> descendants();
  bool anyChildActive() const;
  bool isAutoTag() const;
  bool isMediaBin() const { return false; }
  QString description() const { return name; }
  QString iconName() const;
  QString nameOfCopyOfChild(const VQTagNodePtr &child) const;

  // Check-box actions; the sender's window names the document.
  void changeState(QWidget *sender);
  void reset(QWidget *sender);

  // Archive of the subtree: "name", "tagId", "state", "children"; a child
  // names its parent under "parent" since the parent is in the same archive.
  QJsonObject encode() const;
  static VQTagNodePtr decode(const QJsonObject &archive);
  // A deep copy through the archive; the copy has no engine tag.
  VQTagNodePtr copy() const;

  void dump(const QString &margin) const;
  static void dumpTag(const vq_sptr<zi_tag> &tag, const QString &margin);

private:
  std::weak_ptr<VQTagNode> parent_;
  QList<VQTagNodePtr> children_;
  mutable std::mutex baseLock_;
  vq_sptr<zi_tag> base_;
};

Q_DECLARE_METATYPE(VQTagNodePtr)

// Text of an engine string, UTF-8; empty for null.
QString VQQString(const vq_sptr<zi_string> &s);
vq_sptr<zi_string> VQEngineStringFrom(const QString &text);
