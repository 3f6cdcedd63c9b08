/*
 * Checks that menu items agree with the state of a project window: its panes, its screenplay
 * window, its undo stack, its missing media and its viewer. Most tests build a window over a stub
 * document and send it command strings such as "hideLibrary:", while the playback test uses a full
 * editor project. Commands change the window, but items take on a new title, action or enabled
 * state when they are validated. Each check therefore validates first and reads the item
 * afterwards.
 */
#include "editor_project.h"

#include "document/VQFrameRequests.h"
#include "kit/VQScriptedPresenter.h"
#include "kit/VQUndoManager.h"
#include "kit/VQViewController.h"
#include "shell/VQDocumentMenuCommands.h"
#include "shell/VQProjectWindowDocument.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "ui/VQTabView.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A document with just enough behind it to open a window. The object and undo manager it hands out
// are its own members, so it has to outlive the window that points at it. Tests flip missing
// directly to change what the next validation sees.
struct StandInProject : VQProjectWindowDocument {
  QObject object;
  VQUndoManager undo;
  bool missing = false;
  int closes = 0;
  QObject *documentObject() override { return &object; }
  QString displayName() const override { return QStringLiteral("/projects/Harbour.vqproj"); }
  VQUndoManager *undoManager() override { return &undo; }
  bool hasMissingAssets() const override { return missing; }
  void saveDocument() override {}
  bool closeDocument() override {
    ++closes;
    return true;
  }
  void showProjectSettings() override {}
  void showPreferences() override {}
  QWidget *makeLibraryView(QWidget *) override { return nullptr; }
};

// The window takes the address of project, so project must stay declared before it: it is then
// built first and destroyed last.
struct Window {
  Window() : window(&project) {
    window.show();
    // Items are keyed by pane: "hideInspector:" loses its colon and its first four letters and
    // becomes "Inspector". "reconnectMedia:" has no hide or show prefix, so its key is
    // "reconnectMedia".
    for (const char *action : {"hideInspector:", "hideLibrary:", "hidePlayer:", "hideTimeline:",
                               "showScreenplayEditor:", "hideProjectEditor:", "reconnectMedia:"}) {
      auto *item = new QAction(&window);
      VQDocumentMenuCommands::setActionOf(item, QLatin1String(action));
      QString key = QLatin1String(action).chopped(1);
      if (key.startsWith("hide") || key.startsWith("show"))
        key = key.mid(4);
      items[key] = item;
    }
  }
  // An unknown key gives a null pointer, and the tests use the result unchecked, so pass only keys
  // filled in by the constructor.
  QAction *item(const char *pane) { return items.value(QLatin1String(pane)); }
  // Validation returns whether the item is enabled and also rewrites its title and action to match
  // the pane, so call it before reading either.
  bool validate(const char *pane) { return window.menuCommands()->validateMenuItem(item(pane)); }
  StandInProject project;
  VQProjectWindow window;
  QMap<QString, QAction *> items;
};

TEST(MenuCommands, OneItemPerPaneFollowsItsStateAndOnePaneAlwaysStays) {
  Window w;
  EXPECT_TRUE(w.validate("Inspector"));
  EXPECT_EQ(w.item("Inspector")->text(), QStringLiteral("Hide Inspector"));

  w.window.menuCommands()->perform("hideLibrary:");
  w.window.menuCommands()->perform("hidePlayer:");
  EXPECT_TRUE(w.validate("Inspector"));
  EXPECT_TRUE(w.validate("Timeline"));
  EXPECT_EQ(w.item("Timeline")->text(), QStringLiteral("Hide Timeline"));

  // The item was last validated while the inspector was showing, so the action it carries is still
  // the hiding one.
  w.window.menuCommands()->perform(VQDocumentMenuCommands::actionOf(w.item("Inspector")));
  EXPECT_TRUE(w.window.inspectorView()->isHidden());
  EXPECT_FALSE(w.validate("Timeline")) << "the last pane cannot be hidden";
  // The validation in the first check has to run before the other two. It turns the Library item,
  // for example, into "Show Library" with the action "showLibrary:".
  for (const char *pane : {"Inspector", "Library", "Player"}) {
    EXPECT_TRUE(w.validate(pane)) << pane;
    EXPECT_EQ(w.item(pane)->text(), QStringLiteral("Show %1").arg(pane));
    EXPECT_EQ(VQDocumentMenuCommands::actionOf(w.item(pane)), QStringLiteral("show%1:").arg(pane));
  }
  // Called for its effect on the title; the result is not needed.
  w.validate("ScreenplayEditor");
  EXPECT_EQ(w.item("ScreenplayEditor")->text(), QStringLiteral("Show Screenplay Editor"));
  w.validate("ProjectEditor");
  EXPECT_EQ(w.item("ProjectEditor")->text(), QStringLiteral("Hide Project Editor"));
}

