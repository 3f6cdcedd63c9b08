// Story nodes: fields, values, tree edits and their refusals, level rules for
// parents, icons, the archive copy and the rating edit; story structures.

#include "kit/VQDocumentRegistry.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story/VQStoryStructure.h"
#include "story_test_support.h"
#include "theme_test_support.h"

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QWidget>

namespace {

// A node with data only: it has no engine node, asset or library. Values in extra win over the
// name and level given before, since insert replaces equal keys.
VQStoryNodePtr node(const QString &name, const QString &level, const QVariantMap &extra = {}) {
  auto n = std::make_shared<VQStoryNode>();
  QVariantMap data{{"name", name}, {"level", level}};
  data.insert(extra);
  n->setData(data);
  return n;
}

// Parents are weak links: the whole chain is returned to keep it alive.
QList<VQStoryNodePtr> chain(const QStringList &levels) {
  QList<VQStoryNodePtr> nodes;
  for (const QString &level : levels) {
    auto n = node(level, level);
    // Hangs each node under the one before it, so index 0 is the root and the last entry the
    // deepest node.
    if (!nodes.isEmpty()) nodes.last()->addChild(n);
    nodes.append(n);
  }
  return nodes;
}

QStringList nodeNames(const QList<VQStoryNodePtr> &nodes) {
  QStringList result;
  for (const auto &n : nodes) result.append(n->name());
  return result;
}

// Stands in for the open document and only records what it is told. Nothing reaches a library
// through it, which lets the rating test look at the request by itself.
class StoryNodeDocument : public VQDocumentProtocol {
public:
  void updateAssets(const QVariantMap &change) override { changes.append(change); }
  void tagsChanged() override {}
  VQStory *story() override { return nullptr; }
  QList<QVariantMap> changes;
};

} // namespace

TEST(StoryNode, NewNodeFromAsset) {
  LibraryBuilder b;
  const QString id = b.add(QString(), "Pilot", "Show");
  auto asset = VQAsset::assetWithAsset(b.asset(id));
  // Works without a story. It runs before the node is made from the asset, and the node's values
  // are checked after both steps.
  asset->updateMetadataWithStory(nullptr);
  auto n = VQStoryNode::nodeWithNode(b.node(id), asset);
  EXPECT_EQ(n->name(), QStringLiteral("Pilot"));
  EXPECT_EQ(n->level(), QStringLiteral("Show"));
  // The character after the heart is the text variation selector, which asks for a plain glyph in
  // place of an emoji. It is part of the string, so a comparison without it fails.
  EXPECT_EQ(n->versions(), QStringList{QStringLiteral("\u2665\uFE0E 001")});
  EXPECT_EQ(n->used(), QStringLiteral("0"));
  // Compares addresses: the story node must hold the same engine objects, not equal copies.
  EXPECT_EQ(n->baseNode().get(), b.node(id).get());
  EXPECT_EQ(n->handle().get(), b.asset(id)->_handle().get());
  // Library and parent are not set by nodeWithNode; whoever places the node in a tree has to add
  // them.
  EXPECT_FALSE(n->library());
  EXPECT_FALSE(n->parent());

  // A node without asset answers empty values.
  VQStoryNode bare;
  EXPECT_FALSE(bare.handle());
  EXPECT_TRUE(bare.name().isEmpty());
  EXPECT_FALSE(bare.isLocked());
  EXPECT_EQ(bare.scrubTime(), 0.0);
}

