// The library pane on a real document: which commands its menus enable, the
// names and titles of added nodes, what removal does to each kind of node and
// when it asks first, renaming, view settings as undo steps, which
// notifications it follows, searching, the toolbar at narrow widths.

#include "browser/VQAssetViewState.h"
#include "browser/VQLibraryListViewController.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryToolbarView.h"
#include "browser/VQLibraryViewController.h"
#include "document_test_support.h"
#include "library_pane_fixture.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "timeline_model_fixtures.h"
#include "ui/VQOutlineView.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_timeline.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// One title per notification, in order of arrival. A notification without a title gives an empty
// string, so the count still equals the number sent.
QStringList titles(const NoteRecorder &notes) {
  QStringList result;
  for (const VQNotification &note : notes.notes) result << note.userInfo.value("title").toString();
  return result;
}
} // namespace

// Each row sets selection and tags anew before asking, since one pane serves the whole table and
// would carry the last row's state over.
TEST(LibraryPaneMenus, ValidationByNodeKindSelectionAndTagMode) {
  PaneProject p;
  const struct {
    QString node; // empty: no node
    QString action;
    // Size of the selection, which can differ from the one node the menu is asked on: with 2,
    // opening in the timeline, adding a group and renaming are off.
    int selected;
    bool tagMode;
    bool enabled;
  } cases[] = {
      {"bin", "addMediaFolder:", 1, false, true},   {"bin", "removeItem:", 1, false, false},
      {"bin", "addFile:", 1, false, true},          {"folder", "renameItem:", 1, false, true},
      {"folder", "addShotNode:", 1, false, false},  {"scene", "addShotNode:", 1, false, true},
      {"shot", "addShotNode:", 1, false, true},     {"pilot", "addShotNode:", 1, false, false},
      {"pilot", "addSceneNode:", 1, false, true},   {"film", "addShowNode:", 1, false, true},
      {"scene", "addShowNode:", 1, false, false},   {"cut", "addShowNode:", 1, false, true},
      {"film", "removeItem:", 1, false, false},     {"scene", "removeItem:", 1, false, true},
      {"scene", "openItemInTimeline:", 1, false, true}, {"scene", "openItemInTimeline:", 2, false, false},
      {"scene", "addGroup:", 2, false, false},      {"scene", "renameItem:", 2, false, false},
      {"film", "addStoryGroup:", 1, false, true},   {"scene", "addStoryGroup:", 1, false, false},
      {"scene", "enableItem:", 1, true, false},     {"scene", "resetTag:", 1, true, true},
      {"", "addFile:", 0, false, true},             {"", "removeItem:", 0, false, false},
      {"", "openItemInTimeline:", 0, false, false}, {"", "showAssets:", 0, false, false},
  };
  const QMap<QString, QString> ids{{"bin", p.bin}, {"folder", p.folder}, {"scene", p.scene}, {"shot", p.shot},
                                   {"pilot", p.pilot}, {"film", p.film}, {"cut", p.cut}};
  for (const auto &c : cases) {
    const VQStoryNodePtr node = c.node.isEmpty() ? nullptr : p.node(ids.value(c.node));
    QList<VQStoryNodePtr> selection;
    // The node itself comes first and the shot fills the remaining places: "scene" with 2 gives
    // scene and shot, "" with 0 gives an empty selection.
    for (int i = 0; i < c.selected; ++i) selection << (i == 0 && node ? node : p.node(p.shot));
    p.pane->selection = selection;
    p.pane->selectTags(c.tagMode ? QList<VQTagNodePtr>{p.doc->story()->tags()} : QList<VQTagNodePtr>{});
    // Without a node an invalid QVariant is passed, as for a menu opened on no row; importing a
    // file is still allowed there.
    EXPECT_EQ(p.pane->validateAction(c.action, node ? QVariant::fromValue(node) : QVariant()), c.enabled)
        << c.node.toStdString() << " " << c.action.toStdString() << " selected " << c.selected;
  }
}

TEST(LibraryPaneMenus, TitlesOrderAndGearExtras) {
  PaneProject p;
  const VQStoryNodePtr clip = p.node(p.clip);
  QStringList context;
  // The flag picks the menu: true gives the item's context menu, false the gear menu with its
  // extra entries.
  for (QAction *a : p.pane->menuForItem(QVariant::fromValue(clip), true, nullptr)->actions())
    if (!a->isSeparator()) context << a->text();
  EXPECT_EQ(context, (QStringList{"Add Show", "Add Scene", "Add Shot", "Add Story Group", "Add Group", "Add Story Arc",
                                  "Open in Timeline", "Open \"take.mov\" in Trim Window", "Rename \"take.mov\"",
                                  "Duplicate \"take.mov\"", "Delete \"take.mov\"", "Import File...",
                                  "Export \"take.mov\""}));
  const QList<QAction *> gear = p.pane->menuForItem(QVariant::fromValue(p.node(p.bin)), false, nullptr)->actions();
  // The first gear entry has no text, so the loop below must drop textless entries as well as
  // disabled ones.
  EXPECT_TRUE(gear.first()->text().isEmpty());
  EXPECT_EQ(gear.last()->text(), "Structure Only");
  EXPECT_TRUE(gear.last()->isChecked()) << "assets are hidden in a new project";
  QStringList enabled;
  for (QAction *a : gear)
    if (a->isEnabled() && !a->text().isEmpty()) enabled << a->text();
  EXPECT_EQ(enabled, (QStringList{"Add Media Folder", "Import File...", "Structure Only"}));
}

