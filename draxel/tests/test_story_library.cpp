// The story's node mirror over real libraries: new projects, reading a
// library, the cache and asset dependencies, installing changed assets and
// nodes, damaged libraries whose nodes form loops, and asset edits.

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story_test_support.h"
#include "theme_test_support.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// Keeps the order of the list, so comparing two name lists also checks the order of the children.
QStringList names(const QList<VQStoryNodePtr> &nodes) {
  QStringList result;
  for (const auto &n : nodes) result.append(n->name());
  return result;
}

// Makes a changed copy under the same handle and with the same object. The handle is what lets a
// library take the copy as a replacement for the asset it holds, so every rename in these tests
// goes through here.
vq_sptr<zi_asset> renamed(const vq_sptr<zi_asset> &asset, const char *name) {
  return zi_asset::create(asset->_handle(), asset->_meta()->_merge(vq_dict_of({{zi_string::create("name"), zi_string::create(name)}})),
                          asset->_object());
}

// Asks for the value as a zi_string, so it suits text keys only. The numeric timescale is read
// with VQNumberFromEngine instead.
QString metaText(const vq_sptr<zi_asset> &asset, const char *key) {
  return VQQString(vq_query<zi_string>(asset->_meta()->_value_for_key(zi_string::create(key))));
}

// SetUp only fills the builder. A test may still change the builder, for example drop an asset or
// rewrite a child list, and then calls read() to turn it into a library and a story.
class StoryLibrary : public ::testing::Test {
protected:
  // Each add returns the id of the new node and takes its parent's id; the film has none and
  // becomes the root. The thirteen nodes made here are the base of the counts below, so adding one
  // changes those too.
  void SetUp() override {
    film = b.add({}, "Film", "Project");
    pilot = b.add(film, "Pilot", "Show");
    act1 = b.add(pilot, "Act One", "Act");
    house = b.add(act1, "INT. HOUSE", "Scene");
    shotA = b.add(house, "Shot A", "Shot");
    road = b.add(act1, "EXT. ROAD", "Scene");
    act2 = b.add(pilot, "Act Two", "Act");
    car = b.add(act2, "INT. CAR", "Scene");
    media = b.add(film, "Media", "MediaBin");
    f1 = b.add(media, "F1", "MediaFolder");
    f2 = b.add(f1, "F2", "MediaFolder");
    f3 = b.add(media, "F3", "MediaFolder");
    timelines = b.add(film, "Timelines", "Group");
  }
  // Call it after the last edit of the builder. The library is built into a fresh story, whose
  // cache then answers at().
  void read() {
    story = std::make_shared<VQStory>();
    library = VQLibrary::libraryWithLibrary(b.build(), story);
    story->setLibrary(library);
  }
  // An id the story did not cache gives a null pointer, which tests use to show that a node was
  // left out.
  VQStoryNodePtr at(const QString &id) { return story->nodeCache().value(id); }

  LibraryBuilder b;
  // Node ids, which are also the keys of the story's node cache, not the display names.
  QString film, pilot, act1, house, shotA, road, act2, car, media, f1, f2, f3, timelines;
  // Null until read() has run, like the library below.
  std::shared_ptr<VQStory> story;
  std::shared_ptr<VQLibrary> library;
};

} // namespace

