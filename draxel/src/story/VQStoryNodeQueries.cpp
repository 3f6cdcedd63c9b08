// Computed answers of a story node: names and paths, numbering within the
// project, durations, tags as text and the searches of the library views.

#include "library/VQCopyName.h"
#include "story/VQStoryNode.h"
#include "story/VQStoryNumbering.h"

#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <QtDebug>

#include <cmath>

// Computes names, positions, durations and search results from the node's data, its asset and its
// links. Names are built by walking up through parent(), and projectIndexStr turns the number from
// projectIndex into what the user reads. Searching runs in stages: filteredChildrenWithTags
// narrows by tags through childrenWithTags, then by text through childrenWithString, then by type.
// Results are worked out anew on each call, except that tags() keeps its text in the node. addTag
// is the one method here that writes the node's data.
QString VQStoryNode::fullname(const QString &separator) const {
  QStringList names{name()};
  for (auto p = parent(); p; p = p->parent()) names.prepend(p->name());
  return names.join(separator);
}

// Builds the path from the root down by recursion. Numbered levels show two letters and their
// index instead of the name: the third scene gives "Sc3" and the second shot "ShB".
QString VQStoryNode::storyPathName(const QString &separator) const {
  auto p = parent();
  const QString prefix = p ? p->storyPathName(separator) + separator : QString();
  static const QStringList numbered{"Act", "Sequence", "Scene", "Shot"};
  const QString l = level();
  return prefix + (numbered.contains(l) ? l.left(2) + projectIndexStr() : name());
}

QString VQStoryNode::nameOfCopyOfChild(const VQStoryNodePtr &node) const {
  QStringList siblings;
  for (const auto &child : children()) siblings.append(child->name());
  return VQNameOfCopy(node ? node->name() : QString(), siblings);
}

// Counts from 1 among siblings of the same level, so in the order scene, group, scene the last one
// is 2. A node without a parent gets 0, which projectIndexStr shows as "-".
qint64 VQStoryNode::indexInParentForLevel() const {
  auto p = parent();
  if (!p) return 0;
  const QString l = level();
  qint64 count = 0;
  for (const auto &sibling : p->children()) {
    if (sibling->level() != l) continue;
    ++count;
    if (sibling.get() == this) return count;
  }
  return count; // a parent link set alone: the node is not among the children
}

// Counts nodes of the target's level in depth-first order, up to and including the target. With
// two scenes in the first act and the target first in the second, the acts add nothing themselves,
// the first adds 2 and the second 1, giving 3. The caller must pass found as false; if it is still
// false afterwards, the result is just the number of such nodes below root.
qint64 VQStoryNode::depthFirstSearch(const VQStoryNodePtr &root, const VQStoryNodePtr &target, bool *found) const {
  qint64 count = 0;
  if (!root || !target) return 0;
  const QString l = target->level();
  for (const auto &child : root->children()) {
    if (child == target) {
      *found = true;
      return count + 1;
    }
    if (child->level() == l) ++count;
    count += depthFirstSearch(child, target, found);
    if (*found) break;
  }
  return count;
}

qint64 VQStoryNode::projectIndex() const {
  static const QStringList bySiblings{"ArcClip", "Shot", "Show", "Episode", "Story Group"};
  // These levels restart their numbering under each parent, so the position among siblings is
  // enough.
  if (isGroup() || isLeafNode() || isMediaContainer() || bySiblings.contains(level())) return indexInParentForLevel();
  // Scenes, acts and the like are numbered through their show or episode.
  VQStoryNodePtr self = std::const_pointer_cast<VQStoryNode>(shared_from_this());
  VQStoryNodePtr numberingRoot;
  // Stops at the nearest show or episode going upward, so numbering starts afresh within each one.
  // Without such an ancestor the index is 1.
  for (auto n = self; n && !numberingRoot; n = n->parent())
    if (n->isShow() || n->level() == QLatin1String("Episode")) numberingRoot = n;
  if (!numberingRoot) return 1;
  bool found = false;
  const qint64 count = VQStoryNumbering::rankBelow(*numberingRoot, *this, &found);
  if (!found) qWarning("Error: node not found");
  return count;
}

// Index 1 gives "A", 26 gives "Z", 27 gives "[" and 62 gives "~"; a shot at 63 shows "63".
QString VQStoryNode::projectIndexStr() const {
  const qint64 index = projectIndex();
  if (index == 0) return QStringLiteral("-");
  // Shots are lettered A, B, ... and go on through the characters after "Z";
  // past "~" the letters run out (DEL and beyond), so the number shows.
  if (isShot() && index > 0 && index < 63) return QString(QChar(char16_t(64 + index)));
  return QString::number(index);
}

double VQStoryNode::duration() const {
  auto a = asset();
  return a ? a->duration : 0;
}

