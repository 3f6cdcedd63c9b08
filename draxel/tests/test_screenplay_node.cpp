// The screenplay editor's node tree: Fountain text of one node, numbering,
// and the tree built from a library, damaged ones included.

#include "library/VQEngineBridge.h"
#include "screenplay_editor/VQScreenplayNode.h"
#include "screenplay_editor/VQScreenplayTextSync.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <gtest/gtest.h>

namespace {
vq_sptr<zi_string> str(const QString &text) { return VQEngineString(text); }

// A null QString leaves its entry out of the asset, while an empty one is stored as empty text. So
// a synopsis of QString() adds no synopsis key to the metadata, but "" adds the key with an empty
// value, and the cases below depend on that difference.
VQScreenplayNodePtr makeNode(const char *level, const QString &name, const QString &text,
                             const QString &synopsis = QString()) {
  vq_sptr<zi_storygroup> group = vq_query<zi_storygroup>(zi_storygroup::create()->_with_level(zi_string::create(level)));
  if (!text.isNull()) group = group->_with_text(str(text));
  vq_sptr<zi_dict> meta = vq_dict_of({{zi_string::create("name"), str(name)}});
  if (!synopsis.isNull()) meta = meta->_merge(vq_dict_of({{zi_screenplay::kSynopsisKey(), str(synopsis)}}));
  const vq_sptr<zi_asset> asset = zi_asset::create(zi_handle::create(), meta, group);
  VQScreenplayNodePtr node = VQScreenplayNode::newWithAsset(asset);
  // The story node gets an empty parent id, so the node stands alone until withChildren() puts it
  // under another one.
  node->setStoryNode(zi_storynode::create(zi_string::create(""), asset->_handle()));
  return node;
}

// Hands back the node it was given, so that a whole tree can be written as one nested expression.
// The list goes to setChildNodes() as the complete set of children, not as an addition.
VQScreenplayNodePtr withChildren(const VQScreenplayNodePtr &node, const QList<VQScreenplayNodePtr> &children) {
  node->setChildNodes(children);
  return node;
}
} // namespace

TEST(ScreenplayNodeText, ScenesGetHeadingLabelAndSynopsisLines) {
  struct Case {
    QString text, name, synopsis, expected;
  } cases[] = {
      // No text: the default heading, the label between its two line breaks.
      {QString(), "Opening", QString(), "INT. LOCATION - TIME\n\n[[LABEL: Opening]]\n\n"},
      {QString(), "INT. LOCATION - TIME", QString(), "INT. LOCATION - TIME\n\n"},
      {"EXT. GARDEN - DAY\n\nRoses.\n", "EXT. GARDEN - DAY", QString(), "EXT. GARDEN - DAY\n\nRoses.\n"},
      {"EXT. GARDEN - DAY\n\nRoses.\n", "Garden", QString(), "EXT. GARDEN - DAY\n\n[[LABEL: Garden]]\n\nRoses.\n"},
      {".GARDEN\n\nRoses.\n", "GARDEN", QString(), ".GARDEN\n\nRoses.\n"},
      // An old label is replaced, not joined by a second one.
      {"INT. HOUSE - DAY\n\n[[LABEL: Old]]\n\nAction.\n", "New", QString(),
       "INT. HOUSE - DAY\n\n[[LABEL: New]]\n\nAction.\n"},
      // Text without a heading gets the default one in front.
      {"Just action.\n", "INT. LOCATION - TIME", QString(), "INT. LOCATION - TIME\n\nJust action.\n"},
      {"INT. HOUSE - DAY\n\nAction.", "Opening", "The hero wakes.",
       "INT. HOUSE - DAY\n\n[[LABEL: Opening]]\n\n= The hero wakes.\n\nAction."},
      {"INT. HOUSE - DAY\n\n= The hero wakes.\n\nAction.", "INT. HOUSE - DAY", "The hero wakes.",
       "INT. HOUSE - DAY\n\n= The hero wakes.\n\nAction."},
      // A changed synopsis replaces its line and keeps the lines around it.
      {"INT. HOUSE - DAY\n\n= Old.\n\nAction.", "INT. HOUSE - DAY", "New.", "INT. HOUSE - DAY\n\n= New.\n\nAction."},
      {"INT. HOUSE - DAY\n\n= Old.\n\nAction.", "INT. HOUSE - DAY", "", "INT. HOUSE - DAY\n\n= \n\nAction."},
      // A page break is no synopsis: it stays as it is.
      {"INT. HOUSE - DAY\n\n===\n\nAction.", "INT. HOUSE - DAY", "", "INT. HOUSE - DAY\n\n===\n\nAction."},
  };
  for (const Case &c : cases) {
    // The "" cases reach makeNode() as an empty but non-null synopsis. That turns "= Old." into "=
    // " with the line kept, where a null synopsis stores no key.
    const auto node = makeNode("Scene", c.name, c.text, c.synopsis.isNull() ? QString() : c.synopsis);
    EXPECT_EQ(node->text(), c.expected) << c.text.toStdString() << " / " << c.name.toStdString();
    // Building the text again from its own result changes nothing.
    const auto again = makeNode("Scene", c.name, c.expected, c.synopsis.isNull() ? QString() : c.synopsis);
    EXPECT_EQ(again->text(), c.expected) << c.expected.toStdString();
  }
}

