// The story outline over a real story and library, in a real outline view
// offscreen: rows with leaves hidden and shown, stripes and selection across
// expand and collapse, the saved outline state, renames, dragging rows out and
// dropping onto rows.

#include "kit/VQDocumentRegistry.h"
#include "kit/VQDragInfo.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQDragDropStash.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "recording_document.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "story_test_support.h"
#include "theme_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

namespace {

// Each test gets a fresh story and library wired to a real controller and view, while the document
// and the presenter only record what they are asked to do. Tests change things through the
// controller, then read the result back through the model, the story or the recorded calls.
class StoryOutline : public ::testing::Test {
protected:
  // The tree is built top down because each add needs its parent's id. The story exists before the
  // library that is given it, and setLibrary then closes the loop. The refresh comes last, once
  // view, document and window are in place, so the tests start from filled rows.
  void SetUp() override {
    film = b.add({}, "Film", "Project");
    media = b.add(film, "Media", "MediaBin");
    folder = b.add(media, "Folder", "MediaFolder");
    pilot = b.add(film, "Pilot", "Show");
    house = b.add(pilot, "INT. HOUSE", "Scene");
    shotA = b.add(house, "Shot A", "Shot");
    clip = b.add(house, "clip.mov", "Clip", "video");
    shotB = b.add(house, "Shot B", "Shot");
    road = b.add(pilot, "EXT. ROAD", "Scene");
    locked = b.add(road, "Locked", "Shot");
    stub = b.add(road, "importing.mov", "Clip", "video");
    // These two settings make Locked and importing.mov the rows that must refuse to be dragged.
    // They are set before build() so that they are part of the library the story opens.
    b.setMeta(locked, "locked", VQI32(1));
    b.setMeta(stub, "status", VQI32(1));
    story = std::make_shared<VQStory>();
    library = VQLibrary::libraryWithLibrary(b.build(), story);
    story->setLibrary(library);
    document = std::make_unique<RecordingDocument>(library);

    window.resize(400, 600);
    outline = new VQOutlineView(&window);
    outline->setGeometry(0, 0, 400, 600);
    // Two clearly different colours, so that a single pixel tells which stripe a row was painted
    // with.
    outline->evenColor = QColor(10, 20, 30);
    outline->oddColor = QColor(60, 70, 80);
    controller = std::make_unique<VQStoryController>(story);
    controller->setView(outline);
    controller->docDelegate = document.get();
    outline->hideColumn(VQStoryController::VersionColumn);
    VQDocumentRegistry::registerWindow(&window, document.get());
    // From here on alerts land in the fixture's presenter, where tests can count them and read
    // their messages.
    VQPresenter::setShared(&presenter);
    window.show();
    controller->refresh();
  }
  // Both registrations hold the address of a fixture member, so they are withdrawn here, before
  // gtest destroys the fixture and its members.
  void TearDown() override {
    VQPresenter::setShared(nullptr);
    VQDocumentRegistry::unregisterWindow(&window);
  }
  // Asks the story's cache on each call instead of keeping node pointers, so a test can go on
  // naming a node by its id after renames and moves.
  VQStoryNodePtr at(const QString &id) { return story->nodeCache().value(id); }
  // The index is invalid when the node has no row, as for clip.mov while leaves are hidden.
  QModelIndex row(const QString &id) { return controller->indexForNode(at(id)); }
  // Reads names through the model, so hidden leaves are missing from the list. The id must have a
  // row: an invalid parent means the top level to the model, and the answer would then be the
  // root's name instead of an empty list.
  QStringList shownNames(const QString &id) {
    QStringList names;
    const QModelIndex parent = row(id);
    for (int r = 0; r < controller->rowCount(parent); ++r) names.append(controller->index(r, 0, parent).data().toString());
    return names;
  }
  // Builds the drag a user would start from these rows, in the order of the ids. The payload comes
  // from the controller itself, so each id needs a row at the time of the call. Passing
  // VQModifierOption turns the default move into a copy.
  VQDragInfo dragOf(const QList<QString> &ids, VQModifierFlags modifiers = VQModifierNone) {
    QModelIndexList items;
    for (const QString &id : ids) items.append(row(id));
    VQDragInfo info;
    info.fromThisProcess = true;
    info.modifiers = modifiers;
    info.data.insert(VQAssetRefType, controller->pasteboardData(items));
    return info;
  }

