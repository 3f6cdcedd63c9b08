/*
 * Holds one element of the story tree: its metadata, its asset and engine node, and its links to
 * parent and children. A node owns its children and refers weakly to its parent, and the edits
 * keep both sides in step while refusing loops, on which the upward and downward walks depend.
 * Fields are read and written under the node's lock, with getters returning copies. Changes to
 * metadata or tree links invalidate the shared numbering. The rest derives levels, icons and
 * archives from that state, and passes rating changes through the library to the document.
 */
#include "story/VQStoryNode.h"
#include "story/VQStoryNumbering.h"

#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "theme/VQImageAdditions.h"

#include <QAbstractSlider>
#include <QFileInfo>
#include <QJsonArray>
#include <QSpinBox>
#include <QWidget>
#include <QtDebug>

#include <algorithm>

VQStoryNode::VQStoryNode(const vq_sptr<zi_storynode> &node, const std::shared_ptr<VQAsset> &asset)
    : versions_{QStringLiteral("\u2665\uFE0E 001")}, used_(QStringLiteral("0")), asset_(asset), node_(node) {
  if (asset) data_ = asset->metadata();
}

// A node gone frees its address for another: kept numbering goes with it.
VQStoryNode::~VQStoryNode() { VQStoryNumbering::invalidate(); }

VQStoryNodePtr VQStoryNode::nodeWithNode(const vq_sptr<zi_storynode> &node, const std::shared_ptr<VQAsset> &asset) {
  // Nodes must be held by a shared_ptr, because the tree edits call shared_from_this().
  return std::make_shared<VQStoryNode>(node, asset);
}

void VQStoryNode::updateNode(const vq_sptr<zi_storynode> &node, const std::shared_ptr<VQAsset> &asset) {
  // Fetched before the lock is taken, so no asset code runs while this node is locked. Without an
  // asset the metadata becomes empty.
  const QVariantMap meta = asset ? asset->metadata() : QVariantMap();
  VQStoryNumbering::invalidate();
  {
    std::lock_guard guard(lock_);
    node_ = node;
    asset_ = asset;
    data_ = meta;
  }
  // Refreshed once lock_ is free again and the new metadata is in place.
  tagNames_ = tagNames();
}

QVariantMap VQStoryNode::data() const {
  std::lock_guard guard(lock_);
  return data_;
}
void VQStoryNode::setData(const QVariantMap &data) {
  VQStoryNumbering::invalidate();
  std::lock_guard guard(lock_);
  data_ = data;
}
QList<VQStoryNodePtr> VQStoryNode::children() const {
  std::lock_guard guard(lock_);
  // A copy of the list, so callers can walk it while the tree is being edited; it also keeps the
  // children alive meanwhile.
  return children_;
}
qsizetype VQStoryNode::childCount() const {
  std::lock_guard guard(lock_);
  return children_.size();
}
QStringList VQStoryNode::versions() const {
  std::lock_guard guard(lock_);
  return versions_;
}
void VQStoryNode::setVersions(const QStringList &versions) {
  std::lock_guard guard(lock_);
  versions_ = versions;
}
VQStoryNodePtr VQStoryNode::parent() const {
  std::lock_guard guard(lock_);
  // The link is weak, since a parent already owns its children and a strong link back would keep
  // both alive for good. Null means a top node or a parent that is gone.
  return parent_.lock();
}
// Sets only the upward link. Use addChild, insertChild or removeChild to change the tree, as they
// update the parent's list too.
void VQStoryNode::setParent(const VQStoryNodePtr &parent) {
  VQStoryNumbering::invalidate();
  std::lock_guard guard(lock_);
  parent_ = parent;
}
QString VQStoryNode::used() const {
  std::lock_guard guard(lock_);
  return used_;
}
void VQStoryNode::setUsed(const QString &used) {
  std::lock_guard guard(lock_);
  used_ = used;
}
std::shared_ptr<VQAsset> VQStoryNode::asset() const {
  std::lock_guard guard(lock_);
  return asset_;
}
// Leaves data_ as it was; updateNode() is the call that takes over the new asset's metadata along
// with it.
void VQStoryNode::setAsset(const std::shared_ptr<VQAsset> &asset) {
  std::lock_guard guard(lock_);
  asset_ = asset;
}
std::shared_ptr<VQLibrary> VQStoryNode::library() const {
  std::lock_guard guard(lock_);
  return library_.lock();
}
void VQStoryNode::setLibrary(const std::shared_ptr<VQLibrary> &library) {
  std::lock_guard guard(lock_);
  library_ = library;
}
vq_sptr<zi_storynode> VQStoryNode::node() const {
  std::lock_guard guard(lock_);
  return node_;
}
void VQStoryNode::setNode(const vq_sptr<zi_storynode> &node) {
  std::lock_guard guard(lock_);
  node_ = node;
}

