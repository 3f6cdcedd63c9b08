// Stops playback and at once ends the project, as a user does with Play and
// then Ctrl+W or Ctrl+Q (run by test_stop_then_close under xvfb-run): a
// project's timeline holds the movie given, Play is clicked, clicked again
// once frames move, and in the same turn of the event loop the project is
// closed or the program quit, from the menu bar or with the item's shortcut
// typed into the focused widget. The player's stop is still queued then.
// "--movie FILE --end close|quit --by menu|key". Exit status 0 when all holds;
// a closed project is followed by a quit from the welcome window.

#include "driver_checks.h"
#include "driver_program.h"
#include "driver_project.h"

#include "document/VQDocument.h"
#include "kit/VQUndoManager.h"
#include "shell/VQApplication.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQStartup.h"
#include "shell/VQWindowController.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {
using driver::check;
using driver::failures;
using driver::spinUntil;

// The item of the window's menu bar, after its menu validated it as it does when it opens.
QAction *menuItem(QWidget *window, const QString &menu, const QString &title) {
  auto *bar = window->findChild<QMenuBar *>();
  for (QAction *top : bar ? bar->actions() : QList<QAction *>()) {
    if (!top->menu() || top->text() != menu) continue;
    emit top->menu()->aboutToShow();
    for (QAction *item : top->menu()->actions())
      if (item->text() == title) return item;
  }
  return nullptr;
}

// File > Close or Velmora > Quit Velmora: triggered, or its shortcut typed.
bool endProject(QWidget *window, bool quits, bool byKey) {
  QAction *item = quits ? menuItem(window, QStringLiteral("Velmora"), QStringLiteral("Quit Velmora"))
                        : menuItem(window, QStringLiteral("File"), QStringLiteral("Close"));
  if (!item || !item->isEnabled()) return false;
  if (!byKey) {
    item->trigger();
    return true;
  }
  QWidget *focus = QApplication::focusWidget();
  const QKeyCombination key = item->shortcut()[0];
  if (!focus) return false;
  QTest::keyClick(focus, key.key(), key.keyboardModifiers());
  return true;
}
} // namespace

int main(int argc, char **argv) {
  driver::DriverProgram program(argc, argv);
  const QString movie = program.argumentAfter(QStringLiteral("--movie"));
  const bool quits = program.argumentAfter(QStringLiteral("--end")) == QLatin1String("quit");
  const bool byKey = program.argumentAfter(QStringLiteral("--by")) == QLatin1String("key");
  const driver::ProjectWithMovie project = program.openProjectWithMovie();
  if (!project.document || !project.movie) return 1;
  VQDocument *document = project.document;
  QWidget *window = project.controller->window();
  VQPlayerViewController *pane = project.controller->playerViewController();
  VQTimelineViewController *timeline = project.controller->currentTimelineViewController();
  check(timeline && driver::dropMovieOnTimeline(timeline, movie, 0), "the movie is a clip of the timeline");
  if (failures) return 1;
  // A title over the movie: slow pictures, so the stop waits for more of them.
  timeline->setPlayhead(0);
  timeline->addTextSegment(QVariantMap{{QStringLiteral("location"), QPointF(0, 0)}});
  timeline->setPlayhead(0);
  document->documentStateUpdateRequest(timeline->currentState());
  check(spinUntil([&] { return document->viewerShowsTimeline() && !pane->player()->isBusy(); }),
        "the viewer shows the timeline");
  // Nothing to ask about on the way out.
  document->undoManager()->clearChangeCount();
  document->discardUnsavedChange();
  window->raise();
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window);

  QPushButton *play = pane->transport()->playButton;
  QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
  const double from = timeline->playhead();
  check(spinUntil([&] { return pane->player()->playbackState() == VQPlayerBase::Playing && timeline->playhead() > from; },
                  120000),
        "Play moves the timeline's playhead");
  if (failures) return 1;
  QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
  // Whether the run met what it is about: the stop still queued as the project goes.
  std::fprintf(stderr, "the player's stop is %s\n",
               pane->player()->opQueue()->operationCount() > 0 ? "still queued" : "done already");
  check(endProject(window, quits, byKey), quits ? "Quit is chosen" : "Close is chosen");
  if (quits) {
    const int status = program.app().exec();
    return failures ? 1 : status;
  }
  check(spinUntil([&] { return program.session().frontEnd().documentCount() == 0; }), "the project closes");
  program.session().delegate().quit();
  return failures ? 1 : 0;
}