TEST(MenuCommands, RestoreDefaultLayoutShowsEveryPaneAndBothWindows) {
  Window w;
  for (const char *action : {"hideLibrary:", "hidePlayer:", "hideInspector:", "hideTimeline:"})
    w.window.menuCommands()->perform(action);
  // The project window is hidden as well, so the restore has to bring back the window and not just
  // its panes.
  w.window.hide();
  w.window.menuCommands()->perform("restoreDefaultLayout:");
  // isHidden() reports a pane's own hidden flag, while isVisible() would also depend on its
  // parents. The cast gives the list one element type.
  for (QWidget *pane : {w.window.libraryView(), w.window.playerView(), w.window.inspectorView(),
                        static_cast<QWidget *>(w.window.timelineTabView())})
    EXPECT_FALSE(pane->isHidden()) << pane->objectName().toStdString();
  EXPECT_TRUE(w.window.isVisible());
  EXPECT_TRUE(w.window.screenplayWindow()->isVisible());
  w.validate("ScreenplayEditor");
  EXPECT_EQ(w.item("ScreenplayEditor")->text(), QStringLiteral("Hide Screenplay Editor"));
  w.window.menuCommands()->perform("hideScreenplayEditor:");
  EXPECT_FALSE(w.window.screenplayWindow()->isVisible());
}

TEST(MenuCommands, ReconnectNeedsMissingMediaAndTransportNeedsAViewer) {
  Window w;
  EXPECT_FALSE(w.validate("reconnectMedia"));
  // The window keeps a pointer to the project, so the changed flag shows at the next validation
  // without any notification.
  w.project.missing = true;
  EXPECT_TRUE(w.validate("reconnectMedia"));

  // A project without a viewer has nothing to move or play.
  w.window.validateMenus();
  for (const char *action : {"gotoNextPOI:", "stepForward:", "togglePlayback:"})
    EXPECT_FALSE(w.window.menuAction(QLatin1String(action))->isEnabled()) << action;
  EXPECT_TRUE(w.window.menuCommands()->perform("gotoNextPOI:")) << "known, and nothing happens";
}

