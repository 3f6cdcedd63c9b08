// The project window and its document: the project and its tag root take the
// package's name in one update without undo, asset changes count only when
// this project's own panes post them, and timeline tabs are hooked up to the
// project only while they are open.

#include "event_waits.h"
#include "document/VQDocument.h"
#include "document/VQTimelineTab.h"
#include "document_test_support.h"
#include "library_fixtures.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQPackageDocumentController.h"
#include "kit/VQDefaults.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "inspector/VQInspectorViewController.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "shell/VQDocumentActions.h"
#include "story/VQStory.h"
#include "story/VQVersionController.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"
#include "viewer/VQPlayerViewController.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQProjectFrontEnd.h"
#include "kit/VQScriptedPresenter.h"
#include "story_view/VQStoryController.h"
#include "ui/VQOutlineView.h"

#include <QCoreApplication>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Packs an engine object the way the asset notifications and updateAssets expect it in their
// dictionaries.
QVariant wrap(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }

// A package whose root node and tag root carry the given names; its clip is
// tagged with the tag root, so renaming that root rewrites the clip.
void saveProject(const QString &path, const QString &rootName, const QString &tagName) {
  // The order matters: the tag root gets its name before it is applied, so the clip is saved with
  // the tag under that name. The opening test relies on this to see whether the clip's copy
  // follows a rename.
  LibraryBuilder b;
  const QString root = b.add({}, rootName, "Project");
  b.add(root, "Pilot", "Show");
  const QString clip = b.add(root, "clip.mov", "Clip", "video", mediaGraph());
  const auto doc = documentWithLibrary(b.build());
  VQStory &story = *doc->story();
  // The name is set straight on the tag object, so the document has to be told by tagsChanged.
  story.tags()->name = tagName;
  doc->tagsChanged();
  const vq_sptr<zi_library> engine = story.library()->library();
  const VQStoryNodePtr clipNode = story.nodeWithNode(engine->_node(VQEngineString(clip)), engine);
  // applyTags gives back the tagged asset, and the document takes it over only through
  // updateAssets on the next line.
  const auto tagged = story.library()->applyTags({story.tags()}, clipNode->asset(), false);
  doc->updateAssets({{"AssetList", QVariantList{QVariant::fromValue(tagged)}}, {"undo", false}});
  VQDocumentError error;
  // A fatal assertion needs a function that returns void, and it leaves only this helper, not the
  // test that called it.
  ASSERT_TRUE(doc->saveTo(path, &error)) << error.message.toStdString();
}

// Turns the controller's callback into a plain return value by running the event loop until the
// callback has come. The result is null when opening fails or gives a document of another class.
std::shared_ptr<VQDocument> openProject(VQPackageDocumentController &controller, const QString &path) {
  std::shared_ptr<VQDocument> opened;
  bool done = false;
  controller.openDocument(path, false, [&](const auto &document, bool, const VQDocumentError &) {
    opened = std::dynamic_pointer_cast<VQDocument>(document);
    done = true;
  });
  spinUntil([&] { return done; });
  return opened;
}

QStringList tagNamesOf(const std::shared_ptr<VQAsset> &asset) {
  QStringList names;
  // The list holds variants, and entries that carry no tag node are skipped.
  for (const QVariant &tag : asset->tagList())
    if (const auto node = tag.value<VQTagNodePtr>()) names << node->name;
  return names;
}

// Picks the notifications whose title in the user info matches, since one recorder may also catch
// changes that have nothing to do with the rename.
QList<VQNotification> titled(const QList<VQNotification> &notes, const QString &title) {
  QList<VQNotification> found;
  for (const VQNotification &note : notes)
    if (note.userInfo.value("title") == title) found << note;
  return found;
}
} // namespace

