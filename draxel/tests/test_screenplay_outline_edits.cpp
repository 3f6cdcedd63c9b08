// The screenplay outline: its rows, drag and drop of rows (what is refused,
// where accepted rows land, one change per drop), deletion and switching a
// node to another version of its asset.

#include "screenplay_test_support.h"

#include "kit/VQDragInfo.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDragDropStash.h"
#include "library/VQEngineBridge.h"
#include "screenplay_editor/VQScreenplayNodePasteboard.h"
#include "screenplay_editor/VQScreenplayOutlineModel.h"
#include "theme/VQColorAdditions.h"
#include "ui/VQOutlineView.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <QApplication>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// The empty title stands for the show itself: its children are the two acts, and dragging it means
// dragging the root.
const QString kShow = QString();
const QString kActOne = QStringLiteral("Act One"), kActTwo = QStringLiteral("Act Two");
const QString kA = QStringLiteral("INT. A - DAY"), kB = QStringLiteral("INT. B - DAY"), kC = QStringLiteral("INT. C - DAY"),
              kD = QStringLiteral("INT. D - DAY"), kShot = QStringLiteral("Shot 1A");

// Takes the payload from the editor's own pasteboardData(), so the drop cases run on what a real
// drag would carry. The process flag has to be set as well, because a payload from another process
// is refused.
VQDragInfo dragOf(const ScreenplayStoryProject &p, const QStringList &titles) {
  QList<VQScreenplayNodePtr> nodes;
  for (const QString &title : titles) nodes << p.node(title);
  VQDragInfo info;
  info.fromThisProcess = true;
  info.data.insert(VQScreenplayNodeType, p.editor->pasteboardData(nodes));
  return info;
}

// A null title gives a null node, which the drop methods take as the top level of the outline.
VQScreenplayNodePtr itemOf(const ScreenplayStoryProject &p, const char *title) {
  return title ? p.node(QString::fromUtf8(title)) : nullptr;
}

// The story node ids and asset handles of a change list, as text.
QStringList changeKeys(const QVariantList &changes) {
  QStringList keys;
  for (const QVariant &change : changes) {
    const std::shared_ptr<VQObject> object = VQObjectFromVariant(change);
    // The key of an asset joins uid and version, so two versions of one asset count as two
    // entries. Repeated entries stay in the list, which lets callers find duplicates by comparing
    // its size with that of a set.
    if (const auto node = vq_query<zi_storynode>(object ? object->base() : nullptr))
      keys << QStringLiteral("node ") + VQQString(node->_node_id());
    else if (const auto asset = vq_query<zi_asset>(object ? object->base() : nullptr))
      keys << QStringLiteral("asset ") + VQQString(asset->_handle()->_uid()) + VQQString(asset->_handle()->_version());
  }
  return keys;
}

TEST(ScreenplayOutlineEdits, TheTopLevelIsTheTitleRowAndTheRootsChildren) {
  ScreenplayStoryProject p;
  VQScreenplayOutlineModel &model = *p.editor->outlineModel();
  // One title row plus two acts. The root's children stand beside its row, not under it, so an
  // act's row is its child index plus one: Act Two is child 1 and row 2.
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.nodeForIndex(model.index(0, 0)), p.editor->root());
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
  EXPECT_EQ(model.nodeForIndex(model.index(1, 0))->title(), kActOne);
  EXPECT_EQ(model.nodeForIndex(model.index(2, 0))->title(), kActTwo);
  EXPECT_EQ(model.indexForNode(p.node(kActTwo).get()).row(), 2);
  // A scene opens onto its shots only in the shots mode; a shot never opens.
  const QModelIndex scene = model.indexForNode(p.node(kA).get());
  // The scene does own a shot at this point; it is merely not offered as a row yet.
  EXPECT_EQ(model.rowCount(scene), 0);
  p.editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
  // The index is looked up again instead of reusing the one from before the switch, since a plain
  // QModelIndex isn't meant to be kept across changes of the model.
  EXPECT_EQ(model.rowCount(model.indexForNode(p.node(kA).get())), 1);
  EXPECT_EQ(model.rowCount(model.indexForNode(p.node(kShot).get())), 0);
  EXPECT_TRUE(p.editor->outlineView()->isExpanded(model.indexForNode(p.node(kA).get())));
}

