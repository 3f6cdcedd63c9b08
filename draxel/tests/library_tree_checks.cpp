/*
 * Checks that a story tree still agrees with its engine library after edits. TreeProject joins
 * story, library and a recording document, and install() sends an edit's result through that
 * document. mirrorDifference() then compares the living mirror with a second one freshly read from
 * the same engine value, so a difference means the mirror missed part of an update.
 * engineTreeDifference() looks at the engine tree alone, following child ids and parent ids. Both
 * return the first difference as text, or an empty string.
 */
#include "library_tree_checks.h"

#include "library/VQEngineBridge.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_array.h"

#include <QSet>

TreeProject::TreeProject(const vq_sptr<zi_library> &value) : story(std::make_shared<VQStory>()) {
  // The library is made with the story, and the story must then be told of it; the document comes
  // last because it is made over the finished library.
  library = VQLibrary::libraryWithLibrary(value, story);
  story->setLibrary(library);
  document = std::make_unique<RecordingDocument>(library);
}

// The story must already hold its library, which is read from it in the initializer list; story is
// declared first and so is set first.
TreeProject::TreeProject(const std::shared_ptr<VQStory> &made) : story(made), library(made->library()) {
  document = std::make_unique<RecordingDocument>(library);
}

void TreeProject::install(const VQObjectList &result, const QString &title) {
  document->updateAssets({{"AssetList", assetListOf(result)}, {"title", title}, {"updateType", "clickEvent"}});
}

// Wraps each entry in a variant, keeping the order, as the "AssetList" of an update expects.
QVariantList assetListOf(const VQObjectList &result) {
  QVariantList list;
  for (const auto &entry : result) list.append(VQVariantFromObject(entry));
  return list;
}

namespace {
std::string text(const QString &s) { return s.toStdString(); }

// The library re-makes the assets it takes in, keeping their parts.
bool sameAsset(const vq_sptr<zi_asset> &a, const vq_sptr<zi_asset> &b) {
  // With one side null, the two match only if both are.
  if (!a || !b) return a == b;
  return a == b || (a->_meta() == b->_meta() && a->_object() == b->_object()) || a->_compare(b) == 0;
}

// Walks both trees in step, depth first, and passes the first difference straight up. Messages
// name the place by the fresh node, since the mirror's own name or id may be what is wrong.
std::string compareNodes(const VQStoryNodePtr &mirror, const VQStoryNodePtr &fresh, const vq_sptr<zi_library> &lib,
                         QSet<const VQStoryNode *> &seen) {
  const std::string where = text(fresh->name() + " " + fresh->nodeId());
  // Catches a node hanging in two places, and also ends the recursion if the mirror contains a
  // loop.
  if (seen.contains(mirror.get())) return "mirror node reached twice: " + where;
  seen.insert(mirror.get());
  if (mirror->nodeId() != fresh->nodeId()) return "node id " + text(mirror->nodeId()) + " where " + where;
  // The mirror's engine node is looked up by its id in the installed library and compared with
  // what is found there, so a node kept from before an edit shows up here.
  const vq_sptr<zi_storynode> base = lib->_node(mirror->baseNode() ? mirror->baseNode()->_node_id() : nullptr);
  if (!base || base->_compare(mirror->baseNode()) != 0) return "engine node not the installed one: " + where;
  if (!mirror->handle() || zi_handle::compare(mirror->handle().get(), fresh->handle().get()) != 0)
    return "asset handle differs: " + where;
  const vq_sptr<zi_asset> installed = lib->_asset(fresh->handle());
  if (!installed || !mirror->asset() || !sameAsset(mirror->asset()->asset(), installed))
    return "asset not the installed one: " + where;
  if (mirror->name() != fresh->name()) return "name " + text(mirror->name()) + " where " + where;
  const auto mine = mirror->children(), theirs = fresh->children();
  // Sizes are compared first because the loop below uses one index for both lists.
  if (mine.size() != theirs.size())
    return "children " + std::to_string(mine.size()) + " vs " + std::to_string(theirs.size()) + ": " + where;
  for (qsizetype i = 0; i < mine.size(); ++i) {
    // The fresh tree is not needed for this: the link back must lead to the very node object whose
    // child list is being read.
    if (mine[i]->parent() != mirror) return "child without its parent link under " + where;
    if (auto d = compareNodes(mine[i], theirs[i], lib, seen); !d.empty()) return d;
  }
  return {};
}
} // namespace

