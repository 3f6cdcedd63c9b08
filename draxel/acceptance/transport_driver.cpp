// Drives the viewer's transport in the real program under an X server (run by
// test_transport_acceptance under xvfb-run): imports the movie given on the
// command line and presses every transport button with the mouse, for the
// movie shown from the library and for a timeline holding it (Play, Loop and
// Sync included); plays the movie to its end and goes back to its start;
// plays the timeline from a playhead clicked on its ruler after a run that
// reached the end and after one paused midway; runs the Playback menu's items from
// the menu bar; enters full screen with the button for both (the picture
// fills the screen, the panel's buttons work and it lies on the screen) and
// leaves with Escape (the picture fits the pane again); drags the transform control's
// right-edge handle (the picture scales, the divider stays); and picks a
// layout while a tool is active (the tools pop-up keeps naming the tool);
// sets and removes the display profile on the root window.
// "--movie FILE --out DIR": screenshots go to DIR. Exit status 0 when all holds.

#include "driver_checks.h"
#include "driver_pop_ups.h"
#include "driver_program.h"
#include "driver_project.h"

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "kit/VQUndoManager.h"
#include "library/VQObject.h"
#include "shell/VQApplication.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQStartup.h"
#include "shell/VQWindowController.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerTransformOSC.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_time.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {
using driver::check;
using driver::failures;
using driver::spinUntil;
using driver::settle;

QString shotsFolder;
void saveShot(const QString &name) { driver::saveShot(shotsFolder, name + QStringLiteral(".png")); }

// The box of the picture's colourful pixels (the test movie), in image pixels.
QRect colourfulBox(const QImage &image) {
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) <= 60) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether the picture reaches across the image's width or down its height
// (within a few pixels of sampling and of the picture's own dark edges).
bool fills(const QRect &box, const QSize &size) {
  return box.width() >= size.width() * 0.95 || box.height() >= size.height() * 0.95;
}

struct Transport {
  VQDocument *document;
  VQPlayerViewController *pane;
  VQProjectWindow *window;

  VQViewerBase *viewer() const { return pane->viewer(); }
  bool rendered() const {
    return spinUntil([&] { return viewer()->samples() && !pane->player()->isBusy(); });
  }
  double shownTime() const {
    const vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(pane->frameInfo().value(VQInfoContext)));
    return context ? context->_time() : NAN;
  }
  int64_t shownFrame() const {
    const double rate = pane->frameInfo().value(VQInfoTimescale).toDouble();
    return vq_time_to_frames(shownTime(), rate);
  }
  // A mouse click on the button as the user makes it.
  void press(QPushButton *button) const {
    check(button->isVisible() && button->isEnabled(),
          qPrintable(QStringLiteral("the %1 button is there to press").arg(button->toolTip())));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle(100);
  }
  // The Playback menu's item with that title, after the menu validated it
  // as it does when it opens.
  QAction *playbackItem(const QString &title) const {
    for (QAction *top : window->menuBar()->actions()) {
      if (!top->menu() || top->text() != QLatin1String("Playback")) continue;
      emit top->menu()->aboutToShow();
      for (QAction *item : top->menu()->actions())
        if (item->text() == title) return item;
    }
    return nullptr;
  }
};

// The move each button makes on a movie of frames [first, last] shown at
// frame `from`: the frame after it.
struct ButtonCase {
  const char *name;
  QPushButton *VQTransportView::*button;
  int64_t expected;
};

