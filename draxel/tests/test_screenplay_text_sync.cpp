// Typed and pasted Fountain text becoming story structure: what keeps its
// identity, what is new, one undo step per conversion, and the timeline sync.

#include "screenplay_test_support.h"

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayOutlineModel.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqtimeline/vq_group.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>

#include <gtest/gtest.h>

namespace {
// Most tests here change the text of a ScreenplayEditorProject's view, by paste or by a replaced
// range, let the project settle, and then read the resulting story. The result is checked from two
// sides: as nodes under the editor's root, and as assets and story nodes in the engine library.
// Settling comes before these reads, because the conversion is not expected to be done when the
// paste returns. The library is asked for again after a change instead of being held across it.
// The small helpers reduce nodes and assets to ids, row counts and names that can be compared.
void pasteIntoView(VQScreenplayTextView *view, const QString &text) {
  // The text goes through the application's clipboard so that the view's own paste path runs;
  // whatever the clipboard held before is replaced.
  QGuiApplication::clipboard()->setText(text);
  view->paste();
}

QString firstLine(const QString &text) { return text.section(QLatin1Char('\n'), 0, 0); }

// A null node, or one without a story node, gives a null string. Two such nodes would therefore
// compare equal, so the tests check the number of scenes first.
QString idOf(const VQScreenplayNodePtr &node) {
  return node && node->storyNode() ? VQQString(node->storyNode()->_node_id()) : QString();
}

// Counts the rows below the parent at any depth, not the parent itself. Two top rows, the first
// with three children, give 2 + 3 + 0 = 5.
int outlineRows(const QAbstractItemModel &model, const QModelIndex &parent = {}) {
  int rows = model.rowCount(parent);
  for (int row = 0; row < model.rowCount(parent); ++row) rows += outlineRows(model, model.index(row, 0, parent));
  return rows;
}

// Follows the node's handle to its library asset, that asset's story group, the group's storyline
// handles and finally the "name" in each child's metadata. A handle without an asset still adds an
// entry, so a lost child changes the list instead of vanishing from it.
QStringList storylineNames(const vq_sptr<zi_library> &library, const VQScreenplayNodePtr &node) {
  QStringList names;
  const vq_sptr<zi_asset> asset = library->_asset(node->handle());
  const auto group = vq_query<zi_storygroup>(asset ? asset->_object() : nullptr);
  // Without an asset or a story group the array stays null, and the loop condition turns that into
  // an empty list.
  const vq_sptr<zi_array> handles = group ? group->_storyline_handles() : nullptr;
  for (uint64_t i = 0; handles && i < handles->_count(); ++i) {
    const vq_sptr<zi_asset> child = library->_asset(vq_query<zi_handle>(handles->_element(i)));
    const auto name = child ? vq_query<zi_string>(child->_meta()->_value_for_key(zi_string::create("name"))) : nullptr;
    names << VQQString(name);
  }
  return names;
}
} // namespace

