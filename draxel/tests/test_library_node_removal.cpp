// Removal of story nodes over a real engine library: results entry by entry,
// then installed through the recording document and the mirror checked
// against a fresh read of the installed value.

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library_tree_checks.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story_test_support.h"

#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

namespace {
// Harbour (Show)
//   Media (MediaBin): beach.mov
//   S1 (Scene): A, B, C (Shots)
//   S2 (Scene): D (Shot) > G (Group)
vq_sptr<zi_library> removalHarbour() {
  // add returns the new node's id, which later calls take as their parent, so a parent must be
  // added before its children.
  LibraryBuilder b;
  const QString root = b.add({}, "Harbour", "Show");
  const QString bin = b.add(root, "Media", "MediaBin", {}, zi_group::create(zi_string::create("MediaBin")));
  const QString beach = b.add(bin, "beach.mov", "Clip", "video");
  b.setMeta(beach, "url", zi_string::create("file:///media/beach.mov"));
  // The file gets an object of its own, so that a removal which gives the asset back can be told
  // by the object being gone.
  b.setObject(beach, zi_group::create(zi_string::create("Group")));
  const QString s1 = b.add(root, "S1", "Scene");
  for (const char *shot : {"A", "B", "C"}) b.add(s1, shot, "Shot");
  const QString s2 = b.add(root, "S2", "Scene");
  b.add(b.add(s2, "D", "Shot"), "G", "Group");
  return b.build();
}


// A removed node stays in the results with "delete.me" as its parent id. Null gives false, so an
// entry that holds an asset can be passed through engineNodeOf without a check.
bool isDeleted(const vq_sptr<zi_storynode> &node) {
  return node && VQQString(node->_parent_id()) == QLatin1String("delete.me");
}
} // namespace

// The scene loses two children but is listed once: the two deleted nodes come first in the order
// asked, then the scene's asset, then its node, four entries together.
TEST(LibraryRemoval, TwoChildrenOfOneScene) {
  TreeProject p(removalHarbour());
  const auto s1 = p.node("/Harbour/S1"), a = p.node("/Harbour/S1/A"), b = p.node("/Harbour/S1/B");
  // Read before the removal, which binds a and b to their deleted engine nodes.
  const QString aId = a->nodeId(), bId = b->nodeId();
  VQObjectList result = p.library->removeNodes({a, b});
  ASSERT_EQ(result.size(), 4);
  EXPECT_TRUE(isDeleted(engineNodeOf(result[0])));
  EXPECT_EQ(VQQString(engineNodeOf(result[0])->_node_id()), aId);
  EXPECT_EQ(VQQString(engineNodeOf(result[1])->_node_id()), bId);
  const vq_sptr<zi_asset> sceneAsset = engineAssetOf(result[2]);
  ASSERT_TRUE(sceneAsset);
  EXPECT_EQ(zi_handle::compare(sceneAsset->_handle().get(), s1->handle().get()), 0);
  // Nothing is installed yet, so the library still answers with the old asset to compare against.
  EXPECT_NE(sceneAsset->_object(), p.library->library()->_asset(s1->handle())->_object()); // a new group
  const vq_sptr<zi_storynode> sceneNode = engineNodeOf(result[3]);
  ASSERT_EQ(sceneNode->_children()->_count(), 1u);
  EXPECT_EQ(VQQString(sceneNode->_node_id()), s1->nodeId());
  // The mirror at once; the removed node holds its deleted engine node.
  EXPECT_EQ(namesOf(s1), QStringList({"C"}));
  EXPECT_FALSE(a->parent());
  EXPECT_TRUE(isDeleted(a->baseNode()));
  // The cache drops the id although a still keeps the node itself alive.
  EXPECT_FALSE(p.story->nodeCache().contains(aId));
  p.install(result);
  expectConsistent(p);
  EXPECT_FALSE(p.library->library()->_node(zi_string::create(aId.toUtf8().constData())));
}

TEST(LibraryRemoval, NodeAndItsDescendantFormTwoGroups) {
  TreeProject p(removalHarbour());
  const auto d = p.node("/Harbour/S2/D"), g = p.node("/Harbour/S2/D/G"), a = p.node("/Harbour/S1/A");
  // Groups follow the order in which their parents first turn up: D for g, S1 for a, S2 for d. C
  // then joins a's group instead of opening a fourth.
  const auto groups = VQLibrary::_sortNodesByParent({g, a, d, p.node("/Harbour/S1/C")});
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0], QList<VQStoryNodePtr>({g}));
  EXPECT_EQ(groups[1], QList<VQStoryNodePtr>({a, p.node("/Harbour/S1/C")}));
  EXPECT_EQ(groups[2], QList<VQStoryNodePtr>({d}));

  VQObjectList result = p.library->removeNodes({d, g});
  p.install(result);
  expectConsistent(p);
  EXPECT_TRUE(p.node("/Harbour/S2")->children().isEmpty());
  EXPECT_TRUE(isDeleted(g->baseNode()));
  EXPECT_TRUE(isDeleted(d->baseNode()));
}