vq_sptr<zi_handle> VQStoryNode::handle() const {
  // Kept in a local so the test and the use see the same asset, even if another thread sets a new
  // one in between.
  auto a = asset();
  return a ? a->handle() : vq_sptr<zi_handle>();
}

QString VQStoryNode::nodeId() const {
  auto n = node();
  return n ? VQQString(n->_node_id()) : QString();
}

QVariant VQStoryNode::valueForKey(const QString &key) const {
  std::lock_guard guard(lock_);
  return data_.value(key);
}

void VQStoryNode::setValue(const QVariant &value, const QString &key) {
  VQStoryNumbering::invalidate();
  std::lock_guard guard(lock_);
  QVariantMap copy = data_;
  // An invalid QVariant removes the key, whereas a null value made from nullptr is valid and is
  // stored under it.
  if (value.isValid())
    copy.insert(key, value);
  else
    copy.remove(key);
  data_ = copy;
}

double VQStoryNode::scrubTime() const { return valueForKey(QStringLiteral("scrub-time")).toDouble(); }

bool VQStoryNode::flag(const char *key) const {
  const QVariant v = valueForKey(QLatin1String(key));
  // Text is judged by its number, so "0.0" is off and "1" is on; text that is no number reads as 0
  // and is off.
  if (v.typeId() == QMetaType::QString) return v.toString().toDouble() != 0; // numeric text, C locale
  return v.toBool();
}

// ---- tree edits

bool VQStoryNode::isSelfOrAncestor(const VQStoryNode *node) const {
  VQStoryNodePtr held; // keeps the node being looked at alive
  // Starts with this node itself, then climbs. The next parent is fetched before held lets go of
  // the current one, so n is valid during the call.
  for (const VQStoryNode *n = this; n; n = held.get()) {
    if (n == node) return true;
    held = n->parent();
  }
  return false;
}

// Shared by addChild and insertChild. With 3 children, index -1 appends, 0 to 3 insert, and -2 or
// 4 append with a warning. The child is not taken out of a former parent's list, so a move calls
// removeFromParent() first; calling it afterwards would undo the new link.
void VQStoryNode::appendChild(const VQStoryNodePtr &child, qint64 index, const char *method, const char *selfMessage) {
  if (!child) return;
  // An ancestor would close a loop: walks of the tree would never end.
  if (isSelfOrAncestor(child.get())) {
    qWarning("%s error: %s %s", method, qUtf8Printable(child->name()), selfMessage);
    return;
  }
  VQStoryNodePtr self = shared_from_this();
  {
    VQStoryNumbering::invalidate();
    std::lock_guard guard(lock_);
    // Compares pointers, so two different nodes with the same name can both be children.
    if (children_.contains(child)) {
      // Reads the name from data_ directly, as lock_ is already held and valueForKey() would take
      // it again.
      qWarning("%s error: %s adding duplicate child %s", method, qUtf8Printable(data_.value(QStringLiteral("name")).toString()),
               qUtf8Printable(child->name()));
    } else {
      const qint64 count = children_.size();
      if (index < 0) {
        if (index != -1)
          qWarning("%s warning: bad index, inserting child at index=%lld with %lld children", method, (long long)index,
                   (long long)count);
        children_.append(child);
      } else if (index > count) {
        qWarning("%s warning: bad index, inserting child at index=%lld with %lld children", method, (long long)index,
                 (long long)count);
        children_.append(child);
      } else {
        // An index equal to count is valid and puts the child at the end.
        children_.insert(index, child);
      }
    }
  }
  // Done after this node's lock is released, because setParent() takes the child's lock.
  child->setParent(self);
}

void VQStoryNode::addChild(const VQStoryNodePtr &child) { appendChild(child, -1, "addChild", "adding self as child"); }

void VQStoryNode::insertChild(const VQStoryNodePtr &child, qint64 index) {
  appendChild(child, index, "insertChild", "inserting self as child");
}

void VQStoryNode::removeChild(const VQStoryNodePtr &child) {
  if (!child) return;
  VQStoryNumbering::invalidate();
  {
    std::lock_guard guard(lock_);
    children_.removeAll(child);
  }
  // The upward link is cleared whether or not the list held the child, so pass only children of
  // this node.
  child->setParent(nullptr);
}