// Each level of the structure string yields one node inside the last: Show, Scene and Shot give a
// root with one scene and one shot. The title goes to the root, while the nodes below it get
// default names.
TEST(StoryNew, FromSettings) {
  auto story = VQStory::storyWithSettings(
      {{"project.structure", "Show/Scene/Shot"}, {"project.title", "Rain"}, {"project.video.frameRate", 25.0}});
  EXPECT_EQ(story->structure()->levels(), (QStringList{"Show", "Scene", "Shot"}));
  auto root = story->library()->rootNode();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name(), QStringLiteral("Rain"));
  EXPECT_EQ(root->level(), QStringLiteral("Show"));
  EXPECT_DOUBLE_EQ(root->data().value("timescale").toDouble(), 25.0);
  ASSERT_EQ(root->children().size(), 1);
  auto scene = root->children().first();
  EXPECT_EQ(scene->name(), QStringLiteral("INT. LOCATION - TIME"));
  ASSERT_EQ(scene->children().size(), 1);
  EXPECT_EQ(scene->children().first()->name(), QStringLiteral("Shot 1A"));
  EXPECT_TRUE(scene->children().first()->children().isEmpty());
  // A new story starts with its root selected, and the selection holds the very node, not a copy.
  EXPECT_EQ(story->uiSettings().value("selected.storyNode").value<VQStoryNodePtr>(), root);
  EXPECT_EQ(story->tags()->children().size(), 5);

  // An approximate NTSC rate snaps to the exact fraction; a missing one is NTSC.
  for (const QVariant &rate : {QVariant(23.976), QVariant()}) {
    // The invalid variant stands for settings that carry no frame rate.
    auto other = VQStory::storyWithSettings({{"project.structure", "Project/Show"}, {"project.video.frameRate", rate}});
    auto show = other->library()->rootNode()->children().first();
    EXPECT_EQ(show->name(), QStringLiteral("Show"));
    // 24000/1001 is about 23.976024 and not 23.976, so the exact comparison would fail if the
    // typed rate were kept as it came. The missing rate gives 30000/1001, about 29.97003.
    EXPECT_DOUBLE_EQ(show->data().value("timescale").toDouble(), rate.isValid() ? 24000.0 / 1001 : 30000.0 / 1001);
    // Only the show's asset carries a rate; the level defaults give the project 0.
    EXPECT_EQ(VQNumberFromEngine(other->library()->rootNode()->asset()->asset()->_meta()->_value_for_key(
                  zi_string::create("timescale"))),
              0.0);
  }

  // Without a structure: no levels, no root.
  LogCapture log;
  // The settings have no structure key, and their rate is not a number. The story must still come
  // up, with an empty structure and a library whose root is null.
  auto empty = VQStory::storyWithSettings({{"project.video.frameRate", std::nan("")}});
  EXPECT_EQ(empty->structure()->levelCount(), 0);
  EXPECT_FALSE(empty->library()->rootNode());
  EXPECT_EQ(log.lines(), QStringList{"-[VQLibrary readLibrary] error: library has no root"});
}

TEST_F(StoryLibrary, ReadsTheWholeTree) {
  read();
  auto root = library->rootNode();
  EXPECT_EQ(root, at(film));
  // Children stand in the order in which the builder added them.
  EXPECT_EQ(names(root->children()), (QStringList{"Pilot", "Media", "Timelines"}));
  EXPECT_EQ(names(at(pilot)->children()), (QStringList{"Act One", "Act Two"}));
  EXPECT_EQ(at(shotA)->parent(), at(house));
  EXPECT_TRUE(at(timelines)->isTimelineTabsRoot());
  // The cache holds the root as well: the film and the twelve nodes under it.
  EXPECT_EQ(story->nodeCache().size(), 13);
  EXPECT_EQ(library->name(), QStringLiteral("Film"));
  // Media folders level by level.
  EXPECT_EQ(names(story->listNodes()), (QStringList{"F1", "F3", "F2"}));
}

TEST_F(StoryLibrary, CacheRebindsAndCountsOnce) {
  read();
  const vq_sptr<zi_library> first = library->library();
  auto node = at(house);
  // _add_asset gives back a new library and leaves the first as it was. The handle is unchanged,
  // so the renamed asset takes the place of the old one in the second library.
  const vq_sptr<zi_library> second = first->_add_asset(renamed(b.asset(house), "INT. HOUSE - NIGHT"));
  // The same engine node looked up in another library must return the cached story node, now
  // showing that library's asset. Pointers held elsewhere thus stay good across a change.
  EXPECT_EQ(story->nodeWithNode(b.node(house), second), node);
  EXPECT_EQ(node->name(), QStringLiteral("INT. HOUSE - NIGHT"));
  // The house was bound twice, by read() and by the lookup above, yet it counts as one dependent
  // of its asset.
  EXPECT_EQ(story->dependencyCount(node), 1u);
  EXPECT_FALSE(story->nodeWithNode(b.node(house), nullptr));
  EXPECT_FALSE(story->nodeWithNode(nullptr, second));

  LogCapture log;
  EXPECT_FALSE(story->assetWithHandle(nullptr, second));
  EXPECT_FALSE(story->assetWithHandle(zi_handle::create(), second));
  // Only the two failed lookups may log. The second line contains the handle's own value, which
  // differs from run to run, so just its beginning is compared.
  ASSERT_EQ(log.lines().size(), 2);
  EXPECT_EQ(log.lines().at(0), QStringLiteral("assetWithHandle error: no handle or library"));
  EXPECT_TRUE(log.lines().at(1).startsWith(QStringLiteral("assetWithHandle error: handle 0x")));

  // Forgetting a node whose handle has no dependency entry still uncaches it.
  log.clear();
  // Built directly and never looked up through the story, so nothing was counted for its handle.
  auto stray = VQStoryNode::nodeWithNode(zi_storynode::create(nullptr, zi_handle::create()), nullptr);
  story->uncacheStoryNode(at(road));
  EXPECT_FALSE(story->nodeCache().contains(road));
  EXPECT_EQ(story->dependencyCount(at(house)), 1u);
  story->uncacheStoryNode(stray);
  // The list holds a single line, which also shows that uncaching the road, a counted node, was
  // silent.
  EXPECT_EQ(log.lines(), QStringList{"odd... no nodes depend on this node's asset"});
}

