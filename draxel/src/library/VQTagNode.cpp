/*
 * Keeps a tree of tags that mirrors engine tags, lets widgets switch them, and archives them as
 * JSON. A node owns its children through shared pointers and points back to its parent weakly, so
 * nodes must themselves be held by a shared pointer. State is 1 for on, 0 for off and -1 for
 * mixed. User changes go through changeState or reset, which announce the change before touching
 * any state and then tell the document and the listeners.
 */
#include "library/VQTagNode.h"

#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQCopyName.h"
#include "library/VQDocumentProtocol.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QRegularExpression>
#include <QWidget>
#include <QtDebug>

QString VQQString(const vq_sptr<zi_string> &s) {
  if (!s) return {};
  // The length is passed along, so the engine text need not end in a zero byte.
  return QString::fromUtf8(s->_characters(), qsizetype(s->_length()));
}

vq_sptr<zi_string> VQEngineStringFrom(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  return zi_string::create(bytes.constData(), static_cast<unsigned long>(bytes.size()));
}

VQTagNodePtr VQTagNode::tagWithTag(const vq_sptr<zi_tag> &tag) {
  auto node = std::make_shared<VQTagNode>();
  node->updateFromTag(tag);
  return node;
}

void VQTagNode::updateFromTag(const vq_sptr<zi_tag> &tag) {
  setBase(tag);
  // A null tag clears the engine reference but leaves id, name and state as they were.
  if (!tag) return;
  tagId = VQQString(tag->_tag_id());
  name = VQQString(tag->_name());
  state = qint64(tag->_tag_state());
}

vq_sptr<zi_tag> VQTagNode::base() const {
  std::lock_guard<std::mutex> guard(baseLock_);
  return base_;
}

void VQTagNode::setBase(const vq_sptr<zi_tag> &tag) {
  // The lock covers the engine reference alone; name, state and children are not guarded by it.
  std::lock_guard<std::mutex> guard(baseLock_);
  base_ = tag;
}

void VQTagNode::addChild(const VQTagNodePtr &child) { insertChild(child, kAppend); }

void VQTagNode::addUniqueChild(const VQTagNodePtr &child) {
  for (const auto &existing : children_)
    if (existing->tagId == child->tagId) return;
  addChild(child);
}

void VQTagNode::insertChild(const VQTagNodePtr &child, qsizetype index) {
  if (!child) return;
  if (index == kAppend) index = children_.size();
  // With three children, 0 to 3 are valid, 3 meaning the end. Any other index leaves the tree
  // unchanged.
  if (index < 0 || index > children_.size()) {
    qWarning("insertChild: index %lld beyond %lld children", qint64(index), qint64(children_.size()));
    return;
  }
  children_.insert(index, child);
  // The link is weak so that parent and child do not keep each other alive. A former parent's list
  // is not touched here, so detach the child first when moving it.
  child->parent_ = weak_from_this();
}

void VQTagNode::removeChild(const VQTagNodePtr &child) {
  for (qsizetype i = 0; i < children_.size(); ++i) {
    // Matches the node itself, not its tagId, so an equal copy is not removed.
    if (children_[i] == child) {
      children_.removeAt(i);
      child->parent_.reset();
      return;
    }
  }
}

void VQTagNode::removeFromParent() {
  // shared_from_this holds the node while the parent drops its own reference, which could be the
  // last one.
  if (auto p = parent()) p->removeChild(shared_from_this());
}

void VQTagNode::removeChildren() {
  // The recursion takes the whole subtree apart; each child's own call also clears its link to
  // this node.
  for (const auto &child : children_) child->removeChildren();
  children_.clear();
  parent_.reset();
}

qsizetype VQTagNode::indexInParent() const {
  auto p = parent();
  if (!p) return kNotFound;
  for (qsizetype i = 0; i < p->children_.size(); ++i)
    if (p->children_[i].get() == this) return i;
  return kNotFound;
}

QList<VQTagNodePtr> VQTagNode::tagList() {
  QList<VQTagNodePtr> result;
  // Mixed nodes (-1) are listed as well as active ones, and a node comes before its children.
  if (state != 0) result.append(shared_from_this());
  for (const auto &child : children_) result.append(child->tagList());
  return result;
}

QStringList VQTagNode::allTagNames() const {
  QStringList result{name};
  for (const auto &child : children_) result.append(child->allTagNames());
  return result;
}

QList<VQTagNodePtr> VQTagNode::leafNodes() {
  // A node without children is its own leaf, so the result is never empty.
  if (children_.isEmpty()) return {shared_from_this()};
  QList<VQTagNodePtr> result;
  for (const auto &child : children_) result.append(child->leafNodes());
  return result;
}

QList<VQTagNodePtr> VQTagNode::descendants() {
  QList<VQTagNodePtr> result{shared_from_this()};
  for (const auto &child : children_) result.append(child->descendants());
  return result;
}

bool VQTagNode::anyChildActive() const {
  // Direct children are checked before deeper levels. Only state 1 counts, and this node's own
  // state is not looked at.
  for (const auto &child : children_)
    if (child->state == 1) return true;
  for (const auto &child : children_)
    if (child->anyChildActive()) return true;
  return false;
}

bool VQTagNode::isAutoTag() const {
  return name == QLatin1String("Camera") || name == QLatin1String("Characters") ||
         name == QLatin1String("Locations");
}

