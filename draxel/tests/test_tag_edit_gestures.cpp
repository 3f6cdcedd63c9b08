// Tag gestures that change assets, end to end over a real library: an asset
// dropped on a tag in the outline, a tag renamed in place, and the popover's
// tokens written into a node's tags, each one update installed by the
// document.

#include "kit/VQDocumentRegistry.h"
#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"
#include "library/VQEngineBridge.h"
#include "browser/VQTagController.h"
#include "browser/VQTagHandler.h"
#include "library_tree_checks.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story_test_support.h"
#include "ui/VQOutlineView.h"
#include "ui/VQTokenField.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Harbour (Show) > S1 (Scene) > A (Shot: characters Anna, tags Hero), B (Shot)
struct GestureFixture {
  // The same tag object goes into A's metadata and is later looked up in the story, so both sides
  // of a test refer to one tag id.
  vq_sptr<zi_tag> hero = zi_tag::create(zi_string::create("Hero"), zi_array::create(), 0);
  std::unique_ptr<TreeProject> p;
  QWidget window;
  VQTagNodePtr heroNode;

  GestureFixture() {
    LibraryBuilder b;
    const QString s1 = b.add(b.add({}, "Harbour", "Show"), "S1", "Scene");
    const auto anna = zi_storygroup::create(vq_dict_of(
        {{zi_storygroup::kCharactersKey(), vq_sptr<zi_object>(vq_array_of({zi_string::create("Anna")}))}}));
    // A has tags from two sources: the storygroup's characters give the automatic tag Anna, and
    // the "tags" metadata holds Hero. tags("A") reads only the second and gives {Hero}, while
    // tagList("A") gives {Anna, Hero}.
    b.setMeta(b.add(s1, "A", "Shot", {}, anna), "tags", vq_array_of({hero}));
    b.add(s1, "B", "Shot");
    p = std::make_unique<TreeProject>(b.build());
    // The lookup by engine tag needs the story that TreeProject has built, so it comes after
    // build().
    heroNode = p->story->tagWithTag(hero);
    p->story->addCustomTag(heroNode);
    VQDocumentRegistry::registerWindow(&window, p->document.get());
  }
  // The entry is removed while the window and the document both still exist. The members then go
  // in reverse order, so the window and its child views are gone before p takes the document down.
  ~GestureFixture() { VQDocumentRegistry::unregisterWindow(&window); }

  VQStoryNodePtr node(const char *name) const { return p->node(QStringLiteral("/Harbour/S1/") + name); }
  // Reads the raw "tags" metadata and finds the node by path on each call, so a test sees what is
  // installed after an update. A missing or non-array entry gives a null list, which the loop
  // condition turns into an empty result.
  QStringList tags(const char *name) const {
    QStringList names;
    const auto meta = node(name)->asset()->asset()->_meta();
    const auto list = vq_query<zi_array>(meta->_value_for_key(zi_string::create("tags")));
    for (uint64_t i = 0; list && i < list->_count(); ++i)
      if (auto tag = vq_query<zi_tag>(list->_element(i))) names.append(VQQString(tag->_name()));
    return names;
  }
  // The node's own view of its tags, automatic ones included, in contrast to tags().
  QStringList tagList(const char *name) const {
    QStringList names;
    for (const auto &tag : node(name)->tagList()) names.append(tag->name);
    return names;
  }
};
} // namespace

