/*
 * Turns edited screenplay text into story changes, and story nodes into timeline groups. The text
 * is parsed into a tree of its own, whose nodes are matched against those of the shown tree; a
 * matched node is changed in place, so an edited or moved scene keeps its id and handle. The shown
 * tree is then flattened into a library and compared with the given one, and what differs is
 * returned. Nodes that fell out of the tree are remembered between calls, so that text typed again
 * can find its old node. The timeline sync is a separate pass over the tree and a library.
 */
#include "screenplay_editor/VQScreenplayTextSync.h"

#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain_structure.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <vector>

namespace {
enum MatchBits { kMatchBody = 1, kMatchTitle = 2, kMatchFirstLine = 4, kMatchLevel = 8 };

// The break is kept, so "INT. A" and "INT. A\n" count as different first lines.
QString firstLineWithBreak(const QString &text) {
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  return end < 0 ? text : text.left(end + 1);
}

// The texts a node is matched by, taken once per node.
struct Traits {
  QString text, title, level;
  bool show = false;
  explicit Traits(const VQScreenplayNode &node)
      : text(node.text()), title(node.title()), level(VQScreenplayNodeLevel(node)), show(node.isShow()) {}
};

// Without a break the body is a null string, which compares equal to an empty one: "INT. A" and
// "INT. B\n" have the same body.
QString bodyOf(const QString &text) {
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  return end < 0 ? QString() : text.mid(end + 1);
}

// Each bit is an independent test. A scene whose heading and title changed but whose body did not
// scores 1 + 8 = 9. Two headings with nothing under them also share a body, the empty one, whereas
// two empty texts share no first line.
int matchScore(const Traits &candidate, const Traits &node) {
  int score = 0;
  if (bodyOf(candidate.text) == bodyOf(node.text)) score |= kMatchBody;
  if (candidate.title == node.title) score |= kMatchTitle;
  if (!candidate.text.isEmpty() && !node.text.isEmpty() && firstLineWithBreak(candidate.text) == firstLineWithBreak(node.text))
    score |= kMatchFirstLine;
  // A shown Episode takes the parsed Show: the parse only ever makes Shows at the top.
  if (node.show ? candidate.show : (!node.level.isNull() && candidate.level == node.level)) score |= kMatchLevel;
  return score;
}

// The level is required, and then any one likeness is enough. A Show needs no likeness at all, so
// the top of a fully retyped text still lands on the existing top node.
bool matches(int score, bool show) { return (score & kMatchLevel) && ((score & (kMatchBody | kMatchTitle | kMatchFirstLine)) || show); }

bool sameObject(const vq_sptr<zi_object> &a, const vq_sptr<zi_object> &b) {
  if (!a || !b) return !a && !b;
  return a.get() == b.get() || a->_compare(b) == 0;
}

// Takes only text, characters and locations from the parse, and only where they differ. If a step
// yields no group, the later ones are skipped and the node keeps the group it had.
void updateGroup(VQScreenplayNode &existing, const VQScreenplayNode &incoming) {
  vq_sptr<zi_storygroup> group = existing.storyGroup();
  const vq_sptr<zi_storygroup> source = incoming.storyGroup();
  if (!group || !source) return;
  if (!sameObject(group->_text(), source->_text())) group = group->_with_text(source->_text());
  if (group && !sameObject(group->_characters(), source->_characters()))
    group = group->_with_characters(source->_characters());
  if (group && !sameObject(group->_locations(), source->_locations())) group = group->_with_locations(source->_locations());
  if (group) existing.setGroup(group);
}

// Ids in child order; a child without a story node leaves no gap.
vq_sptr<zi_array> childIds(const VQScreenplayNode &node) {
  std::vector<vq_sptr<zi_object>> ids;
  for (const VQScreenplayNodePtr &child : node.childNodes())
    if (const vq_sptr<zi_storynode> story = child->storyNode()) ids.push_back(story->_node_id());
  return vq_array_from(ids);
}

// Walks in pre-order. path holds only the ancestors of the current node, so it cuts cycles but
// lets a node reached through two branches be collected twice.
void collect(const VQScreenplayNodePtr &node, QSet<const VQScreenplayNode *> &path,
             std::vector<vq_sptr<zi_object>> &nodes, std::vector<vq_sptr<zi_object>> &assets) {
  if (!node || path.contains(node.get())) return;
  path.insert(node.get());
  if (const vq_sptr<zi_storynode> story = node->storyNode()) nodes.push_back(story);
  if (node->handle()) assets.push_back(node->asset());
  for (const VQScreenplayNodePtr &child : node->childNodes()) collect(child, path, nodes, assets);
  path.remove(node.get());
}

// Both nodes must be non-null. The children arrays are compared too, so a reordered or shortened
// child list makes the parent count as changed.
bool sameStoryNode(const vq_sptr<zi_storynode> &a, const vq_sptr<zi_storynode> &b) {
  return sameObject(a->_handle(), b->_handle()) && sameObject(a->_node_id(), b->_node_id()) &&
         sameObject(a->_parent_id(), b->_parent_id()) && sameObject(a->_children(), b->_children());
}

// Each line keeps its break: "A\n\nB" gives "A\n", "\n" and "B", and a final break adds no empty
// line. Cutting the bytes at a break never splits a character, as UTF-8 has no such byte inside a
// longer sequence.
vq_sptr<zi_array> linesOf(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  std::vector<vq_sptr<zi_object>> lines;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    end = end < 0 ? bytes.size() : end + 1;
    lines.push_back(zi_string::create(bytes.constData() + start, static_cast<unsigned long>(end - start)));
    start = end;
  }
  return vq_array_from(lines);
}

