// The library pane's lists and smart lists, the row a new node is selected
// on, the space bar going to the window, live edits patched into the
// selection without reloading, and the thumbnail size popover.

#include "browser/VQAssetViewState.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryListViewController.h"
#include "browser/VQLibraryToolbarView.h"
#include "browser/VQLibraryViewController.h"
#include "document_test_support.h"
#include "library_pane_fixture.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "browser/VQTagController.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "timeline_model_fixtures.h"
#include "ui/VQOutlineView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
// A separator comes out as "-", so one list comparison checks the entries, their order and their
// grouping at once.
QStringList texts(QMenu *menu) {
  QStringList result;
  for (QAction *item : menu->actions()) result << (item->isSeparator() ? QStringLiteral("-") : item->text());
  return result;
}

// Looks at the direct children of the root alone, so a tag nested deeper is not found. Gives null
// when the name is missing; callers that use the result without a check rely on the tag being in
// the fixture.
VQTagNodePtr paneListTagNamed(const VQTagNodePtr &root, const QString &name) {
  for (const VQTagNodePtr &tag : root->children())
    if (tag->name == name) return tag;
  return nullptr;
}

// The window the pane sits in: records the keys that reach it.
class KeyRecordingWindow : public QWidget {
public:
  // Key codes in the order they arrive, so both the number of keys passed on and their sequence
  // can be compared.
  QList<int> keys;

protected:
  // Qt hands a key press that a widget ignores to its parent. An entry here therefore means the
  // view that got the event first, and the widgets between, let it through.
  void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};
} // namespace

TEST(LibraryPaneLists, TheListsMenuListsMediaFoldersInStoryOrder) {
  PaneProject p(true);
  QMenu *menu = p.pane->buildListSubMenu();
  EXPECT_EQ(texts(menu), (QStringList{"Create List", "-", "Lists", "Dailies", "Sound"}));
  EXPECT_FALSE(menuItemTitled(menu, "Lists")->isEnabled()) << "a sub-heading";
  EXPECT_TRUE(menuItemTitled(menu, "Sound")->isEnabled());
  menuItemTitled(menu, "Sound")->trigger();
  // One trigger has to move two things: the node the pane holds as selected and the root shown by
  // the icon view.
  EXPECT_EQ(p.pane->selectedNode, p.node(p.sound));
  EXPECT_EQ(p.pane->iconCtrl->viewRoot(), p.node(p.sound));

  // Without media folders the list says so.
  LibraryBuilder bare;
  // A project with a show and no media folder, so the menu has nothing to list under its heading
  // and puts one disabled entry there instead.
  const QString root = bare.add({}, "Film", "Project");
  bare.add(root, "Pilot", "Show");
  auto doc = documentWithLibrary(bare.build());
  doc->makeWindowControllers();
  QMenu *empty = windowControllerOf(*doc)->libraryViewController()->buildListSubMenu();
  EXPECT_EQ(texts(empty), (QStringList{"Create List", "-", "<empty>"}));
  EXPECT_FALSE(empty->actions().last()->isEnabled());
}