std::string mirrorDifference(const VQLibrary &library) {
  const vq_sptr<zi_library> lib = library.library();
  auto freshStory = std::make_shared<VQStory>();
  auto fresh = VQLibrary::libraryWithLibrary(lib, freshStory);
  const VQStoryNodePtr mine = library.rootNode(), theirs = fresh->rootNode();
  // Two missing roots count as equal, while one missing root is a difference.
  if (!mine || !theirs) return mine || theirs ? "one side has no root" : std::string();
  // compareNodes() checks parent links only for children, so the root's is checked here.
  if (mine->parent()) return "the root has a parent";
  QSet<const VQStoryNode *> seen;
  return compareNodes(mine, theirs, lib, seen);
}

// Goes through the tree breadth first, with a queue of nodes whose children are still to be
// checked. A null library is reported as "no root".
std::string engineTreeDifference(const vq_sptr<zi_library> &library) {
  const vq_sptr<zi_storynode> root = library ? library->_root() : nullptr;
  if (!root) return "no root";
  QSet<QString> seen;
  QList<vq_sptr<zi_storynode>> queue{root};
  seen.insert(VQQString(root->_node_id()));
  while (!queue.isEmpty()) {
    const vq_sptr<zi_storynode> node = queue.takeFirst();
    const vq_sptr<zi_array> children = node->_children();
    for (uint64_t i = 0; children && i < children->_count(); ++i) {
      // Children are stored as ids, not as nodes, so each must be resolved through the library,
      // and an id may lead nowhere.
      const auto id = vq_query<zi_string>(children->_element(i));
      const vq_sptr<zi_storynode> child = library->_node(id);
      if (!child) return "child id without node: " + text(VQQString(id));
      // A node listed under two parents fails here, because it can name only one of them.
      if (VQQString(child->_parent_id()) != VQQString(node->_node_id()))
        return "parent id " + text(VQQString(child->_parent_id())) + " of " + text(VQQString(id));
      // Catches what the parent check lets through: with children [B, B], both entries name the
      // right parent, but the second B is already in seen.
      if (seen.contains(VQQString(id))) return "id reached twice: " + text(VQQString(id));
      seen.insert(VQQString(id));
      queue.append(child);
    }
  }
  return {};
}

QString mirrorText(const VQStoryNodePtr &node, int depth) {
  if (!node) return QStringLiteral("<none>");
  QString result = QString(depth * 2, QLatin1Char(' ')) + node->name() + QLatin1Char('\n');
  for (const auto &child : node->children()) result += mirrorText(child, depth + 1);
  return result;
}

vq_sptr<zi_storynode> engineNodeOf(const std::shared_ptr<VQObject> &entry) {
  return entry ? vq_query<zi_storynode>(entry->base()) : nullptr;
}

vq_sptr<zi_asset> engineAssetOf(const std::shared_ptr<VQObject> &entry) {
  return entry ? vq_query<zi_asset>(entry->base()) : nullptr;
}

QStringList childNames(const vq_sptr<zi_library> &library, const vq_sptr<zi_storynode> &node) {
  QStringList names;
  const vq_sptr<zi_array> children = node ? node->_children() : nullptr;
  for (uint64_t i = 0; children && i < children->_count(); ++i) {
    const vq_sptr<zi_storynode> child = library->_node(vq_query<zi_string>(children->_element(i)));
    const vq_sptr<zi_asset> asset = child ? library->_asset(child->_handle()) : nullptr;
    const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
    // The name comes from the metadata of the child's asset. A child whose node, asset or metadata
    // is missing adds "?", so the list keeps one entry per child and positions still match.
    names.append(meta ? VQQString(vq_query<zi_string>(meta->_value_for_key(zi_string::create("name")))) : "?");
  }
  return names;
}