TEST(StoryNode, ValuesLandInData) {
  // The flags come once as text and once as a number, and both forms must read as a boolean.
  auto n = node("Intro", "Scene", {{"locked", "1"}, {"enabled", 0}, {"scrub-time", 2.5}});
  EXPECT_TRUE(n->isLocked());
  EXPECT_FALSE(n->isEnabled());
  EXPECT_DOUBLE_EQ(n->scrubTime(), 2.5);
  auto child = node("c", "Clip");
  n->addChild(child);
  // The key has the same name as the list of child nodes but is an ordinary data entry. Writing it
  // must not disturb the tree.
  n->setValue(QVariant(QStringLiteral("x")), QStringLiteral("children"));
  EXPECT_EQ(n->data().value("children").toString(), QStringLiteral("x"));
  EXPECT_EQ(n->children().size(), 1); // the field is untouched
  // An invalid variant removes the key instead of storing an empty value.
  n->setValue(QVariant(), QStringLiteral("children"));
  EXPECT_FALSE(n->data().contains("children"));
  n->setName(QStringLiteral("Outro"));
  EXPECT_EQ(n->name(), QStringLiteral("Outro"));
}

TEST(StoryNode, TreeEditsAndRefusals) {
  LogCapture log;
  auto p = node("P", "Scene");
  auto a = node("a", "Clip"), b = node("b", "Clip"), c = node("c", "Clip"), d = node("d", "Clip");
  p->addChild(p);
  EXPECT_TRUE(p->children().isEmpty());
  p->addChild(a);
  p->addChild(b);
  // A repeated child is refused, not moved to the end: the order stays a, b.
  p->addChild(a);
  EXPECT_EQ(nodeNames(p->children()), (QStringList{"a", "b"}));
  // The index lies beyond the two children, so c is appended and a warning logged.
  p->insertChild(c, 5);
  // -1 is the regular way to append and logs nothing, which is why the expected log has four lines
  // for five odd calls.
  p->insertChild(d, -1);
  p->insertChild(p, 0);
  EXPECT_EQ(nodeNames(p->children()), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(log.lines().join('\n').toStdString(),
            "addChild error: P adding self as child\n"
            "addChild error: P adding duplicate child a\n"
            "insertChild warning: bad index, inserting child at index=5 with 2 children\n"
            "insertChild error: P inserting self as child");
  EXPECT_EQ(c->parent(), p);
  EXPECT_EQ(c->indexInParent(), 2);
  // A node without a parent has no position, which must not be confused with index 0.
  EXPECT_EQ(p->indexInParent(), VQStoryNode::kNotFound);
  EXPECT_EQ(c->depth(), 2);

  // An ancestor is refused like self: the tree stays finite.
  log.clear();
  // g hangs below a, and a below p. Adding p or a to g would close a loop, and walks such as
  // depth() and descendants() count on there being none.
  auto g = node("g", "Group");
  a->addChild(g);
  g->addChild(p);
  g->insertChild(a, 0);
  EXPECT_TRUE(g->children().isEmpty());
  EXPECT_EQ(log.lines().size(), 2);
  // The refused p keeps its place as root; it has not taken g as its parent.
  EXPECT_EQ(p->depth(), 1);

  b->removeFromParent();
  EXPECT_FALSE(b->parent());
  EXPECT_EQ(nodeNames(p->children()), (QStringList{"a", "c", "d"}));
}

TEST(StoryNode, RemoveChildrenShallowAndDeep) {
  // Returns all three nodes, since parents are weak links and a removed child has no other owner.
  // Without the tuple the nodes would be gone before the checks.
  auto build = [] {
    auto root = node("root", "Project");
    auto scene = node("scene", "Scene");
    auto shot = node("shot", "Shot");
    root->addChild(scene);
    scene->addChild(shot);
    return std::make_tuple(root, scene, shot);
  };
  auto [r1, scene1, shot1] = build();
  r1->removeChildren(false);
  EXPECT_TRUE(r1->children().isEmpty());
  EXPECT_FALSE(scene1->parent());
  EXPECT_EQ(shot1->parent(), scene1); // grandchildren stay with their parents
  auto [r2, scene2, shot2] = build();
  // The deep form also takes the shot from the scene, where the shallow one above only cuts the
  // links at the root.
  r2->removeChildren(true);
  EXPECT_TRUE(scene2->children().isEmpty());
  EXPECT_FALSE(shot2->parent());
}

TEST(StoryNode, LeavesSkipMediaButDescendantsDoNot) {
  auto root = node("root", "Project");
  auto bin = node("Media", "MediaBin");
  root->addChild(bin);
  bin->addChild(node("m1", "Clip"));
  bin->addChild(node("m2", "Clip"));
  // Both clips have no children, yet they do not count as leaves because they lie in the media
  // bin.
  EXPECT_TRUE(root->leafNodes().isEmpty());
  // The walk starts with the node itself and visits each parent before its children.
  EXPECT_EQ(nodeNames(root->descendants()), (QStringList{"root", "Media", "m1", "m2"}));
  auto show = node("show", "Show");
  root->addChild(show);
  show->addChild(node("s1", "Clip"));
  EXPECT_EQ(nodeNames(root->leafNodes()), QStringList{"s1"});
}

TEST(StoryNode, ValidParents) {
  auto project = node("Film", "Project");
  auto show = node("Pilot", "Show");
  auto act = node("Act", "Act");
  auto scene = node("Sc", "Scene");
  auto shot = node("Sh", "Shot");
  auto group = node("G", "Group");
  // Builds Film > Pilot > Act > Sc > Sh, with the group directly under the film. The cases need
  // these links to tell an ancestor from an unrelated node.
  project->addChild(show);
  project->addChild(group);
  show->addChild(act);
  act->addChild(scene);
  scene->addChild(shot);
  struct Case {
    VQStoryNodePtr parent;
    VQStoryNodePtr child;
    bool valid;
  };
  // The cases with a new node n test the level rules alone: a scene fits under a show or an act,
  // but not directly under the project. The last three use nodes of the tree and offer a parent
  // itself or one of its ancestors, which must be refused.
  const QList<Case> cases{
      {show, node("n", "Scene"), true},       {act, node("n", "Scene"), true},
      {group, node("n", "Scene"), false},     {scene, node("n", "Scene"), false},
      {project, node("n", "Scene"), false},   {scene, node("n", "Shot"), true},
      {show, node("n", "Shot"), false},       {project, node("n", "Story Group"), true},
      {show, node("n", "Story Group"), true}, {scene, node("n", "Story Group"), false},
      {act, node("n", "Show"), false},        {group, node("n", "Show"), false},
      {project, node("n", "Show"), true},     {shot, node("n", "Clip"), true},
      {shot, shot, false},                    {shot, show, false},
      {scene, act, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.parent->validParentOf(c.child), c.valid) << c.parent->level().toStdString() << " <- "
                                                         << c.child->level().toStdString();
}

TEST(StoryNode, PredicatesAndIcons) {
  auto root = node("Film", "Project", {{"locked", 1}});
  EXPECT_EQ(root->iconName(), QStringLiteral("VQDocument-16x16")); // even when locked
  auto timelines = node("Timelines", "Group");
  root->addChild(timelines);
  // Both name and place count: the group has to sit directly under the root. The group of the same
  // name one step deeper, tested below, does not pass.
  EXPECT_TRUE(timelines->isTimelineTabsRoot());
  auto deeper = node("Timelines", "Group");
  timelines->addChild(deeper);
  EXPECT_FALSE(deeper->isTimelineTabsRoot());
  struct Case {
    QVariantMap data;
    QString icon;
  };
  // The order of the rules shows in the mixed cases. A lock wins over the media type, an external
  // url gives no icon, and the file extension is read without regard to case. The .txt url on a
  // show leaves the level's own icon.
  const QList<Case> cases{
      {{{"level", "Clip"}, {"locked", 1}, {"url", "file:///a.mov"}}, "Icon-LockClosed-N"},
      {{{"level", "MediaFolder"}}, "Icon-Folder-P"},
      {{{"level", "MediaBin"}}, "Icon-Folder-N"},
      {{{"level", "Group"}}, "Icon-Group-Large-N"},
      {{{"level", "Story Group"}}, "Icon-StoryGroup-N"},
      {{{"level", "ArcClip"}}, "Icon-Arc-Large-N"},
      {{{"level", "TextClip"}}, "Icon-Text-Large-N"},
      {{{"level", "TransitionClip"}}, "Icon-Mod-FX-N"},
      {{{"level", "Clip"}, {"type", "external.url"}, {"url", "https://example.com/x.mov"}}, ""},
      {{{"level", "Clip"}, {"url", "file:///a/B.MOV"}}, "Icon-Media-Video-N"},
      {{{"level", "Clip"}, {"url", "file:///a/b.tiff"}}, "Icon-Media-Image-N"},
      {{{"level", "Clip"}, {"url", "file:///a/b.wav"}}, "Icon-Media-Audio-Large-N"},
      {{{"level", "Scene"}, {"url", "file:///a/b.fountain"}}, "Icon-Information-N"},
      {{{"level", "Show"}, {"url", "file:///a/b.txt"}}, "Icon-SS-Show-N"},
      {{{"level", "Scene"}}, "Icon-SS-Scene-N"},
  };
  for (const auto &c : cases) {
    auto n = std::make_shared<VQStoryNode>();
    n->setData(c.data);
    // Gives every node a parent, so that none of them is a root while its icon is chosen.
    timelines->addChild(n);
    EXPECT_EQ(n->iconName(), c.icon) << c.data.value("level").toString().toStdString();
    // An empty name means no icon, so there is no picture to load. Every other name must belong to
    // a picture that exists, or the outline would show a blank.
    if (!c.icon.isEmpty()) {
      EXPECT_FALSE(VQImage::imageNamed(c.icon).isNull()) << c.icon.toStdString();
    }
  }
  // Every level drawn by its own picture.
  for (const char *level : {"Project", "Show", "Series", "Season", "Episode", "Act", "Scene", "Shot", "Sub-Edit", "Clip", "GapClip"}) {
    auto n = node("n", level);
    timelines->addChild(n);
    EXPECT_FALSE(VQImage::imageNamed(n->iconName()).isNull()) << level;
  }
  // One type string can answer two questions: this clip is external and has video. Even so it is
  // not playable.
  auto ext = node("x", "Clip", {{"type", "video/external"}});
  EXPECT_TRUE(ext->isExternal());
  EXPECT_TRUE(ext->hasVideo());
  EXPECT_FALSE(ext->isPlayable());
  EXPECT_FALSE(node("a", "ArcClip")->isPlayable());
  EXPECT_TRUE(node("s", "Shot")->isStoryContainer());
  EXPECT_FALSE(node("g", "Group")->isStoryContainer());
  EXPECT_FALSE(root->icon().isNull());
}

TEST(StoryNode, CopyIsDetachedDeepArchive) {
  VQStory story;
  // The tag is stored in the node's data as a pointer, so the copy has to carry more than plain
  // values.
  auto anna = story.tagWithName(QStringLiteral("Anna"));
  auto scene = node("Scene 1", "Scene", {{"tags", QVariantList{QVariant::fromValue(anna)}}, {"rating", 3}});
  auto shot = node("Shot A", "Shot");
  scene->addChild(shot);
  shot->addChild(node("clip", "Clip"));
  auto parent = node("Show", "Show");
  parent->addChild(scene);

  // The copy takes the node and all below it. The show above is outside, so the copy is a root of
  // its own.
  auto copy = scene->copy();
  EXPECT_NE(copy, scene);
  EXPECT_FALSE(copy->parent()); // the parent was not in the archive
  EXPECT_EQ(copy->name(), QStringLiteral("Scene 1"));
  EXPECT_EQ(copy->data().value("rating").toInt(), 3);
  const QVariantList tags = copy->data().value("tags").toList();
  ASSERT_EQ(tags.size(), 1);
  // Compares the name only, which leaves open whether the copy shares the tag with the original.
  EXPECT_EQ(tags.first().value<VQTagNodePtr>()->name, QStringLiteral("Anna"));
  ASSERT_EQ(copy->children().size(), 1);
  auto shotCopy = copy->children().first();
  EXPECT_NE(shotCopy, shot);
  // Parent links inside the copied part are rebuilt to point at the copies, not back at the
  // originals.
  EXPECT_EQ(shotCopy->parent(), copy);
  EXPECT_EQ(nodeNames(shotCopy->children()), QStringList{"clip"});
  EXPECT_FALSE(shotCopy->node());
  EXPECT_FALSE(shotCopy->asset());
  EXPECT_EQ(scene->children().first(), shot); // the original is untouched
}

TEST(StoryNode, SortsRecursively) {
  auto root = node("root", "Project");
  for (const char *n : {"b", "c", "a"}) root->addChild(node(n, "Scene"));
  // Taken before the sort, while b is still the first child. The pointer stays with the node when
  // its position changes.
  auto b = root->children().first();
  for (const char *n : {"z", "y"}) b->addChild(node(n, "Shot"));
  // Each entry pairs a data key with a direction, true for ascending. The children of b are sorted
  // by the same rule in the same call.
  root->recursiveSort({{QStringLiteral("name"), true}});
  EXPECT_EQ(nodeNames(root->children()), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(nodeNames(b->children()), (QStringList{"y", "z"}));
  root->recursiveSort({{QStringLiteral("name"), false}});
  EXPECT_EQ(nodeNames(root->children()), (QStringList{"c", "b", "a"}));
}

TEST(StoryNode, RatingChangeIsOneClickEvent) {
  LibraryBuilder b;
  const QString root = b.add(QString(), "Film", "Project");
  const QString shot = b.add(root, "Shot 1A", "Clip");
  auto story = std::make_shared<VQStory>();
  auto library = VQLibrary::libraryWithLibrary(b.build(), story);
  story->setLibrary(library);
  // The root's only child, the clip whose rating is changed below.
  auto n = library->rootNode()->children().first();

  QWidget window;
  StoryNodeDocument document;
  // ratingChanged gets just the control. The document is registered for the window that holds it,
  // so the control has to be a child of this window.
  VQDocumentRegistry::registerWindow(&window, &document);
  auto *control = new QSpinBox(&window);
  control->setValue(4);

  n->ratingChanged(control); // no library: nothing
  EXPECT_TRUE(document.changes.isEmpty());

  // Reading the library did not set this link on the node, as the silent call above shows. It must
  // be set before a rating can be sent.
  n->setLibrary(library);
  // The value 4 of the spin box ends up as text in the title and in the metadata. The change is
  // sent to the document as one event holding one asset.
  n->ratingChanged(control);
  ASSERT_EQ(document.changes.size(), 1);
  const QVariantMap change = document.changes.first();
  EXPECT_EQ(change.value("updateType").toString(), QStringLiteral("clickEvent"));
  EXPECT_EQ(change.value("title").toString(), QStringLiteral("Set Rating for Shot 1A to 4"));
  EXPECT_EQ(change.value("sender").value<QObject *>(), control);
  const QVariantList list = change.value("AssetList").toList();
  ASSERT_EQ(list.size(), 1);
  auto asset = std::dynamic_pointer_cast<VQAsset>(VQObjectFromVariant(list.first()));
  ASSERT_TRUE(asset);
  EXPECT_EQ(VQQString(vq_query<zi_string>(asset->asset()->_meta()->_value_for_key(zi_string::create("rating")))),
            QStringLiteral("4"));
  // The changed asset keeps its handle, so the document can replace the right one.
  EXPECT_EQ(asset->handle().get(), b.asset(shot)->_handle().get());
  // The node shows the new rating at once, before the document has installed anything. The library
  // still has the asset without a rating, as checked below.
  EXPECT_EQ(n->asset(), asset);
  EXPECT_EQ(n->rating().toString(), QStringLiteral("4"));
  // Nothing was installed.
  EXPECT_FALSE(library->library()->_asset(b.asset(shot)->_handle())->_meta()->_value_for_key(zi_string::create("rating")));
  // The registry outlives this test, while window and document are on the stack. Without this line
  // it would keep pointers to both after they are gone.
  VQDocumentRegistry::unregisterWindow(&window);
}

TEST(StoryStructure, LevelsAndLookups) {
  auto s = VQStoryStructure::structureWithString(QStringLiteral("Project/Show/Scene/Shot"));
  EXPECT_EQ(s->levelCount(), 4);
  // Levels count from zero at the top, and a level that is not there gives -1.
  EXPECT_EQ(s->levelIndex(QStringLiteral("Scene")), 2);
  EXPECT_EQ(s->levelIndex(QStringLiteral("Act")), -1);
  EXPECT_EQ(s->parentLevel(QStringLiteral("Scene")), QStringLiteral("Show"));
  // The top level and an unknown level both answer with no value, so a caller cannot tell them
  // apart by this alone.
  EXPECT_FALSE(s->parentLevel(QStringLiteral("Project")));
  EXPECT_FALSE(s->parentLevel(QStringLiteral("Act")));
  EXPECT_EQ(s->root(), QStringLiteral("Project"));
  // Four levels have the indexes 0 to 3; both neighbours of that range give no value instead of
  // failing.
  EXPECT_FALSE(s->levelName(4));
  EXPECT_FALSE(s->levelName(-1));
  EXPECT_EQ(s->stringValue(), QStringLiteral("Project/Show/Scene/Shot"));

  // The separator only matters for parsing. stringValue joins with a slash, whatever the text was
  // split by.
  auto bullets = VQStoryStructure::structureWithString(QStringLiteral("Show \u2022 Scene"), QStringLiteral(" \u2022 "));
  EXPECT_EQ(bullets->levels(), (QStringList{"Show", "Scene"}));
  EXPECT_EQ(bullets->stringValue(), QStringLiteral("Show/Scene"));
  // Empty parts between separators are kept as levels, so positions still match the text.
  EXPECT_EQ(VQStoryStructure::structureWithString(QStringLiteral("A//B"))->levels(), (QStringList{"A", "", "B"}));
  EXPECT_EQ(VQStoryStructure::structureWithString(QStringLiteral(""))->levels(), QStringList{""});
  EXPECT_EQ(VQStoryStructure::structureWithString(QString())->levelCount(), 0);
  EXPECT_FALSE(VQStoryStructure().root());

  // -1 appends, as it does for insertChild. The next line adds Show a second time, which is
  // allowed.
  s->insertLevel(QStringLiteral("Take"), -1);
  s->insertLevel(QStringLiteral("Show"), 0);
  EXPECT_EQ(s->stringValue(), QStringLiteral("Show/Project/Show/Scene/Shot/Take"));
  // Removes by name, and so both entries called Show go at once.
  s->removeLevel(QStringLiteral("Show"));
  EXPECT_EQ(s->stringValue(), QStringLiteral("Project/Scene/Shot/Take"));
}

// childLevel is static and sees only the node, not a structure. What it suggests therefore does
// not follow the levels of the project at hand.
TEST(StoryStructure, ChildLevelFollowsFixedChain) {
  EXPECT_EQ(VQStoryStructure::childLevel(nullptr), QStringLiteral("Show"));
  const auto act = chain({"Project", "Show", "Act"});
  EXPECT_EQ(VQStoryStructure::childLevel(act[0].get()), QStringLiteral("Show"));
  // A show suggests a scene, although the child it has here is an act.
  EXPECT_EQ(VQStoryStructure::childLevel(act[1].get()), QStringLiteral("Scene"));
  EXPECT_EQ(VQStoryStructure::childLevel(act[2].get()), QStringLiteral("Scene"));
  const auto shot = chain({"Show", "Scene", "Shot"});
  EXPECT_EQ(VQStoryStructure::childLevel(shot[1].get()), QStringLiteral("Shot"));
  // The chain ends at the shot: there is no level to suggest below it.
  EXPECT_FALSE(VQStoryStructure::childLevel(shot[2].get()));
}