TEST(ScreenplayOutlineEdits, DropsMoveRowsOrAreRefused) {
  // Each case starts from Act One with scenes A, B and C, Act Two with scene D, and Shot 1A inside
  // scene A.
  const struct {
    QStringList dragged;
    const char *item; // nullptr: the top level
    // At the top level the index counts the title row too: 1 lands before Act One, and 0, the
    // place above the title row, puts the row at the end. Inside Act One, index 3 for scene A is
    // the end of A, B, C; with A taken out that is place 2, giving B, C, A.
    int index;
    // The refused cases are a shot outside a scene, a scene inside a scene or a shot, an act
    // inside its own scene, the index -1 on a node, and the show itself.
    bool accepted;
    // For a refused drop this names a parent whose children have to be the same as before.
    QString parent; // whose children to compare afterwards
    QStringList children;
  } cases[] = {
      {{kC}, "Act One", 0, true, kActOne, {kC, kA, kB}},
      // Moving down inside one parent: the index counts without the moved row.
      {{kA}, "Act One", 3, true, kActOne, {kB, kC, kA}},
      {{kD}, nullptr, 1, true, kShow, {kD, kActOne, kActTwo}},
      {{kD}, nullptr, 0, true, kShow, {kActOne, kActTwo, kD}},
      {{kB, kD}, "Act One", 0, true, kActOne, {kB, kD, kA, kC}},
      {{kActTwo}, "INT. A - DAY", 1, true, kA, {kShot, kActTwo}},
      {{kShot}, "INT. A - DAY", 0, true, kA, {kShot}},
      {{kShot}, "INT. B - DAY", 0, false, kB, {}},
      {{kShot}, nullptr, 1, false, kShow, {kActOne, kActTwo}},
      {{kB}, "Shot 1A", 0, false, kActOne, {kA, kB, kC}},
      {{kB}, "INT. A - DAY", 0, false, kActOne, {kA, kB, kC}},
      {{kActOne}, "INT. A - DAY", 0, false, kShow, {kActOne, kActTwo}},
      {{kB}, "Act Two", -1, false, kActOne, {kA, kB, kC}},
      {{kShow}, nullptr, 1, false, kShow, {kActOne, kActTwo}},
  };
  for (const auto &c : cases) {
    // A new project for each case, so the expected order never depends on the drop before it.
    ScreenplayStoryProject p;
    // Shot rows are shown, so dropped shots can be selected.
    p.editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
    const std::string label = c.dragged.join(", ").toStdString() + " into " + (c.item ? c.item : "top") + " at " +
                              std::to_string(c.index);
    const VQDragInfo info = dragOf(p, c.dragged);
    const VQScreenplayNodePtr item = itemOf(p, c.item);
    // The answer given while hovering has to match the one given on release. It is asked before
    // the recorder exists, so the count below covers acceptDrop() alone.
    EXPECT_EQ(p.editor->validateDrop(info, item, c.index), c.accepted) << label;
    NoteRecorder changes(p.editor, {VQMultipleAssetsDidChangeNotification});
    EXPECT_EQ(p.editor->acceptDrop(info, item, c.index), c.accepted) << label;
    p.settle();
    // An accepted drop posts one change even when the order stays the same, as with Shot 1A
    // dropped at index 0 of its own scene.
    EXPECT_EQ(changes.notes.size(), c.accepted ? 1 : 0) << label;
    EXPECT_EQ(p.childTitles(c.parent), c.children) << label;
    if (!c.accepted) continue;
    // Each story node and each asset stands once in the change list.
    const QStringList keys = changeKeys(changes.notes[0].userInfo.value("AssetList").toList());
    // Dropping B and D into Act One alters that act for both rows, so it could easily be listed
    // twice. The sizes are equal only if no key repeats.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << label;
    // The dropped rows are the selection.
    QStringList selected;
    for (const VQScreenplayNodePtr &node : p.editor->selectedObjects()) selected << node->title();
    EXPECT_EQ(selected, c.dragged) << label;
    p.undo();
    // A single undo() has to bring back the old order, also where two rows came from different
    // acts, so a drop may not be split into several undo steps.
    EXPECT_EQ(p.childTitles(kActOne), QStringList({kA, kB, kC})) << label;
    EXPECT_EQ(p.childTitles(kShow), QStringList({kActOne, kActTwo})) << label;
  }
}