TEST(LibraryPaneLists, SmartListsRememberTheNodeAndTagsAndBringThemBack) {
  PaneProject p(true);
  auto *undo = p.doc->undoManager();
  // Starts from an empty undo stack, so the canUndo() check further down answers for the smart
  // lists alone.
  undo->removeAllActions();
  const std::shared_ptr<VQStory> story = p.doc->sharedStory();

  // Nothing viewed: no smart list.
  p.pane->setViewedNode(nullptr, nullptr);
  p.pane->addSmartList();
  EXPECT_TRUE(story->smartLists().isEmpty());

  const VQTagNodePtr props = paneListTagNamed(story->tags(), "Props");
  ASSERT_TRUE(props);
  // State 1 makes the tag active. The smart list stores the tags that are active at the moment it
  // is added, so this must come before the menu item is triggered.
  props->state = 1;
  p.pane->setViewedNode(p.node(p.scene), nullptr);
  QMenu *menu = p.pane->listsMenu();
  EXPECT_FALSE(menuItemTitled(menu, "Create List")) << "the toolbar's menu leaves out the item that does nothing";
  // The first list is added through the menu and the second by a direct call; both must end up in
  // the same story list and share one numbering, 001 then 002.
  menuItemTitled(menu, "Add Smart List")->trigger();
  p.pane->setViewedNode(p.node(p.folder), nullptr);
  p.pane->addSmartList();
  ASSERT_EQ(story->smartLists().size(), 2);
  // Each smart list is a map with the keys "name", "node" and "tags". The last two hold pointers
  // to the story's own node and tag objects, which is why they are compared by identity below.
  const QVariantMap first = story->smartLists().first().toMap();
  EXPECT_EQ(first.value("name").toString(), "Smart List 001");
  EXPECT_EQ(story->smartLists().last().toMap().value("name").toString(), "Smart List 002");
  EXPECT_EQ(first.value("node").value<VQStoryNodePtr>(), p.node(p.scene));
  EXPECT_EQ(first.value("tags").value<QList<VQTagNodePtr>>(), QList<VQTagNodePtr>{props});
  EXPECT_FALSE(undo->canUndo()) << "a smart list is no undo step";

  // Applying the first puts its tags and node back.
  props->state = 0;
  // The active tags now differ from the stored ones in both directions: Props is off and Camera is
  // on. Getting exactly {Props} back proves that applying a list also switches off tags it does
  // not hold.
  paneListTagNamed(story->tags(), "Camera")->state = 1;
  menu = p.pane->listsMenu();
  EXPECT_EQ(texts(menu), (QStringList{"Lists", "Dailies", "Sound", "-", "Smart Lists", "Smart List 001",
                                      "Smart List 002", "-", "Add Smart List"}));
  menuItemTitled(menu, "Smart List 001")->trigger();
  EXPECT_EQ(p.pane->selectedNode, p.node(p.scene));
  EXPECT_EQ(story->activeTags(), QList<VQTagNodePtr>{props});

  // The toolbar's button: a node chosen in the story outline, the list added
  // from its menu, which shows it when it opens again.
  p.doc->selectNodes({p.node(p.pilot)}, p.pane->mainStoryView, true, "selected.storyNode");
  // The selection was made through the document with the outline as its sender, and the pane has
  // to take it over as its own node before a smart list can store it.
  EXPECT_EQ(p.pane->selectedNode, p.node(p.pilot));
  QMenu *button = p.pane->toolbarView->listsButton->menu();
  ASSERT_TRUE(button);
  // Emitting aboutToShow() stands in for opening the menu, which is when its items are filled in.
  // It is sent again after the list is added, because the items from the first time do not include
  // it.
  emit button->aboutToShow();
  menuItemTitled(button, "Add Smart List")->trigger();
  emit button->aboutToShow();
  EXPECT_TRUE(menuItemTitled(button, "Smart List 003"));
}