  LibraryBuilder b;
  QString film, media, folder, pilot, house, shotA, clip, shotB, road, locked, stub;
  std::shared_ptr<VQStory> story;
  std::shared_ptr<VQLibrary> library;
  std::unique_ptr<RecordingDocument> document;
  QWidget window;
  // Owned by window as its Qt child, so the fixture never deletes it.
  VQOutlineView *outline = nullptr;
  // Members are destroyed in reverse order, so the controller goes before the window with its view
  // and before the document, both of which it was given as plain pointers. Keep it declared after
  // them.
  std::unique_ptr<VQStoryController> controller;
  VQScriptedPresenter presenter;
};

} // namespace

// clip.mov lies between the two shots, which makes the two modes easy to tell apart: Shot B is row
// 1 while leaves are hidden and the third row once they are shown.
TEST_F(StoryOutline, RowsWithLeavesHiddenAndShown) {
  EXPECT_EQ(controller->rowCount(), 1);
  EXPECT_EQ(controller->index(0, 0).data().toString(), QString("Film"));
  EXPECT_EQ(shownNames(house), (QStringList{"Shot A", "Shot B"}));
  EXPECT_EQ(row(shotB).row(), 1);
  EXPECT_FALSE(row(clip).isValid());
  EXPECT_EQ(controller->headerData(0, Qt::Horizontal).toString(), QString("Story Structure"));
  {
    // Row 2 exists among the scene's three children but not among the two shown ones, so the bound
    // has to come from the shown rows. The capture is opened before the call and ends with the
    // block.
    LogCapture log;
    // No such row: no item at all, never the parent as its own child.
    EXPECT_FALSE(controller->index(2, 0, row(house)).isValid());
    EXPECT_EQ(log.count("-[VQStoryController outlineView:child:ofItem:] error: 2 story group child of parent 3 not found"), 1);
  }
  // The rows are rebuilt by refresh, so it has to follow the switch before any names or indexes
  // are read. Indexes are looked up again afterwards for the same reason.
  controller->setShowLeafNodes(true);
  controller->refresh();
  EXPECT_EQ(shownNames(house), (QStringList{"Shot A", "clip.mov", "Shot B"}));
  EXPECT_EQ(controller->headerData(0, Qt::Horizontal).toString(), QString("Story"));
  EXPECT_FALSE(controller->hasChildren(row(clip)));
  EXPECT_TRUE(controller->hasChildren(row(house)));
  // Pills for story levels, icons for the root, containers and leaves.
  EXPECT_TRUE(row(shotA).data(VQStoryController::ShowsPillRole).toBool());
  for (const QString &id : {film, media, folder, clip}) EXPECT_FALSE(row(id).data(VQStoryController::ShowsPillRole).toBool());
  // The number is taken from the node itself, so this checks only how the tooltip is put together
  // and not how shots are numbered.
  EXPECT_EQ(row(shotB).data(Qt::ToolTipRole).toString(), QString("Shot %1: Shot B").arg(at(shotB)->projectIndexStr()));
  // The media bin itself keeps its name, while a folder made inside it can be renamed.
  EXPECT_FALSE(controller->flags(row(media)) & Qt::ItemIsEditable);
  EXPECT_TRUE(controller->flags(row(folder)) & Qt::ItemIsEditable);
}