TEST_F(StoryLibrary, MissingAssetsAndChildrenAreSkipped) {
  // The engine node of the road stays in the library; only its asset is gone. The next line adds
  // an id without a node and a child that the house already lists.
  b.dropAsset(road);
  b.setChildren(act1, {house, QStringLiteral("no-such-node"), road, shotA});
  LogCapture log;
  read();
  // The shot is listed under the act as well: it stays under its first parent.
  EXPECT_EQ(names(at(act1)->children()), (QStringList{"INT. HOUSE"}));
  // The house comes first in the act's list and is read with its whole subtree before the act
  // reaches entry 3. By then the shot has a parent, so the act is the one refused.
  EXPECT_EQ(at(shotA)->parent(), at(house));
  // A node whose asset cannot be found is not cached either.
  EXPECT_FALSE(at(road));
  const QStringList lines = log.lines();
  // Positions in these messages count from zero: 3/4 is the last of four entries. Each line is
  // looked up by itself, so neither their order nor further lines matter here.
  EXPECT_TRUE(lines.contains(QStringLiteral("addChildrenToNode error: Act One child %1 3/4 already has a parent; left out").arg(shotA)));
  EXPECT_TRUE(lines.contains("addChildrenToNode error: Act One child node no-such-node 1/4 missing from library"));
  EXPECT_TRUE(lines.contains(QStringLiteral("addChildrenToNode error: Act One child %1 2/4 not found").arg(road)));
}

TEST_F(StoryLibrary, LoopsGiveAFiniteTree) {
  const QString a = b.add(timelines, "A", "Group");
  const QString inner = b.add(a, "B", "Group");
  // The three children are B's parent, B itself and the root. Each would close a loop, so each is
  // refused with its own line and B ends up without children.
  b.setChildren(inner, {a, inner, film});
  LogCapture log;
  read();
  EXPECT_EQ(names(at(timelines)->children()), QStringList{"A"});
  EXPECT_EQ(names(at(a)->children()), QStringList{"B"});
  EXPECT_TRUE(at(inner)->children().isEmpty());
  EXPECT_EQ(log.lines(), (QStringList{"addChildrenToNode error: B invalid child: 0/3",
                                      "addChildrenToNode error: B invalid child: 1/3",
                                      "addChildrenToNode error: B invalid child: 2/3"}));
  // Depth counts the root as 1: Film, Timelines, A, B.
  EXPECT_EQ(at(inner)->depth(), 4);

  // An engine node naming a node below it as parent keeps its parent; a
  // child that is an ancestor is refused.
  log.clear();
  // The changed engine node names B, its own child, as parent and lists the root as a further
  // child. Both links would make a loop.
  vq_sptr<zi_storynode> looped = b.node(a)->_with_parent(VQEngineString(inner))->_add_child(VQEngineString(film));
  // The refusals do not fail the update: it still returns the cached node, with its old place in
  // the tree.
  EXPECT_EQ(story->updateStoryNode(looped, library->library()), at(a));
  EXPECT_EQ(at(a)->parent(), at(timelines));
  EXPECT_EQ(log.lines(), (QStringList{"updateStoryNode error: adding self as parent",
                                      "addChild error: A adding duplicate child B",
                                      "addChild error: Film adding self as child"}));
  // The thirteen nodes of SetUp with A and B; the count includes the film itself.
  EXPECT_EQ(at(film)->descendants().size(), 15);
}

