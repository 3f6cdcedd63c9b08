// New nodes, imports of files written by ffmpeg, media folders and the media
// bin over real engine libraries: results entry by entry, then installed
// through the recording document with the mirror checked against a fresh read.

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "library_fixtures.h"
#include "library_tree_checks.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story_test_support.h"

#include "vqbase/vq_array.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {
// Harbour (Show) > S1 (Scene) > A, B, C (Shots); S2 (Scene) > D (Shot)
vq_sptr<zi_library> harbour() {
  LibraryBuilder b;
  const QString root = b.add({}, "Harbour", "Show");
  const QString s1 = b.add(root, "S1", "Scene");
  for (const char *shot : {"A", "B", "C"}) b.add(s1, shot, "Shot");
  b.add(b.add(root, "S2", "Scene"), "D", "Shot");
  return b.build();
}


QString insertedMetaText(const vq_sptr<zi_asset> &asset, const char *key) {
  return VQQString(vq_query<zi_string>(asset->_meta()->_value_for_key(zi_string::create(key))));
}

double insertedMetaNumber(const vq_sptr<zi_asset> &asset, const char *key) {
  const auto value = vq_query<zi_value>(asset->_meta()->_value_for_key(zi_string::create(key)));
  return value ? value->element_as<double>(0) : -1;
}

QString childId(const vq_sptr<zi_storynode> &node, uint64_t i) {
  return VQQString(vq_query<zi_string>(node->_children()->_element(i)));
}

// Files written once for the whole binary: ffmpeg is slow to start.
class MediaFiles : public testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    for (const char *name : {"beach.mov", "cliff.mov"}) libfix::writeMovie(*dir, name, 1.0);
    libfix::writeWav(*dir, "gulls.wav", 0.5);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static std::shared_ptr<VQAsset> imported(const char *name) {
    const vq_sptr<zi_asset> asset = VQAssetFromURL(QUrl::fromLocalFile(dir->filePath(name)));
    EXPECT_TRUE(asset) << name;
    return VQAsset::assetWithAsset(asset);
  }
  static inline QTemporaryDir *dir = nullptr;
};

QStringList mediaNames(const TreeProject &p) {
  QStringList names;
  for (const auto &node : p.library->mediaAssets()) names.append(node->name());
  return names;
}
} // namespace

TEST(LibraryInsertion, NewNodesOfALevel) {
  TreeProject p(harbour());
  const auto s1 = p.node("/Harbour/S1");
  VQObjectList result = p.library->createNodeWithName("E", "Shot", s1, -1);
  ASSERT_EQ(result.size(), 4);
  const vq_sptr<zi_storynode> parentNode = engineNodeOf(result[0]), node = engineNodeOf(result[1]);
  ASSERT_TRUE(parentNode && node);
  EXPECT_EQ(childId(parentNode, 3), VQQString(node->_node_id()));
  EXPECT_EQ(VQQString(node->_parent_id()), s1->nodeId());
  EXPECT_EQ(insertedMetaText(engineAssetOf(result[2]), "level"), "Shot");
  EXPECT_TRUE(vq_query<zi_storygroup>(engineAssetOf(result[2])->_object()));
  EXPECT_EQ(zi_handle::compare(engineAssetOf(result[3])->_handle().get(), s1->handle().get()), 0);
  EXPECT_EQ(namesOf(s1), QStringList({"A", "B", "C"})); // the mirror waits for the install
  p.install(result);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/S1")), QStringList({"A", "B", "C", "E"}));

  VQObjectList first = p.library->createNodeWithName("F", "Shot", p.node("/Harbour/S1"), 0);
  p.install(first);
  EXPECT_EQ(namesOf(p.node("/Harbour/S1")), QStringList({"F", "A", "B", "C", "E"}));

  // Without a parent: still four entries, the parent's two wrapping nothing.
  VQLogCapture log;
  VQObjectList orphan = p.library->createNodeWithName("Loose", "Scene", nullptr, -1);
  ASSERT_EQ(orphan.size(), 4);
  EXPECT_FALSE(orphan[0]->base());
  EXPECT_FALSE(orphan[3]->base());
  EXPECT_FALSE(engineNodeOf(orphan[1])->_parent_id());
  EXPECT_EQ(log.count("-[VQLibrary createNodeWithName:level:parent:index:] warning: creating root group"), 1);
}

