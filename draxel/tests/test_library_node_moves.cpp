// Drags, copies and moves of story nodes over a real engine library: results
// entry by entry, then installed through the recording document, the mirror
// checked against a fresh read of the installed value.

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library_tree_checks.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story_test_support.h"

#include "vqbase/vq_array.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

namespace {
// Harbour (Show)
//   Media (MediaBin): beach.mov
//   S1 (Scene): A, B, C (Shots)
//   S2 (Scene): D (Shot) > G (Group) > g1 (Clip); A (Shot)
vq_sptr<zi_library> nodeMovesHarbour() {
  LibraryBuilder b;
  const QString root = b.add({}, "Harbour", "Show");
  const QString bin = b.add(root, "Media", "MediaBin", {}, zi_group::create(zi_string::create("MediaBin")));
  const QString beach = b.add(bin, "beach.mov", "Clip", "video");
  b.setMeta(beach, "url", zi_string::create("file:///media/beach.mov"));
  const QString s1 = b.add(root, "S1", "Scene");
  for (const char *shot : {"A", "B", "C"}) b.add(s1, shot, "Shot");
  const QString s2 = b.add(root, "S2", "Scene");
  const QString d = b.add(s2, "D", "Shot");
  const QString g = b.add(d, "G", "Group");
  b.add(g, "g1", "Clip", "video");
  b.add(s2, "A", "Shot");
  return b.build();
}


bool sameHandle(const vq_sptr<zi_asset> &a, const VQStoryNodePtr &node) {
  return a && zi_handle::compare(a->_handle().get(), node->handle().get()) == 0;
}
} // namespace

TEST(LibraryDrags, MoveCopyOrRefuseByWhereTheDragStartedAndEnds) {
  TreeProject p(nodeMovesHarbour());
  const auto s1 = p.node("/Harbour/S1"), s2 = p.node("/Harbour/S2"), bin = p.node("/Harbour/Media");
  const auto b = p.node("/Harbour/S1/B");

  // Story node onto a story node: moved, the mirror at once.
  auto moved = p.library->dragNodes({b}, s2, -1, false);
  ASSERT_TRUE(moved);
  EXPECT_EQ(namesOf(s1), QStringList({"A", "C"}));
  EXPECT_EQ(namesOf(s2), QStringList({"D", "A", "B"}));
  p.install(*moved);
  expectConsistent(p);
  EXPECT_EQ(p.node("/Harbour/S2/B"), b);

  // With Option: copied; the mirror waits for the install.
  auto copied = p.library->dragNodes({b}, s1, 0, true);
  ASSERT_TRUE(copied);
  EXPECT_EQ(namesOf(s1), QStringList({"A", "C"}));
  p.install(*copied);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/S1")), QStringList({"B", "A", "C"}));
  EXPECT_EQ(namesOf(p.node("/Harbour/S2")), QStringList({"D", "A", "B"}));

  // Story nodes never enter the bin.
  EXPECT_FALSE(p.library->dragNodes({p.node("/Harbour/S1/C")}, bin, -1, false));
  EXPECT_FALSE(p.library->dragNodes({p.node("/Harbour/S1/C")}, bin, -1, true));

  // Media out of the bin are copies: the bin keeps its node.
  const auto beach = p.node("/Harbour/Media/beach.mov");
  auto fromBin = p.library->dragNodes({beach}, p.node("/Harbour/S1"), -1, false);
  ASSERT_TRUE(fromBin);
  p.install(*fromBin);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/Media")), QStringList({"beach.mov"}));
  const auto arrived = p.node("/Harbour/S1/beach.mov");
  ASSERT_TRUE(arrived);
  EXPECT_NE(arrived, beach);
  EXPECT_EQ(zi_handle::compare(arrived->handle().get(), beach->handle().get()), 0);
  EXPECT_EQ(p.story->nodesForHandle(beach->handle())->size(), 2);
}

