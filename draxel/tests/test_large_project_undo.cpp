// Undo and redo on the large benchmark project (10,000 clips): after one
// asset change and after one change of the root's children, each undo and
// redo leaves the story, the installed library and the outline showing the
// state it restores.

#include "../bench/big_project.h"

#include "document/VQDocument.h"
#include "kit/VQUndoManager.h"
#include "library/VQMediaAssets.h"
#include "shell/VQWindowController.h"
#include "story_view/VQStoryController.h"

#include <gtest/gtest.h>

namespace {

// Wraps a single object as the change that updateAssets takes; the tests below undo each such
// change as one step.
QVariantMap clickChange(const vq_sptr<zi_object> &object) {
  return {{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(object))}},
          {"updateType", "clickEvent"}};
}

// Fills the story first and only then makes the windows, so the outline is built over the complete
// project. The helpers read the three places the tests compare: story, library and outline.
struct LargeProject {
  LargeProject() {
    fillBigProject(*doc->story());
    doc->makeWindowControllers();
    // The clips are leaves: the outline lists them in its story mode.
    outline().setShowLeafNodes(true);
    outline().refresh();
  }
  // Nodes are looked up by identifier, so node(5000) asks for "node-5000".
  VQStoryNodePtr node(int i) const { return doc->story()->nodeCache().value(QStringLiteral("node-%1").arg(i)); }
  vq_sptr<zi_library> engine() const { return doc->story()->library()->library(); }
  VQStoryController &outline() const { return *windowControllerOf(*doc)->storyController(); }
  QString shownName(const VQStoryNodePtr &n) const { return outline().data(outline().indexForNode(n)).toString(); }
  // Counts the rows below the first top-level row, the root's children as the outline shows them.
  int shownClips() const { return outline().rowCount(outline().index(0, 0)); }

  std::shared_ptr<VQDocument> doc = std::make_shared<VQDocument>();
};

TEST(LargeProjectUndo, OneAssetChangeIsUndoneAndRedoneInStoryLibraryAndOutline) {
  LargeProject p;
  const VQStoryNodePtr clip = p.node(5000);
  ASSERT_TRUE(clip);
  // Held for the whole test so that undo can be checked by identity: the library must return this
  // very object, not an equal copy.
  const vq_sptr<zi_asset> original = clip->asset()->asset();
  const QVariantMap meta{{"name", QStringLiteral("Renamed take")}};
  const vq_sptr<zi_asset> renamed = VQAssetWithStringMeta(original, &meta);
  p.doc->updateAssets(clickChange(renamed));
  ASSERT_EQ(p.shownName(clip), "Renamed take");
  // Read back under the original handle, which the renamed asset keeps; redo must bring this same
  // object back.
  const vq_sptr<zi_asset> installed = p.engine()->_asset(original->_handle());

  // The second round shows that a redone change can be undone again with the same result.
  for (int round = 0; round < 2; ++round) {
    p.doc->undoManager()->undo();
    EXPECT_EQ(clip->name(), "Clip 5000");
    EXPECT_EQ(p.shownName(clip), "Clip 5000");
    EXPECT_EQ(p.engine()->_asset(original->_handle()).get(), original.get());
    // A neighbour's name shows that the refresh did not shift or disturb other rows.
    EXPECT_EQ(p.shownName(p.node(4999)), "Clip 4999");

    p.doc->undoManager()->redo();
    EXPECT_EQ(clip->name(), "Renamed take");
    EXPECT_EQ(p.shownName(clip), "Renamed take");
    EXPECT_EQ(p.engine()->_asset(original->_handle()).get(), installed.get());
  }
  EXPECT_EQ(p.shownClips(), 10000);
}

TEST(LargeProjectUndo, ChangedChildrenOfTheRootAreUndoneAndRedoneInTheOutline) {
  LargeProject p;
  const vq_sptr<zi_storynode> root = p.engine()->_root();
  const VQStoryNodePtr first = p.node(0);
  ASSERT_EQ(p.shownClips(), 10000);
  // The root without its first clip.
  std::vector<vq_sptr<zi_string>> ids;
  // Starts at 1 to leave out child 0, which gives 9,999 identifiers.
  for (uint64_t i = 1; i < root->_children()->_count(); ++i) ids.push_back(vq_query<zi_string>(root->_children()->_element(i)));
  // Built with the root's own node id and handle, so it takes the place of the existing root
  // instead of adding a node.
  const auto trimmed = zi_storynode::create(root->_node_id(), nullptr, vq_array_from(ids), root->_handle());
  p.doc->updateAssets(clickChange(trimmed));
  ASSERT_EQ(p.shownClips(), 9999);
  EXPECT_FALSE(p.outline().indexForNode(first).isValid());

  p.doc->undoManager()->undo();
  EXPECT_EQ(p.shownClips(), 10000);
  // The pointer was taken before the change, so undo has to restore that node, and at position 0.
  EXPECT_EQ(p.doc->story()->library()->rootNode()->children().value(0), first);
  EXPECT_EQ(p.shownName(first), "Clip 0");

  p.doc->undoManager()->redo();
  EXPECT_EQ(p.shownClips(), 9999);
  EXPECT_FALSE(p.outline().indexForNode(first).isValid());
}

} // namespace