void pressEveryButton(const Transport &t, VQTransportView *bar, int64_t first, int64_t last, const char *prefix,
                      const std::function<int64_t()> &position) {
  const ButtonCase cases[] = {
      {"step_forward", &VQTransportView::stepForwardButton, first + 1},
      {"step_forward_again", &VQTransportView::stepForwardButton, first + 2},
      {"step_back", &VQTransportView::stepBackwardButton, first + 1},
      {"go_to_end", &VQTransportView::gotoEndButton, last},
      {"go_to_start", &VQTransportView::gotoStartButton, first},
      {"next", &VQTransportView::gotoNextPOIButton, -1},
      {"previous", &VQTransportView::gotoPrevPOIButton, first},
  };
  for (const ButtonCase &c : cases) {
    const int64_t before = position();
    t.press(bar->*c.button);
    const bool moved = spinUntil([&] { return c.expected < 0 ? position() > before : position() == c.expected; });
    t.rendered();
    settle(200);
    const QString what = QStringLiteral("%1: %2 moves to frame %3 (now %4)")
                             .arg(QLatin1String(prefix), QLatin1String(c.name))
                             .arg(c.expected < 0 ? QStringLiteral("after %1").arg(before) : QString::number(c.expected))
                             .arg(position());
    check(moved, qPrintable(what));
    saveShot(QStringLiteral("%1_%2").arg(QLatin1String(prefix), QLatin1String(c.name)));
  }
}
// The frame the viewer shows from playback; -1 for a still.
int64_t playingFrame(const Transport &t) {
  const vq_sptr<zi_vwr_sample> sample = t.viewer()->sample();
  return sample && sample->player ? sample->index : -1;
}

// The time of the frame the viewer shows from playback; NaN for a still.
double playingTime(const Transport &t) {
  const vq_sptr<zi_vwr_sample> sample = t.viewer()->sample();
  return sample && sample->player && sample->context ? sample->context->_time() : NAN;
}

// A click on the timeline's ruler at that time, as the user moves the playhead.
void clickRuler(VQTimelineViewController *timeline, double seconds) {
  VQTimeBarView *ruler = timeline->timelineView()->timeBarView();
  const auto place = [&] {
    return QPoint(int(std::lround(timeline->converter()->timeToXPoint(seconds, ruler))), ruler->height() / 2);
  };
  // The window lays the ruler out when it gets to it.
  check(spinUntil([&] { return ruler->visibleRegion().contains(place()); }), "the ruler shows the time to click");
  const QPoint at = place();
  // Through the window, as a real click arrives: the ruler reads the click's place in the window.
  QWidget *top = ruler->window();
  const QPoint inWindow = ruler->mapTo(top, at);
  check(spinUntil([&] { return top->childAt(inWindow) == ruler; }), "the ruler lies under the click");
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, inWindow);
  settle(100);
}

// The playhead clicked back onto the ruler after a run that reached the
// timeline's end, and after one paused midway: Play starts at the playhead
// and plays on each time.
void playFromThePlayheadAfterEarlierRuns(const Transport &t, VQTransportView *bar, VQTimelineViewController *timeline) {
  const double rate = timeline->timescale();
  const double from = vq_time_from_frames(vq_time_to_frames(1.0, rate), rate);
  // The whole timeline in view, so the ruler shows the time to click.
  timeline->zoomToFit();
  settle(300);
  const struct {
    const char *name;
    bool pausedMidway;
  } runs[] = {{"first run, to the end", false}, {"after a run to the end", true}, {"after a pause midway", false}};
  for (const auto &run : runs) {
    const QString name = QLatin1String(run.name);
    clickRuler(timeline, from);
    check(spinUntil([&] { return std::abs(t.shownTime() - from) < 1e-6; }),
          qPrintable(QStringLiteral("%1: the viewer shows the playhead's frame at %2 s (shows %3 s, playhead %4 s)")
                         .arg(name).arg(from).arg(t.shownTime()).arg(timeline->playhead())));
    t.rendered();
    t.press(bar->playButton);
    // The times of the frames shown from playback, in the order shown, and
    // the frame each one's run started from (a loaded machine skips
    // pictures, so the first one shown may lie well past the start).
    std::vector<double> shown;
    std::set<int64_t> startedFrom;
    spinUntil([&] {
      const vq_sptr<zi_vwr_sample> sample = t.viewer()->sample();
      const double now = playingTime(t);
      if (std::isfinite(now) && (shown.empty() || now != shown.back())) {
        shown.push_back(now);
        startedFrom.insert(sample->index - sample->ordinal);
      }
      return !bar->isPlaying() || (shown.size() >= 3 && shown.back() >= from + 0.4);
    });
    const int64_t fromFrame = vq_time_to_frames(from, rate);
    const bool startsThere = startedFrom == std::set<int64_t>{fromFrame} && shown.front() >= from - 1e-6;
    const bool playsOn = shown.size() >= 2 && std::is_sorted(shown.begin(), shown.end());
    check(startsThere && playsOn,
          qPrintable(QStringLiteral("%1: Play starts at %2 s and plays on (run from frame %3, first frame at %4 s, "
                                    "%5 shown, last at %6 s, %7)")
                         .arg(name).arg(from).arg(startedFrom.empty() ? -1 : *startedFrom.begin())
                         .arg(shown.empty() ? NAN : shown.front()).arg(shown.size())
                         .arg(shown.empty() ? NAN : shown.back())
                         .arg(bar->isPlaying() ? QStringLiteral("playing") : QStringLiteral("stopped"))));
    if (run.pausedMidway) t.press(bar->playButton);
    check(spinUntil([&] { return !bar->isPlaying() && !t.pane->player()->isPlaying(); }, 120000),
          qPrintable(QStringLiteral("%1: playback stops").arg(name)));
    t.rendered();
  }
}