// A story group without a level passes, since only the three listed levels are turned down.
bool isTimelineChildGroup(const vq_sptr<zi_group> &group) {
  if (!vq_query<zi_storygroup>(group)) return false;
  const vq_sptr<zi_string> level = group->_level();
  for (const auto &excluded : {zi_group::kLevelShow(), zi_group::kLevelEpisode(), zi_group::kLevelShot()})
    if (level && zi_string::compare(level.get(), excluded.get()) == 0) return false;
  return true;
}

bool isTimelineChildLevel(const VQScreenplayNode &node) { return isTimelineChildGroup(vq_query<zi_group>(node.group())); }
} // namespace

QString VQScreenplayNodeBody(const VQScreenplayNode &node) { return bodyOf(node.text()); }

// Null, not just empty, for a node without a story group: matchScore tests for null to keep such
// nodes from matching by level.
QString VQScreenplayNodeLevel(const VQScreenplayNode &node) {
  return node.storyGroup() ? node.level() : QString();
}

VQScreenplayNodePtr VQScreenplayTreeOfText(const QString &text) {
  const vq_sptr<zi_dict> result = parse_fountain_withstructure(linesOf(text), nullptr, nullptr, 30000.0 / 1001.0);
  if (!result) return nullptr;
  const auto node = vq_query<zi_storynode>(result->_value_for_key(zi_screenplay::kNodeKey()));
  const auto library = vq_query<zi_library>(result->_value_for_key(zi_screenplay::kLibraryKey()));
  return node && library ? VQScreenplayNode::newTreeWithRoot(node, library) : nullptr;
}

// Returns the existing node that stands for the parsed one, or the parsed node itself when none
// matches. Candidates are used up along the way, so one existing node never stands for two parsed
// ones.
VQScreenplayNodePtr VQMergeScreenplayNode(const VQScreenplayNodePtr &node, QList<VQScreenplayNodePtr> &candidates,
                                          const VQScreenplayNodePtr &parent) {
  const Traits incoming(*node);
  VQScreenplayNodePtr result = node;
  // The first match wins, not the best score, so the order of the candidates decides between
  // similar scenes.
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    const VQScreenplayNodePtr &candidate = candidates[i];
    if (!matches(matchScore(Traits(*candidate), incoming), incoming.show)) continue;
    result = candidate;
    updateGroup(*result, *node);
    // A Show keeps the meta it has; the parsed one is not merged into it.
    if (!incoming.show && node->meta())
      result->setMeta(result->meta() ? result->meta()->_merge(node->meta()) : node->meta());
    // candidate refers into the list and is gone after this, which is why result took its own
    // pointer first.
    candidates.removeAt(i);
    break;
  }

  const QList<VQScreenplayNodePtr> newChildren = node->childNodes();
  QList<VQScreenplayNodePtr> children;
  // Children search all the remaining candidates, not just the old children of result, so a scene
  // moved under another parent is still found.
  for (const VQScreenplayNodePtr &child : newChildren) {
    const VQScreenplayNodePtr merged = VQMergeScreenplayNode(child, candidates, result);
    children << merged;
    // Takes out the whole merged subtree, including kept shots, which no match removed.
    for (const VQScreenplayNodePtr &taken : merged->flatten()) candidates.removeOne(taken);
  }
  // What the text does not describe stays where it was: shots and non-story children.
  const QList<VQScreenplayNodePtr> present = result->childNodes();
  // Must run before setChildNodes, while the old order can still be read. With old children A,
  // shot, B and merged children A, B, the shot goes back in at index 1. If only A is left, a shot
  // formerly at index 2 is clamped to 1, the end.
  for (qsizetype i = 0; i < present.size(); ++i) {
    const VQScreenplayNodePtr &child = present[i];
    if (child->isStoryGroup() && !child->isShot()) continue;
    children.insert(qMin(i, children.size()), child);
  }
  result->setChildNodes(children);

  // The top call has no parent, so that node keeps its parent id.
  vq_sptr<zi_storynode> story = result->storyNode();
  if (story && parent && parent->storyNode()) story = story->_with_parent(parent->storyNode()->_node_id());
  // The child ids are rebuilt from the merged children; a scene keeps the list it had.
  if (story && result->isStoryGroup() && !result->isScene())
    story = zi_storynode::create(story->_node_id(), story->_parent_id(), childIds(*result), story->_handle());
  if (story) result->setStoryNode(story);
  return result;
}