// Every package is called B.vqproj, so the name to take on is "B". With root and tags both named
// "A", the tag is renamed once and a single update lists the clip and the root node. With only the
// tags named "A" the list holds the clip alone, and with both already "B" nothing is announced.
TEST(ProjectWindow, OpeningAPackageGivesTheProjectAndItsTagRootThePackageName) {
  struct Case {
    const char *root, *tags;
    int tagNotes;   // "Rename Tag" announcements
    int listLength; // entries of the one "Rename Project" update; 0 for none
  } cases[] = {
      {"A", "A", 1, 2}, // the clip's tag and the root node
      {"B", "A", 1, 1}, // only the tag change
      {"B", "B", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.root) + "/" + c.tags);
    QTemporaryDir dir;
    const QString path = dir.filePath("B.vqproj");
    saveProject(path, c.root, c.tags);
    VQPackageDocumentController controller([] { return std::make_shared<VQDocument>(); }, VQDefaults::standard());
    const auto doc = openProject(controller, path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->displayName(), "B");
    // The recorders must be in place before makeWindowControllers, because the renaming is
    // announced from there on and not while the package is opened.
    NoteRecorder tagNotes(doc.get(), {VQTagsWillChangeNotification});
    NoteRecorder libraryNotes(doc.get(), {VQLibraryDidChangeNotification});
    doc->makeWindowControllers();
    endEvent();

    VQStory &story = *doc->story();
    EXPECT_EQ(story.library()->rootNode()->name(), "B");
    EXPECT_EQ(story.tags()->name, "B");
    // The number is asserted before the loop, which would otherwise pass without checking anything
    // if no notification came.
    ASSERT_EQ(tagNotes.notes.size(), c.tagNotes);
    for (const VQNotification &note : tagNotes.notes) {
      EXPECT_EQ(note.userInfo.value("title"), "Rename Tag");
      EXPECT_EQ(note.userInfo.value("undo"), false);
    }
    const QList<VQNotification> renames = titled(libraryNotes.notes, "Rename Project");
    // Both renames share one update, so there is never more than one, and none when the names
    // already agree.
    ASSERT_EQ(renames.size(), c.listLength ? 1 : 0);
    if (c.listLength) {
      EXPECT_EQ(renames[0].userInfo.value("AssetList").toList().size(), c.listLength);
      EXPECT_EQ(renames[0].userInfo.value("undo"), false);
    }
    // The clip is the last child of the root because saveProject adds it after the Pilot node.
    const VQStoryNodePtr clip = story.library()->rootNode()->children().last();
    EXPECT_EQ(tagNamesOf(clip->asset()), QStringList{"B"}) << "the clip's copy of the tag follows";
    // Taking the package's name is not an edit by the user, so it must leave nothing to undo.
    EXPECT_FALSE(doc->undoManager()->canUndo());
    // Each case uses a controller and a folder of its own, so the document is closed before they
    // go away.
    controller.closeDocument(doc);
  }
}