void VQStoryNode::removeChildren(bool recursive) {
  VQStoryNumbering::invalidate();
  // Walks a copy and empties the real list last. Without recursive, each child is cut loose with
  // its own subtree intact; with it, the subtrees are taken apart from the bottom up.
  for (const auto &child : children()) {
    if (recursive) child->removeChildren(true);
    child->setParent(nullptr);
  }
  std::lock_guard guard(lock_);
  children_.clear();
}

void VQStoryNode::removeFromParent() {
  // The temporary shared pointer keeps this node alive while the parent drops what may be the last
  // other reference.
  if (auto p = parent()) p->removeChild(shared_from_this());
}

QList<VQStoryNodePtr> VQStoryNode::leafNodes() const {
  QList<VQStoryNodePtr> leaves;
  // Collects the leaves below this node in tree order, never the node itself. Media containers are
  // passed over with all they hold, and a non-leaf node without children adds nothing.
  for (const auto &child : children()) {
    if (child->isLeafNode())
      leaves.append(child);
    else if (!child->isMediaContainer())
      leaves.append(child->leafNodes());
  }
  return leaves;
}

QList<VQStoryNodePtr> VQStoryNode::descendants() {
  // The node comes first, then each child's subtree in order. A child that is not a leaf adds
  // itself through this same line.
  QList<VQStoryNodePtr> all{shared_from_this()};
  for (const auto &child : children()) {
    if (child->isLeafNode())
      all.append(child);
    else
      all.append(child->descendants());
  }
  return all;
}

qsizetype VQStoryNode::indexInParent() const {
  auto p = parent();
  if (!p) return kNotFound;
  // The const cast is needed because a const method gets a pointer to const, while the list holds
  // pointers to non-const nodes.
  const qsizetype index = p->children().indexOf(std::const_pointer_cast<VQStoryNode>(shared_from_this()));
  return index < 0 ? kNotFound : index;
}

qint64 VQStoryNode::depth() const {
  // Counts the node itself: a node without parent has depth 1, its child 2.
  qint64 d = 1;
  for (auto p = parent(); p; p = p->parent()) ++d;
  return d;
}

bool VQStoryNode::isBelow(const QString &level) const {
  // The node's own level counts as well, so a Show is "below" Show. validParentOf() relies on this
  // to test the target together with its ancestors.
  if (this->level() == level) return true;
  for (auto p = parent(); p; p = p->parent())
    if (p->level() == level) return true;
  return false;
}

// Tells whether node may be placed under this one. The tree edits check only for loops and do not
// ask this, so callers have to do so before a move.
bool VQStoryNode::validParentOf(const VQStoryNodePtr &node) const {
  if (!node || node.get() == this || isSelfOrAncestor(node.get())) return false;
  // A story group fits directly under a Project, a Show or another story group, and nowhere else.
  const QString l = level();
  if (node->isStoryGroup() && l != QLatin1String("Project") && l != QLatin1String("Show") &&
      l != QLatin1String("Story Group"))
    return false;
  // Shows do not nest at any depth, and a group does not take one.
  if (node->isShow() && (isBelow(QStringLiteral("Show")) || isGroup())) return false;
  // A scene needs a Show at this node or above it and no Scene there. Dropping a scene on a shot
  // fails because the shot's parent is already a Scene.
  if (node->isScene() && (!isBelow(QStringLiteral("Show")) || isBelow(QStringLiteral("Scene")) || isGroup()))
    return false;
  // Shots go directly into a scene; nodes of other kinds are accepted.
  if (node->isShot() && !isScene()) return false;
  return true;
}

namespace {
int compareValues(const QVariant &a, const QVariant &b) {
  // Two texts compare by character code, so "10" sorts before "9" and capitals before small
  // letters. Other pairs are left to QVariant, and a pair without an order counts as equal.
  if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
    return a.toString().compare(b.toString());
  const QPartialOrdering order = QVariant::compare(a, b);
  if (order == QPartialOrdering::Less) return -1;
  if (order == QPartialOrdering::Greater) return 1;
  return 0;
}
} // namespace

void VQStoryNode::recursiveSort(const QList<VQSortDescriptor> &descriptors) {
  QList<VQStoryNodePtr> sorted = children();
  if (sorted.size() < 2 || descriptors.isEmpty()) return;
  std::stable_sort(sorted.begin(), sorted.end(), [&descriptors](const VQStoryNodePtr &a, const VQStoryNodePtr &b) {
    // The first descriptor that tells the two apart decides; later ones only break ties. If all
    // tie, the stable sort keeps the present order.
    for (const auto &d : descriptors) {
      const int c = compareValues(a->valueForKey(d.key), b->valueForKey(d.key));
      if (c != 0) return d.ascending ? c < 0 : c > 0;
    }
    return false;
  });
  {
    std::lock_guard guard(lock_);
    children_ = sorted;
  }
  // Comes after the new order is stored, so numbering kept from the old order is dropped.
  VQStoryNumbering::invalidate();
  for (const auto &child : sorted) child->recursiveSort(descriptors);
}

