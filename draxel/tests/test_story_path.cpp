// The story path bar over real stories: a new project, numbered scenes,
// unused nodes, deep paths, clicks and menu choices, forwarding, the empty
// path and re-resolving against a new library.

#include "library/VQLibrary.h"
#include "recording_document.h"
#include "story/VQStory.h"
#include "story_test_support.h"
#include "timeline/VQStoryPath.h"
#include "ui/VQMenu.h"
#include "vqtimeline/vq_timeline.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

namespace {

// A missing menu gives an empty list, so a test fails on the comparison instead of crashing.
QStringList titles(const QMenu *menu) {
  QStringList out;
  if (menu)
    for (const QAction *a : menu->actions()) out.append(a->text());
  return out;
}

// Returns the first action whose text matches exactly, number included, as in "2. B", or null if
// there is none. The menu itself must not be null.
QAction *entry(const QMenu *menu, const QString &title) {
  for (QAction *a : menu->actions())
    if (a->text() == title) return a;
  return nullptr;
}

// Receives the bar's action through the target/action chain.
class TimelineTabs : public QWidget {
  Q_OBJECT
public:
  // One entry for each call, null if the sender carried no object, so the size also counts how
  // often the bar acted.
  QList<vq_sptr<zi_object>> opened;
public slots:
  void openTimelineInCurrentTab(QObject *sender) {
    auto *carrier = dynamic_cast<VQObjectSender *>(sender);
    opened.append(carrier && carrier->object ? carrier->object->base() : nullptr);
  }
};

// There is no SetUp here: a test either calls open() with a library of its own or fills these
// members by hand.
class StoryPath : public ::testing::Test {
protected:
  // Can be called again within a test to switch to a new library. Story, document and bar are all
  // replaced, so nothing shown earlier carries over and the test has to call show() again. The bar
  // is a child of tabs, which is how its action reaches the slot there.
  void open(const vq_sptr<zi_library> &lib) {
    story = std::make_shared<VQStory>();
    library = VQLibrary::libraryWithLibrary(lib, story);
    story->setLibrary(library);
    document = std::make_unique<RecordingDocument>(library);
    bar = new VQStoryPath(&tabs);
    bar->resize(900, 22);
    bar->docDelegate = document.get();
  }
  VQStoryNodePtr at(const QString &id) { return story->nodeCache().value(id); }
  void show(const QString &id) { bar->updateSelection({at(id)}); }
  // Segment positions exist only after a paint, so the bar is grabbed first. The click goes to the
  // middle of the segment, at half of the bar's height of 22: a span at x 100 with width 40 is hit
  // at 120, 11.
  void click(int segment) {
    bar->grab(); // lays the segments out
    const auto span = bar->segmentSpans().at(segment);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(span.x + span.width / 2), 11));
  }

  TimelineTabs tabs;
  VQStoryPath *bar = nullptr;
  std::shared_ptr<VQStory> story;
  std::shared_ptr<VQLibrary> library;
  std::unique_ptr<RecordingDocument> document;
};

// Project P with two shows; S1 has scenes A and B, a group G holding scene C
// and a scene U its timeline does not use; S2 has scene D. Every link but
// S1 -> U is used.
class TwoShows : public StoryPath {
protected:
  // add creates a node below its parent, and use puts it into the parent's timeline. The two are
  // separate, which is what allows U to exist without being used. build() runs last so that it
  // sees every link.
  void SetUp() override {
    p = b.add({}, "P", "Project");
    s1 = b.add(p, "S1", "Show");
    a = b.add(s1, "A", "Scene");
    shotA = b.add(a, "Shot A", "Shot");
    clip = b.add(a, "clip.mov", "Clip", "video");
    bScene = b.add(s1, "B", "Scene");
    g = b.add(s1, "G", "Story Group");
    c = b.add(g, "C", "Scene");
    u = b.add(s1, "U", "Scene");
    s2 = b.add(p, "S2", "Show");
    d = b.add(s2, "D", "Scene");
    b.use(a, shotA);
    b.use(a, clip);
    b.use(g, c);
    for (const QString &child : {a, bScene, g}) b.use(s1, child);
    b.use(s2, d);
    b.use(p, s1);
    b.use(p, s2);
    open(b.build());
  }
  LibraryBuilder b;
  QString p, s1, a, shotA, clip, bScene, g, c, u, s2, d;
};

} // namespace