TEST(LibraryPaneLists, ANewNodeIsSelectedOnItsRowInTheOutlineOrTheList) {
  PaneProject p(true);
  VQOutlineView *outline = p.pane->mainStoryView;
  VQStoryController *ctrl = p.pane->storyCtrl;
  // Gives null unless exactly one row is selected, so a leftover second selection fails the
  // comparisons just as a missing one does.
  auto selectedInOutline = [&] {
    const QModelIndexList rows = outline->selectionModel()->selectedRows();
    return rows.size() == 1 ? ctrl->nodeForIndex(rows.first()) : nullptr;
  };
  // Takes the path a user takes: the menu for the viewed node, then its item. endEvent() runs
  // before the caller looks at the tree, so the selection is read after the turn has ended.
  auto addFromGear = [&](const QString &title) {
    const QVariant viewed = QVariant::fromValue(p.pane->selectedNode);
    QMenu *menu = p.pane->menuForItem(viewed, false, nullptr);
    QAction *item = menuItemTitled(menu, title);
    ASSERT_TRUE(item) << title.toStdString();
    item->trigger();
    endEvent();
  };
  // With everything expanded, child positions and visible rows differ: the new scene is child 1 of
  // the pilot but sits two rows below the first scene, because that scene's shot lies between
  // them.
  outline->expandAll();

  // A scene after the viewed scene, whose shot is shown below it: the row
  // after the shot.
  p.pane->setViewedNode(p.node(p.scene), nullptr);
  addFromGear("Add Scene");
  ASSERT_EQ(p.node(p.pilot)->children().size(), 2);
  EXPECT_EQ(selectedInOutline(), p.node(p.pilot)->children().value(1));

  // A shot on the viewed scene: the scene opens and its new last row is chosen.
  p.pane->setViewedNode(p.node(p.scene), nullptr);
  // Collapsed on purpose: the new shot's row can be shown as selected only if adding it opens the
  // scene again.
  outline->collapse(ctrl->indexForNode(p.node(p.scene)));
  addFromGear("Add Shot");
  ASSERT_EQ(p.node(p.scene)->children().size(), 2);
  EXPECT_EQ(selectedInOutline(), p.node(p.scene)->children().value(1));
  // The name is built from the scene's index string and a letter for the position, so the second
  // shot of the scene ends in "B".
  EXPECT_EQ(selectedInOutline()->name(), "Shot " + p.node(p.scene)->projectIndexStr() + "B");

  // On a node the pane does not view, the asset list selects it.
  p.pane->setViewedNode(p.node(p.pilot), nullptr);
  p.pane->showIconView(false);
  // The menu is asked for the scene while the pane views the pilot, so the new node appears among
  // the listed children and the list has to select it, not the outline.
  QMenu *menu = p.pane->menuForItem(QVariant::fromValue(p.node(p.scene)), true, p.pane->listView);
  menuItemTitled(menu, "Add Scene")->trigger();
  endEvent();
  ASSERT_EQ(p.node(p.pilot)->children().size(), 3);
  // The new scene goes directly behind the clicked one. It takes index 1 and pushes the scene
  // added earlier in this test to index 2.
  EXPECT_EQ(p.pane->listCtrl->selectedNodes(), QList<VQStoryNodePtr>{p.node(p.pilot)->children().value(1)});
}

TEST(LibraryPaneKeys, TheSpaceBarGoesToTheWindowNotTheOutlines) {
  PaneProject p(true);
  KeyRecordingWindow window;
  // As a child of the recording window, the pane's view passes ignored key presses up to it.
  p.pane->view()->setParent(&window);
  p.pane->mainStoryView->expandAll();
  const QModelIndex scene = p.pane->storyCtrl->indexForNode(p.node(p.scene));
  p.pane->mainStoryView->selectItem(scene);
  // Qt's item views act on the current item when space is pressed, so a row is made current as
  // well as selected. Without one, the unchanged selection below would prove little.
  p.pane->mainStoryView->setCurrentIndex(scene);
  const QModelIndexList before = p.pane->mainStoryView->selectionModel()->selectedRows();
  for (QWidget *view : std::initializer_list<QWidget *>{p.pane->mainStoryView, p.pane->mainTagView, p.pane->listView}) {
    // A new event for each view, since the accepted flag stays on the event object and would carry
    // over from one view to the next.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(view, &space);
  }
  EXPECT_EQ(window.keys, (QList<int>{Qt::Key_Space, Qt::Key_Space, Qt::Key_Space}));
  EXPECT_EQ(p.pane->mainStoryView->selectionModel()->selectedRows(), before);
  // Other keys stay with the views.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(p.pane->mainStoryView, &down);
  // Still the three spaces from before: the outline used the Down key itself and did not pass it
  // on.
  EXPECT_EQ(window.keys.size(), 3);
  // The window is declared after the project and so is destroyed first. It would delete the view
  // as its child while the pane still holds it, so the view is taken out beforehand.
  p.pane->view()->setParent(nullptr);
}