// ---- predicates

bool VQStoryNode::isLeafNode() const {
  // A leaf is defined by its level, not by a lack of children: an empty Scene is not a leaf, and
  // the walks above do not look below a Clip.
  static const QStringList leaves{"Clip", "ArcClip", "TextClip", "GapClip", "TransitionClip"};
  return leaves.contains(level());
}

bool VQStoryNode::isStoryContainer() const {
  static const QStringList containers{"Story Group", "Show", "Scene", "Shot"};
  return containers.contains(level());
}

bool VQStoryNode::isTimelineTabsRoot() const {
  // The name alone is not enough: a group called "Timelines" deeper in the tree does not count,
  // only one directly under the root.
  auto p = parent();
  return name() == QLatin1String("Timelines") && isGroup() && p && p->isRoot();
}

// ---- icon

QString VQStoryNode::iconName() const {
  // The order of these tests is the rule: the root keeps its document icon even when locked, and a
  // locked folder shows the lock instead of the folder.
  if (isRoot()) return QStringLiteral("VQDocument-16x16");
  if (isLocked()) return QStringLiteral("Icon-LockClosed-N");
  if (isMediaFolder()) return QStringLiteral("Icon-Folder-P");
  if (isMediaBin()) return QStringLiteral("Icon-Folder-N");
  if (isGroup()) return QStringLiteral("Icon-Group-Large-N");
  if (isStoryGroup()) return QStringLiteral("Icon-StoryGroup-N");
  if (isArc()) return QStringLiteral("Icon-Arc-Large-N");
  if (isText()) return QStringLiteral("Icon-Text-Large-N");
  if (isTransition()) return QStringLiteral("Icon-Mod-FX-N");
  // An empty name is a signal to icon(), which then asks for the file's own icon.
  if (isExternal()) return QString();
  const QString u = url();
  if (!u.isEmpty()) {
    const QUrl address(u);
    if (VQIsMovieURL(address)) return QStringLiteral("Icon-Media-Video-N");
    if (VQIsImageURL(address)) return QStringLiteral("Icon-Media-Image-N");
    if (VQIsAudioURL(address)) return QStringLiteral("Icon-Media-Audio-Large-N");
    const QString ext = QFileInfo(address.path()).suffix().toLower();
    // A show may point at its screenplay file, and it keeps its show icon in that case.
    if (!isShow() && (ext == QLatin1String("fountain") || ext == QLatin1String("txt")))
      return QStringLiteral("Icon-Information-N");
  }
  return QStringLiteral("Icon-SS-%1-N").arg(level());
}

VQImage VQStoryNode::icon() const {
  // The multiple-documents image stands in for a missing picture.
  const VQImage documents = VQImage::imageNamed(QStringLiteral("FileDocument"));
  const QString iconFor = iconName();
  if (iconFor.isEmpty()) {
    // The callback captures nothing of this node, so it can run after the node is gone; it only
    // posts the refresh notification.
    VQImage fileIcon = VQAdditions::quickIconForFile(QUrl(url()), documents, [] {
      VQNotificationCenter::defaultCenter().post(VQRefreshUINotification);
    });
    return fileIcon.isNull() ? documents : fileIcon;
  }
  const VQImage named = VQImage::imageNamed(iconFor);
  return named.isNull() ? documents : named;
}

// ---- archive

namespace {
QJsonValue jsonFromVariant(const QVariant &value) {
  // Tag nodes are a custom type, which the switch on built-in types below would not catch. The
  // "$tag" key marks them for variantFromJson().
  if (value.metaType() == QMetaType::fromType<VQTagNodePtr>()) {
    auto tag = value.value<VQTagNodePtr>();
    return tag ? QJsonObject{{QStringLiteral("$tag"), tag->encode()}} : QJsonValue();
  }
  switch (value.typeId()) {
  case QMetaType::QVariantMap: {
    QJsonObject object;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) object.insert(it.key(), jsonFromVariant(it.value()));
    return object;
  }
  case QMetaType::QVariantList:
  // A string list is written as a plain array and comes back as a QVariantList.
  case QMetaType::QStringList: {
    QJsonArray array;
    for (const QVariant &v : value.toList()) array.append(jsonFromVariant(v));
    return array;
  }
  default: break;
  }
  // Engine wrappers have no archive form: they go as null.
  const QJsonValue plain = QJsonValue::fromVariant(value);
  return plain.isUndefined() ? QJsonValue() : plain;
}