TEST(LibraryCopies, CopyNamesAndHandles) {
  TreeProject p(nodeMovesHarbour());
  const auto b = p.node("/Harbour/S1/B");

  // The target has a child of the name: "B copy" over a new handle.
  VQObjectList first = p.library->copyNodes({b}, p.node("/Harbour/S1"), -1);
  ASSERT_EQ(first.size(), 4); // renamed asset, the copy, the scene node, the scene asset
  const vq_sptr<zi_asset> renamed = engineAssetOf(first[0]);
  ASSERT_TRUE(renamed);
  EXPECT_FALSE(sameHandle(renamed, b));
  EXPECT_EQ(VQQString(vq_query<zi_string>(renamed->_meta()->_value_for_key(zi_string::create("name")))), "B copy");
  EXPECT_EQ(VQQString(engineNodeOf(first[2])->_node_id()), p.node("/Harbour/S1")->nodeId());
  EXPECT_TRUE(engineAssetOf(first[3]));
  EXPECT_EQ(b->name(), "B"); // the source keeps its name
  p.install(first);
  expectConsistent(p);

  VQObjectList second = p.library->copyNodes({b}, p.node("/Harbour/S1"), -1);
  p.install(second);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/S1")), QStringList({"A", "B", "C", "B copy", "B copy 2"}));

  // A free name keeps the source's handle: an alias of the same asset.
  VQObjectList free = p.library->copyNodes({b}, p.node("/Harbour/S2"), 0);
  ASSERT_EQ(free.size(), 3);
  EXPECT_TRUE(engineNodeOf(free[0]));
  EXPECT_EQ(zi_handle::compare(engineNodeOf(free[0])->_handle().get(), b->handle().get()), 0);
  p.install(free);
  expectConsistent(p);
  EXPECT_EQ(p.story->nodesForHandle(b->handle())->size(), 2);
}

TEST(LibraryCopies, SubtreeCopiedDeepestFirstAndOnceForASelectedDescendant) {
  TreeProject p(nodeMovesHarbour());
  const auto d = p.node("/Harbour/S2/D"), g = p.node("/Harbour/S2/D/G"), g1 = p.node("/Harbour/S2/D/G/g1");
  const auto s1 = p.node("/Harbour/S1");
  // D with its child G selected too: the subtree is copied once.
  VQObjectList result = p.library->copyNodes({d, g}, s1, 1);
  ASSERT_EQ(result.size(), 5);
  const vq_sptr<zi_storynode> c1 = engineNodeOf(result[0]), cg = engineNodeOf(result[1]), cd = engineNodeOf(result[2]);
  ASSERT_TRUE(c1 && cg && cd);
  for (auto [copy, source] : {std::pair{c1, g1}, {cg, g}, {cd, d}}) {
    EXPECT_NE(VQQString(copy->_node_id()), source->nodeId());
    EXPECT_EQ(zi_handle::compare(copy->_handle().get(), source->handle().get()), 0);
  }
  EXPECT_EQ(VQQString(c1->_parent_id()), VQQString(cg->_node_id()));
  EXPECT_EQ(VQQString(cg->_parent_id()), VQQString(cd->_node_id()));
  EXPECT_EQ(VQQString(cd->_parent_id()), s1->nodeId());
  EXPECT_EQ(cd->_children()->_count(), 1u);
  const vq_sptr<zi_storynode> scene = engineNodeOf(result[3]);
  EXPECT_EQ(VQQString(vq_query<zi_string>(scene->_children()->_element(1))), VQQString(cd->_node_id()));
  EXPECT_EQ(namesOf(s1), QStringList({"A", "B", "C"})); // a copy leaves the mirror alone
  p.install(result);
  expectConsistent(p);
  EXPECT_EQ(mirrorText(p.node("/Harbour/S1")), "S1\n  A\n  D\n    G\n      g1\n  B\n  C\n");
}

TEST(LibraryCopies, DamagedProjectWhoseNodesListEachOtherStillCopies) {
  LibraryBuilder b;
  const QString root = b.add({}, "Harbour", "Show");
  const QString s1 = b.add(root, "S1", "Scene");
  const QString x = b.add(s1, "X", "Shot");
  const QString y = b.add(x, "Y", "Group");
  b.setChildren(y, {x}); // Y lists its own parent
  const vq_sptr<zi_library> lib = b.build();
  vq_sptr<zi_storynode> destination = zi_storynode::create(zi_string::create("target"), b.node(x)->_handle());
  const vq_sptr<zi_array> copies = VQCopyNodeTree(b.node(x), destination, lib);
  ASSERT_EQ(copies->_count(), 2u); // Y's copy, then X's: the loop is cut
  EXPECT_EQ(vq_query<zi_storynode>(copies->_element(0))->_children(), nullptr);
  EXPECT_EQ(destination->_children()->_count(), 1u);
}