TEST(ScreenplayOutlineEdits, DamagedOrForeignPayloadsAreRefused) {
  ScreenplayStoryProject p;
  const QString uid = VQQString(p.node(kB)->handle()->_uid());
  // Builds a well-formed payload of one row, so that a case can be wrong in just one respect, such
  // as an unknown uid or version.
  const auto payload = [](const QString &uid, const QString &version) {
    return VQScreenplayNodePasteboardData({{uid, version}});
  };
  const struct {
    const char *what;
    QByteArray data;
    bool fromThisProcess;
  } cases[] = {
      {"another process", payload(uid, "$default"), false},
      {"unknown uid", payload("00000000 00000000 00000000 00000000", "$default"), true},
      {"unknown version", payload(uid, "v9"), true},
      {"not XML", "uid=1", true},
      {"truncated", payload(uid, "$default").left(60), true},
      {"no rows", VQScreenplayNodePasteboardData({}), true},
      {"a dictionary without version", "<plist><dict><key>uid</key><string>x</string></dict></plist>", true},
      {"oversized", QByteArray(8 * 1024 * 1024, 'x'), true},
  };
  for (const auto &c : cases) {
    VQDragInfo info;
    info.fromThisProcess = c.fromThisProcess;
    info.data.insert(VQScreenplayNodeType, c.data);
    // Index 0 of Act Two is a place a scene may be dropped, so the refusal has to come from the
    // payload and not from the target.
    EXPECT_FALSE(p.editor->validateDrop(info, p.node(kActTwo), 0)) << c.what;
    EXPECT_FALSE(p.editor->acceptDrop(info, p.node(kActTwo), 0)) << c.what;
  }
  // The cases share one project, so a change made by one of them would still show here.
  EXPECT_EQ(p.childTitles(kActTwo), QStringList({kD}));
  // A row listed twice moves once.
  VQDragInfo twice;
  twice.fromThisProcess = true;
  twice.data.insert(VQScreenplayNodeType, VQScreenplayNodePasteboardData({{uid, "$default"}, {uid, "$default"}}));
  EXPECT_TRUE(p.editor->acceptDrop(twice, p.node(kActTwo), 1));
  p.settle();
  // Index 1 lies behind D, and B arrives there once although the payload names it twice.
  EXPECT_EQ(p.childTitles(kActTwo), QStringList({kD, kB}));
}