TEST(ScreenplayTextSync, APastedLongScreenplayBecomesTheStoryAndOneUndoTakesItBack) {
  ScreenplayEditorProject p;
  const SeededScreenplay script = writeSeededScreenplay(2026, 130, 48);
  // Guards the test's own premise: the generated script must have at least 120 * 55 = 6600 lines.
  ASSERT_GE(script.lines, 120 * 55);
  ASSERT_TRUE(p.library());
  QString crlf = script.text;
  // Pasted with CRLF line ends but compared with the LF original further down, so the view has to
  // normalise them.
  crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  p.placeCaret(int(p.view->rawText().size()));
  pasteIntoView(p.view, crlf);
  // Read before settling, so that the later comparison shows whether the conversion moved the
  // caret.
  const int caret = p.view->textCursor().position();
  p.settle();

  QStringList sections, headings;
  for (const VQScreenplayNodePtr &node : p.nodesOfLevel("Story Group")) sections << node->title();
  for (const VQScreenplayNodePtr &node : p.nodesOfLevel("Scene")) headings << firstLine(node->text());
  EXPECT_EQ(sections, script.sections);
  EXPECT_EQ(headings, script.headings);
  // Characters must match exactly as a set, whatever their order. Locations are checked one way:
  // the expected ones must be there, and extra ones would pass.
  const QStringList characters = p.editor->root()->characters(), locations = p.editor->root()->locations();
  EXPECT_EQ(QSet<QString>(characters.begin(), characters.end()),
            QSet<QString>(script.characters.begin(), script.characters.end()));
  for (const QString &place : script.locations) EXPECT_TRUE(locations.contains(place)) << place.toStdString();
  // Every node is in the library and in the outline.
  const vq_sptr<zi_library> after = p.library();
  for (const VQScreenplayNodePtr &node : p.editor->root()->flatten()) {
    ASSERT_TRUE(node->storyNode());
    EXPECT_TRUE(after->_node(node->storyNode()->_node_id()));
  }
  EXPECT_EQ(outlineRows(*p.editor->outlineModel()), p.editor->root()->flatten().size());
  EXPECT_EQ(p.view->rawText(), script.text);
  EXPECT_EQ(p.view->textCursor().position(), caret);

  // The undo is asked of the window with the text view out of focus, and this single call has to
  // take back both the text and the story.
  p.view->clearFocus();
  p.window->undo();
  p.settle();
  // The story is back as it was: the show holds nothing (the nodes typed
  // away stay in the library, out of the story, as any the text drops).
  const vq_sptr<zi_storynode> show = p.library()->_node(p.editor->root()->storyNode()->_node_id());
  // A show without children may hold no array at all, which counts as 0 here.
  EXPECT_EQ(show->_children() ? show->_children()->_count() : 0u, 0u);
  EXPECT_TRUE(p.nodesOfLevel("Scene").isEmpty());
  EXPECT_EQ(p.view->rawText(), QString());
}

TEST(ScreenplayTextSync, ScenesKeepTheirIdentityWhileHeadingOrBodyStays) {
  ScreenplayEditorProject p;
  pasteIntoView(p.view, "INT. HOUSE - DAY\n\nMaria waits.\n\nEXT. GARDEN - NIGHT\n\nRoses.\n");
  p.settle();
  ASSERT_EQ(p.nodesOfLevel("Scene").size(), 2);
  const VQScreenplayNodePtr house = p.nodesOfLevel("Scene")[0];
  const QString id = idOf(house);
  const auto handle = house->handleObj();
  // A shot under the scene, added in the shots mode.
  p.editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
  // The house is selected first so that the new shot lands under it. That child later shows
  // whether the scene node itself survived an edit.
  p.editor->setSelectedObjects({house});
  p.editor->addShot();
  p.settle();
  p.editor->switchEditMode(VQScreenplayEditorViewController::TextMode);
  ASSERT_EQ(house->childNodes().size(), 1);

  // The rows build on each other: the third looks for the heading and body that the first two left
  // behind. It replaces both in one step, so nothing of the old scene remains to match it by.
  const struct {
    const char *from, *to;
    bool kept;
  } edits[] = {{"INT. HOUSE - DAY", "INT. HOUSE - NIGHT", true},
               {"Maria waits.", "Maria leaves.", true},
               {"INT. HOUSE - NIGHT\n\nMaria leaves.", "EXT. BEACH - DAWN\n\nWaves.", false}};
  for (const auto &edit : edits) {
    const QString text = p.view->rawText();
    const int at = int(text.indexOf(QLatin1String(edit.from)));
    ASSERT_GE(at, 0) << edit.from;
    // strlen counts bytes while the view counts characters; the two agree because the search texts
    // are plain ASCII.
    p.view->replaceText(at, int(strlen(edit.from)), QString::fromUtf8(edit.to));
    p.settle();
    const QList<VQScreenplayNodePtr> scenes = p.nodesOfLevel("Scene");
    ASSERT_EQ(scenes.size(), 2) << edit.to;
    EXPECT_TRUE(scenes[0]->text().contains(QString::fromUtf8(edit.to))) << edit.to;
    // Id, handle and child shot must agree: all kept with the old scene, or all gone with it.
    EXPECT_EQ(idOf(scenes[0]) == id, edit.kept) << edit.to;
    EXPECT_EQ(scenes[0]->handleObj()->isEqual(handle), edit.kept) << edit.to;
    EXPECT_EQ(scenes[0]->childNodes().size(), edit.kept ? 1 : 0) << edit.to;
  }
  // The replaced scene left its parent but not the library.
  EXPECT_TRUE(p.library()->_node(VQEngineString(id)));
  EXPECT_EQ(p.nodesOfLevel("Scene")[1]->title(), "EXT. GARDEN - NIGHT");
}

