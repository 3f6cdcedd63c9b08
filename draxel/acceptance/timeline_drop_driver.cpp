// Drives a real drag from the library grid onto the timeline under an X
// server (run by test_timeline_drop_acceptance under xvfb-run): makes a
// project, imports the movie given on the command line and, with the
// pointer moved and pressed by xdotool, drags the movie's tile onto the
// empty space below the timeline's last track and lets go inside the new
// row shown there. The drop must add a track holding the movie at the drop
// time, take the row away, and be one step that Undo takes back; a drag
// that goes back to the grid first leaves no row behind.
// "--movie FILE --out DIR": screenshots go to DIR. Exit status 0 when all holds.

#include "driver_program.h"
#include "driver_project.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryViewController.h"
#include "browser/VQThumbnailCells.h"
#include "kit/VQUndoManager.h"
#include "shell/VQApplication.h"
#include "shell/VQSingleInstance.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "viewer/VQGLSharing.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <cmath>

namespace {
using driver::check;
using driver::failures;
using driver::spinUntil;
using driver::settle;
using driver::saveShot;

VQThumbnailCtrl *tileOf(VQLibraryViewController *pane, const VQStoryNodePtr &node) {
  for (VQThumbnailCtrl *tile : pane->iconCtrl->tiles())
    if (tile->node() == node && tile->view()->isVisible()) return tile;
  return nullptr;
}

// Presses at the first point, moves through the others with pauses and
// lets go at the last one: real pointer events from the X server.
bool dragWithPointer(const QList<QPoint> &points) {
  QStringList steps{"mousemove", "--sync", QString::number(points[0].x()), QString::number(points[0].y()),
                    "mousedown", "1", "sleep", "0.3",
                    // Past the grid's drag distance.
                    "mousemove", QString::number(points[0].x() + 20), QString::number(points[0].y() + 20)};
  for (const QPoint &p : points.mid(1))
    steps << "sleep" << "0.5" << "mousemove" << QString::number(p.x()) << QString::number(p.y());
  steps << "sleep" << "1" << "mouseup" << "1";
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), steps);
  // The drag runs Qt's own loop inside these events until the button is let go.
  return spinUntil([&] { return xdotool.state() == QProcess::NotRunning; }) && xdotool.exitCode() == 0;
}
} // namespace

int main(int argc, char **argv) {
  driver::DriverProgram program(argc, argv);
  const QString folder = program.argumentAfter(QStringLiteral("--out"));
  const driver::ProjectWithMovie project = program.openProjectWithMovie();
  VQDocument *document = project.document;
  if (!document || !project.movie) return 1;
  VQWindowController *controller = project.controller;
  controller->window()->move(0, 0);
  controller->window()->resize(1500, 950);
  settle(800);

  VQTimelineViewController *timeline = controller->currentTimelineViewController();
  const VQTimelineModelPtr model = timeline ? timeline->representedObject() : nullptr;
  check(model && !model->tracks().empty(), "the timeline shows its tracks");
  if (!model || model->tracks().empty()) return 1;
  VQLibraryViewController *pane = controller->libraryViewController();
  VQThumbnailCtrl *tile = nullptr;
  // The grid shows the folder the movie was imported into, as when the user selects it.
  pane->setViewedNode(project.movie->parent(), nullptr);
  settle(500);
  check(spinUntil([&] { return (tile = tileOf(pane, project.movie)); }), "the grid shows the movie's tile");
  if (!tile) return 1;

  const size_t tracksBefore = model->tracks().size();
  VQTrackView *last = timeline->trackControllers().last()->trackView();
  const double dropTime = 1.0;
  const int x = int(timeline->converter()->timeToXPoint(dropTime, last));
  const QPoint from = tile->view()->mapToGlobal(tile->view()->rect().center());
  const QPoint overLast = last->mapToGlobal(QPoint(x, last->height() / 2));
  // The new row lies 10 points below the last lane.
  const QPoint below = last->mapToGlobal(QPoint(x, last->height() + 10 + 20));
  VQTimelineDragDropController *drops = timeline->dragDropController();

  // Over the last track, then below it: the row appears under the pointer,
  // which rests there until it lets go.
  check(dragWithPointer({from, overLast, below}), "xdotool drags below the tracks and lets go");
  saveShot(folder, "after_drop.png");
  const auto added = [&] { return model->tracks().size() == tracksBefore + 1; };
  check(spinUntil(added, 20000), "the drop adds a track");
  settle(500);
  saveShot(folder, "new_track.png");
  check(!drops->temporaryTrackView(), "the row is gone after the drop");
  if (added()) {
    const VQSegmentList clips = model->tracks().back()->segments();
    check(clips.size() == 1, "the new track holds the movie");
    if (!clips.empty())
      check(std::abs(clips.front()->bgn() - dropTime) < 0.1, "the movie starts at the drop time");
    document->undoManager()->undo();
    check(spinUntil([&] { return model->tracks().size() == tracksBefore; }), "Undo removes the track");
  }

  // The same way below the tracks, then back to the grid: letting go there
  // leaves no row behind.
  check(dragWithPointer({from, overLast, below, from}), "xdotool drags below the tracks and back");
  check(spinUntil([&] { return !drops->temporaryTrackView(); }), "no row stays once the drag has left");
  check(model->tracks().size() == tracksBefore, "a drag that left adds no track");
  document->undoManager()->clearChangeCount();
  document->discardUnsavedChange();
  program.session().delegate().quit();
  return failures ? 1 : 0;
}