TEST(ScreenplayOutlineEdits, DeletionDetachesNodesAndSelectsTheRowAbove) {
  ScreenplayStoryProject p;
  // Both nodes are fetched before the deletion, because afterwards they are no longer in the tree
  // to be found by title. Their ids are needed below to look them up in the library.
  const VQScreenplayNodePtr a = p.node(kA), c = p.node(kC);
  const QString actOneId = VQQString(p.node(kActOne)->storyNode()->_node_id());
  NoteRecorder changes(p.editor, {VQMultipleAssetsDidChangeNotification});
  p.editor->deleteScreenplayNodes({a, c});
  p.settle();
  ASSERT_EQ(changes.notes.size(), 1);
  const QStringList keys = changeKeys(changes.notes[0].userInfo.value("AssetList").toList());
  // Act One loses two children, yet its story node is listed once, with both removals in it.
  EXPECT_EQ(keys.count("node " + actOneId), 1);
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
  EXPECT_EQ(p.childTitles(kActOne), QStringList({kB}));
  // Detached, not deleted: the library still holds them, without a parent.
  for (const VQScreenplayNodePtr &node : {a, c}) {
    const vq_sptr<zi_storynode> stored = p.library()->_node(node->storyNode()->_node_id());
    ASSERT_TRUE(stored);
    // An empty parent id is what marks a node as detached.
    EXPECT_EQ(VQQString(stored->_parent_id()), QString());
  }
  ASSERT_EQ(p.editor->selectedObjects().size(), 1);
  // Scene A was the topmost deleted row, and the row above it is the act that held it.
  EXPECT_EQ(p.editor->selectedObjects().first()->title(), kActOne);
  p.undo();
  EXPECT_EQ(p.childTitles(kActOne), QStringList({kA, kB, kC}));

  // Row 1 deleted: the title row is selected. An empty list changes nothing.
  p.editor->deleteScreenplayNodes({p.node(kActOne)});
  p.settle();
  EXPECT_EQ(p.editor->selectedObjects(), QList<VQScreenplayNodePtr>({p.editor->root()}));
  // The recorder is still running and has noted the steps above, so it is emptied before the call
  // that should stay silent.
  changes.notes.clear();
  p.editor->deleteScreenplayNodes({});
  EXPECT_TRUE(changes.notes.isEmpty());
}

// The root of the edited screenplay is itself a child of another story node in the library.
// Deleting it must take its id out of that node's list, or the parent would go on naming it.
TEST(ScreenplayOutlineEdits, DeletingTheRootDetachesItFromItsParent) {
  ScreenplayStoryProject p;
  const vq_sptr<zi_storynode> root = p.editor->root()->storyNode();
  // Read before the deletion, since detaching a node empties its parent id.
  const vq_sptr<zi_string> parentId = root->_parent_id();
  ASSERT_TRUE(parentId && parentId->_length() > 0);
  p.editor->deleteScreenplayNodes({p.editor->root()});
  p.settle();
  const vq_sptr<zi_storynode> parent = p.library()->_node(parentId);
  ASSERT_TRUE(parent);
  const vq_sptr<zi_array> children = parent->_children();
  // The parent may have no child array left once its child is gone. A null array ends the loop at
  // once and counts as detached.
  for (uint64_t i = 0; children && i < children->_count(); ++i)
    EXPECT_NE(VQQString(vq_query<zi_string>(children->_element(i))), VQQString(root->_node_id()));
}

// Adds a version "v2" of a scene's asset as a new node at the end of a parent.
// Versions share their metadata, so both nodes show the scene's name.
void addVersionNode(const ScreenplayStoryProject &p, const QString &scene, const QString &parentTitle) {
  // The original supplies uid, metadata and group, the parent supplies the place.
  const VQScreenplayNodePtr original = p.node(scene), parent = p.node(parentTitle);
  // Same uid as the original with another version name, which is what makes it a version and not a
  // separate asset.
  const vq_sptr<zi_handle> handle = zi_handle::create(original->handle(), VQEngineString("v2"));
  const vq_sptr<zi_asset> asset = zi_asset::create(handle, original->meta(), vq_query<zi_instance>(original->group()));
  const vq_sptr<zi_storynode> node = zi_storynode::create(parent->storyNode()->_node_id(), handle);
  const auto group = vq_query<zi_group>(parent->group());
  const vq_sptr<zi_group> parentGroup =
      group->_take_child(handle, 1000, vq_query<zi_group>(original->group()), original->meta());
  // The parent is recorded twice, as a story node that lists child ids and as an asset whose group
  // holds the children. Both go into the same update as the new node and its asset, so that the
  // story tree and the groups agree.
  p.editor->updateLibrary(
      {VQVariantFromObject(VQObject::newWithObject(parent->storyNode()->_add_child(node->_node_id()))),
       VQVariantFromObject(VQObject::newWithObject(node)), VQVariantFromObject(VQObject::newWithObject(asset)),
       VQVariantFromObject(VQObject::newWithObject(zi_asset::create(parent->handle(), parent->meta(), parentGroup)))});
  p.settle();
}