TEST(LibraryPaneRouting, LiveEditsPatchTheSelectionUnlessDraggingAndReloadNothing) {
  PaneProject p(true);
  const VQStoryNodePtr clip = p.node(p.clip);
  p.pane->showIconView(false);
  p.pane->updateSelection({clip}, false, p.pane->listView);
  const std::shared_ptr<VQAsset> asset = clip->asset();
  ASSERT_TRUE(asset);
  // Sends the document's change notice with just the three values the pane sorts by: what changed,
  // which phase of the mouse action it belongs to, and the objects concerned.
  auto post = [&](const QString &changeType, const QString &updateType, const QVariantList &list) {
    VQNotificationCenter::defaultCenter().post(VQLibraryDidChangeNotification, p.doc.get(),
                                               {{"changeType", changeType}, {"updateType", updateType}, {"AssetList", list}});
  };
  const QVariantList changed{VQVariantFromObject(asset)};
  // Setting up has already refreshed the views, so refreshes are compared with this starting
  // value. Patches are compared with plain numbers, which requires that the set-up makes none.
  const int refreshes = p.pane->refreshes;
  post("pinChanged", "dragEvent", changed);
  EXPECT_EQ(p.pane->patches, 0) << "a drag changes nothing in the pane";
  post("pinChanged", "clickEvent", changed);
  post("pinChanged", "releaseEvent", changed);
  // The click and the release each patch once; the drag before them added nothing.
  EXPECT_EQ(p.pane->patches, 2);
  // Assets of nodes not selected, and time changes, touch nothing.
  post("pinChanged", "clickEvent", {VQVariantFromObject(p.node(p.scene)->asset())});
  post("timeChanged", "clickEvent", changed);
  EXPECT_EQ(p.pane->patches, 2);
  EXPECT_EQ(p.pane->refreshes, refreshes) << "no view reloads";
  EXPECT_EQ(clip->asset()->handle(), asset->handle());
  // A story node of the selection is patched by its id; story nodes may be
  // new or gone (the screenplay sends its scenes so): the views reload.
  post("pinChanged", "clickEvent", {VQVariantFromObject(VQObject::newWithObject(clip->baseNode()))});
  EXPECT_EQ(p.pane->patches, 3);
  // The same post does both: it raises the patches from 2 to 3 and causes one reload, whereas the
  // asset posts above caused none.
  EXPECT_EQ(p.pane->refreshes, refreshes + 1);
}

TEST(LibraryPaneToolbar, TheThumbnailSizeOpensAPopoverWithTheSlider) {
  PaneProject p(true);
  VQLibraryToolbarView *bar = p.pane->toolbarView;
  bar->resize(1200, 30);
  p.pane->showIconView(true);
  // isHidden() looks at the widget's own flag and works although the bar is not on screen;
  // isVisible() on the popover tells whether it has really been opened.
  EXPECT_FALSE(bar->thumbnailSizeButton->isHidden());
  EXPECT_FALSE(bar->thumbnailSizePopover->isVisible());
  bar->thumbnailSizeButton->click();
  EXPECT_TRUE(bar->thumbnailSizePopover->isVisible());
  EXPECT_TRUE(bar->thumbnailSizePopover->isAncestorOf(bar->thumbnailSlider));
  bar->thumbnailSlider->setValue(100);
  // Moving the slider has to reach the icon view at once, with no need to close the popover first.
  EXPECT_EQ(p.pane->iconCtrl->tileSize(), QSize(300, 189));
  bar->thumbnailSizePopover->hide();
  p.pane->showIconView(false);
  EXPECT_TRUE(bar->thumbnailSizeButton->isHidden()) << "the list has no thumbnail size";
}