TEST(LibraryRemoval, FileDeletedFromTheBinLeavesTheWholeStory) {
  TreeProject p(removalHarbour());
  const auto beach = p.node("/Harbour/Media/beach.mov");
  for (const char *scene : {"/Harbour/S1", "/Harbour/S2"})
    p.install(*p.library->dragNodes({beach}, p.node(scene), -1, false));
  // One node in the bin and one copy in each scene, under one handle.
  ASSERT_EQ(p.story->nodesForHandle(beach->handle())->size(), 3);
  const vq_sptr<zi_handle> handle = beach->handle();

  VQObjectList result = p.library->removeNodes({beach});
  int deleted = 0, withoutObject = 0;
  // Counted by kind, not by position: three nodes marked deleted, and one asset entry under the
  // file's handle, though three nodes used it.
  for (const auto &entry : result) {
    if (isDeleted(engineNodeOf(entry))) ++deleted;
    if (auto asset = engineAssetOf(entry); asset && zi_handle::compare(asset->_handle().get(), handle.get()) == 0) {
      EXPECT_FALSE(asset->_object());
      ++withoutObject;
    }
  }
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(withoutObject, 1); // only the bin's node gives the asset back
  p.install(result);
  expectConsistent(p);
  EXPECT_FALSE(p.library->library()->_asset(handle));
  EXPECT_EQ(namesOf(p.node("/Harbour/S1")), QStringList({"A", "B", "C"}));
  EXPECT_EQ(namesOf(p.node("/Harbour/S2")), QStringList({"D"}));
  EXPECT_TRUE(p.node("/Harbour/Media")->children().isEmpty());
}

TEST(LibraryRemoval, SharedAssetStaysWithTheOtherNode) {
  TreeProject p(removalHarbour());
  const auto b = p.node("/Harbour/S1/B");
  // S2 has no B, so the copy keeps the name and the handle: two nodes, one asset.
  p.install(p.library->copyNodes({b}, p.node("/Harbour/S2"), -1));
  const auto alias = p.node("/Harbour/S2/B");
  ASSERT_TRUE(alias);
  ASSERT_NE(alias, b);
  // Neither node lies in the bin, so taking one away must leave the asset and the other node.
  p.install(p.library->removeNodes({alias}));
  expectConsistent(p);
  EXPECT_EQ(p.node("/Harbour/S1/B"), b);
  EXPECT_TRUE(p.library->library()->_asset(b->handle()));
  EXPECT_EQ(p.story->nodesForHandle(b->handle())->size(), 1);
}

TEST(LibraryRemoval, SingleNodeAndTheRoot) {
  TreeProject p(removalHarbour());
  const QString before = mirrorText(p.library->rootNode());
  // Refusals return an empty list and change nothing: the root, an empty selection, a missing
  // parent.
  EXPECT_TRUE(p.library->removeNode(p.library->rootNode()).isEmpty());
  EXPECT_TRUE(p.library->removeNodes({}, p.node("/Harbour/S1")).isEmpty());
  EXPECT_TRUE(p.library->removeNodes({p.node("/Harbour/S1/A")}, nullptr).isEmpty());
  EXPECT_EQ(mirrorText(p.library->rootNode()), before);

  const auto c = p.node("/Harbour/S1/C");
  // The single removal orders its entries differently: the parent node with its two remaining
  // children, the deleted node, then an asset.
  VQObjectList result = p.library->removeNode(c);
  ASSERT_EQ(result.size(), 3);
  EXPECT_EQ(engineNodeOf(result[0])->_children()->_count(), 2u);
  EXPECT_TRUE(isDeleted(engineNodeOf(result[1])));
  EXPECT_TRUE(engineAssetOf(result[2]));
  EXPECT_TRUE(isDeleted(c->baseNode()));
  p.install(result);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/S1")), QStringList({"A", "B"}));
  EXPECT_TRUE(p.library->library()->_asset(c->handle())); // never the asset
}

TEST(LibraryRemoval, GroupsOfOneRemovalSharingAParentAgree) {
  LibraryBuilder b;
  const QString root = b.add({}, "Harbour", "Show");
  const QString beach = b.add(b.add(root, "Media", "MediaBin", {}, zi_group::create(zi_string::create("MediaBin"))), "beach.mov", "Clip", "video");
  b.setMeta(beach, "url", zi_string::create("file:///media/beach.mov"));
  const auto pile = zi_group::create(zi_string::create("Group"));
  b.add(b.add(root, "Pile", "Group", {}, pile), "x", "Clip"); // without object: its parent is not rebound
  TreeProject p(b.build());
  // The copy in Pile shares the file's handle, so deleting the file from the bin takes it out of
  // Pile too.
  p.install(p.library->copyNodes({p.node("/Harbour/Media/beach.mov")}, p.node("/Harbour/Pile"), -1));
  ASSERT_EQ(namesOf(p.node("/Harbour/Pile")), QStringList({"x", "beach.mov"}));

  // x goes with its parent's group; the file's users form a second group
  // under the same parent, which must start from the parent without x.
  p.install(p.library->removeNodes({p.node("/Harbour/Pile/x"), p.node("/Harbour/Media/beach.mov")}));
  expectConsistent(p);
  EXPECT_TRUE(p.node("/Harbour/Pile")->children().isEmpty());
  // The engine node is checked beside the mirror. Pile goes from two children to one to none; a
  // second group built on the old parent would bring x back and leave one.
  EXPECT_TRUE(p.node("/Harbour/Pile")->baseNode()->_children()->_count() == 0);
}

TEST(LibraryRemoval, FileDeletionNeverTakesTheRootsAsset) {
  TreeProject p(removalHarbour());
  const auto root = p.library->rootNode(), bin = p.node("/Harbour/Media");
  // A second node over the root's handle, placed in the bin, where removing a file otherwise takes
  // the asset and its other nodes along. It appears as "Harbour", since its name comes from the
  // asset.
  p.install(p.library->insertNode(zi_storynode::create(zi_string::create("x"), root->handle()), bin, -1));
  const auto alias = p.node("/Harbour/Media/Harbour");
  ASSERT_TRUE(alias);
  p.install(p.library->removeNodes({alias}));
  expectConsistent(p);
  EXPECT_TRUE(p.library->library()->_asset(root->handle()));
  EXPECT_EQ(namesOf(p.node("/Harbour/Media")), QStringList({"beach.mov"}));
}