QString VQTagNode::iconName() const {
  // Tested first, so a set with an active tag below it shows as mixed even when its own state is
  // 1. A leaf never gets this icon.
  if (anyChildActive()) return QStringLiteral("Icon-TagSet-Mixed");
  return children_.isEmpty() ? QStringLiteral("Icon-Tag-On") : QStringLiteral("Icon-TagSet-On");
}

QString VQTagNode::nameOfCopyOfChild(const VQTagNodePtr &child) const {
  QStringList siblings;
  for (const auto &sibling : children_) siblings.append(sibling->name);
  return VQNameOfCopy(child->name, siblings);
}

namespace {
QWidget *senderSuperview(QWidget *sender) { return sender ? sender->parentWidget() : nullptr; }

qint64 senderState(QWidget *sender) {
  // QCheckBox is also a QAbstractButton, so it has to be tested first or the partly checked state
  // would be lost.
  if (auto *box = qobject_cast<QCheckBox *>(sender)) {
    switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return -1;
    default: return 0;
    }
  }
  if (auto *button = qobject_cast<QAbstractButton *>(sender)) return button->isChecked() ? 1 : 0;
  return 0;
}

QVariant nodeList(const QList<VQTagNodePtr> &nodes) { return QVariant::fromValue(nodes); }
} // namespace

void VQTagNode::changeState(QWidget *sender) {
  auto *document = VQDocumentRegistry::documentFor<VQDocumentProtocol>(sender);
  auto &center = VQNotificationCenter::defaultCenter();
  // Posted before the state changes, so that listeners can still read the old one.
  center.post(VQTagsWillChangeNotification, document, {{QStringLiteral("title"), QStringLiteral("Toggle Tag")}});
  // A null sender, or a widget that is not a button, switches the tag off.
  state = senderState(sender);
  // The document is told before the replace and story notifications go out, so their listeners
  // find it already informed.
  if (document) document->tagsChanged();
  VQNotification replaced;
  replaced.name = VQReplaceTagNotification;
  replaced.payload = nodeList({shared_from_this()});
  center.post(replaced);
  center.post(VQStoryUpdatedNotification, document,
              {{QStringLiteral("sender"), QVariant::fromValue<QObject *>(senderSuperview(sender))},
               {QStringLiteral("clearCache"), true}});
}

void VQTagNode::reset(QWidget *sender) {
  auto *document = VQDocumentRegistry::documentFor<VQDocumentProtocol>(sender);
  auto &center = VQNotificationCenter::defaultCenter();
  center.post(VQTagsWillChangeNotification, document, {{QStringLiteral("title"), QStringLiteral("Reset Tag")}});
  QList<VQTagNodePtr> changed;
  // descendants includes this node, so it is reset along with everything below it. Nodes already
  // at 0 are skipped and stay out of the payload.
  for (const auto &node : descendants()) {
    if (node->state == 0) continue;
    node->state = 0;
    changed.append(node);
  }
  if (document) document->tagsChanged();
  VQNotification replaced;
  replaced.name = VQReplaceTagNotification;
  replaced.payload = nodeList(changed);
  // Goes out even when nothing changed, with an empty list.
  center.post(replaced);
}

QJsonObject VQTagNode::encode() const {
  QJsonObject archive{{QStringLiteral("name"), name},
                      {QStringLiteral("tagId"), tagId},
                      {QStringLiteral("state"), state}};
  QJsonArray children;
  for (const auto &child : children_) {
    QJsonObject encoded = child->encode();
    // The parent's id is added to the child's archive from here, so the top node has no "parent"
    // entry. decode does not read it and takes the links from the nesting.
    encoded.insert(QStringLiteral("parent"), tagId);
    children.append(encoded);
  }
  archive.insert(QStringLiteral("children"), children);
  return archive;
}

VQTagNodePtr VQTagNode::decode(const QJsonObject &archive) {
  auto node = std::make_shared<VQTagNode>();
  node->name = archive.value(QStringLiteral("name")).toString();
  node->tagId = archive.value(QStringLiteral("tagId")).toString();
  // A missing or non-numeric state reads as 0, just as missing texts read as empty.
  node->state = qint32(archive.value(QStringLiteral("state")).toInteger());
  // Entries that are not objects are skipped; the others are rebuilt depth first and linked
  // through addChild.
  for (const QJsonValue &child : archive.value(QStringLiteral("children")).toArray())
    if (child.isObject()) node->addChild(decode(child.toObject()));
  return node;
}

// Going through the archive gives new nodes for the whole subtree. The engine tag is not archived,
// so the copy has none, and it has no parent either.
VQTagNodePtr VQTagNode::copy() const { return decode(encode()); }

void VQTagNode::dump(const QString &margin) const {
  qWarning().noquote() << QStringLiteral("%1- %2 %3\n").arg(margin).arg(state).arg(name);
  // The margin doubles at each level: two spaces become four, then eight. An empty margin stays
  // empty.
  for (const auto &child : children_) child->dump(margin + margin);
}

void VQTagNode::dumpTag(const vq_sptr<zi_tag> &tag, const QString &margin) {
  if (!tag) return;
  qWarning().noquote() << QStringLiteral("%1- %2 %3\n").arg(margin).arg(tag->_tag_state()).arg(VQQString(tag->_name()));
  const vq_sptr<zi_array> children = tag->_children();
  if (!children) return;
  // An element that yields no tag arrives as null and ends at the check at the top.
  for (uint64_t i = 0; i < children->_count(); ++i)
    dumpTag(vq_query<zi_tag>(children->_element(i)), margin + margin);
}