TEST_F(StoryPath, NewProjectOpenedOnItsShot) {
  // The structure string yields one node per level, and the story brings its own library. open()
  // would replace both, so the fixture's members are set here by hand.
  auto newStory = VQStory::storyWithSettings({{"project.structure", "Project/Show/Scene/Shot"}, {"project.title", "Film"}});
  story = newStory;
  library = story->library();
  document = std::make_unique<RecordingDocument>(library);
  bar = new VQStoryPath(&tabs);
  bar->docDelegate = document.get();
  const auto show = library->rootNode()->children().first();
  const auto scene = show->children().first();
  const auto shot = scene->children().first();
  // A new scene's story group keeps no clips of its shots: cut the shot in,
  // as the timeline editor would.
  const auto sceneAsset = scene->asset()->asset();
  // The scene is replaced by one with the same handle and metadata, so only its timeline changes.
  // Without this cut the shot would count as unused, and the path could not lead from it up to the
  // root.
  library->replaceAssets(engineArray({zi_asset::create(sceneAsset->_handle(), sceneAsset->_meta(),
                                                       timelineOfHandles({{shot->handle(), 10}}))}),
                         nullptr);
  bar->updateSelection({shot});
  EXPECT_EQ(bar->path(), (QList<VQStoryNodePtr>{library->rootNode(), show, scene, shot}));
  ASSERT_EQ(bar->segmentCount(), 4);
  // The root segment shows an icon in place of text, and among the other levels only the scene
  // gets a number.
  EXPECT_FALSE(bar->imageForSegment(0).isNull());
  EXPECT_EQ(bar->labelForSegment(0), QString());
  EXPECT_EQ(bar->labelForSegment(1), show->name());
  EXPECT_EQ(bar->labelForSegment(2), "1. " + scene->name());
  EXPECT_EQ(bar->labelForSegment(3), shot->name());
  EXPECT_EQ(bar->menuForSegment(0)->title(), QString("root"));
  EXPECT_EQ(titles(bar->menuForSegment(0)), QStringList{"Film"});
  EXPECT_EQ(titles(bar->menuForSegment(1)), QStringList{show->name()});
  EXPECT_EQ(titles(bar->menuForSegment(2)), QStringList{"1. " + scene->name()});
  EXPECT_EQ(titles(bar->menuForSegment(3)), QStringList{shot->name()});
}

TEST_F(TwoShows, ScenesAreNumberedPerShowDepthFirstAndLeavesLeftOut) {
  show(shotA);
  ASSERT_EQ(bar->segmentCount(), 4);
  // labels() does name the root here, although its segment is drawn with an icon and has no label
  // text.
  EXPECT_EQ(bar->labels(), (QStringList{"P", "S1", "1. A", "Shot A"}));
  EXPECT_EQ(titles(bar->menuForSegment(1)), (QStringList{"S1", "S2"}));
  // Counting runs through S1 in depth: A is 1, B is 2, and C inside G is 3, while the group itself
  // gets no number. U is missing because the timeline does not use it. S2 starts over, so D is 1.
  EXPECT_EQ(titles(bar->menuForSegment(2)), (QStringList{"1. A", "2. B", "G"}));
  const QAction *group = entry(bar->menuForSegment(2), "G");
  ASSERT_TRUE(group && group->menu());
  EXPECT_EQ(titles(group->menu()), QStringList{"3. C"});
  // The clip is a leaf: shot A's scene menu lists only the shot.
  EXPECT_EQ(titles(bar->menuForSegment(3)), QStringList{"Shot A"});
  const QAction *second = entry(bar->menuForSegment(1), "S2");
  ASSERT_TRUE(second && second->menu());
  EXPECT_EQ(titles(second->menu()), QStringList{"1. D"});
}

// U is not reached from the root, so the path holds U alone. The bar still has two segments,
// because the icon stays in front and offers the shows. Segment 1 therefore stands for the first
// path entry, and a click on it must open U.
TEST_F(TwoShows, UnusedSceneStartsThePath) {
  show(u);
  EXPECT_EQ(bar->path(), QList<VQStoryNodePtr>{at(u)});
  ASSERT_EQ(bar->segmentCount(), 2);
  EXPECT_EQ(titles(bar->menuForSegment(0)), (QStringList{"S1", "S2"}));
  EXPECT_EQ(bar->labelForSegment(1), QString("1. U")); // numbered within this build
  EXPECT_EQ(titles(bar->menuForSegment(1)), QStringList{"1. U"});
  click(1);
  ASSERT_EQ(tabs.opened.size(), 1);
  EXPECT_EQ(tabs.opened[0].get(), at(u)->baseNode().get());
}

TEST_F(TwoShows, ClicksAndChoicesOpenTimelinesOrForward) {
  show(shotA);
  // The root icon opens no timeline. It pops up the menu of the next segment, the list of shows,
  // and not its own.
  click(0);
  ASSERT_TRUE(bar->poppedMenu());
  EXPECT_EQ(bar->poppedMenu(), bar->menuForSegment(1));
  EXPECT_TRUE(bar->poppedMenu()->isVisible());
  // An open popup takes the mouse input in Qt, so it is closed before the next click.
  bar->poppedMenu()->hide();
  EXPECT_TRUE(tabs.opened.isEmpty());
  click(2);
  ASSERT_EQ(tabs.opened.size(), 1);
  EXPECT_EQ(tabs.opened[0].get(), at(a)->baseNode().get());
  EXPECT_EQ(bar->selectedSegment(), -1); // momentary
  // Choosing from a menu takes the same route as a click on a segment and opens the chosen scene's
  // timeline.
  entry(bar->menuForSegment(2), "2. B")->trigger();
  ASSERT_EQ(tabs.opened.size(), 2);
  EXPECT_EQ(tabs.opened[1].get(), at(bScene)->baseNode().get());

  // With this set, a click reports the node to the document as a selection and opens nothing, so
  // the count stays at 2. No settings key is passed along.
  bar->forwardSelection = true;
  click(3);
  EXPECT_EQ(tabs.opened.size(), 2);
  ASSERT_EQ(document->selections.size(), 1);
  EXPECT_EQ(document->selections[0].nodes, QList<VQStoryNodePtr>{at(shotA)});
  EXPECT_EQ(document->selections[0].view, bar);
  EXPECT_TRUE(document->selections[0].changeRoot);
  EXPECT_TRUE(document->selections[0].uiKey.isEmpty());
}