TEST(ScreenplayNodeText, SequencesTakeTheirTitleAtTheirDepthShowsAndShotsAsTheyAre) {
  struct Case {
    QString text;
    int depth;
    QString expected;
  } cases[] = {
      {"Prologue\n\nAction.", 1, "# Act One\n\nAction."},
      {"Prologue\n\nAction.", 2, "## Act One\n\nAction."},
      {"Act One\n", 1, "Act One\n"},
      {"# Act One\n", 1, "# Act One\n"},
      {"### Act One\n", 1, "### Act One\n"},
  };
  for (const Case &c : cases) {
    // The node is named "Act One" in each case, so the text "Prologue" differs from its name and
    // is replaced, while "Act One", "# Act One" and "### Act One" already carry it and keep their
    // own number of # signs.
    auto node = makeNode("Story Group", "Act One", c.text);
    auto top = makeNode("Show", "Show", QString());
    // Depth counts the sequences above the node and itself, not the show. Directly under the show
    // "Prologue" becomes "# Act One"; inside "Outer" it becomes "## Act One".
    if (c.depth == 1) {
      withChildren(top, {node});
    } else {
      withChildren(top, {withChildren(makeNode("Story Group", "Outer", "# Outer\n"), {node})});
    }
    EXPECT_EQ(node->text(), c.expected) << c.text.toStdString();
  }
  // The stored text comes back whole although it doesn't contain the name "Pilot": a show gets
  // neither heading nor label.
  const auto show = makeNode("Show", "Pilot", "Title: Anything\n\n");
  EXPECT_EQ(show->text(), "Title: Anything\n\n");
  // A shot yields empty text even when its group stores a heading.
  EXPECT_EQ(makeNode("Shot", "Shot 1A", "INT. X - DAY\n")->text(), "");
}

TEST(ScreenplayNodeText, ScenesAreNumberedAcrossSequencesAndShotsWithinTheirScene) {
  auto scene = [](const char *name) { return makeNode("Scene", name, QString()); };
  // The third scene and the third shot are kept in variables because they are asked for their
  // numbers after the tree is built.
  auto third = scene("3");
  auto shotC = makeNode("Shot", "c", QString());
  const auto root = withChildren(makeNode("Show", "Show", QString()),
                                 {withChildren(makeNode("Story Group", "A", "# A\n"), {scene("1"), scene("2")}),
                                  withChildren(third, {makeNode("Shot", "a", QString()), makeNode("Shot", "b", QString()), shotC})});
  // Scenes 1 and 2 lie inside sequence A and this one beside it, yet it is number 3, so a sequence
  // doesn't restart the count. A null reference node gives the same number as the root.
  EXPECT_EQ(third->sceneNumberRelativeTo(nullptr), 3);
  EXPECT_EQ(third->sceneNumberRelativeTo(root.get()), 3);
  EXPECT_EQ(shotC->shotNumberRelativeTo(third.get()), 3);
  EXPECT_EQ(root->sceneCount(), 3);
  EXPECT_EQ(root->shotCount(), 3);
  // The root is part of the flattened list: 1 show + 1 sequence + 3 scenes + 3 shots = 8.
  EXPECT_EQ(root->flatten().size(), 8);
}

TEST(ScreenplayNodeTree, ChildIdsOnTheirOwnPathOrUnknownArePassedOver) {
  // show -> scene -> (show again, scene again, unknown id)
  auto asset = [](const char *level) {
    return zi_asset::create(zi_handle::create(), vq_dict_of({{zi_string::create("name"), zi_string::create(level)}}),
                            vq_query<zi_group>(zi_storygroup::create()->_with_level(zi_string::create(level))));
  };
  const auto showAsset = asset("Show"), sceneAsset = asset("Scene");
  const auto showId = zi_string::create("show-id"), sceneId = zi_string::create("scene-id");
  const auto show = zi_storynode::create(showId, zi_string::create(""), vq_array_of({sceneId}), showAsset->_handle());
  // The child list names the scene's parent, the scene itself and an id the library lacks.
  // Following either of the first two would lead round in a circle without end.
  const auto scene = zi_storynode::create(sceneId, showId,
                                          vq_array_of({showId, sceneId, zi_string::create("nowhere")}),
                                          sceneAsset->_handle());
  const auto library = zi_library::create()
                           ->_replace_assets(vq_array_of({showAsset, sceneAsset}))
                           ->_with_nodes(vq_array_of({show, scene}));
  const VQScreenplayNodePtr tree = VQScreenplayNode::newTreeWithRoot(show, library);
  // Must stop the test on failure, since the lines below take the first child.
  ASSERT_EQ(tree->childNodes().size(), 1);
  EXPECT_TRUE(tree->childNodes()[0]->childNodes().isEmpty());
  // A tree that holds one node twice is collected once per path.
  const auto again = tree->childNodes()[0];
  // The scene becomes its own child here, a loop made by hand after the tree was built, so the
  // collecting function has to end the walk itself.
  withChildren(again, {tree->childNodes()[0]});
  const vq_sptr<zi_library> collected = VQLibraryOfScreenplayTree(tree);
  // The show and the scene, one entry for each despite the loop.
  EXPECT_EQ(collected->_nodes()->_count(), 2u);
}