// Each sender posts a single and a multiple asset change to the shared notification center, always
// about a node of the first project. Whether the name changes therefore depends only on who sent
// it.
TEST(ProjectWindow, AssetChangesCountOnlyFromThisProjectsOwnPanes) {
  DocumentProject mine, other;
  // The viewers and timeline tabs used as senders belong to the project windows, so both projects
  // need theirs first.
  mine.doc->makeWindowControllers();
  other.doc->makeWindowControllers();
  ASSERT_TRUE(windowControllerOf(*mine.doc)->currentTimelineViewController());
  ASSERT_TRUE(windowControllerOf(*other.doc)->currentTimelineViewController());
  struct Case {
    const char *what;
    // Only the identity of the sender counts here. The notifications are the same for all of them
    // apart from the name they carry.
    QObject *sender;
    bool applied;
  } cases[] = {
      {"this viewer", windowControllerOf(*mine.doc)->playerViewController(), true},
      {"this version controller", VQVersionController::instanceForDocument(mine.doc.get()), true},
      {"this timeline tab", windowControllerOf(*mine.doc)->currentTimelineViewController(), true},
      {"the other project's viewer", windowControllerOf(*other.doc)->playerViewController(), false},
      {"the other project's version controller", VQVersionController::instanceForDocument(other.doc.get()), false},
      {"the other project's timeline tab", windowControllerOf(*other.doc)->currentTimelineViewController(), false},
      {"no sender", nullptr, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    // A sender that is expected to count must exist. A null pointer would otherwise quietly repeat
    // the "no sender" case.
    ASSERT_TRUE(c.sender || !c.applied) << c.what;
    // The number goes up once per case, giving "Single 1" and "Several 1", then "Single 2" and
    // "Several 2". A name left by an earlier case can thus never pass for a new change.
    const QString single = QString("Single %1").arg(++n), several = QString("Several %1").arg(n);
    VQNotificationCenter::defaultCenter().post(VQAssetDidChangeNotification, c.sender,
                                               {{"VQObject", wrap(mine.renamed(mine.scene, single))}});
    // Both sides are booleans, so a sender that should be ignored fails the check if its name does
    // arrive.
    EXPECT_EQ(mine.assetName(mine.scene) == single, c.applied) << c.what;
    VQNotificationCenter::defaultCenter().post(VQMultipleAssetsDidChangeNotification, c.sender,
                                               {{"AssetList", QVariantList{wrap(mine.renamed(mine.scene, several))}}});
    // The version controller announces single assets only.
    if (c.sender != VQVersionController::instanceForDocument(mine.doc.get())) {
      EXPECT_EQ(mine.assetName(mine.scene) == several, c.applied) << c.what;
    }
  }
}

TEST(ProjectWindow, TimelineTabsAreHookedUpWhileOpen) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  VQTabView *tabs = windowControllerOf(*p.doc)->timelineTabView();
  const int before = tabs->numberOfTabViewItems();

  // The bar's add button makes an empty timeline in the project.
  tabs->addEmptyTab(nullptr);
  endEvent();
  ASSERT_EQ(tabs->numberOfTabViewItems(), before + 1);
  const VQTabViewItemRef added = tabs->tabViewItems().last();
  auto *controller = qobject_cast<VQTimelineViewController *>(added->viewController());
  ASSERT_TRUE(controller);
  // The open tab's controller has the document as its delegate, and this is the link that closing
  // the tab has to cut.
  EXPECT_EQ(controller->docDelegate(), p.doc.get());

  NoteRecorder updates(p.doc.get(), {VQStoryUpdatedNotification});
  // Going to the first tab and back makes sure the selection really changes to the added tab,
  // whichever tab was current before.
  tabs->selectTabViewItem(tabs->tabViewItems().first());
  tabs->selectTabViewItem(added);
  ASSERT_FALSE(updates.notes.isEmpty());
  // Only the last notification is looked at, because selecting the first tab may have posted one
  // as well.
  EXPECT_EQ(updates.notes.last().userInfo.value("sender").value<VQTabViewItemRef>(), added);
  EXPECT_EQ(updates.notes.last().userInfo.value("redraw"), true);

  // The first tab's title follows a rename of its node.
  const VQTabViewItemRef first = tabs->tabViewItems().first();
  auto *firstController = qobject_cast<VQTimelineViewController *>(first->viewController());
  ASSERT_TRUE(firstController);
  // The node shown in the first tab is asked from its controller, so the test need not assume
  // which node the project opens with.
  const auto shown = vq_query<zi_storynode>(firstController->nodeObject()->base());
  ASSERT_TRUE(shown);
  const QString shownId = VQQString(shown->_node_id());
  p.doc->updateAssets({{"AssetList", QVariantList{wrap(p.renamed(shownId, "Renamed Tab"))}}, {"undo", false}});
  EXPECT_EQ(first->label(), "Renamed Tab");

  // A closed tab no longer speaks for the project.
  tabs->removeTabViewItem(added);
  endEvent();
  // With the delegate gone the controller no longer belongs to any project, so the change it posts
  // next is ignored and the scene keeps its first name.
  EXPECT_EQ(controller->docDelegate(), nullptr);
  VQNotificationCenter::defaultCenter().post(VQAssetDidChangeNotification, controller,
                                             {{"VQObject", wrap(p.renamed(p.scene, "From a closed tab"))}});
  EXPECT_EQ(p.assetName(p.scene), "INT. HOUSE");
}

// Runs once with a scene selected and once with nothing selected. The editor must follow the
// changed preference in both, while the inspector is rebuilt only when it has a selection to show.
TEST(ProjectWindow, ChangedPreferencesReachTheScreenplayEditorAndTheInspector) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  VQScreenplayEditorViewController *editor = windowControllerOf(*p.doc)->screenplayEditorWindowController()->screenplayEditorViewController();
  VQInspectorViewController *inspector = windowControllerOf(*p.doc)->inspectorViewController();
  for (const QList<VQStoryNodePtr> &selected : {QList<VQStoryNodePtr>{p.node(p.scene)}, QList<VQStoryNodePtr>{}}) {
    p.doc->selectNodes(selected, nullptr, false, QString());
    // The editor reads the heading preference again only when told of a change.
    VQScreenplayTextEditorViewController *text = editor->textEditorViewController();
    // Each pass flips whatever the editor holds at that moment, so the value left by the first
    // pass cannot satisfy the second.
    const bool bold = text->shouldBoldSceneHeaders;
    VQDefaults::standard().setBool(QStringLiteral("sceneHeadersBold"), !bold);
    // Counted after the selection was made, since selecting may itself rebuild the inspector.
    const int rebuilds = inspector->rebuildCount();
    // Unchanged preferences leave both alone.
    VQDocumentActions::prefsChanged(*p.doc, false);
    EXPECT_EQ(text->shouldBoldSceneHeaders, bold);
    EXPECT_EQ(inspector->rebuildCount(), rebuilds);
    // A shown selection is built again; with none there is nothing to build.
    VQDocumentActions::prefsChanged(*p.doc, true);
    EXPECT_EQ(text->shouldBoldSceneHeaders, !bold);
    EXPECT_EQ(inspector->rebuildCount(), rebuilds + (selected.isEmpty() ? 0 : 1));
  }
}