QVariant variantFromJson(const QJsonValue &value) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    // Any object with this key is taken for a tag, so metadata maps must not use "$tag" as a key
    // of their own.
    if (object.contains(QStringLiteral("$tag")))
      return QVariant::fromValue(VQTagNode::decode(object.value(QStringLiteral("$tag")).toObject()));
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) map.insert(it.key(), variantFromJson(it.value()));
    return map;
  }
  if (value.isArray()) {
    QVariantList list;
    for (const QJsonValue &v : value.toArray()) list.append(variantFromJson(v));
    return list;
  }
  // Gives a valid null value, so the key stays in the map instead of looking unset.
  if (value.isNull()) return QVariant::fromValue(nullptr);
  return value.toVariant();
}

// Archives metadata and children only; the asset, engine node, library, versions and used text are
// left out. The parent is a mere marker, since nesting already records the link and writing the
// parent itself would recurse without end.
QJsonObject encodeNode(const VQStoryNode &node, bool parentInArchive) {
  QJsonObject archive{{QStringLiteral("data"), jsonFromVariant(node.data())}};
  QJsonArray children;
  for (const auto &child : node.children()) children.append(encodeNode(*child, true));
  archive.insert(QStringLiteral("children"), children);
  if (parentInArchive) archive.insert(QStringLiteral("parent"), true);
  return archive;
}

VQStoryNodePtr decodeNode(const QJsonObject &archive) {
  // Made as a shared_ptr because addChild() below calls shared_from_this() on it.
  auto node = std::make_shared<VQStoryNode>();
  node->setData(variantFromJson(archive.value(QStringLiteral("data"))).toMap());
  // A child's "parent" is the node being decoded, linked by addChild.
  for (const QJsonValue &child : archive.value(QStringLiteral("children")).toArray())
    node->addChild(decodeNode(child.toObject()));
  return node;
}
} // namespace

QJsonObject VQStoryNode::encode() const { return encodeNode(*this, false); }

VQStoryNodePtr VQStoryNode::decode(const QJsonObject &archive) { return decodeNode(archive); }

// A deep copy by way of the archive: it has the metadata and the whole subtree, but no parent,
// asset or engine node.
VQStoryNodePtr VQStoryNode::copy() const { return decode(encode()); }

// ---- edits

namespace {
qint64 integerValue(QWidget *control) {
  // Known widget types are asked directly; other controls go by their "integerValue" property,
  // then by "value". With neither, the result is 0.
  if (auto *slider = qobject_cast<QAbstractSlider *>(control)) return slider->value();
  if (auto *box = qobject_cast<QSpinBox *>(control)) return box->value();
  const QVariant v = control->property("integerValue");
  return v.isValid() ? v.toLongLong() : control->property("value").toLongLong();
}
} // namespace

void VQStoryNode::ratingChanged(QWidget *control) {
  auto lib = library();
  if (!control || !lib) return;
  const QString rating = QString::number(integerValue(control));
  // The rating is stored as text. The library makes the change and returns the objects it touched,
  // which are then reported to the document as one titled update.
  const QList<std::shared_ptr<VQObject>> changed = lib->modifyNode(shared_from_this(), QStringLiteral("rating"), rating);
  QVariantList list;
  for (const auto &object : changed) list.append(VQVariantFromObject(object));
  updateAssets(list, QStringLiteral("Set Rating for %1 to %2").arg(name(), rating), control);
}

void VQStoryNode::updateAssets(const QVariantList &changed, const QString &title, QWidget *view) {
  // The document is found through the view, so a view that belongs to none sends no update.
  auto *document = VQDocumentRegistry::documentFor<VQDocumentProtocol>(view);
  if (!document) return;
  document->updateAssets({{QStringLiteral("AssetList"), changed},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                          {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(view))}});
}

void VQStoryNode::dump() const {
  qWarning("%s: %s [hdl=%p] path=%s", qUtf8Printable(level()), qUtf8Printable(name()), static_cast<void *>(handle().get()), qUtf8Printable(url()));
}

void VQStoryNode::dumpAll() const {
  dump();
  auto p = parent();
  qWarning("node parent: %s", p ? qUtf8Printable(p->name()) : "(null)");
  qWarning().noquote() << "node dict:" << data();
  QStringList names;
  // Lists the direct children by name and goes no deeper.
  for (const auto &child : children()) names.append(child->name());
  qWarning().noquote() << "node children:" << names;
}