TEST(LibraryPaneCommands, AddedNodesNamesPlacesAndTitles) {
  PaneProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // New shots are named after the scene's index and a letter. The scene holds one shot already, so
  // the next two are B and C.
  const QString index = p.node(p.scene)->projectIndexStr();
  const std::pair<QString, QString> adds[] = {{"addShotNode:", p.scene},  {"addShotNode:", p.shot},
                                              {"addGroup:", p.film},      {"addGroup:", p.film},
                                              {"addSceneNode:", p.scene}, {"addMediaFolder:", p.bin},
                                              {"addArc:", p.film}};
  const QMap<QString, QString> menuTitles{{"addShotNode:", "Add Shot"},       {"addGroup:", "Add Group"},
                                          {"addSceneNode:", "Add Scene"},     {"addMediaFolder:", "Add Media Folder"},
                                          {"addArc:", "Add Story Arc"}};
  for (const auto &[action, id] : adds) {
    p.pane->addNode(action, p.menuItem(QVariant::fromValue(p.node(id)), menuTitles[action]));
    // Closes the event, so that the next addition becomes an undo step of its own instead of
    // joining this one.
    endEvent();
  }
  // "Cut" is a group already; the bin's folder is named otherwise.
  EXPECT_EQ(titles(notes), (QStringList{"Add Shot: Shot " + index + "B", "Add Shot: Shot " + index + "C",
                                        "Add Group: Group 2", "Add Group: Group 3",
                                        "Add Scene: INT. LOCATION - TIME", "Add MediaFolder: Folder 1",
                                        "Add ArcClip: Story Arc 1"}));
  // A new scene goes right after the scene it was asked on.
  EXPECT_EQ(p.childNames(p.pilot), (QStringList{"INT. HOUSE", "INT. LOCATION - TIME"}));
  // Each addition is one undo step.
  int steps = 0;
  // Undoing until nothing is left and counting shows seven steps for seven additions; two steps
  // for one addition, or one for two, would change the number.
  while (p.doc->undoManager()->canUndo()) {
    p.doc->undoManager()->undo();
    ++steps;
  }
  EXPECT_EQ(steps, 7);

  // Shot letters run on past Z as AA, AB.
  auto parent = std::make_shared<VQStoryNode>();
  parent->setData({{"name", "S"}, {"level", "Scene"}});
  // The 26 letters A to Z and then AA make 27 shots, so the next is AB. The children's names hold
  // numbers only: the letter comes from their count.
  for (int i = 0; i < 27; ++i) {
    auto child = std::make_shared<VQStoryNode>();
    child->setData({{"name", QStringLiteral("Shot %1").arg(i)}, {"level", "Shot"}});
    parent->addChild(child);
  }
  EXPECT_TRUE(VQLibraryViewController::newNodeName("Shot", "Shot", parent).endsWith("AB"));
}