TEST(LibraryInsertion, ArcClipsTakeTheirParentsLength) {
  TreeProject p(harbour());
  // A trimmed scene taken into an act: its storyline clip gives its length.
  p.install(p.library->createNodeWithName("Act 1", "Act", p.library->rootNode(), -1));
  p.install(p.library->trimNode(p.node("/Harbour/S2"), 0, 4));
  p.install(p.library->moveNodes({p.node("/Harbour/S2")}, p.node("/Harbour/Act 1"), -1));
  const auto shot = p.node("/Harbour/Act 1/S2");
  const double length = shot->clipLength();
  ASSERT_DOUBLE_EQ(length, 4.0);
  VQObjectList arc = p.library->createNodeWithName("Rise", "ArcClip", shot, -1);
  EXPECT_EQ(insertedMetaText(engineAssetOf(arc[2]), "type"), "arc");
  EXPECT_DOUBLE_EQ(insertedMetaNumber(engineAssetOf(arc[2]), "end"), length);

  // A parent without asset: the level's own asset, ten seconds long.
  auto bare = std::make_shared<VQStoryNode>();
  VQObjectList plain = p.library->createNodeWithName("Rise", "ArcClip", bare, -1);
  ASSERT_EQ(plain.size(), 4);
  EXPECT_DOUBLE_EQ(insertedMetaNumber(engineAssetOf(plain[2]), "end"), 10.0);
  EXPECT_FALSE(plain[0]->base());
}

TEST(LibraryInsertion, ExistingEngineNodeUnderAParent) {
  TreeProject p(harbour());
  const auto s2 = p.node("/Harbour/S2"), d = p.node("/Harbour/S2/D");
  const vq_sptr<zi_storynode> detached = zi_storynode::create(zi_string::create("elsewhere"), d->handle());
  VQObjectList result = p.library->insertNode(detached, s2, 0);
  ASSERT_EQ(result.size(), 3);
  EXPECT_EQ(childId(engineNodeOf(result[0]), 0), VQQString(detached->_node_id()));
  EXPECT_EQ(VQQString(engineNodeOf(result[1])->_parent_id()), s2->nodeId());
  EXPECT_TRUE(engineAssetOf(result[2]));
  p.install(result);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/S2")), QStringList({"D", "D"}));
  EXPECT_TRUE(p.library->insertNode(detached, nullptr, 0).isEmpty());
  EXPECT_TRUE(p.library->insertNode(nullptr, s2, 0).isEmpty());
}