TEST(ScreenplayTextSync, TwoEqualScenesTakeTheOldOnesInOrder) {
  ScreenplayEditorProject p;
  // Heading and body are the same in both scenes, so their order is all that tells them apart.
  pasteIntoView(p.view, "INT. A - DAY\n\nSame.\n\nINT. A - DAY\n\nSame.\n");
  p.settle();
  const QList<VQScreenplayNodePtr> old = p.nodesOfLevel("Scene");
  ASSERT_EQ(old.size(), 2);
  // Length 0 makes this an insertion at the end. The leading newline gives the blank line before
  // the new heading.
  p.view->replaceText(int(p.view->rawText().size()), 0, "\nINT. B - DAY\n\nOther.\n");
  p.settle();
  const QList<VQScreenplayNodePtr> scenes = p.nodesOfLevel("Scene");
  ASSERT_EQ(scenes.size(), 3);
  EXPECT_EQ(idOf(scenes[0]), idOf(old[0]));
  EXPECT_EQ(idOf(scenes[1]), idOf(old[1]));
}

TEST(ScreenplayTextSync, AnEpisodeRootTakesTheTextsScenes) {
  ScreenplayEditorProject p;
  LibraryBuilder &b = p.project.b;
  const QString episode =
      b.add(p.project.film, "Ep 1", "Episode", QString(),
            vq_query<zi_instance>(zi_storygroup::create()->_with_level(zi_string::create("Episode"))));
  // The episode exists only in the builder until its library is built and installed in the shared
  // story. The editor then gets that library, and only after that can the episode be selected as
  // its root.
  p.project.doc->sharedStory()->setLibrary(VQLibrary::libraryWithLibrary(b.build(), p.project.doc->sharedStory()));
  p.editor->setLibrary(p.library());
  p.editor->updateSelection({p.project.node(episode)});
  ASSERT_TRUE(p.editor->root());
  ASSERT_EQ(p.editor->root()->level(), "Episode");
  pasteIntoView(p.view, "INT. SHIP - DAY\n\nStorm.\n");
  p.settle();
  const vq_sptr<zi_storynode> node = p.library()->_node(VQEngineString(episode));
  ASSERT_TRUE(node);
  // The link is checked in both directions: the episode lists one child, and that child names the
  // episode as its parent.
  ASSERT_EQ(node->_children()->_count(), 1u);
  const auto sceneId = vq_query<zi_string>(node->_children()->_element(0));
  const vq_sptr<zi_storynode> scene = p.library()->_node(sceneId);
  ASSERT_TRUE(scene);
  EXPECT_EQ(VQQString(scene->_parent_id()), episode);
  EXPECT_EQ(p.editor->root()->level(), "Episode");
  EXPECT_EQ(p.nodesOfLevel("Scene").size(), 1);
}

TEST(ScreenplayTextSync, TimelineSyncOrdersEachGroupsClipsLikeTheScreenplay) {
  ScreenplayEditorProject p;
  pasteIntoView(p.view, "# One\n\nINT. A - DAY\n\nA.\n\nINT. B - DAY\n\nB.\n\n# Two\n\nINT. C - DAY\n\nC.\n");
  p.settle();
  ASSERT_EQ(p.nodesOfLevel("Story Group").size(), 2);
  // The paste has made the groups and scenes; the timelines are brought into line by this explicit
  // call, which needs its own settling.
  p.text->syncWithTimelines();
  p.settle();
  const VQScreenplayNodePtr one = p.nodesOfLevel("Story Group")[0];
  EXPECT_EQ(storylineNames(p.library(), one), (QStringList{"INT. A - DAY", "INT. B - DAY"}));
  // The same order holds one level up, where the root's storylines are the two groups.
  EXPECT_EQ(storylineNames(p.library(), p.editor->root()), (QStringList{"One", "Two"}));
}