// A null node gives a library with nothing in it.
vq_sptr<zi_library> VQLibraryOfScreenplayTree(const VQScreenplayNodePtr &node) {
  std::vector<vq_sptr<zi_object>> nodes, assets;
  QSet<const VQScreenplayNode *> path;
  collect(node, path, nodes, assets);
  return zi_library::create()->_replace_assets(vq_array_from(assets))->_with_nodes(vq_array_from(nodes));
}

// Lists changed nodes first, then changed assets; without a library everything counts as changed.
// Only objects still in the tree can appear, so a scene taken out shows up through its parent's
// shorter child list.
QVariantList VQScreenplayChangedObjects(const VQScreenplayNodePtr &root, const vq_sptr<zi_library> &library) {
  QVariantList list;
  if (!root) return list;
  const vq_sptr<zi_library> tree = VQLibraryOfScreenplayTree(root);
  std::vector<vq_sptr<zi_object>> changedAssets, changedNodes;
  const vq_sptr<zi_array> assets = tree->_assets();
  for (uint64_t i = 0; assets && i < assets->_count(); ++i) {
    const auto asset = vq_query<zi_asset>(assets->_element(i));
    const vq_sptr<zi_asset> old = library ? library->_asset(asset->_handle()) : nullptr;
    const bool same = old && (old.get() == asset.get() ||
                              (sameObject(asset->_meta(), old->_meta()) && sameObject(asset->_object(), old->_object())));
    if (!same) changedAssets.push_back(asset);
  }
  const vq_sptr<zi_array> nodes = tree->_nodes();
  for (uint64_t i = 0; nodes && i < nodes->_count(); ++i) {
    const auto node = vq_query<zi_storynode>(nodes->_element(i));
    const vq_sptr<zi_storynode> old = library ? library->_node(node->_node_id()) : nullptr;
    if (!old || (old.get() != node.get() && !sameStoryNode(node, old))) changedNodes.push_back(node);
  }
  const vq_sptr<zi_library> changes =
      zi_library::create()->_replace_assets(vq_array_from(changedAssets))->_with_nodes(vq_array_from(changedNodes));
  const vq_sptr<zi_array> changedNodeList = changes->_nodes();
  for (uint64_t i = 0; changedNodeList && i < changedNodeList->_count(); ++i)
    list << VQVariantFromObject(VQObject::newWithObject(changedNodeList->_element(i)));
  const vq_sptr<zi_array> changedAssetList = changes->_assets();
  for (uint64_t i = 0; changedAssetList && i < changedAssetList->_count(); ++i)
    list << VQVariantFromObject(VQAsset::assetWithAsset(vq_query<zi_asset>(changedAssetList->_element(i))));
  return list;
}

bool VQScreenplayDroppedNodes::contains(const VQScreenplayNodePtr &node) const {
  return std::any_of(dropped_.begin(), dropped_.end(), [&](const Dropped &d) { return d.node == node; });
}

// The place matters because the merge takes the first match. Dropped nodes are kept in tree order,
// so neighbours chain: if B and C vanished after A, B goes in after A and then C after B.
QList<VQScreenplayNodePtr> VQScreenplayDroppedNodes::candidatesWith(const QList<VQScreenplayNodePtr> &tree) const {
  QList<VQScreenplayNodePtr> candidates = tree;
  for (const Dropped &dropped : dropped_) {
    const qsizetype after = candidates.indexOf(dropped.predecessor.lock());
    // With the predecessor gone as well, the former index serves, clamped to the list's end.
    const qsizetype at = after >= 0 ? after + 1 : qMin(dropped.formerIndex, candidates.size());
    candidates.insert(at, dropped.node);
  }
  return candidates;
}