TEST_F(TwoShows, SameNodeAgainKeepsTheMenusAndMediaBinsKeepTheSegments) {
  show(shotA);
  // Comparing the pointers shows that the menu was kept and not rebuilt with equal contents.
  VQMenu *menu = bar->menuForSegment(2);
  show(shotA);
  EXPECT_EQ(bar->menuForSegment(2), menu);
  // The bin is added to the same builder and a second library is opened from it, which also brings
  // a new bar. Selecting the bin must leave the shot's path on display.
  const QString bin = b.add(p, "Media", "MediaBin");
  open(b.build());
  show(shotA);
  const QStringList before = bar->labels();
  show(bin);
  EXPECT_EQ(bar->labels(), before);
  EXPECT_EQ(bar->segmentCount(), 4);
}

TEST_F(TwoShows, EmptyPathShowsTheIconAlone) {
  show(shotA);
  // An unused leaf, then no node at all.
  const QString loose = b.add(a, "loose.mov", "Clip", "video");
  open(b.build());
  for (const VQStoryNodePtr &node : {at(loose), VQStoryNodePtr()}) {
    // Cleared before each case so that a node left from the previous round can't influence the
    // result.
    bar->setStoryNode(nullptr);
    bar->updateSelection({node});
    bar->updateControl();
    EXPECT_TRUE(bar->path().isEmpty());
    EXPECT_EQ(bar->segmentCount(), 1);
    EXPECT_FALSE(bar->imageForSegment(0).isNull());
    // Without a path there is nothing to choose from, so the icon has no menu and a click on it
    // must do nothing.
    EXPECT_EQ(bar->menuForSegment(0), nullptr);
    click(0);
    EXPECT_EQ(bar->poppedMenu(), nullptr);
    EXPECT_TRUE(tabs.opened.isEmpty());
  }
}

TEST_F(StoryPath, SevenLevelsShowSixSegments) {
  LibraryBuilder b;
  QStringList ids{b.add({}, "Root", "Project")};
  const QStringList levels{"Show", "Act", "Sequence", "Scene", "Shot", "Shot"};
  // Each node becomes the parent of the next, giving one chain from Root through L1 to L6, seven
  // nodes in all.
  for (int i = 0; i < levels.size(); ++i) ids.append(b.add(ids.last(), QString("L%1").arg(i + 1), levels[i]));
  // Links every node into its parent's timeline, from the deepest pair up to the root, so that the
  // whole chain counts as used.
  for (int i = int(ids.size()) - 1; i > 0; --i) b.use(ids[i - 1], ids[i]);
  open(b.build());
  show(ids.last());
  // The path keeps all seven nodes while the bar stops at six segments: Root's icon and L1 to L5.
  EXPECT_EQ(bar->path().size(), 7);
  ASSERT_EQ(bar->segmentCount(), 6);
  EXPECT_EQ(bar->labelForSegment(5), QString("L5"));
  EXPECT_NE(bar->labelForSegment(5), QString("L6")); // the current node has no segment
}

TEST_F(TwoShows, NewLibraryReResolvesTheNode) {
  show(a);
  const auto old = at(a);
  library->modifyNode(at(a), "name", "A2");
  auto changed = library->library()->_add_asset(at(a)->asset()->asset());
  // A new library makes the bar look its node up again at once, but the segments keep their old
  // text until updateControl rebuilds them.
  bar->updateLibrary(VQObject::newWithObject(changed));
  EXPECT_EQ(bar->storyNode()->name(), QString("A2"));
  EXPECT_EQ(bar->labelForSegment(2), QString("1. A")); // not rebuilt
  bar->updateControl();
  EXPECT_EQ(bar->labelForSegment(2), QString("1. A2"));
  // Takes the engine's node, finds the matching story node and rebuilds the segments by itself, so
  // no updateControl is needed here.
  bar->setNodeObject(VQObject::newWithObject(at(d)->baseNode()));
  EXPECT_EQ(bar->storyNode(), at(d));
  EXPECT_EQ(bar->labels(), (QStringList{"P", "S2", "1. D"}));
  EXPECT_EQ(bar->rootNode()->base().get(), at(p)->baseNode().get());
  // Not a library: the node stays.
  bar->updateLibrary(VQObject::newWithObject(at(d)->baseNode()));
  EXPECT_EQ(bar->storyNode(), at(d));
}

#include "test_story_path.moc"
