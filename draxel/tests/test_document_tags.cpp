// Tag tree and library pane settings undo: snapshots installed whole, the
// notifications around them, and the collapsed outline lists.

#include "browser/VQLibraryViewController.h"
#include "document/VQDocument.h"
#include "document/VQUISettingsIds.h"
#include "document_test_support.h"
#include "kit/VQNotificationNames.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"

#include <gtest/gtest.h>

namespace {
// Lists the root's direct children in order and does not descend, so comparing two results catches
// a top-level removal but not a change further down.
QStringList tagNames(const VQTagNodePtr &root) {
  QStringList names;
  for (const VQTagNodePtr &child : root->children()) names.append(child->name);
  return names;
}
} // namespace

TEST(DocumentTags, CollapsedListsKeepEachItemOnce) {
  DocumentProject p;
  const QVariant scene = QVariant::fromValue(p.node(p.scene));
  const QVariant pilot = QVariant::fromValue(p.node(p.pilot));
  // Reads the settings afresh on each call, so each check sees the state after the latest collapse
  // or expand and not a value captured earlier.
  const auto list = [&] { return p.doc->story()->uiSettings().value("collapsed.storyNodes"); };

  p.doc->expandItem(scene, "collapsed.storyNodes"); // absent key: an empty list
  EXPECT_TRUE(list().isValid());
  EXPECT_TRUE(list().toList().isEmpty());
  // Three calls name two distinct nodes: the repeated scene adds nothing, and pilot brings the
  // list to 2.
  p.doc->collapseItem(scene, "collapsed.storyNodes");
  p.doc->collapseItem(scene, "collapsed.storyNodes");
  p.doc->collapseItem(pilot, "collapsed.storyNodes");
  ASSERT_EQ(list().toList().size(), 2);
  p.doc->expandItem(QVariant::fromValue(p.node(p.movie)), "collapsed.storyNodes"); // never collapsed
  EXPECT_EQ(list().toList().size(), 2);
  p.doc->expandItem(scene, "collapsed.storyNodes");
  ASSERT_EQ(list().toList().size(), 1);
  // The remaining entry must be pilot, which shows that expanding removed the matching node and
  // did not simply shorten the list.
  EXPECT_EQ(list().toList()[0].value<VQStoryNodePtr>(), p.node(p.pilot));
  endEvent();
  EXPECT_FALSE(p.doc->undoManager()->canUndo()) << "outline state has no undo";
}

// Follows one removal through edit, undo and redo. A will-change post comes while the tree is
// whole, the edit and tagsChanged() follow, and undo has to give back the names as they stood at
// the post.
TEST(DocumentTags, TagSnapshotUndoRestoresTheTreeAndTellsThePanes) {
  DocumentProject p;
  p.doc->makeWindowControllers(); // the document observes its tag changes from here on
  VQStory &story = *p.doc->story();
  const QStringList before = tagNames(story.tags());
  ASSERT_GE(before.size(), 2);
  NoteRecorder notes(p.doc.get(), {VQTagsDidChangeNotification});

  VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, p.doc.get(), {{"title", "Delete Tags"}});
  // The removal has to come after the post above: the tree that undo brings back is the one that
  // still holds this first child.
  story.tags()->children().first()->removeFromParent();
  p.doc->tagsChanged();
  endEvent();
  ASSERT_EQ(tagNames(story.tags()), before.mid(1));

  p.doc->undoManager()->undo();
  EXPECT_EQ(tagNames(story.tags()), before);
  // The recorder has been listening since before the edit, so a count of 1 means that the removal
  // and tagsChanged() posted no did-change and that undo posted exactly one.
  ASSERT_EQ(notes.notes.size(), 1);
  // Compares pointers: the notification must carry the very tree the story now holds, not an equal
  // copy of it.
  EXPECT_EQ(notes.notes[0].userInfo.value("tags").value<VQTagNodePtr>(), story.tags());
  p.doc->undoManager()->redo();
  EXPECT_EQ(tagNames(story.tags()), before.mid(1));

  // "undo" NO registers no snapshot; another sender's notification is not ours.
  DocumentProject q;
  q.doc->makeWindowControllers();
  VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, q.doc.get(), {{"undo", false}});
  // The sender is the first document. The second one listens on the same centre, so it has to
  // filter by sender to keep its undo stack empty.
  VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, p.doc.get());
  endEvent();
  EXPECT_FALSE(q.doc->undoManager()->canUndo());
}