TEST(MenuCommands, PlaybackItemsMoveTheTimelineTheViewerShows) {
  EditorProject p; // clip edges at 1, 2, 3, 4.48, 5, 6 and 8 s, 25 fps
  VQProjectWindow *window = windowControllerOf(*p.doc)->projectWindow();
  // Validates before every lookup, because enabled states and the Play or Pause title are only as
  // fresh as the last validation.
  const auto item = [window](const char *action) {
    window->validateMenus();
    return window->menuAction(QLatin1String(action));
  };
  const char *moves[] = {"gotoBgn:", "gotoEnd:", "gotoPreviousPOI:", "gotoNextPOI:", "stepBackward:", "stepForward:"};
  p.doc->clearSelection(QString(), nullptr); // the viewer shows the current timeline
  p.settle();
  ASSERT_TRUE(p.doc->viewerShowsTimeline());
  for (const char *action : moves)
    EXPECT_TRUE(item(action)->isEnabled()) << action;
  EXPECT_TRUE(item("togglePlayback:")->isEnabled());
  EXPECT_EQ(item("togglePlayback:")->text(), QStringLiteral("Play"));

  // The steps run in sequence, each from the playhead the one before left. One frame at 25 fps is
  // 0.04 s, so stepping back from the edge at 1 gives 0.96. Stepping forward at the end stays at
  // 8, and stepping back at the start stays at 0.
  const struct {
    const char *action;
    double playhead;
  } steps[] = {{"stepForward:", 0.04}, {"gotoNextPOI:", 1},   {"gotoNextPOI:", 2}, {"gotoPreviousPOI:", 1},
               {"stepBackward:", 0.96}, {"gotoEnd:", 8},      {"stepForward:", 8}, {"gotoBgn:", 0},
               {"stepBackward:", 0}};
  VQPlayerViewController *pane = windowControllerOf(*p.doc)->playerViewController();
  for (const auto &step : steps) {
    item(step.action)->trigger();
    p.settle();
    EXPECT_DOUBLE_EQ(p.tab->playhead(), step.playhead) << step.action;
    EXPECT_DOUBLE_EQ(pane->frameInfo().value(VQInfoTimestamp).toDouble(), step.playhead)
        << step.action << ": the viewer follows";
  }

  // While the pane plays, the moves wait.
  pane->transport()->setFlag(VQisPlaying, true);
  // Only the transport's flag was set, so no playback runs and the playhead stays put while the
  // items are checked.
  for (const char *action : moves)
    EXPECT_FALSE(item(action)->isEnabled()) << action;
  EXPECT_EQ(item("togglePlayback:")->text(), QStringLiteral("Pause"));
  pane->transport()->setFlag(VQisPlaying, false);
}

TEST(MenuCommands, HelpPagesOpenUnderTheSite) {
  // Records the addresses the commands ask to open, so the test can read them back from
  // openedUrls.
  VQScriptedPresenter presenter;
  VQPresenter::setShared(&presenter);
  Window w;
  for (const char *action : {"userGuide:", "emailSupport:", "releaseNotes:"})
    w.window.menuCommands()->perform(action);
  ASSERT_EQ(presenter.openedUrls.size(), 3);
  // Only the end of each path is compared, which leaves the host open. The fragment is checked
  // separately because path() does not include it.
  EXPECT_TRUE(presenter.openedUrls[0].path().endsWith("/doc/VelmoraDoc.html"));
  EXPECT_TRUE(presenter.openedUrls[1].path().endsWith("/help/form/"));
  EXPECT_TRUE(presenter.openedUrls[2].path().endsWith("/help/"));
  EXPECT_EQ(presenter.openedUrls[2].fragment(), QStringLiteral("releasenotes"));
  // The presenter is a local variable, so the shared pointer is cleared before it goes out of
  // scope.
  VQPresenter::setShared(nullptr);
}

TEST(MenuCommands, MenuBarValidatesUndoAndPaneItems) {
  Window w;
  // The title is the file's base name without folder or extension. Qt replaces "[*]" with the mark
  // for unsaved changes.
  EXPECT_EQ(w.window.windowTitle(), QStringLiteral("Harbour[*]"));
  w.window.validateMenus();
  EXPECT_FALSE(w.window.menuAction("undo:")->isEnabled());
  int value = 0;
  w.project.undo.registerUndo(&w.project.object, [&value] { value = 0; });
  value = 1;
  // Registering an undo does not count on its own here; the item is read after another validation.
  w.window.validateMenus();
  EXPECT_TRUE(w.window.menuAction("undo:")->isEnabled());
  w.window.menuAction("undo:")->trigger();
  EXPECT_EQ(value, 0);
  // The pointer is kept across the trigger and the validation, which shows that the same action is
  // retitled rather than replaced.
  QAction *library = w.window.menuAction("hideLibrary:");
  ASSERT_NE(library, nullptr);
  library->trigger();
  EXPECT_TRUE(w.window.libraryView()->isHidden());
  w.window.validateMenus();
  EXPECT_EQ(library->text(), QStringLiteral("Show Library"));
}

} // namespace