// A parent's children as "title@version".
QStringList versionedChildren(const ScreenplayStoryProject &p, const QString &parent) {
  // The version is part of the text because both versions show the same title; the title alone
  // couldn't tell which one stands at an index.
  QStringList children;
  for (const VQScreenplayNodePtr &child : p.node(parent)->childNodes())
    children << child->title() + QLatin1Char('@') + VQQString(child->handle()->_version());
  return children;
}

TEST(ScreenplayOutlineEdits, AVersionSwitchPutsTheOtherVersionInTheOldOnesPlace) {
  const QString b1 = kB + "@$default", b2 = kB + "@v2", a = kA + "@$default", c = kC + "@$default",
                d = kD + "@$default";
  // Before the switch Act One reads B, A, C with the default version of B, and v2 sits at the end
  // of Act One or of Act Two. Afterwards v2 is in front of A in both cases, the default version is
  // gone from the acts, and v2 no longer stands at its former place.
  const struct {
    QString versionParent;
    QStringList actOne, actTwo;
  } cases[] = {
      // Within one parent: one node edit, the new version at the old index, once.
      {kActOne, {b2, a, c}, {d}},
      {kActTwo, {b2, a, c}, {d}},
  };
  for (const auto &c : cases) {
    ScreenplayStoryProject p;
    const std::string label = c.versionParent.toStdString();
    // B first, so the switched node has a row above and below.
    ASSERT_TRUE(p.editor->acceptDrop(dragOf(p, {kB}), p.node(kActOne), 0));
    p.settle();
    addVersionNode(p, kB, c.versionParent);
    p.editor->switchEditMode(VQScreenplayEditorViewController::ShotsMode);
    p.select({kB});
    // Taken by position, since after addVersionNode() two nodes answer to B's title. The next line
    // makes sure that it is the default version.
    const VQScreenplayNodePtr old = p.node(kActOne)->childNodes().first();
    ASSERT_EQ(VQQString(old->handle()->_version()), "$default");
    NoteRecorder changes(p.editor, {VQMultipleAssetsDidChangeNotification});
    EXPECT_TRUE(p.editor->switchNodeVersion(old->handleObj(), "v2"));
    p.settle();
    // Taking one version out and moving the other in is reported as one change, also when two acts
    // are involved.
    ASSERT_EQ(changes.notes.size(), 1) << label;
    const QStringList keys = changeKeys(changes.notes[0].userInfo.value("AssetList").toList());
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << label;
    EXPECT_EQ(versionedChildren(p, kActOne), c.actOne) << label;
    EXPECT_EQ(versionedChildren(p, kActTwo), c.actTwo) << label;
    ASSERT_EQ(p.editor->selectedObjects().size(), 1) << label;
    // The selection passes from the old version to the one that took its place.
    EXPECT_EQ(VQQString(p.editor->selectedObjects().first()->handle()->_version()), "v2") << label;
    // A version no node shows changes nothing.
    changes.notes.clear();
    EXPECT_FALSE(p.editor->switchNodeVersion(p.node(kA)->handleObj(), "v7"));
    EXPECT_TRUE(changes.notes.isEmpty());
    p.undo();
    // The refused switch to "v7" came after the accepted one. A single undo() brings back the
    // default version, so the refusal can't have left an undo step of its own.
    EXPECT_EQ(versionedChildren(p, kActOne).first(), b1) << label;
  }
}
} // namespace