TEST_F(MediaFiles, ImportsGetNodesInOrderAndKeepTheirDates) {
  TreeProject p(harbour());
  const auto s2 = p.node("/Harbour/S2");
  p.install(p.library->createNodeWithName("E", "Shot", s2, -1)); // S2: D, E
  auto dated = imported("beach.mov");
  dated = VQAsset::assetWithAsset(VQLibrary::modifyAsset(dated->asset(), "date-created", "Mon 1 Jan 2024, 10:00:00 UTC"));
  auto undated = VQAsset::assetWithAsset(VQLibrary::modifyAsset(imported("cliff.mov")->asset(), "x", "y"));
  undated = VQAsset::assetWithAsset(zi_asset::create(
      undated->asset()->_handle(), undated->asset()->_meta()->_without_key(zi_string::create("date-created")),
      undated->asset()->_object()));
  ASSERT_FALSE(undated->metadata().contains("date-created"));
  const VQObjectList assets{dated, VQObject::newWithObject(zi_string::create("not an asset")), undated,
                            imported("gulls.wav")};

  VQObjectList result = p.library->insertAssets(assets, p.node("/Harbour/S2"), 99);
  ASSERT_EQ(result.size(), 8); // three assets with their nodes, the parent's node and asset
  const vq_sptr<zi_storynode> parentNode = engineNodeOf(result[6]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(childId(parentNode, 2 + i), VQQString(engineNodeOf(result[2 * i + 1])->_node_id()));
  EXPECT_EQ(insertedMetaText(engineAssetOf(result[0]), "date-created"), "Mon 1 Jan 2024, 10:00:00 UTC");
  EXPECT_FALSE(insertedMetaText(engineAssetOf(result[2]), "date-created").isEmpty());
  p.install(result);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/S2")), QStringList({"D", "E", "beach", "cliff", "gulls"}));

  auto bare = std::make_shared<VQStoryNode>();
  EXPECT_TRUE(p.library->insertAssets(assets, bare, -1).isEmpty());
  EXPECT_TRUE(p.library->insertAssets({}, p.node("/Harbour/S2"), -1).isEmpty());
  EXPECT_TRUE(p.library->insertAssets(assets, nullptr, -1).isEmpty());
}

TEST_F(MediaFiles, MediaBinIsMadeOnceAndFollowsTheStory) {
  TreeProject p(harbour());
  p.install(p.library->insertAssets({imported("beach.mov"), imported("cliff.mov")}, p.node("/Harbour/S1/A"), -1));
  p.install(p.library->insertAssets({imported("gulls.wav")}, p.node("/Harbour/S2/D"), -1));
  // The same beach file used a second time, by a copy of its node.
  p.install(p.library->copyNodes({p.node("/Harbour/S1/A/beach")}, p.node("/Harbour/S1/B"), -1));
  ASSERT_EQ(mediaNames(p), QStringList({"beach", "cliff", "gulls"}));

  p.library->updateMediaBin();
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.library->rootNode()), QStringList({"Media", "S1", "S2"}));
  const auto bin = p.node("/Harbour/Media");
  ASSERT_TRUE(bin && bin->isMediaBin());
  EXPECT_EQ(namesOf(bin), QStringList({"beach", "cliff", "gulls"}));
  // The root holds the node that lists the bin: an edit under the root keeps it.
  p.install(p.library->createNodeWithName("S3", "Scene", p.library->rootNode(), -1));
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.library->rootNode()), QStringList({"Media", "S1", "S2", "S3"}));

  // A folder in the bin keeps its files over a rebuild, in a new folder node.
  const auto cliff = p.node("/Harbour/Media/cliff"), gulls = p.node("/Harbour/Media/gulls");
  VQObjectList folder = p.library->addList({cliff, p.node("/Harbour/Media"), gulls}, p.node("/Harbour/Media"), "Sea");
  ASSERT_EQ(folder.size(), 5); // the folder's asset, two nodes, the bin's node, the folder's node
  EXPECT_EQ(childNames(p.library->library(), engineNodeOf(folder[3])).size(), 4);
  p.install(folder);
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.node("/Harbour/Media")), QStringList({"beach", "cliff", "gulls", "Sea"}));
  const QString folderId = p.node("/Harbour/Media/Sea")->nodeId();

  // The cliff leaves the story: it leaves the bin and its folder.
  p.install(p.library->removeNodes({p.node("/Harbour/S1/A/cliff")}));
  p.library->updateMediaBin();
  expectConsistent(p);
  EXPECT_EQ(namesOf(p.library->rootNode()), QStringList({"Media", "S1", "S2", "S3"}));
  EXPECT_EQ(namesOf(p.node("/Harbour/Media")), QStringList({"beach", "Sea"}));
  EXPECT_EQ(namesOf(p.node("/Harbour/Media/Sea")), QStringList({"gulls"}));
  EXPECT_NE(p.node("/Harbour/Media/Sea")->nodeId(), folderId);
  // One user in the story and one in the bin: replaced bin nodes are not counted.
  EXPECT_EQ(p.story->dependencyCount(p.node("/Harbour/S2/D/gulls")), 2u);
  EXPECT_EQ(p.story->dependencyCount(p.node("/Harbour/S1/A/beach")), 3u);
}

TEST(LibraryInsertion, MediaListsNeedNodesAndAParent) {
  TreeProject p(harbour());
  const auto s1 = p.node("/Harbour/S1");
  EXPECT_TRUE(p.library->addList({}, s1, "Empty").isEmpty());
  EXPECT_TRUE(p.library->addList({p.node("/Harbour/S1/A")}, nullptr, "Loose").isEmpty());
  // The folder goes after the last child; the parent's group is not asked.
  VQObjectList result = p.library->addList({p.node("/Harbour/S1/A"), p.node("/Harbour/S1/B")}, s1, "Picks");
  ASSERT_EQ(result.size(), 5);
  EXPECT_EQ(childId(engineNodeOf(result[3]), 3), VQQString(engineNodeOf(result[4])->_node_id()));
  EXPECT_EQ(insertedMetaText(engineAssetOf(result[0]), "level"), "MediaFolder");
  p.install(result);
  expectConsistent(p);
  EXPECT_EQ(mirrorText(p.node("/Harbour/S1/Picks")), "Picks\n  A\n  B\n");
}