TEST(DocumentTags, InterfaceSettingsUndoPostsWillThenDidBothWays) {
  DocumentProject p;
  p.doc->updateUISettings({{"UI Settings", QVariantMap{{"typeFilter", "movies"}}}, {"title", "Filter"}}, true);
  endEvent();
  EXPECT_EQ(p.doc->story()->uiSettings().value("typeFilter"), "movies");
  // Created after the first update, so the lists below hold just what undo and redo post.
  NoteRecorder notes(p.doc.get(), {VQUISettingsWillChangeNotification, VQUISettingsDidChangeNotification});

  p.doc->undoManager()->undo();
  EXPECT_EQ(notes.names(), (QStringList{VQUISettingsWillChangeNotification, VQUISettingsDidChangeNotification}));
  EXPECT_TRUE(notes.notes[0].userInfo.isEmpty());
  // Checks that the filter set above is gone, without fixing which earlier value, if there was
  // one, takes its place.
  EXPECT_NE(notes.notes[1].userInfo.value("UI Settings").toMap().value("typeFilter"), "movies");
  p.doc->undoManager()->redo();
  // Undo gives entries 0 and 1 and redo gives 2 and 3, so index 3 is redo's did-change. The
  // assertion on the size guards that index.
  ASSERT_EQ(notes.notes.size(), 4);
  EXPECT_EQ(notes.notes[3].userInfo.value("UI Settings").toMap().value("typeFilter"), "movies");
}

TEST(DocumentTags, SelectTagsTellsTheLibraryPaneAndRecordsTheFirst) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  const VQTagNodePtr first = p.doc->story()->tags()->children().at(0);
  const VQTagNodePtr second = p.doc->story()->tags()->children().at(1);
  // The pane receives both tags, but the "selected.tag" setting has room for one, and the order of
  // the list decides which.
  p.doc->selectTags({first, second});
  EXPECT_EQ(windowControllerOf(*p.doc)->libraryViewController()->selectedTags.size(), 2);
  EXPECT_EQ(p.doc->story()->uiSettings().value("selected.tag").value<VQTagNodePtr>(), first);
  p.doc->selectTags({});
  EXPECT_TRUE(windowControllerOf(*p.doc)->libraryViewController()->selectedTags.isEmpty());
  // Clearing the selection overwrites the setting with a null marker, so the tag stored by the
  // earlier call does not linger.
  EXPECT_TRUE(VQUISettingsIds::isNullMarker(p.doc->story()->uiSettings().value("selected.tag")));
}

namespace {
// The movie tagged with a new custom tag "Hero".
VQTagNodePtr tagMovie(DocumentProject &p) {
  VQStory &story = *p.doc->story();
  const VQTagNodePtr hero = story.newTagWithName("Hero");
  story.addCustomTag(hero);
  p.doc->tagsChanged();
  const auto tagged = story.library()->applyTags({hero}, p.node(p.movie)->asset(), false);
  // "undo" false keeps this setup off the undo stack. ToggledTagRewritesTheAssetsThatCarryIt
  // depends on that, since it expects nothing to undo after calling this helper.
  p.doc->updateAssets({{"AssetList", QVariantList{QVariant::fromValue(tagged)}}, {"undo", false}});
  endEvent();
  return story.cachedTagWithName("Hero");
}

// Matches by name and not by pointer, so the answer holds even if undo installs other node
// objects. A list entry that holds no tag node converts to null and is skipped.
bool movieCarries(DocumentProject &p, const QString &name) {
  for (const QVariant &tag : p.node(p.movie)->asset()->tagList())
    if (tag.value<VQTagNodePtr>() && tag.value<VQTagNodePtr>()->name == name) return true;
  return false;
}
} // namespace