TEST_F(StoryLibrary, SharedChildrenAreBuiltOnceWithTheirFirstParent) {
  // Forty levels of two nodes, each listing both nodes of the next level:
  // 2^40 paths, one tree of 80 nodes.
  QStringList level{b.add(timelines, "L0a", "Group"), b.add(timelines, "L0b", "Group")};
  // add lists both new nodes under the first node of the level above, and setChildren then lists
  // the same two under the second. Every node below the top level so has two would-be parents.
  for (int depth = 1; depth < 40; ++depth) {
    const QStringList next{b.add(level[0], QStringLiteral("L%1a").arg(depth), "Group"),
                           b.add(level[0], QStringLiteral("L%1b").arg(depth), "Group")};
    b.setChildren(level[1], next);
    level = next;
  }
  LogCapture log;
  read();
  EXPECT_EQ(at(timelines)->descendants().size(), 81); // with itself
  EXPECT_EQ(names(at(timelines)->children()), (QStringList{"L0a", "L0b"}));
  EXPECT_TRUE(at(timelines)->children()[1]->children().isEmpty()) << "the second parent lets go";
  // Two refusals for each of the 39 levels below the first: 39 * 2 = 78.
  EXPECT_EQ(log.lines().filter("already has a parent").size(), 78);
  EXPECT_EQ(story->nodeCache().size(), 13 + 80);
}

TEST_F(StoryLibrary, InstallKeepsUntouchedNodes) {
  read();
  // Remembers the address of each story node, so that the loop after the install can tell an
  // updated node from one that was built anew.
  QHash<QString, VQStoryNode *> before;
  for (auto it = story->nodeCache().begin(); it != story->nodeCache().end(); ++it) before.insert(it.key(), it.value().get());

  // Shot A renamed; EXT. ROAD moved from act one to the end of act two. The
  // nodes come in an order where re-linking each before resetting the next
  // would orphan the moved scene.
  vq_sptr<zi_asset> shot = renamed(b.asset(shotA), "Shot A2");
  // A move takes three engine nodes: the new parent gains the child, the child names the new
  // parent, and the old parent loses the child. Leaving one out would make the library contradict
  // itself.
  vq_sptr<zi_storynode> newAct2 = b.node(act2)->_add_child(VQEngineString(road));
  vq_sptr<zi_storynode> newRoad = b.node(road)->_with_parent(VQEngineString(act2));
  vq_sptr<zi_storynode> newAct1 = b.node(act1)->_remove_child(VQEngineString(road));
  // The first array holds assets, the second nodes. The string among the nodes is passed over and
  // has no entry in the result.
  const QList<VQStoryNodePtr> updated = library->replaceAssets(
      engineArray({shot}), engineArray({newAct2, newRoad, newAct1, zi_string::create("not a node")}));

  // Nodes showing a changed asset come first, then the changed nodes in the order given.
  EXPECT_EQ(names(updated), (QStringList{"Shot A2", "Act Two", "EXT. ROAD", "Act One"}));
  EXPECT_EQ(story->nodeCache().size(), before.size());
  for (auto it = before.begin(); it != before.end(); ++it) EXPECT_EQ(at(it.key()).get(), it.value()) << it.key().toStdString();
  EXPECT_EQ(names(at(act1)->children()), QStringList{"INT. HOUSE"});
  EXPECT_EQ(names(at(act2)->children()), (QStringList{"INT. CAR", "EXT. ROAD"}));
  EXPECT_EQ(at(road)->parent(), at(act2));
  EXPECT_EQ(at(house)->parent(), at(act1));
  EXPECT_EQ(names(at(house)->children()), QStringList{"Shot A2"}); // subtrees of unchanged nodes stay
  // Scenes are numbered through the whole project, across acts. With the road moved behind the
  // car, the order is house, car, road, so the car has 2 and the road 3.
  EXPECT_EQ(at(car)->projectIndexStr(), QStringLiteral("2"));
  EXPECT_EQ(at(road)->projectIndexStr(), QStringLiteral("3"));
  EXPECT_EQ(metaText(library->library()->_asset(b.asset(shotA)->_handle()), "name"), QStringLiteral("Shot A2"));

  // A node marked deleted leaves the library; its story node is not touched.
  const QList<VQStoryNodePtr> none = library->replaceAssets(nullptr, engineArray({b.node(car)->_mark_deleted()}));
  // Deleting changes the library alone, so no story node is reported as updated.
  EXPECT_TRUE(none.isEmpty());
  EXPECT_FALSE(library->library()->_node(VQEngineString(car)));
  EXPECT_EQ(at(car)->parent(), at(act2));

  // One asset: the nodes showing it, or none.
  auto changed = library->replaceAsset(VQObject::newWithObject(renamed(b.asset(pilot), "Pilot 2")));
  // The result is optional and is read through on the next line, so the test must stop here if it
  // is missing.
  ASSERT_TRUE(changed);
  EXPECT_EQ(names(*changed), QStringList{"Pilot 2"});
  EXPECT_FALSE(library->replaceAsset(VQObject::newWithObject(zi_string::create("x"))));
  vq_sptr<zi_asset> loose = zi_asset::create(zi_handle::create(), zi_dict::create(), nullptr);
  // No node shows an asset with this new handle: the answer is no list at all, not an empty one.
  EXPECT_FALSE(library->replaceAsset(VQObject::newWithObject(loose)));

  // A library object over no value starts from the empty library.
  auto empty = std::make_shared<VQLibrary>(nullptr, story);
  // The library is empty but shares the story, whose cache still has the car's node. That node is
  // what gets reported.
  EXPECT_EQ(names(empty->replaceAssets(engineArray({b.asset(car)}), nullptr)), QStringList{"INT. CAR"});
  EXPECT_TRUE(empty->library()->_asset(b.asset(car)->_handle()));
}