// The node's own duration wins, and children count only when it is 0. A container without a
// duration whose children last 4 and 6 gives 10; a child with its own duration is not searched
// further.
double VQStoryNode::totalDuration() const {
  const double own = duration();
  if (own != 0 || std::isnan(own)) return own;
  double sum = 0;
  for (const auto &child : children()) sum += child->totalDuration();
  return sum;
}

namespace {
vq_sptr<zi_instance> assetObject(const std::shared_ptr<VQAsset> &asset) {
  auto engine = asset ? asset->asset() : vq_sptr<zi_asset>();
  return engine ? engine->_object() : vq_sptr<zi_instance>();
}

// The length of the node's segment on its parent's timeline; 0 when absent.
double segmentLengthInParent(const VQStoryNodePtr &parent, const vq_sptr<zi_handle> &handle) {
  auto timeline = vq_query<zi_timeline>(assetObject(parent->asset()));
  if (!timeline) return 0;
  vq_sptr<zi_array> clips = timeline->_clips_for_handle(handle);
  // When the handle appears on several clips of the timeline, only the first one is measured.
  auto clip = clips && clips->_count() > 0 ? vq_query<zi_clip>(clips->_element(0)) : vq_sptr<zi_clip>();
  if (!clip) return 0;
  vq_sptr<zi_track> track = timeline->_track_for_clip(clip);
  vq_sptr<zi_segment> segment = track ? track->_segment_for_clip(clip) : vq_sptr<zi_segment>();
  return segment ? segment->_end() - segment->_begin() : 0;
}
} // namespace

// A group from 5 to 12 gives 7. A group of zero length takes its segment's length on the parent's
// timeline instead, and whatever still ends at 0, including a node whose asset is not a group,
// gets 10.
double VQStoryNode::clipLength() const {
  double length = 0;
  if (auto group = vq_query<zi_group>(assetObject(asset()))) {
    length = group->_end() - group->_begin();
    auto p = parent();
    if (length == 0 && p) length = segmentLengthInParent(p, handle());
  }
  return length == 0 ? 10.0 : length;
}

// ---- tags

QList<VQTagNodePtr> VQStoryNode::tagList() const {
  QList<VQTagNodePtr> tags;
  auto a = asset();
  if (!a) return tags;
  // Entries that do not hold a tag node convert to null and are skipped, so callers can use the
  // results without a null check.
  for (const QVariant &tag : a->tagList())
    if (auto node = tag.value<VQTagNodePtr>()) tags.append(node);
  return tags;
}

QString VQStoryNode::tagNames() const {
  QString text;
  for (const auto &tag : tagList()) text += tag->name + QLatin1Char(' ');
  return text;
}

// The text is built on first use, and an empty result is kept too because the optional records
// that it was computed. The field has no lock, hence the main thread only.
QString VQStoryNode::tags() {
  if (!tagNames_) tagNames_ = tagNames();
  return *tagNames_;
}

QStringList VQStoryNode::tagNameList() const {
  QStringList names;
  for (const auto &tag : tagList()) names.append(tag->name);
  return names;
}

// Lists each tag followed by its ancestors, naming a shared ancestor once: "dark" and "warm", both
// under "Mood", give "dark Mood warm ".
QString VQStoryNode::allTags() const {
  QList<VQTagNode *> seen;
  QString text;
  for (const auto &tag : tagList())
    for (VQTagNodePtr t = tag; t; t = t->parent()) {
      if (seen.contains(t.get())) continue;
      seen.append(t.get());
      text += t->name + QLatin1Char(' ');
    }
  return text;
}

void VQStoryNode::addTag(const VQTagNodePtr &tag) {
  if (!tag) return;
  QVariantList tags = valueForKey(QStringLiteral("tags")).toList();
  // Tags count as the same when their names match, even if they are different objects, so adding
  // one twice leaves the data unchanged.
  for (const QVariant &t : tags) {
    auto existing = t.value<VQTagNodePtr>();
    if (existing && existing->name == tag->name) return;
  }
  tags.append(QVariant::fromValue(tag));
  setValue(tags, QStringLiteral("tags"));
}

// ---- searches

namespace {
// The type is checked first because toString would also turn a number into text, and 12 would then
// match "12".
bool valueIsText(const QVariant &value, const QString &text) {
  return value.typeId() == QMetaType::QString && value.toString() == text;
}
} // namespace