TEST(ProjectWindow, ArrowKeysMoveTheOutlineSelectionWithTheWindowShortcutsInstalled) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  VQWindowController *controller = windowControllerOf(*p.doc);
  ASSERT_TRUE(controller && controller->storyController());
  QWidget *window = controller->window();
  window->show();
  window->activateWindow();
  // Key events go through focus and window shortcuts, and both need an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  VQOutlineView *outline = controller->storyController()->view();
  // Expanded so that there is a row below the first one for the Down key to reach.
  outline->expandAll();
  outline->setFocus();
  const QModelIndex first = outline->model()->index(0, 0);
  outline->setCurrentIndex(first);
  ASSERT_TRUE(outline->hasFocus());

  // The window's playback items carry the same keys and are live once the
  // viewer shows the open tab's timeline; the focused outline keeps them.
  controller->projectWindow()->validateMenus();
  for (const char *action : {"gotoPreviousPOI:", "gotoNextPOI:", "stepBackward:", "stepForward:"})
    ASSERT_TRUE(controller->projectWindow()->menuAction(QLatin1String(action))) << action;
  VQTimelineTab *tab = p.doc->currentTimelineTab();
  // Read before the keys are sent, to show later that they did not step the playhead. Without an
  // open timeline tab the value stays invalid and the later check is skipped.
  const QVariant playhead = tab ? tab->currentState().value(QStringLiteral("VQInfoTimestamp")) : QVariant();
  // Capturing starts only now, so that lines logged while the window was being set up do not count
  // against the keys.
  VQLogCapture log;
  QTest::keyClick(outline, Qt::Key_Down);
  EXPECT_NE(outline->currentIndex(), first) << "Down moved the outline's selection";
  QTest::keyClick(outline, Qt::Key_Up);
  EXPECT_EQ(outline->currentIndex(), first) << "Up moved it back";
  if (tab) EXPECT_EQ(tab->currentState().value(QStringLiteral("VQInfoTimestamp")), playhead) << "the playhead stayed";
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
  window->close();
}

// Follows one rename through undo and redo. The label with the old and the new name moves from the
// Undo item to the Redo item and back, and the item without an action shows its plain title.
TEST(ProjectWindow, UndoAndRedoItemsNameTheEdit) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  VQWindowController *controller = windowControllerOf(*p.doc);
  ASSERT_TRUE(controller && controller->storyController());
  VQProjectWindow *window = controller->projectWindow();
  QAction *undo = window->menuAction("undo:");
  QAction *redo = window->menuAction("redo:");
  ASSERT_TRUE(undo && redo);
  // The titles and enabled states are brought up to date by validateMenus, so it has to run after
  // every edit, undo or redo before the items are read.
  window->validateMenus();
  EXPECT_EQ(undo->text(), "Undo");
  EXPECT_FALSE(undo->isEnabled());

  // A rename typed into the outline, as the user makes it.
  QLineEdit editor;
  editor.setText("Season One");
  // Hands the controller a line edit holding the new text, as at the end of editing in the
  // outline. No editor has to be opened in the view for this.
  controller->storyController()->controlTextShouldEndEditing(p.node(p.pilot), &editor);
  ASSERT_EQ(p.assetName(p.pilot), "Season One");
  window->validateMenus();
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->text(), "Undo Rename Pilot to Season One");
  EXPECT_EQ(redo->text(), "Redo");
  EXPECT_FALSE(redo->isEnabled());

  // Triggers the menu's own action and not the undo manager, so the path from the menu to the
  // document is tested too.
  undo->trigger();
  EXPECT_EQ(p.assetName(p.pilot), "Pilot");
  window->validateMenus();
  EXPECT_EQ(undo->text(), "Undo");
  EXPECT_EQ(redo->text(), "Redo Rename Pilot to Season One");
  redo->trigger();
  EXPECT_EQ(p.assetName(p.pilot), "Season One");
  window->validateMenus();
  EXPECT_EQ(undo->text(), "Undo Rename Pilot to Season One");
  EXPECT_EQ(redo->text(), "Redo");
}