// Play with Loop on from a few frames before the end: playback goes on past
// the end from the start, until Play is pressed again.
void playLooped(const Transport &t, VQTransportView *bar, const char *prefix, const std::function<void()> &nearEnd) {
  QPushButton *loop = t.pane->lowerBar()->rhs->loopButton;
  t.press(loop);
  check(loop->isChecked() && t.pane->player()->loopsPlayback(), qPrintable(QStringLiteral("%1: Loop is on").arg(QLatin1String(prefix))));
  nearEnd();
  t.rendered();
  int64_t from = -1;
  t.press(bar->playButton);
  const bool wrapped = spinUntil([&] {
    const int64_t now = playingFrame(t);
    if (from < 0) from = now;
    return from >= 0 && now >= 0 && now < from;
  });
  check(wrapped && bar->isPlaying(), qPrintable(QStringLiteral("%1: looped playback goes on from the start (from %2, now %3)")
                                                    .arg(QLatin1String(prefix)).arg(from).arg(playingFrame(t))));
  saveShot(QStringLiteral("%1_looped").arg(QLatin1String(prefix)));
  t.press(bar->playButton);
  check(spinUntil([&] { return !bar->isPlaying() && !t.pane->player()->isPlaying(); }),
        qPrintable(QStringLiteral("%1: Play pressed again stops the looped playback").arg(QLatin1String(prefix))));
  t.rendered();
  t.press(loop);
  check(!loop->isChecked() && !t.pane->player()->loopsPlayback(), qPrintable(QStringLiteral("%1: Loop is off again").arg(QLatin1String(prefix))));
}