// Keys go through Qt's own event path, not straight to addNode, so the shortcut, the focus and the
// menu's validation are tested together.
TEST(LibraryPaneCommands, TheAddKeysTheItemMenuShowsActWithTheOutlineFocused) {
  PaneProject p;
  QWidget *window = windowControllerOf(*p.doc)->window();
  window->resize(1400, 900);
  window->show();
  // Shortcuts are only delivered in an active window, so the test stops if the window does not
  // become active.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  VQOutlineView *outline = p.pane->mainStoryView;
  // The row is scrolled into view first, since a click at the centre of a row outside the viewport
  // would miss it. Clicking, unlike setting the selection, also goes through the outline's own
  // mouse handling.
  const auto click = [&](const QString &id) {
    const QModelIndex row = p.pane->storyCtrl->indexForNode(p.node(id));
    outline->scrollTo(row);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(row).center());
  };
  const struct {
    const char *on;
    Qt::Key key;
    // A null title with a menu title means one notification whose text is not compared; both null
    // means the key must do nothing.
    const char *menuTitle, *title; // the item shown with the key; the undo title, or none
  } cases[] = {{"scene", Qt::Key_2, "Add Scene", "Add Scene: INT. LOCATION - TIME"},
               {"scene", Qt::Key_3, "Add Shot", nullptr},
               {"film", Qt::Key_5, "Add Group", "Add Group: Group 2"},
               {"pilot", Qt::Key_3, nullptr, nullptr}};
  for (const auto &c : cases) {
    const QString id = QString::fromLatin1(c.on) == "scene" ? p.scene : QString::fromLatin1(c.on) == "film" ? p.film : p.pilot;
    click(id);
    ASSERT_EQ(p.pane->selectedNode, p.node(id)) << c.on;
    if (c.menuTitle) {
      QAction *shown = p.menuItem(QVariant::fromValue(p.node(id)), QString::fromLatin1(c.menuTitle));
      ASSERT_TRUE(shown) << c.menuTitle;
      EXPECT_EQ(shown->shortcut(), QKeySequence(Qt::CTRL | c.key)) << c.menuTitle;
    }
    // A new recorder for each key, so that titles holds what this key press sent and nothing from
    // earlier rows.
    NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
    endEvent();
    if (c.title)
      EXPECT_EQ(titles(notes), QStringList{QString::fromLatin1(c.title)}) << c.on;
    else if (c.menuTitle)
      EXPECT_EQ(titles(notes).size(), 1) << c.on;
    else
      EXPECT_TRUE(titles(notes).isEmpty()) << c.on << ": disabled in the menu, nothing done";
  }
  EXPECT_EQ(p.childNames(p.pilot), (QStringList{"INT. HOUSE", "INT. LOCATION - TIME"}));
  EXPECT_EQ(p.childNames(p.scene).size(), 2) << "Shot 1A and the added shot";
}

TEST(LibraryPaneCommands, RemovalKindsAndTheDeleteMediaQuestion) {
  ScriptedPresenterScope scope;
  // The setting outlives this project, so it is set here to make the question appear and put back
  // at the end, after the ticked box has turned it on.
  VQDefaults::standard().setBool("hideDeleteMediaDialog", false);
  PaneProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // Refused nodes stay and send nothing.
  p.pane->selection = {p.node(p.film), p.node(p.bin)};
  p.pane->removeItem();
  EXPECT_TRUE(notes.notes.isEmpty());
  EXPECT_EQ(p.pane->selection.size(), 2);

  // Media a timeline uses: asked first; Cancel changes nothing at all.
  ASSERT_EQ(p.doc->timelinesUsingAsset(p.node(p.clip)->asset()).size(), 1);
  p.pane->selection = {p.node(p.clip)};
  // Empties the undo stack, so that canUndo below tells about the cancelled removal alone.
  p.doc->undoManager()->removeAllActions();
  // Button 1 is Cancel, true ticks the box, and there is no text. The box counts even though the
  // removal is cancelled.
  scope.presenter.answerAlert({1, true, {}});
  p.pane->removeItem();
  EXPECT_TRUE(p.childNames(p.bin).contains("take.mov"));
  EXPECT_TRUE(notes.notes.isEmpty());
  EXPECT_FALSE(p.doc->undoManager()->canUndo());
  // The ticked box is kept: the next removal does not ask.
  EXPECT_TRUE(VQDefaults::standard().boolForKey("hideDeleteMediaDialog"));
  p.pane->selection = {p.node(p.clip)};
  p.pane->removeItem();
  EXPECT_FALSE(p.childNames(p.bin).contains("take.mov"));
  // A scene with its own shot: only the scene goes, the shot stays selected.
  p.pane->selection = {p.node(p.scene), p.node(p.shot)};
  p.pane->removeItem();
  EXPECT_EQ(p.childNames(p.pilot), QStringList{});
  // Two titles, for the clip and the scene: the refused and the cancelled removal sent none.
  ASSERT_EQ(titles(notes).size(), 2);
  EXPECT_EQ(titles(notes)[1], "Delete 1 Assets:  INT. HOUSE");
  EXPECT_TRUE(p.pane->selection.contains(p.node(p.shot)));

  VQDefaults::standard().setBool("hideDeleteMediaDialog", false);
}

TEST(LibraryPaneCommands, RenameRefusesBlankNames) {
  ScriptedPresenterScope scope;
  PaneProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  p.pane->setViewedNode(p.node(p.scene), nullptr);
  for (const QString &typed : {QStringLiteral("   "), QStringLiteral("\t")}) {
    scope.presenter.answerAlert({0, false, typed});
    p.pane->renameItem();
  }
  EXPECT_TRUE(notes.notes.isEmpty());
  scope.presenter.answerAlert({1, false, "EXT. YARD"}); // CANCEL
  p.pane->renameItem();
  scope.presenter.answerAlert({0, false, "INT. HOUSE"}); // the same name still sends
  p.pane->renameItem();
  // Of four answers one gets through: the two blank names and the cancelled one send nothing.
  EXPECT_EQ(titles(notes), QStringList{"Rename INT. HOUSE to INT. HOUSE"});
}