TEST(LibraryEdits, ModifyAssetKeys) {
  vq_sptr<zi_asset> asset = zi_asset::create(
      zi_handle::create(), vq_dict_of({{zi_string::create("name"), zi_string::create("Old")},
                                       {zi_string::create("info"), vq_dict_of({{zi_string::create("keep"), zi_string::create("k")}})}}),
      zi_group::create());
  // Returns a changed copy and leaves the asset passed in alone, as the old name below shows.
  // Handle and object are shared between the two.
  vq_sptr<zi_asset> named = VQLibrary::modifyAsset(asset, QStringLiteral("name"), QStringLiteral("New"));
  EXPECT_EQ(metaText(named, "name"), QStringLiteral("New"));
  EXPECT_EQ(metaText(asset, "name"), QStringLiteral("Old"));
  EXPECT_EQ(named->_handle().get(), asset->_handle().get());
  EXPECT_EQ(named->_object().get(), asset->_object().get());

  struct Case {
    const char *key;
    const char *dict;
    QVariantMap expected;
  };
  // The first part of the key picks a dictionary in the metadata, the last part the entry in it,
  // and a part between them is ignored. Entries already there stay, and a missing dictionary is
  // made.
  const QList<Case> cases{
      {"info/size", "info", {{"keep", "k"}, {"size", "9"}}},
      {"info/ignored/size", "info", {{"keep", "k"}, {"size", "9"}}},
      {"fresh/size", "fresh", {{"size", "9"}}},
  };
  for (const auto &c : cases) {
    // Every case starts from the same unchanged asset, so no case sees what another one wrote.
    vq_sptr<zi_asset> changed = VQLibrary::modifyAsset(asset, QLatin1String(c.key), QStringLiteral("9"));
    EXPECT_EQ(VQVariantFromEngine(changed->_meta()->_value_for_key(zi_string::create(c.dict))).toMap(), c.expected) << c.key;
  }
  // An asset without metadata gets a dictionary to hold the new value.
  vq_sptr<zi_asset> bare = zi_asset::create(zi_handle::create(), nullptr, nullptr);
  EXPECT_EQ(metaText(VQLibrary::modifyAsset(bare, QStringLiteral("rating"), QStringLiteral("2")), "rating"),
            QStringLiteral("2"));
}