TEST(DocumentTags, UndoingDeleteTagsBringsBackTreeAndAssetTagsInOneStep) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  ASSERT_TRUE(tagMovie(p));
  ASSERT_TRUE(movieCarries(p, "Hero"));
  // A baseline, because the test is about the difference: removing the tag from the tree and from
  // the assets must add one step, not two.
  const int stepsBefore = p.doc->undoManager()->undoCount();
  NoteRecorder notes(p.doc.get(), {VQTagsDidChangeNotification, VQLibraryDidChangeNotification});

  const QList<VQTagNodePtr> removed = p.doc->removeNamedTags({"Hero"});
  endEvent();
  ASSERT_EQ(removed.size(), 1);
  EXPECT_FALSE(p.doc->story()->tags()->allTagNames().contains("Hero"));
  EXPECT_FALSE(movieCarries(p, "Hero"));
  // Compares the whole list, so a second library notification would fail here just as a tags
  // notification would.
  EXPECT_EQ(notes.names(), QStringList{VQLibraryDidChangeNotification}) << "no tags-did-change here";
  EXPECT_EQ(p.doc->undoManager()->undoCount(), stepsBefore + 1);

  p.doc->undoManager()->undo();
  EXPECT_TRUE(p.doc->story()->tags()->allTagNames().contains("Hero"));
  EXPECT_TRUE(movieCarries(p, "Hero")) << "the tagging comes back with the tag";
  // Asks only that the tags notification is among those posted; the order and number of the others
  // are left open.
  EXPECT_TRUE(notes.names().contains(VQTagsDidChangeNotification));
}

TEST(DocumentTags, UnlinkingAUsedTagRemovesNothingButTellsThePanes) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  const VQTagNodePtr hero = tagMovie(p);
  NoteRecorder notes(p.doc.get(), {VQTagsDidChangeNotification});
  // The movie still carries the tag, so the list of removed tags comes back empty, yet the panes
  // are notified once.
  EXPECT_TRUE(p.doc->unLinkTags({hero}).isEmpty());
  EXPECT_TRUE(p.doc->story()->tags()->allTagNames().contains("Hero"));
  EXPECT_EQ(notes.notes.size(), 1);
}

TEST(DocumentTags, ToggledTagRewritesTheAssetsThatCarryIt) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  const VQTagNodePtr hero = tagMovie(p);
  // Created but neither added to the tree nor applied to an asset, unlike the tag from tagMovie(),
  // so replacing it has no asset to rewrite.
  const VQTagNodePtr unused = p.doc->story()->newTagWithName("Nobody");
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  VQNotification toggled;
  toggled.name = VQReplaceTagNotification;
  toggled.payload = QVariant::fromValue(QList<VQTagNodePtr>{unused});
  VQNotificationCenter::defaultCenter().post(toggled);
  EXPECT_TRUE(notes.notes.isEmpty()) << "a tag no asset carries changes nothing";

  // The new state is set and announced before the post, so the handler finds the tag already
  // changed when it rewrites the assets.
  hero->state = 1;
  p.doc->tagsChanged();
  toggled.payload = QVariant::fromValue(QList<VQTagNodePtr>{hero});
  VQNotificationCenter::defaultCenter().post(toggled);
  // The same recorder served the post for the unused tag and stayed empty, so this single entry
  // belongs to the second post.
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Edit Tag");
  endEvent();
  EXPECT_EQ(p.doc->undoManager()->canUndo(), false) << "no updateType: no library undo";
}