// How strictly a value matches depends on its type. Plain strings and tag names match on any part,
// ignoring case, while strings inside lists and maps must equal the text exactly. Values of other
// types, such as numbers, are not searched.
bool VQStoryNode::contains(const QString &text) const {
  const QVariantMap values = data();
  for (const QVariant &value : values) {
    switch (value.typeId()) {
    case QMetaType::QString:
      if (value.toString().contains(text, Qt::CaseInsensitive)) return true;
      break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
      for (const QVariant &element : value.toList()) {
        if (valueIsText(element, text)) return true;
        auto tag = element.value<VQTagNodePtr>();
        if (tag && tag->name.contains(text, Qt::CaseInsensitive)) return true;
      }
      break;
    case QMetaType::QVariantMap:
      for (const QVariant &entry : value.toMap())
        if (valueIsText(entry, text)) return true;
      break;
    default: break;
    }
  }
  return false;
}

bool VQStoryNode::containsFilters(const QStringList &filters) const {
  for (const QString &filter : filters)
    if (contains(filter)) return true;
  return false;
}

// Compares by name and climbs from each own tag to its ancestors, so filtering by a group finds
// nodes tagged with a member. An empty filter list matches nothing.
bool VQStoryNode::matchesAnyTags(const QList<VQTagNodePtr> &filters) const {
  const QList<VQTagNodePtr> own = tagList();
  for (const auto &filter : filters)
    for (const auto &tag : own)
      for (VQTagNodePtr t = tag; t; t = t->parent()) // a group matches its members
        if (t->name == filter->name) return true;
  return false;
}

// Unlike matchesAnyTags, this looks only at the node's direct tags, so a group's name does not
// match through a member. An empty filter list matches.
bool VQStoryNode::matchesAllTags(const QList<VQTagNodePtr> &filters) const {
  const QStringList own = tagNameList();
  for (const auto &filter : filters)
    if (!own.contains(filter->name)) return false;
  return true;
}

QList<VQStoryNodePtr> VQStoryNode::childrenWithHandle(const vq_sptr<zi_handle> &h) const {
  QList<VQStoryNodePtr> found;
  for (const auto &child : children()) {
    const vq_sptr<zi_handle> other = child->handle();
    // Two missing handles count as equal, so a null argument finds the children without a handle;
    // compare is reached only when both exist.
    const bool equal = (!h && !other) || (h && other && zi_handle::compare(h.get(), other.get()) == 0);
    if (equal) found.append(child);
  }
  return found;
}

// A leaf answers with itself, so callers need not treat it apart. A container also passes when
// something below it matches, and then the container is returned, not the match. Without tags all
// candidates pass.
QList<VQStoryNodePtr> VQStoryNode::childrenWithTags(const QList<VQTagNodePtr> &tags, bool flattened) {
  const QList<VQStoryNodePtr> candidates =
      isLeafNode() ? QList<VQStoryNodePtr>{shared_from_this()} : (flattened ? leafNodes() : children());
  if (tags.isEmpty()) return candidates;
  QList<VQStoryNodePtr> passed;
  for (const auto &c : candidates)
    if (c->matchesAnyTags(tags) || (c->childCount() > 0 && !c->childrenWithTags(tags, flattened).isEmpty()))
      passed.append(c);
  return passed;
}

// When the node matches by itself, or the text is empty, the answer is the node alone. Otherwise
// it is the direct children that match or have a match below them: a shot found two levels down is
// represented by the child that leads to it.
QList<VQStoryNodePtr> VQStoryNode::childrenWithString(const QString &text) {
  if (text.isEmpty() || contains(text)) return {shared_from_this()};
  QList<VQStoryNodePtr> passed;
  for (const auto &child : children()) {
    const bool pass = child->childCount() > 0 ? !child->childrenWithString(text).isEmpty() : child->contains(text);
    if (pass) passed.append(child);
  }
  return passed;
}

QList<VQStoryNodePtr> VQStoryNode::filteredChildrenWithTags(const QList<VQTagNodePtr> &tags, const QString &text,
                                                            const QStringList &types, bool flattened) {
  QList<VQStoryNodePtr> list;
  for (const auto &candidate : childrenWithTags(tags, flattened)) list.append(candidate->childrenWithString(text));
  // An empty type list means that nothing is wanted, not that everything is.
  if (types.isEmpty()) return {};
  // Runs before the "all" test, so text, gaps and transitions stay out even when all types are
  // asked for.
  list.removeIf([](const VQStoryNodePtr &n) { return n->isText() || n->isGap() || n->isTransition(); });
  if (types == QStringList{QStringLiteral("all")}) return list;
  const bool storyGroups = types.contains(QStringLiteral("story group"));
  // Containers are not judged by type: groups, media folders and bins stay, and other containers
  // stay only with "story group". A leaf stays if its type contains any of the requested words.
  list.removeIf([&](const VQStoryNodePtr &n) {
    if (!n->isLeafNode()) return !(storyGroups || n->isGroup() || n->isMediaContainer());
    const QString t = n->type();
    for (const QString &type : types)
      if (t.contains(type)) return false;
    return true;
  });
  return list;
}