// Collapsing Media takes Folder's row away above the selection, so everything below moves up by
// one and Shot B goes from row 6 to row 5. The stripes have to follow the visible rows, and the
// selection has to follow the node.
TEST_F(StoryOutline, StripesAndSingleSelectionSurviveExpandAndCollapse) {
  ASSERT_TRUE(outline->selectItem(row(shotB)));
  outline->collapse(row(media));
  EXPECT_EQ(document->expandCalls.last(), QString("-Media"));
  // The saved state holds the nodes themselves, not names or row numbers, so it does not depend on
  // where a row is shown.
  const QVariantList collapsed = story->uiSettings().value("collapsed.storyNodes").toList();
  ASSERT_EQ(collapsed.size(), 1);
  EXPECT_EQ(collapsed[0].value<VQStoryNodePtr>(), at(media));
  const QModelIndexList selected = outline->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(controller->nodeForIndex(selected[0]), at(shotB));

  // Rows now: Film, Media, Pilot, INT. HOUSE, Shot A, Shot B, EXT. ROAD, Locked.
  EXPECT_EQ(controller->rowOf(row(shotB)), 5);
  const QImage image = outline->viewport()->grab().toImage();
  const int h = outline->visualRect(row(film)).height();
  // Only eight rows exist, but ten are sampled because the stripes also continue over the empty
  // area below. Each sample is taken near the right edge at half the row's height, away from the
  // text. Row 0 at h / 2 shows oddColor and row 1 at h + h / 2 shows evenColor.
  for (int r = 0; r < 10; ++r) {
    if (r == 5) continue; // the selection's highlight
    const QColor c = image.pixelColor(image.width() - 3, r * h + h / 2);
    EXPECT_EQ(c, r % 2 ? outline->evenColor : outline->oddColor) << "row " << r;
  }
  // Expanding undoes each effect: the saved list is empty again and Shot B is back at row 6, still
  // the only selection.
  outline->expand(row(media));
  EXPECT_EQ(document->expandCalls.last(), QString("+Media"));
  EXPECT_TRUE(story->uiSettings().value("collapsed.storyNodes").toList().isEmpty());
  EXPECT_EQ(controller->rowOf(row(shotB)), 6);
  EXPECT_EQ(outline->selectionModel()->selectedRows().size(), 1);
}

