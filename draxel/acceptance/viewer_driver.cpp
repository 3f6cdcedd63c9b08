// Drives the real program's viewer under an X server (run by
// test_viewer_acceptance under xvfb-run): creates a project, imports the
// movie given on the command line, selects it, checks that the pane shows a
// picture, plays it and checks that frames are shown with sound, then stops.
// "--movie FILE --out DIR": screenshots of the window go to DIR. Exit status 0
// when all holds.

#include "driver_checks.h"
#include "driver_program.h"
#include "driver_project.h"

#include "document/VQDocument.h"
#include "library/VQLibrary.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQApplication.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQStartup.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <cstdio>

namespace {
using driver::check;
using driver::failures;
using driver::openProjectWithMovie;
using driver::ProjectWithMovie;
using driver::showsPicture;
using driver::spinUntil;

// An empty folder, which is what the caller has when "--out" is not given, turns each call into a
// no-op, so the same sequence of checks runs with or without pictures.
void saveShot(VQWindowController *controller, const QString &folder, const char *name) {
  if (folder.isEmpty()) return;
  QScreen *screen = QGuiApplication::primaryScreen();
  // Grabbing window 0 takes the whole screen as the X server shows it, GL content included. The
  // window's own grab is the fallback when there is no primary screen.
  const QImage shot = screen ? screen->grabWindow(0).toImage() : controller->window()->grab().toImage();
  shot.save(QDir(folder).filePath(QLatin1String(name)));
}
} // namespace

int main(int argc, char **argv) {
  driver::DriverProgram program(argc, argv);
  const QString folder = program.argumentAfter(QStringLiteral("--out"));
  const ProjectWithMovie project = program.openProjectWithMovie();
  VQDocument *document = project.document;
  VQWindowController *controller = project.controller;
  VQStoryNodePtr node = project.movie;
  // Leaves with status 1 before the pane is asked for, since the rest needs both the document and
  // the imported movie's node.
  if (!document || !node) return 1;
  VQPlayerViewController *pane = controller->playerViewController();
  VQViewerBase *viewer = pane->viewer();
  // A sample in the viewer is not enough: the player must also have finished its work, or the grab
  // below could catch a frame still being prepared.
  check(spinUntil([&] { return viewer->samples() && !pane->player()->isBusy(); }), "the still frame is rendered");
  // The predicate never holds, so this is a plain pause that keeps events running for the full
  // limit of 800, giving the repaint time to reach the framebuffer.
  spinUntil([] { return false; }, 800);
  check(showsPicture(viewer->grabFramebuffer()), "the viewer shows the movie's frame");
  saveShot(controller, folder, "still.png");

  pane->togglePlayback(nullptr);
  check(spinUntil([&] { return pane->player()->playbackState() == VQPlayerBase::Playing; }),
        "playback reaches steady state");
  // The baseline is taken once playback is steady, so the still frame shown before it cannot count
  // as progress.
  const int64_t firstShown = pane->player()->lastDisplayedSample();
  // Waits for both conditions together and drops the result, because the two checks after it test
  // them one by one and so tell a stuck picture from missing sound.
  spinUntil([&] {
    return pane->player()->lastDisplayedSample() > firstShown && pane->player()->audioPlayer()->chunksPlayed() > 10;
  });
  check(pane->player()->lastDisplayedSample() > firstShown, "frames advance while playing");
  check(pane->player()->audioPlayer()->chunksPlayed() > 10, "sound is played");
  check(showsPicture(viewer->grabFramebuffer()), "the playing viewer shows pictures");
  saveShot(controller, folder, "playing.png");
  pane->togglePlayback(nullptr);
  // The same toggle that started playback stops it. Both flags must clear, as the player may still
  // be busy with the still frame after it has ceased playing.
  check(spinUntil([&] { return !pane->player()->isPlaying() && !pane->player()->isBusy(); }), "playback stops");
  spinUntil([] { return false; }, 800);
  check(showsPicture(viewer->grabFramebuffer()), "the still frame comes back at the stop time");
  saveShot(controller, folder, "stopped.png");
  std::fprintf(stderr, "shown %lld, fps %.2f\n", (long long)pane->player()->lastDisplayedSample(), pane->player()->fps());
  // The import changed the project, so the change is dropped before quitting and none is left
  // pending when the delegate is told to quit.
  document->discardUnsavedChange();
  program.session().delegate().quit();
  // Folds the number of failures into 0 or 1. Returned as it stands, a count of 256 would read as
  // success, because only the low eight bits of an exit status reach the parent.
  return failures ? 1 : 0;
}