// Full screen with the button: the picture fills the screen, the panel lies
// on it and its buttons move what is shown; Escape, typed after a click on
// the picture, brings the viewer back to its pane with the picture fitted.
void fullScreenRound(const Transport &t, QWidget *projectWindow, int64_t first, int64_t last, const char *prefix,
                     const std::function<int64_t()> &position) {
  VQPlayerViewController *pane = t.pane;
  const QString name = QLatin1String(prefix);
  const QSize paneViewer = t.viewer()->size();
  t.press(pane->lowerBar()->rhs->fullScreenButton);
  QScreen *screen = projectWindow->screen();
  const QRect screenRect = screen->geometry();
  check(spinUntil([&] {
          return pane->isFullscreen() && t.viewer()->window()->geometry() == screenRect &&
                 t.viewer()->height() == screenRect.height();
        }),
        qPrintable(QStringLiteral("%1: Full Screen shows the viewer over the whole screen (window %2,%3 %4x%5, viewer %6x%7)")
                       .arg(name).arg(t.viewer()->window()->x()).arg(t.viewer()->window()->y())
                       .arg(t.viewer()->window()->width()).arg(t.viewer()->window()->height())
                       .arg(t.viewer()->width()).arg(t.viewer()->height())));
  t.rendered();
  settle(800);
  t.viewer()->update();
  settle(500);
  // The pointer moves over the picture: the panel shows.
  QTest::mouseMove(t.viewer(), t.viewer()->rect().center());
  settle(500);
  // Until the server shows the repainted picture.
  QImage full;
  QRect fullBox;
  spinUntil([&] {
    full = screen->grabWindow(0).toImage();
    fullBox = colourfulBox(full);
    return fills(fullBox, full.size());
  });
  check(fills(fullBox, full.size()), qPrintable(QStringLiteral("%1: the picture fills the screen (%2x%3 at %4,%5)")
                                                   .arg(name).arg(fullBox.width()).arg(fullBox.height())
                                                   .arg(fullBox.x()).arg(fullBox.y())));
  QWidget *panel = pane->transportPanel();
  spinUntil([&] { return panel && panel->isVisible() && screenRect.contains(panel->frameGeometry()); });
  check(panel && panel->isVisible() && screenRect.contains(panel->frameGeometry()),
        qPrintable(QStringLiteral("%1: the full-screen panel lies on the screen").arg(name)));
  saveShot(name + QStringLiteral("_fullscreen"));
  VQTransportView *panelTransport = panel ? panel->findChild<VQTransportView *>() : nullptr;
  check(panelTransport, qPrintable(QStringLiteral("%1: the panel carries the transport").arg(name)));
  if (panelTransport) {
    pressEveryButton(t, panelTransport, first, last, qPrintable(name + QStringLiteral("_fullscreen")), position);
    QTest::mouseMove(t.viewer(), t.viewer()->rect().center() + QPoint(5, 5));
    settle(300);
    saveShot(name + QStringLiteral("_fullscreen_panel"));
  }
  QTest::mouseClick(t.viewer(), Qt::LeftButton, {}, t.viewer()->rect().center());
  spinUntil([&] { return QApplication::focusWidget() != nullptr; });
  QWidget *focus = QApplication::focusWidget();
  check(focus, qPrintable(QStringLiteral("%1: a widget has the focus after the click").arg(name)));
  if (focus) QTest::keyClick(focus, Qt::Key_Escape);
  check(spinUntil([&] { return !pane->isFullscreen() && t.viewer()->window() == projectWindow; }),
        qPrintable(QStringLiteral("%1: Escape leaves full screen").arg(name)));
  spinUntil([&] { return t.viewer()->size() == paneViewer; });
  t.rendered();
  settle(800);
  t.viewer()->update();
  settle(500);
  QImage back;
  QRect backBox;
  spinUntil([&] {
    back = t.viewer()->grabFramebuffer();
    backBox = colourfulBox(back);
    return fills(backBox, back.size());
  });
  check(fills(backBox, back.size()), qPrintable(QStringLiteral("%1: after Escape the picture fits the pane (%2x%3 in %4x%5)")
                                                   .arg(name).arg(backBox.width()).arg(backBox.height())
                                                   .arg(back.width()).arg(back.height())));
  saveShot(name + QStringLiteral("_after_escape"));
}
} // namespace