TEST(ScreenplayOutlineRows, ShowPillNumberNameAndSynopsisInTwoStripes) {
  ScreenplayStoryProject p;
  VQScreenplayOutlineModel &model = *p.editor->outlineModel();
  using Model = VQScreenplayOutlineModel;
  // The title row and the acts share the top level, while the scene's index is built with its act
  // as parent: row 0 there is the first scene.
  const QModelIndex title = model.index(0, 0), act = model.index(1, 0), scene = model.index(0, 0, act);
  EXPECT_TRUE(title.data(Model::TitleRowRole).toBool());
  // The title row carries no number, so Act One is number 1 and not 2.
  EXPECT_EQ(title.data(Model::PillIndexRole).toString(), QString());
  EXPECT_EQ(act.data(Model::PillIndexRole).toString(), QStringLiteral("1"));
  EXPECT_EQ(act.data(Model::PillLevelRole).toString(), QStringLiteral("sequence"));
  EXPECT_EQ(act.data(Model::SubtitleRole).toString(), kActOne);
  EXPECT_EQ(scene.data(Model::PrefixRole).toString(), QStringLiteral("scene 1"));
  EXPECT_EQ(scene.data(Model::PillIndexRole).toString(), QStringLiteral("1"));
  EXPECT_EQ(scene.data(Model::PillLevelRole).toString(), QStringLiteral("scene"));
  EXPECT_EQ(scene.data(Model::SubtitleRole).toString(), kA);
  // Rows in the list's two stripe colours, the first row odd.
  EXPECT_EQ(p.editor->outlineView()->oddColor, VQAdditionsQuestionable::VQListOddRowBG());
  EXPECT_EQ(p.editor->outlineView()->evenColor, VQAdditionsQuestionable::VQListEvenRowBG());
}

TEST(ScreenplayOutlineRows, ASynopsisIsEditedInItsRowAsOneUndoStep) {
  ScreenplayStoryProject p;
  QWidget *window = p.editor->outlineView()->window();
  // The keys below go to the application's focus widget, so the window has to be shown and active
  // before there is one to receive them.
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  VQOutlineView *outline = p.editor->outlineView();
  VQScreenplayOutlineModel &model = *p.editor->outlineModel();
  // A row inside a collapsed parent has no visible rectangle, and the click needs the centre of
  // one.
  outline->expandAll();
  const QModelIndex scene = model.indexForNode(p.node(kB).get());
  ASSERT_TRUE(scene.isValid());
  // A click selects the row, F2 opens its editor on the name; Tab goes on to the synopsis.
  QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(scene).center());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
  QApplication::processEvents();
  QWidget *field = QApplication::focusWidget();
  ASSERT_TRUE(field);
  // The field is found by focus alone, so its name is checked before Tab is sent. Otherwise the
  // typing could end up in some other widget.
  ASSERT_EQ(field->objectName(), QStringLiteral("outlineNameField"));
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("outlineSynopsisField"));
  // Counted with the editor already open, so the difference below covers the typing and the Return
  // key and nothing earlier.
  const int steps = p.project.doc->undoManager()->undoCount();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Beta learns the truth."));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  p.settle();

  // The 23 typed characters add one step together, not one each.
  EXPECT_EQ(p.project.doc->undoManager()->undoCount(), steps + 1);
  EXPECT_EQ(p.node(kB)->synopsis(), QStringLiteral("Beta learns the truth."));
  // The focus went through the name field on its way to the synopsis, and that must leave the name
  // as it was.
  EXPECT_EQ(p.node(kB)->title(), kB);
  // The edit reaches the text view as well, as a synopsis line starting with "= ".
  EXPECT_TRUE(p.view->rawText().contains(QStringLiteral("= Beta learns the truth."))) << p.view->rawText().toStdString();
  EXPECT_EQ(model.indexForNode(p.node(kB).get()).data(VQScreenplayOutlineModel::SynopsisRole).toString(),
            QStringLiteral("Beta learns the truth."));
  p.undo();
  // Scene B had no synopsis before the edit, so one undo() leads back to an empty one.
  EXPECT_EQ(p.node(kB)->synopsis(), QString());
}