TEST(LibraryMoves, ReorderWithinOneParent) {
  const struct {
    QStringList moved;
    qint64 index;
    QStringList order;
  } cases[] = {
      {{"C"}, 0, {"C", "A", "B"}}, {{"A"}, 3, {"B", "C", "A"}}, {{"A", "C"}, 1, {"A", "C", "B"}},
      {{"B"}, 1, {"A", "B", "C"}}, {{"B"}, -1, {"A", "C", "B"}}, {{"C", "A"}, 0, {"C", "A", "B"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.moved.join(",").toStdString() + " to " + std::to_string(c.index));
    TreeProject p(nodeMovesHarbour());
    const auto s1 = p.node("/Harbour/S1");
    QList<VQStoryNodePtr> nodes;
    for (const QString &name : c.moved) nodes.append(p.node("/Harbour/S1/" + name));
    VQObjectList result = p.library->moveNodes(nodes, s1, c.index);
    EXPECT_EQ(namesOf(s1), c.order); // the mirror at once
    p.install(result);
    expectConsistent(p);
    EXPECT_EQ(namesOf(p.node("/Harbour/S1")), c.order);
    EXPECT_EQ(childNames(p.library->library(), p.node("/Harbour/S1")->baseNode()), c.order);
  }
}

TEST(LibraryMoves, ArrivingNodesTakeCopyNamesAndLeaveTheirParentsOnce) {
  TreeProject p(nodeMovesHarbour());
  const auto s1 = p.node("/Harbour/S1"), s2 = p.node("/Harbour/S2");
  const auto a2 = p.node("/Harbour/S2/A"), d = p.node("/Harbour/S2/D");
  const QString s2Id = s2->nodeId();

  VQObjectList result = p.library->moveNodes({d, a2}, s1, 1);
  // A copy name for A under the same handle; D keeps its name.
  int renamed = 0, s2Nodes = 0;
  for (const auto &entry : result) {
    if (auto asset = engineAssetOf(entry); asset && sameHandle(asset, a2)) {
      ++renamed;
      EXPECT_EQ(VQQString(vq_query<zi_string>(asset->_meta()->_value_for_key(zi_string::create("name")))), "A copy");
    }
    if (auto node = engineNodeOf(entry); node && VQQString(node->_node_id()) == s2Id) {
      ++s2Nodes;
      EXPECT_EQ(node->_children() ? node->_children()->_count() : 0u, 0u);
    }
  }
  EXPECT_EQ(renamed, 1);
  EXPECT_EQ(s2Nodes, 1); // the old parent once, without both children
  EXPECT_EQ(namesOf(s1), QStringList({"A", "D", "A", "B", "C"}));
  EXPECT_TRUE(s2->children().isEmpty());
  p.install(result);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/S1")), QStringList({"A", "D", "A copy", "B", "C"}));
  EXPECT_EQ(p.node("/Harbour/S1/A copy"), a2); // same story node, same handle
  EXPECT_EQ(mirrorText(p.node("/Harbour/S1/D")), "D\n  G\n    g1\n");
}

TEST(LibraryMoves, RootTargetItselfAndAncestorsOfTheTargetStay) {
  TreeProject p(nodeMovesHarbour());
  const auto root = p.node("/Harbour"), s2 = p.node("/Harbour/S2"), g = p.node("/Harbour/S2/D/G");
  const QString before = mirrorText(root);
  EXPECT_TRUE(p.library->moveNodes({root}, g, -1).isEmpty());
  EXPECT_TRUE(p.library->moveNodes({s2}, g, -1).isEmpty());
  EXPECT_TRUE(p.library->moveNodes({g}, g, -1).isEmpty());
  EXPECT_TRUE(p.library->moveNodes({s2}, nullptr, -1).isEmpty());
  EXPECT_FALSE(p.library->dragNodes({p.node("/Harbour/S2/D")}, g, 0, false)->size());
  EXPECT_EQ(mirrorText(root), before);
  // Beside a refused entry the others still move.
  VQObjectList result = p.library->moveNodes({s2, p.node("/Harbour/S1/A")}, g, -1);
  EXPECT_FALSE(result.isEmpty());
  p.install(result);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/S2/D/G")), QStringList({"g1", "A"}));
}