TEST(ProjectWindow, EmptyPanesSayWhatGoesThere) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  VQWindowController *controller = windowControllerOf(*p.doc);
  // Later checks use isVisible, which is true in Qt only while the window around a widget is shown
  // as well.
  controller->window()->show();
  // Finds a pane's label by its object name, which ties that name to the pane's own accessor in
  // the check below.
  const auto placeholderOf = [](QObject *pane) { return pane->findChild<QLabel *>("placeholder"); };
  EXPECT_TRUE(controller->inspectorViewController()->view()->isVisible());

  // The viewer says so until there is a picture to show.
  VQPlayerViewController *player = controller->playerViewController();
  QLabel *viewer = player->emptyStateLabel();
  ASSERT_TRUE(viewer);
  EXPECT_EQ(placeholderOf(player->view()), viewer);
  EXPECT_EQ(viewer->text(), "Select a clip or open a timeline");
  // This viewer is never shown, so isVisible would be false in any case. isHidden tells whether
  // the label itself has been hidden.
  EXPECT_FALSE(VQPlayerViewController().emptyStateLabel()->isHidden()) << "a new viewer has nothing to show";
  p.doc->updateViewerWithAsset(p.asset(p.movie), 0);
  // Asserted first, because the label may only disappear once the viewer really has frames to
  // show.
  ASSERT_FALSE(player->framesInfo().isEmpty());
  EXPECT_FALSE(viewer->isVisible());
  // A selection with nothing to show brings it back.
  player->setFrameInfo({});
  EXPECT_TRUE(viewer->isVisible());
  // The label is back already, so this checks that an empty list, the other way of giving the
  // viewer nothing, keeps it there.
  player->setFramesInfo({});
  EXPECT_TRUE(viewer->isVisible());
  controller->window()->close();
}

// A project's window comes back at the size and place it had when the
// project was closed; another project keeps its own.
// Chooses a menu bar item with the mouse, as a user does.
bool chooseFromMenuBar(QMenuBar *bar, const QString &menuTitle, const QString &itemTitle) {
  QAction *menuAction = nullptr;
  // text() returns a copy, so taking out the "&" that marks the shortcut letter does not change
  // the item itself.
  for (QAction *action : bar->actions())
    if (action->text().remove(QLatin1Char('&')) == menuTitle)
      menuAction = action;
  if (!menuAction)
    return false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
  // The click must have opened the very menu that was looked for. Any other popup, or none, counts
  // as a failure.
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  if (!menu || menu != menuAction->menu())
    return false;
  for (QAction *item : menu->actions())
    if (item->text().remove(QLatin1Char('&')) == itemTitle && item->isEnabled()) {
      // The function returns right after the click, because the chosen item may close the window
      // that owns this menu, and the loop must not go on over its actions.
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
      return true;
    }
  // An item that is absent or disabled ends here. The menu is closed so that no open popup catches
  // the events that follow.
  menu->close();
  return false;
}

TEST(ProjectWindow, ItsSizeAndPlaceComeBackWhenTheProjectIsClosedFromTheMenuAndReopened) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Yard.vqproj"), other = dir.filePath("Field.vqproj");
  // The nodes and tags are given the package's name, so opening has nothing to rename.
  saveProject(path, "Yard", "Yard");
  saveProject(other, "Field", "Field");
  ScriptedPresenterScope scope;
  VQAppDelegate delegate;
  VQProjectFrontEnd frontEnd(&delegate);
  // Opens a project and waits until its window is on screen. It returns null if a step fails,
  // which lets the test stop with an assertion.
  const auto openWindow = [&](const QString &at) -> VQProjectWindow * {
    QString error;
    if (!frontEnd.openProject(at, &error) || !spinUntil([&] { return frontEnd.documentCount() > 0; }))
      return nullptr;
    VQProjectWindow *window = windowControllerOf(*frontEnd.documentAt(frontEnd.documentCount() - 1))->projectWindow();
    window->show();
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
  };
  // Where the window manager put the window after the user moved and sized it.
  const QRect placed(130, 90, 1010, 640);
  VQProjectWindow *window = openWindow(path);
  ASSERT_TRUE(window);
  window->setGeometry(placed);
  // A window system may apply a new geometry with a delay, and closing before that would store the
  // wrong size and place.
  ASSERT_TRUE(spinUntil([&] { return window->geometry() == placed; }));
  ASSERT_TRUE(chooseFromMenuBar(window->menuBar(), QStringLiteral("File"), QStringLiteral("Close")));
  // The old window belongs to the closed project, so the pointer is not used again until it is set
  // to the reopened one.
  ASSERT_TRUE(spinUntil([&] { return frontEnd.documentCount() == 0; }));

  window = openWindow(path);
  ASSERT_TRUE(window);
  // Nothing in the test places the reopened window, so this size and place can only have been
  // remembered.
  EXPECT_EQ(window->geometry(), placed);
  VQProjectWindow *second = openWindow(other);
  ASSERT_TRUE(second);
  EXPECT_NE(second->geometry(), placed) << "the other project has its own";
  EXPECT_TRUE(frontEnd.closeAllForQuit());
}