TEST(TagEditGestures, AssetsDroppedOnATagTakeIt) {
  GestureFixture f;
  // The window owns the view, so no test deletes it. The controller is a local declared after the
  // fixture and is therefore destroyed first.
  auto *view = new VQOutlineView(&f.window);
  VQTagController controller(f.p->story);
  controller.setView(view);
  controller.refresh();
  VQTagNodePtr characters;
  for (const auto &c : f.p->story->tags()->children())
    if (c->name == QLatin1String("Characters")) characters = c;
  ASSERT_TRUE(characters);

  VQDragInfo drag;
  drag.fromThisProcess = true;
  QStringList keys;
  // The drag data carries stash keys, not nodes. The order B, A is the reverse of the tree's, so
  // the expected title "B A" shows that the drag's order is kept.
  for (const char *name : {"B", "A"})
    keys.append(VQDragDropStash::stash().add(QVariantMap{{"VQStoryNode", QVariant::fromValue(f.node(name))}}));
  drag.data.insert(VQAssetRefType, VQDragDropStash::itemData(keys));
  ASSERT_TRUE(controller.acceptDrop(drag, controller.indexForTag(characters), VQTagController::kOnItem));

  // One title for two assets: the drop is a single update. Below, A keeps Hero and gets Characters
  // after it.
  ASSERT_EQ(f.p->document->titles, QStringList({"Apply Tag Characters to Assets: B A"}));
  EXPECT_EQ(f.p->document->changes[0].value("updateType"), "clickEvent");
  EXPECT_EQ(f.tags("B"), QStringList({"Characters"}));
  EXPECT_EQ(f.tags("A"), QStringList({"Hero", "Characters"}));
  EXPECT_EQ(mirrorDifference(*f.p->library), "");
}

TEST(TagEditGestures, RenamedTagReachesEveryAssetCarryingIt) {
  GestureFixture f;
  auto *view = new VQOutlineView(&f.window);
  VQTagController controller(f.p->story);
  controller.setView(view);
  controller.refresh();
  f.window.show();
  // setData() with EditRole is the model call by which an in-place editor hands over its text, so
  // no editor has to be opened.
  ASSERT_TRUE(controller.setData(controller.indexForTag(f.heroNode), "Heroine", Qt::EditRole));
  // Runs whatever the rename has queued before the results are read.
  QCoreApplication::processEvents();
  ASSERT_EQ(f.p->document->titles, QStringList({"Rename Tag Hero to Heroine"}));
  EXPECT_EQ(f.tags("A"), QStringList({"Heroine"}));
  EXPECT_EQ(f.tagList("A"), QStringList({"Anna", "Heroine"}));
  EXPECT_TRUE(f.tags("B").isEmpty());
  EXPECT_EQ(f.heroNode->tagId, VQQString(f.hero->_tag_id())); // the same tag, renewed
}

TEST(TagEditGestures, PopoverTokensBecomeTheNodesTags) {
  GestureFixture f;
  VQTagHandler handler;
  handler.setStory(f.p->story);
  handler.setNode(f.node("A"));
  handler.setDocument(f.p->document.get());
  QWidget *popover = handler.makePopover();
  popover->show();
  VQTokenField *field = handler.tokenEditor();
  ASSERT_EQ(field->objectValue().size(), 2); // Anna (automatic), Hero

  // Emptied, with the automatic tag put back as a token: "tags" is cleared
  // and the automatic tag is not copied into it.
  QTest::keyClick(field, Qt::Key_Backspace);
  // Each Backspace takes one token from the end: first Hero, then Anna.
  QTest::keyClick(field, Qt::Key_Backspace);
  ASSERT_TRUE(field->objectValue().isEmpty());
  // Hiding commits. Two tokens were removed, yet only one update is expected.
  popover->hide();
  ASSERT_EQ(f.p->document->titles, QStringList({"Edit Tags"}));
  EXPECT_TRUE(f.tags("A").isEmpty());
  // Anna comes from the storygroup's characters, so emptying the field cannot remove it.
  EXPECT_EQ(f.tagList("A"), QStringList({"Anna"}));

  popover->show();
  // Showing again reloads the tokens from the node: the field was left empty but now holds Anna.
  ASSERT_EQ(field->objectValue().size(), 1);
  field->setObjectValue({QVariant::fromValue(f.p->story->cachedTagWithName("Anna")), QVariant::fromValue(f.heroNode)});
  popover->hide();
  EXPECT_EQ(f.p->document->titles, QStringList({"Edit Tags", "Edit Tags"}));
  // Both tokens were in the field, but only Hero is written, since Anna is automatic.
  EXPECT_EQ(f.tags("A"), QStringList({"Hero"}));
  EXPECT_EQ(f.tagList("A"), QStringList({"Anna", "Hero"}));
  EXPECT_EQ(mirrorDifference(*f.p->library), "");
  // Deleted while the handler and the document are still alive.
  delete popover;
}