int main(int argc, char **argv) {
  driver::DriverProgram program(argc, argv);
  const QString movie = program.argumentAfter(QStringLiteral("--movie"));
  shotsFolder = program.argumentAfter(QStringLiteral("--out"));
  const driver::ProjectWithMovie project = program.openProjectWithMovie();
  if (!project.document || !project.movie) return 1;
  VQWindowController *controller = project.controller;
  const Transport t{project.document, controller->playerViewController(), controller->projectWindow()};
  VQPlayerViewController *pane = t.pane;
  VQTransportView *bar = pane->transport();
  // As the user's first click on it would, the window manager makes it active.
  controller->window()->raise();
  controller->window()->activateWindow();
  check(QTest::qWaitForWindowActive(controller->window()), "the project window is active");
  // The viewer widened, as by its divider, so the bar has room for every group.
  controller->topSplit()->setSizes({300, 900, 300});
  settle(300);
  check(t.rendered(), "the movie's still frame is rendered");
  settle(500);

  // The movie from the library: 3 s at 25 fps.
  const double rate = pane->frameInfo().value(VQInfoTimescale).toDouble();
  const int64_t lastFrame =
      vq_time_to_frames_ceil(pane->frameInfo().value(VQInfoEndTimestamp).toDouble(), rate) - 1;
  check(rate == 25 && lastFrame >= 74 && lastFrame <= 76, "the movie runs about 75 frames at 25 fps");
  pressEveryButton(t, bar, 0, lastFrame, "movie", [&] { return t.shownFrame(); });
  // Sync brings a timeline to its playhead: with the movie shown it leaves the frame alone.
  const int64_t beforeSync = t.shownFrame();
  t.press(pane->lowerBar()->rhs->syncButton);
  settle(300);
  check(t.shownFrame() == beforeSync && !pane->player()->isPlaying(), "movie: Sync leaves the movie's frame alone");
  playLooped(t, bar, "movie", [&] {
    t.press(bar->gotoEndButton);
    for (int i = 0; i < 5; ++i) t.press(bar->stepBackwardButton);
    check(spinUntil([&] { return t.shownFrame() == lastFrame - 5; }), "movie: five frames before the end");
  });
  t.press(bar->gotoStartButton);
  check(spinUntil([&] { return t.shownFrame() == 0; }), "movie: back at the first frame");

  // Played to its end, Go to Start brings it back.
  t.press(bar->playButton);
  check(spinUntil([&] { return bar->isPlaying(); }), "Play starts the movie");
  const bool ended = spinUntil([&] { return !bar->isPlaying() && !pane->player()->isPlaying(); }, 120000);
  check(ended, qPrintable(QStringLiteral("the movie plays to its end and stops (state %1, frame %2)")
                              .arg(pane->player()->playbackState())
                              .arg(t.shownFrame())));
  t.rendered();
  // How near the end the last shown frame lies depends on the machine's speed.
  std::fprintf(stderr, "played to frame %lld\n", static_cast<long long>(t.shownFrame()));
  saveShot(QStringLiteral("movie_played_to_end"));
  t.press(bar->gotoStartButton);
  check(spinUntil([&] { return t.shownFrame() == 0; }), "Go to Start after the end shows the first frame");
  t.rendered();
  saveShot(QStringLiteral("movie_back_to_start"));

  // The Playback menu reaches the viewer's movie.
  QAction *forward = t.playbackItem(QStringLiteral("Step Forward"));
  QAction *play = t.playbackItem(QStringLiteral("Play"));
  check(forward && forward->isEnabled() && play && play->isEnabled(),
        "with a movie in the viewer the Playback items are enabled");
  if (forward) forward->trigger();
  check(spinUntil([&] { return t.shownFrame() == 1; }), "Playback > Step Forward moves the movie a frame");
  if (QAction *end = t.playbackItem(QStringLiteral("Go to End"))) end->trigger();
  check(spinUntil([&] { return t.shownFrame() == lastFrame; }), "Playback > Go to End shows the last frame");
  if (QAction *start = t.playbackItem(QStringLiteral("Go to Beginning"))) start->trigger();
  check(spinUntil([&] { return t.shownFrame() == 0; }), "Playback > Go to Beginning shows the first frame");
  if (play) play->trigger();
  check(spinUntil([&] { return bar->isPlaying(); }), "Playback > Play starts playback");
  forward = t.playbackItem(QStringLiteral("Step Forward"));
  check(forward && !forward->isEnabled(), "while playing the moves are disabled");
  QAction *pause = t.playbackItem(QStringLiteral("Pause"));
  check(pause && pause->isEnabled(), "while playing the Play item reads Pause");
  if (pause) pause->trigger();
  check(spinUntil([&] { return !bar->isPlaying() && !pane->player()->isPlaying(); }),
        "Playback > Pause stops playback");
  t.rendered();

  // The Playback keys, typed after a click on the picture.
  QTest::mouseClick(t.viewer(), Qt::LeftButton, {}, t.viewer()->rect().center());
  spinUntil([&] { return QApplication::focusWidget() == t.viewer(); });
  check(QApplication::focusWidget() == t.viewer(),
        qPrintable(QStringLiteral("a click on the picture gives the viewer the keys (%1, active %2)")
                       .arg(QApplication::focusWidget() ? QLatin1String(QApplication::focusWidget()->metaObject()->className()) : QLatin1String("none"))
                       .arg(QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QStringLiteral("none"))));
  const struct {
    Qt::Key key;
    const char *name;
    std::function<int64_t()> expected;
  } keys[] = {{Qt::Key_Right, "Right steps forward", [&] { return t.shownFrame() + 1; }},
              {Qt::Key_End, "End goes to the end", [&] { return lastFrame; }},
              {Qt::Key_Left, "Left steps back", [&] { return t.shownFrame() - 1; }},
              {Qt::Key_Home, "Home goes to the start", [] { return int64_t(0); }}};
  for (const auto &k : keys) {
    const int64_t expected = k.expected();
    QWidget *typedInto = QApplication::focusWidget();
    if (typedInto) QTest::keyClick(typedInto, k.key);
    check(typedInto && spinUntil([&] { return t.shownFrame() == expected; }),
          qPrintable(QStringLiteral("the %1 key: %2 (frame %3)").arg(QLatin1String(k.name)).arg(expected).arg(t.shownFrame())));
  }
  t.rendered();

  // Full screen, its panel's buttons and Escape.
  fullScreenRound(t, controller->window(), 0, lastFrame, "movie", [&] { return t.shownFrame(); });

  // The transform control's right-edge handle, pressed where the divider grabs too.
  VQPlayerOSCEdits *edits = VQPlayerOSCEdits::forPane(pane);
  check(driver::chooseWithMouse(pane->lowerBar()->lhs->toolsPopUp, QStringLiteral("Transform")),
        "Transform is chosen in the tools pop-up with the mouse");
  VQViewerTransformOSC *transform = edits->transformOSC();
  check(edits->activeOSC() == transform, "the transform tool is active");
  t.rendered();
  settle(500);
  QSplitter *split = controller->topSplit();
  const QList<int> sizesBefore = split->sizes();
  const QPointF handle = transform->transform().map(transform->handleAtPosition(6));
  // Just inside the viewer's right edge (the handle's outer half lies past it).
  const QPoint local(std::min(int(std::lround(handle.x())), t.viewer()->width() - 2),
                     int(std::lround(t.viewer()->height() - handle.y())));
  QWidget *top = controller->window();
  const QPoint inWindow = t.viewer()->mapTo(top, local);
  check(top->childAt(inWindow) == t.viewer(), "the viewer, not the divider, lies under the right-edge handle");
  QWindow *handleWindow = top->windowHandle();
  QTest::mouseMove(handleWindow, inWindow);
  settle(100);
  QTest::mousePress(handleWindow, Qt::LeftButton, {}, inWindow);
  for (int i = 1; i <= 6; ++i) {
    QTest::mouseMove(handleWindow, inWindow - QPoint(12 * i, 0));
    settle(50);
  }
  QTest::mouseRelease(handleWindow, Qt::LeftButton, {}, inWindow - QPoint(72, 0));
  t.rendered();
  settle(500);
  check(split->sizes() == sizesBefore, "dragging the right-edge handle leaves the divider in place");
  check(transform->scale().x() < 0.95 && transform->scale().y() == 1,
        qPrintable(QStringLiteral("dragging the right-edge handle inward narrows the picture (scale %1, %2)")
                       .arg(transform->scale().x()).arg(transform->scale().y())));
  saveShot(QStringLiteral("edge_scaled"));
  if (t.document->undoManager()->canUndo()) t.document->undoManager()->undo();
  t.rendered();

  // A layout picked while the transform tool is active: the tools pop-up names the tool.
  QComboBox *tools = pane->lowerBar()->lhs->toolsPopUp;
  QComboBox *modes = pane->lowerBar()->lhs->displayModePopUp;
  check(tools->currentText() == QLatin1String("Transform"), "the tools pop-up names the transform tool");
  check(driver::chooseWithMouse(modes, QStringLiteral("Four Pictures")), "Four Pictures is chosen with the mouse");
  settle(300);
  check(tools->currentText() == QLatin1String("Transform"), "after the layout change the tools pop-up still names the tool");
  check(modes->currentText() == QLatin1String("Color"), "the display-mode pop-up keeps naming the display mode");
  saveShot(QStringLiteral("layout_four"));
  edits->enablePanMode();

  // The movie on the show's timeline, shown from there: the buttons move its playhead.
  VQTimelineViewController *timeline = windowControllerOf(*t.document)->currentTimelineViewController();
  check(timeline, "the project shows a timeline");
  const VQSegmentModelPtr clip = timeline ? driver::dropMovieOnTimeline(timeline, movie, 0) : nullptr;
  check(bool(clip), "the movie is a clip of the timeline");
  if (clip) {
    settle(800);
    timeline->setPlayhead(0);
    t.document->documentStateUpdateRequest(timeline->currentState());
    settle(300);
    check(t.document->viewerShowsTimeline(), "the viewer shows the timeline");
    const double timelineRate = timeline->timescale();
    const auto playheadFrame = [&] { return vq_time_to_frames(timeline->playhead(), timelineRate); };
    const int64_t endFrame = vq_time_to_frames(timeline->representedObject()->end(), timelineRate);
    // The timeline's end is its last edge: its playhead goes there.
    pressEveryButton(t, bar, 0, endFrame, "timeline", playheadFrame);
    check(spinUntil([&] { return std::abs(t.shownTime() - timeline->playhead()) < 1e-6; }),
          "the viewer follows the timeline's playhead");
    QAction *step = t.playbackItem(QStringLiteral("Step Forward"));
    check(step && step->isEnabled(), "with the timeline in the viewer Step Forward is enabled");
    const int64_t before = playheadFrame();
    if (step) step->trigger();
    check(spinUntil([&] { return playheadFrame() == before + 1; }),
          "Playback > Step Forward moves the timeline's playhead a frame");
    if (QAction *end = t.playbackItem(QStringLiteral("Go to End"))) end->trigger();
    check(spinUntil([&] { return playheadFrame() == endFrame; }),
          "Playback > Go to End moves the playhead to the timeline's end");
    t.rendered();
    saveShot(QStringLiteral("timeline_menu_end"));
    // Keys typed into the timeline after a click on it: its arrows move its
    // own playhead (Up to the next edit), End goes through the Playback menu.
    // Without a window manager nothing gives the window back its activation
    // after full screen; the user's click would, with one.
    controller->window()->activateWindow();
    (void)QTest::qWaitForWindowActive(controller->window());
    QWidget *lanes = timeline->timelineView();
    QTest::mouseClick(lanes, Qt::LeftButton, {}, QPoint(lanes->width() / 2, lanes->height() - 40));
    settle(300);
    timeline->setPlayhead(0);
    settle(200);
    QWidget *typedInto = QApplication::focusWidget();
    check(typedInto && timeline->view()->isAncestorOf(typedInto), "a click on the timeline gives it the keys");
    if (typedInto) QTest::keyClick(typedInto, Qt::Key_Up);
    check(spinUntil([&] { return playheadFrame() > 0 && playheadFrame() < endFrame; }),
          qPrintable(QStringLiteral("Up in the timeline goes to its next edit (frame %1)").arg(playheadFrame())));
    if (typedInto) QTest::keyClick(typedInto, Qt::Key_End);
    check(spinUntil([&] { return playheadFrame() == endFrame; }), "End in the timeline goes to its end");

    // Sync brings the timeline's playhead into the middle of its view.
    timeline->setScaleX(400);
    timeline->setPlayhead(timeline->representedObject()->end() / 2);
    settle(300);
    t.press(pane->lowerBar()->rhs->syncButton);
    settle(300);
    const QRectF shown = timeline->visibleCanvasRect();
    check(std::abs(timeline->timeToXPoint(timeline->playhead()) - (shown.x() + shown.width() / 2)) < 2,
          "Sync centres the timeline on its playhead");
    saveShot(QStringLiteral("timeline_sync"));

    // Play moves the playhead; pressed again it pauses there, the viewer on that frame.
    t.press(bar->gotoStartButton);
    check(spinUntil([&] { return playheadFrame() == 0; }), "timeline: Go to Start before playing");
    t.rendered();
    t.press(bar->playButton);
    const bool moving = spinUntil([&] { return bar->isPlaying() && playheadFrame() > 0; });
    check(moving, qPrintable(QStringLiteral("timeline: Play moves the playhead (frame %1)").arg(playheadFrame())));
    saveShot(QStringLiteral("timeline_playing"));
    t.press(bar->playButton);
    check(spinUntil([&] { return !bar->isPlaying() && !pane->player()->isPlaying(); }),
          "timeline: Play pressed again pauses");
    t.rendered();
    const bool onPlayhead = spinUntil([&] { return std::abs(t.shownTime() - timeline->playhead()) < 1e-6; });
    check(onPlayhead && playheadFrame() > 0 && playheadFrame() <= endFrame,
          qPrintable(QStringLiteral("timeline: paused at frame %1, the viewer on it").arg(playheadFrame())));
    saveShot(QStringLiteral("timeline_paused"));
    playFromThePlayheadAfterEarlierRuns(t, bar, timeline);

    playLooped(t, bar, "timeline", [&] {
      t.press(bar->gotoEndButton);
      for (int i = 0; i < 5; ++i) t.press(bar->stepBackwardButton);
      check(spinUntil([&] { return playheadFrame() == endFrame - 5; }), "timeline: five frames before the end");
    });

    t.press(bar->gotoStartButton);
    check(spinUntil([&] { return playheadFrame() == 0; }), "timeline: Go to Start before full screen");
    t.rendered();
    fullScreenRound(t, controller->window(), 0, endFrame, "timeline", playheadFrame);
  }

  // A display profile set on the root window, then removed: the viewer reads
  // it each time, and sRGB stands in again once it is gone.
  auto *x11 = program.app().nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
  QFile profile(QStringLiteral(VQ_DISPLAY_PROFILE_PATH));
  check(connection && profile.open(QIODevice::ReadOnly), "the X connection and a display profile are at hand");
  if (connection && profile.isOpen()) {
    const QByteArray bytes = profile.readAll();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 12, "_ICC_PROFILE"), nullptr);
    const xcb_atom_t name = atom ? atom->atom : XCB_ATOM_NONE;
    std::free(atom);
    check(!t.viewer()->profileUsable(), "without a display profile sRGB stands in");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, name, XCB_ATOM_CARDINAL, 8, uint32_t(bytes.size()),
                        bytes.constData());
    xcb_flush(connection);
    check(spinUntil([&] { return t.viewer()->profileUsable(); }), "a profile set on the root window is read");
    xcb_delete_property(connection, root, name);
    xcb_flush(connection);
    check(spinUntil([&] { return !t.viewer()->profileUsable(); }),
          "the profile removed, the viewer falls back to sRGB");
  }

  t.document->undoManager()->clearChangeCount();
  t.document->discardUnsavedChange();
  program.session().delegate().quit();
  return failures ? 1 : 0;
}