// before is the flattened tree from ahead of the merge, and root the same tree after it.
void VQScreenplayDroppedNodes::update(const QList<VQScreenplayNodePtr> &before, const VQScreenplayNodePtr &root) {
  const QList<VQScreenplayNodePtr> now = root ? root->flatten() : QList<VQScreenplayNodePtr>{};
  const QSet<const VQScreenplayNode *> present = [&] {
    QSet<const VQScreenplayNode *> set;
    for (const VQScreenplayNodePtr &node : now) set.insert(node.get());
    return set;
  }();
  // A node that is back in the tree must go, or candidatesWith would offer it twice.
  dropped_.removeIf([&](const Dropped &d) { return present.contains(d.node.get()); });
  for (qsizetype i = 0; i < before.size(); ++i) {
    const VQScreenplayNodePtr &node = before[i];
    // Shots never match a parsed node: they come back with their scene.
    if (present.contains(node.get()) || !node->isStoryGroup() || node->isShot() || contains(node)) continue;
    dropped_.append({node, i > 0 ? before[i - 1] : nullptr, i});
  }
}

// Without dropped, a scene typed away and back becomes a new node. If the text gives no tree, the
// merge is skipped and root is compared as it stands.
QVariantList VQScreenplayTextChanges(const QString &text, const VQScreenplayNodePtr &root,
                                     const vq_sptr<zi_library> &library, VQScreenplayDroppedNodes *dropped) {
  if (!root) return {};
  if (const VQScreenplayNodePtr parsed = VQScreenplayTreeOfText(text)) {
    // Taken first, because the merge rewrites the tree in place.
    const QList<VQScreenplayNodePtr> before = root->flatten();
    QList<VQScreenplayNodePtr> candidates = dropped ? dropped->candidatesWith(before) : before;
    VQMergeScreenplayNode(parsed, candidates, nullptr);
    if (dropped) dropped->update(before, root);
  }
  return VQScreenplayChangedObjects(root, library);
}

// Gives the rebuilt assets of node and its descendants, children ahead of their parent. Child
// groups are taken out of the storyline and put back in the tree's order, while other clips stay.
QVariantList VQTimelineSyncAssets(const VQScreenplayNodePtr &node, const vq_sptr<zi_library> &library) {
  QVariantList result;
  vq_sptr<zi_asset> asset = node && library ? library->_asset(node->handle()) : nullptr;
  if (!asset || !vq_query<zi_group>(asset->_object())) return result;
  // The clips of story-group children leave the group first.
  if (const auto story = vq_query<zi_storygroup>(asset->_object())) {
    const vq_sptr<zi_array> handles = story->_storyline_handles();
    for (uint64_t i = 0; handles && i < handles->_count(); ++i) {
      const auto handle = vq_query<zi_handle>(handles->_element(i));
      const vq_sptr<zi_asset> child = library->_asset(handle);
      if (!child || !isTimelineChildGroup(vq_query<zi_group>(child->_object()))) continue;
      // Queried anew each turn, since every drop replaces asset.
      const auto group = vq_query<zi_group>(asset->_object());
      if (const vq_sptr<zi_group> dropped = group ? group->_drop_child(handle, child->_object()) : nullptr)
        asset = zi_asset::create(asset->_handle(), asset->_meta(), dropped);
    }
  }
  bool appended = false;
  for (const VQScreenplayNodePtr &child : node->childNodes()) {
    if (!isTimelineChildLevel(*child)) continue;
    vq_sptr<zi_asset> childAsset = library->_asset(child->handle());
    // A child the library does not know yet brings its own asset.
    if (!childAsset) childAsset = child->asset();
    const auto story = vq_query<zi_storygroup>(asset->_object());
    // Counted again for each child, because the one before has just lengthened the storyline.
    const vq_sptr<zi_array> handles = story ? story->_storyline_handles() : nullptr;
    asset = VQAssetWithRebuiltGroup(asset, childAsset, int32_t(handles ? handles->_count() : 0));
    appended = true;
    result << VQTimelineSyncAssets(child, library);
  }
  if (appended) result << VQVariantFromObject(VQAsset::assetWithAsset(asset));
  return result;
}