TEST(LibraryPaneSettings, EachChangeIsOneUndoStepAndUndoRestoresTheView) {
  PaneProject p;
  auto *undo = p.doc->undoManager();
  // Opening a project may have left steps behind; without clearing them the last check could not
  // show that just two were made.
  undo->removeAllActions();
  EXPECT_TRUE(p.pane->isIconViewShown()) << "a new project shows the grid";
  p.pane->iconOrListButtonClicked();
  EXPECT_FALSE(p.pane->isIconViewShown());
  EXPECT_EQ(p.doc->story()->uiSettings().value("iconView"), false);
  // Ends the event between the two changes; otherwise they could merge into one step and the first
  // undo would restore both.
  endEvent();
  p.pane->filterPopoverChanged({"video"});
  EXPECT_EQ(p.doc->story()->uiSettings().value("typeFilter").toStringList(), QStringList{"video"});
  endEvent();
  // The first undo takes back the filter alone, and it must reach both places that hold it, the
  // pane and the toolbar.
  undo->undo();
  EXPECT_EQ(p.pane->assetFilter, QStringList{"all"});
  EXPECT_EQ(p.pane->toolbarView->typeState(), QStringList{"all"});
  undo->undo();
  EXPECT_TRUE(p.pane->isIconViewShown());
  EXPECT_FALSE(undo->canUndo());
}

TEST(LibraryPaneRouting, OnlyItsOwnDocumentsNotificationsAndSearch) {
  PaneProject p, other;
  const int before = p.pane->refreshes;
  // Both documents post through one shared centre, so the pane must tell them apart by the sender.
  VQNotificationCenter::defaultCenter().post(VQLibraryDidChangeNotification, other.doc.get(), {});
  EXPECT_EQ(p.pane->refreshes, before);
  VQNotificationCenter::defaultCenter().post(VQLibraryDidChangeNotification, p.doc.get(), {});
  EXPECT_EQ(p.pane->refreshes, before + 1);

  // Search filters both views; an empty text shows everything again.
  p.pane->setViewedNode(p.node(p.bin), nullptr);
  // The list is shown while searching, yet the hidden grid must take the filter too, so that
  // switching views keeps the search.
  p.pane->showIconView(false);
  EXPECT_EQ(p.pane->listCtrl->rowCount(), 2);
  // Upper case against "take.mov": the search ignores case and leaves one of the two rows.
  p.pane->toolbarView->assetSearch->setText("TAKE");
  EXPECT_EQ(p.pane->listCtrl->rowCount(), 1);
  EXPECT_EQ(p.pane->listCtrl->nodeForIndex(p.pane->listCtrl->index(0, 0))->name(), "take.mov");
  EXPECT_EQ(p.pane->iconCtrl->searchFilter(), "TAKE");
  p.pane->toolbarView->assetSearch->clear();
  EXPECT_EQ(p.pane->listCtrl->rowCount(), 2);
}

// The bar is never shown, so isHidden is asked: it reports the widget's own state, while isVisible
// would be false for children of an unshown parent whatever fits.
TEST(LibraryPaneToolbar, HidesWhatDoesNotFit) {
  VQLibraryToolbarView bar;
  bar.storyPathPopupButton->setText("Film");
  bar.infoLabel->setText("2 items selected");
  bar.resize(1200, 30);
  bar.updateButtonVisibility();
  for (QWidget *w : {(QWidget *)bar.importButton, (QWidget *)bar.exportButton, (QWidget *)bar.storyPathPopupButton,
                     (QWidget *)bar.thumbnailSizeButton})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_TRUE(bar.treeOrLeafButton->isHidden()) << "never shown, with room or without";
  bar.resize(330, 30);
  bar.updateButtonVisibility();
  EXPECT_FALSE(bar.importButton->isHidden()) << "the most wanted control stays longest";
  EXPECT_TRUE(bar.treeOrLeafButton->isHidden());
  EXPECT_TRUE(bar.exportButton->isHidden());
  // The list has no thumbnail size.
  bar.resize(1200, 30);
  // The width is 1200 again, so only the icon mode can hide the size button.
  bar.setIconMode(false);
  bar.updateButtonVisibility();
  EXPECT_TRUE(bar.thumbnailSizeButton->isHidden());
  // Searching gives the field the path's and the info's room.
  bar.setSearchExpanded(true);
  // setSearchExpanded applies the change itself: no updateButtonVisibility call is needed, and the
  // full width does not bring the two back.
  EXPECT_TRUE(bar.infoLabel->isHidden());
  EXPECT_TRUE(bar.storyPathPopupButton->isHidden());
}