TEST_F(StoryOutline, SelectionReportsNodesOnceAndStateIsRestored) {
  // Shot A is picked first and Pilot, which lies above it, is added second. The order of selecting
  // is thus the reverse of the row order, and the check below can tell which one is reported.
  outline->selectionModel()->select(row(shotA), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  outline->selectionModel()->select(row(pilot), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Only a lower bound, as the test cares about the last report and not about how many came before
  // it.
  ASSERT_GE(document->selections.size(), 2);
  // This is a reference into the recorded list, so it must not be used after anything that could
  // append another selection, such as the changes further down.
  const auto &last = document->selections.last();
  EXPECT_EQ(last.nodes, (QList<VQStoryNodePtr>{at(pilot), at(shotA)})); // in row order
  EXPECT_EQ(last.view, outline);
  EXPECT_TRUE(last.changeRoot);
  EXPECT_EQ(last.uiKey, QString("selected.storyNode"));
  // Visible row numbers counted over the whole outline: Film 0, Media 1, Folder 2, Pilot 3, INT.
  // HOUSE 4, Shot A 5.
  EXPECT_EQ(controller->previousSelection(), (QList<int>{3, 5}));

  // The settings are edited as a copy and have no effect until setUiSettings stores them and
  // refresh reads them. Note that the collapsed nodes are a list, while the selection is a single
  // node.
  QVariantMap settings = story->uiSettings();
  settings.insert("collapsed.storyNodes", QVariantList{QVariant::fromValue(at(house))});
  settings.insert("selected.storyNode", QVariant::fromValue(at(road)));
  story->setUiSettings(settings);
  // Drops the live selection of Pilot and Shot A first, so that the row found selected after the
  // refresh can only come from the saved settings.
  controller->clearSelection();
  controller->refresh();
  EXPECT_FALSE(outline->isExpanded(row(house)));
  EXPECT_EQ(controller->rowOf(row(shotA)), -1); // a collapsed node's rows stay hidden
  EXPECT_TRUE(outline->isExpanded(row(road)));
  const QModelIndexList selected = outline->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(controller->nodeForIndex(selected[0]), at(road));

  // An empty list means that nothing is collapsed: refresh must open INT. HOUSE again, not merely
  // leave rows as they are.
  settings.insert("collapsed.storyNodes", QVariantList{});
  story->setUiSettings(settings);
  controller->refresh();
  EXPECT_TRUE(outline->isExpanded(row(house)));
}

TEST_F(StoryOutline, RenamesFollowTheRules) {
  // typed is what the editor holds when editing ends; stored is what both the node and the editor
  // must show afterwards.
  struct Case {
    QString id, typed, stored;
  };
  // Scene names are turned into capitals, shot names stay as typed. The order matters, as all
  // cases run on one story: the road scene gives up EXT. ROAD before Shot A becomes "ext. road",
  // and that name is the taken one further down.
  const QList<Case> cases{{house, "int. kitchen - day", "INT. KITCHEN - DAY"},
                          {road, "Ext. Field", "EXT. FIELD"},
                          {shotA, "ext. road", "ext. road"},
                          {shotB, "Shot Two", "Shot Two"}};
  for (const Case &c : cases) {
    // Read before the rename, because the undo title names both the old and the new name.
    const QString before = at(c.id)->name();
    QLineEdit editor(c.typed);
    // The controller is called directly with a loose line edit, which skips the view's delegate.
    // It writes the stored form back into the editor, so "int. kitchen - day" reads "INT. KITCHEN
    // - DAY" there too.
    controller->controlTextShouldEndEditing(at(c.id), &editor);
    EXPECT_EQ(at(c.id)->name(), c.stored);
    EXPECT_EQ(editor.text(), c.stored);
    EXPECT_EQ(document->titles.last(), QString("Rename %1 to %2").arg(before, c.stored));
    EXPECT_EQ(document->changes.last().value("updateType").toString(), QString("clickEvent"));
    EXPECT_TRUE(document->changes.last().value("redraw").toBool());
  }
  // After its rename the shot's handle must still lead to an asset in the library.
  EXPECT_EQ(library->library()->_asset(at(shotB)->handle()) != nullptr, true);

  // The baseline for two edits that must not reach the document. Retyping the shot's own name is
  // silent and not a clash with itself; a name held by another node puts the old text back and
  // raises the single alert.
  const int sent = int(document->changes.size());
  QLineEdit same("Shot Two");
  controller->controlTextShouldEndEditing(at(shotB), &same);
  QLineEdit taken("ext. road");
  controller->controlTextShouldEndEditing(at(shotB), &taken);
  EXPECT_EQ(taken.text(), QString("Shot Two"));
  EXPECT_EQ(document->changes.size(), sent);
  ASSERT_EQ(presenter.alerts.size(), 1);
  EXPECT_EQ(presenter.alerts[0].message, QString("The name \"ext. road\" is already taken. Please choose a different name."));
}

// The same rename as above, but through the view: the delegate opens the editor, Return commits
// it, and the controller receives the text from there.
TEST_F(StoryOutline, RenameThroughTheRowEditor) {
  const QModelIndex index = row(shotA);
  outline->setCurrentIndex(index);
  outline->edit(index);
  // Item views create their editors as children of the viewport, which is why it can be found
  // there.
  auto *editor = outline->viewport()->findChild<QLineEdit *>();
  ASSERT_TRUE(editor);
  editor->setText("Opening");
  // Opened just before Return, so that it covers both the commit and the delayed rename, neither
  // of which may log anything.
  LogCapture log;
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits on the next turn, the rename runs on the one after.
  for (int turn = 0; turn < 3; ++turn)
    QApplication::processEvents();
  EXPECT_EQ(at(shotA)->name(), QString("Opening"));
  EXPECT_EQ(document->titles, QStringList{"Rename Shot A to Opening"});
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// The root's name is also the project's name, so stricter rules apply and the document has a say.
// A refused name must leave node, document and editor as they were.
TEST_F(StoryOutline, RenamingTheRootRenamesTheProjectUnlessTheDocumentRefuses) {
  document->takenProjectNames.insert("Other");
  // Four kinds of refusal: a path separator, a parent directory name, a name the document reports
  // as taken, and a NUL character. The NUL is appended as a QChar because a string literal would
  // end in front of it.
  for (const QString &refused : {QString("a/b"), QString(".."), QString("Other"), QString("x") + QChar(0)}) {
    QLineEdit editor(refused);
    controller->controlTextShouldEndEditing(at(film), &editor);
    EXPECT_EQ(editor.text(), QString("Film"));
  }
  EXPECT_EQ(at(film)->name(), QString("Film"));
  EXPECT_TRUE(document->changes.isEmpty());
  EXPECT_TRUE(document->renames.isEmpty());
  EXPECT_EQ(presenter.alerts.size(), 4);

  // The observer is added only after the refused names, so the list holds just what the accepted
  // rename posts. It listens to this document alone.
  QList<QString> tagTitles;
  VQNotificationCenter::defaultCenter().addObserver(&window, VQTagsWillChangeNotification, document.get(),
                                                    [&](const VQNotification &n) { tagTitles.append(n.userInfo.value("title").toString()); });
  QLineEdit editor("Rain");
  controller->controlTextShouldEndEditing(at(film), &editor);
  EXPECT_EQ(at(film)->name(), QString("Rain"));
  EXPECT_EQ(document->renames, QStringList{"Rain"});
  // One accepted rename has to reach four places: the root node, the document's project name, the
  // project.title setting and the root of the tags. The tag change posts its own title, and the
  // document still records a single step for the whole rename.
  ASSERT_EQ(document->projectSettings.size(), 1);
  EXPECT_EQ(document->projectSettings[0].value("project.title").toString(), QString("Rain"));
  EXPECT_EQ(tagTitles, QList<QString>{"Rename Tag"});
  EXPECT_EQ(story->tags()->name, QString("Rain"));
  EXPECT_EQ(document->tagChanges, 1);
  EXPECT_EQ(document->titles, QStringList{"Rename Film to Rain"});
}

TEST_F(StoryOutline, DraggedRowsAreStashed) {
  int posts = 0;
  QObject *sender = nullptr;
  // Passing no object means posts from any source are counted. Two rows dragged together must give
  // one post, and its sender must be the outline.
  VQNotificationCenter::defaultCenter().addObserver(&window, VQStoryUpdatedNotification, nullptr, [&](const VQNotification &n) {
    ++posts;
    sender = n.userInfo.value("sender").value<QObject *>();
  });
  // mimeData hands over a new object that the caller owns, hence the unique_ptr.
  std::unique_ptr<QMimeData> mime(controller->mimeData({row(shotA), row(shotB)}));
  ASSERT_TRUE(mime);
  // The drag data carries only keys, one per row and in the order given. The node and its asset
  // stay in the stash, where each key finds them again.
  const QStringList keys = VQDragDropStash::keysFromData(mime->data(VQAssetRefType));
  ASSERT_EQ(keys.size(), 2);
  const QVariantMap entry = VQDragDropStash::stash().entry(keys[0]).toMap();
  EXPECT_EQ(entry.value("VQStoryNode").value<VQStoryNodePtr>(), at(shotA));
  EXPECT_EQ(entry.value("VQAsset").value<std::shared_ptr<VQAsset>>(), at(shotA)->asset());
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(sender, outline);

  // Leaves have to be shown here, or importing.mov would have no row and its checks would run on
  // an invalid index.
  controller->setShowLeafNodes(true);
  controller->refresh();
  // The root, the media bin, a folder, a locked shot and an unfinished import must neither offer a
  // drag nor produce data, and the post count must stay at 1.
  for (const QString &id : {film, media, folder, locked, stub}) {
    EXPECT_FALSE(controller->flags(row(id)) & Qt::ItemIsDragEnabled) << at(id)->name().toStdString();
    EXPECT_EQ(controller->mimeData({row(id)}), nullptr);
  }
  EXPECT_EQ(posts, 1);
}

TEST_F(StoryOutline, DropValidation) {
  // A tag between rows lands on the target's child at that index.
  VQDragInfo tag;
  tag.fromThisProcess = true;
  // An empty key list is enough, since the target is worked out from the kind of data and not from
  // the tags in it.
  tag.data.insert(VQTagRefType, VQDragDropStash::itemData({}));
  struct TagCase {
    QString target;
    int childIndex;
    QString landsOn;
  };
  // Pilot has two children, so index 1 is EXT. ROAD, and index 7 is pulled back to that last
  // child. Shot A has no children and takes the tag itself, and -1 stays on Pilot. The answer is
  // always a drop on an item, never between rows.
  for (const TagCase &c : QList<TagCase>{{pilot, 1, road}, {pilot, 7, road}, {shotA, 0, shotA}, {pilot, -1, pilot}}) {
    const auto p = controller->validateDrop(tag, row(c.target), c.childIndex);
    EXPECT_EQ(p.operation, Qt::LinkAction);
    EXPECT_EQ(controller->nodeForIndex(p.item), at(c.landsOn));
    EXPECT_EQ(p.childIndex, VQStoryController::kOnItem);
  }

  // Made once and used again after the outline is rebuilt below, which works because the payload
  // is plain data and holds no model indexes.
  const VQDragInfo shot = dragOf({shotA});
  EXPECT_EQ(controller->validateDrop(shot, row(road), 0).operation, Qt::MoveAction);
  EXPECT_EQ(controller->validateDrop(dragOf({shotA}, VQModifierOption), row(road), 0).operation, Qt::CopyAction);
  {
    LogCapture log;
    // EXT. ROAD shows only Locked, as importing.mov is hidden, so index 5 is cut back to 1 and the
    // correction is logged.
    const auto p = controller->validateDrop(shot, row(road), 5);
    EXPECT_EQ(p.childIndex, 1); // the end of the shown children
    EXPECT_EQ(log.count("validateDrop RANGE 1"), 1);
  }
  // Leaves are shown so that clip.mov has a row to drop onto.
  controller->setShowLeafNodes(true);
  controller->refresh();
  EXPECT_EQ(controller->validateDrop(shot, row(clip), -1).operation, Qt::IgnoreAction); // onto a leaf
  // Onto itself or below itself.
  EXPECT_EQ(controller->validateDrop(dragOf({house}), row(house), 0).operation, Qt::IgnoreAction);
  // Shot A lies two levels below Pilot, so the check must climb all ancestors of the target and
  // not just its parent.
  EXPECT_EQ(controller->validateDrop(dragOf({pilot}), row(shotA), 0).operation, Qt::IgnoreAction);
}

TEST_F(StoryOutline, FilesAreImportedAtTheIndexAmongAllChildren) {
  VQDragInfo files;
  // fromThisProcess is left alone, as files arrive from outside and carry no stash keys.
  files.data.insert("text/uri-list", "file:///tmp/one.mov\r\nfile:///tmp/two.png\r\n");
  // Leaves hidden: between Shot A and Shot B is after the clip.
  EXPECT_EQ(controller->validateDrop(files, row(house), 1).operation, Qt::MoveAction);
  // Shown index 1 means before Shot B. Among all children, Shot A, clip.mov and Shot B, that is
  // index 2, and this full index is what the document needs.
  EXPECT_TRUE(controller->acceptDrop(files, row(house), 1));
  EXPECT_TRUE(controller->acceptDrop(files, row(house), VQStoryController::kOnItem));
  // The document only records the request and adds nothing. That is why the second drop still
  // counts three children and gets index 3, not 5.
  ASSERT_EQ(document->imports.size(), 2);
  EXPECT_EQ(document->imports[0].target, at(house));
  EXPECT_EQ(document->imports[0].index, 2);
  EXPECT_EQ(document->imports[0].urls.size(), 2);
  EXPECT_EQ(document->imports[1].index, 3); // onto the item: at the end
}

// Uses the entry points that Qt's view calls, not validateDrop and acceptDrop. Pilot is dropped
// into its own child, which can't work, and a true answer from dropMimeData would tell the view
// that the move was taken.
TEST_F(StoryOutline, RefusedDropAnswersNoAndKeepsTheSourceRows) {
  QMimeData mime;
  mime.setData(VQAssetRefType, dragOf({pilot}).dataForFormat(VQAssetRefType));
  EXPECT_FALSE(controller->canDropMimeData(&mime, Qt::MoveAction, 0, 0, row(house)));
  EXPECT_FALSE(controller->dropMimeData(&mime, Qt::MoveAction, 0, 0, row(house)));
  EXPECT_TRUE(document->changes.isEmpty());
  EXPECT_EQ(shownNames(film), (QStringList{"Media", "Pilot"}));
  EXPECT_EQ(shownNames(pilot), (QStringList{"INT. HOUSE", "EXT. ROAD"}));
}

TEST_F(StoryOutline, NodeDropsMoveOrCopyThroughTheLibrary) {
  // Both shots land at index 0 in the order they were dragged, so Locked is pushed to the end.
  EXPECT_TRUE(controller->acceptDrop(dragOf({shotA, shotB}), row(road), 0));
  EXPECT_EQ(document->titles.last(), QString("Move 2 Assets to EXT. ROAD: Shot A Shot B"));
  EXPECT_EQ(document->changes.last().value("updateType").toString(), QString("clickEvent"));
  controller->refresh();
  EXPECT_EQ(shownNames(road), (QStringList{"Shot A", "Shot B", "Locked"}));
  EXPECT_TRUE(shownNames(house).isEmpty());

  // The ids still lead to the shots, which now sit under EXT. ROAD, so the copy starts from there.
  // With the modifier held, the same call must leave the source rows in place.
  EXPECT_TRUE(controller->acceptDrop(dragOf({shotA, shotB}, VQModifierOption), row(house), VQStoryController::kOnItem));
  EXPECT_EQ(document->titles.last(), QString("Copy 2 Assets to INT. HOUSE: Shot A Shot B"));
  controller->refresh();
  EXPECT_EQ(shownNames(house).size(), 2);
  EXPECT_EQ(shownNames(road), (QStringList{"Shot A", "Shot B", "Locked"})); // copies leave the sources
}

// acceptDrop is called here without validateDrop first, so it must turn these drops down by itself
// and leave both the document and the rows untouched.
TEST_F(StoryOutline, RefusedNodeDropAnswersNo) {
  const int before = int(document->changes.size());
  // Story nodes never enter a media container.
  EXPECT_FALSE(controller->acceptDrop(dragOf({shotA}), row(folder), 0));
  // The target's own parent is skipped: nothing is left to drop.
  EXPECT_FALSE(controller->acceptDrop(dragOf({house}), row(shotA), 0));
  EXPECT_EQ(document->changes.size(), before);
  EXPECT_EQ(shownNames(house), (QStringList{"Shot A", "Shot B"}));
  EXPECT_TRUE(shownNames(folder).isEmpty());
}

TEST_F(StoryOutline, TagDropsApplyTheTagsToTheRow) {
  VQTagNodePtr tag = story->newTagWithName("Night");
  story->addCustomTag(tag);
  VQDragInfo info;
  info.fromThisProcess = true;
  // The tag goes into the stash and the drag carries only its key, in the same way as dragged
  // rows.
  info.data.insert(VQTagRefType, VQDragDropStash::itemData({VQDragDropStash::stash().add(QVariant::fromValue(tag))}));
  // validateDrop moves the target from index 1 of INT. HOUSE to Shot B itself. acceptDrop must be
  // given this answer and not the original position, and Shot A must stay without the tag.
  const auto p = controller->validateDrop(info, row(house), 1);
  EXPECT_TRUE(controller->acceptDrop(info, p.item, p.childIndex));
  EXPECT_EQ(document->titles.last(), QString("Apply Tags to Shot B: Night"));
  EXPECT_TRUE(at(shotB)->tagNames().contains("Night"));
  EXPECT_FALSE(at(shotA)->tagNames().contains("Night"));
}
