// A timeline tab driven as a user drives it: keys after a click in the
// lanes, zoom with the pointer over a clip, a cross dissolve between clips
// with no media to spare, a drag begun on a clip's edge control.

#include "clip_view_test_support.h"
#include "document_test_support.h"
#include "editor_project.h"
#include "library_fixtures.h"
#include "shared_exporter_scope.h"
#include "timeline_model_fixtures.h"

#include "clip_view/VQSegmentEdgeView.h"
#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentViewController.h"
#include "document/VQDocument.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQDragInfo.h"
#include "kit/VQUndoManager.h"
#include "shell/VQProjectWindow.h"
#include "library/VQEngineBridge.h"
#include "library/VQMediaAssets.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimelineSmallViews.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model/VQTrackModel.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

QWidget *laneViewport(EditorProject &p) { return p.tab->timelineView()->scrollView()->viewport(); }

// A click low in the lanes' view (below the rows) gives the tab the keys.
void focusLanes(EditorProject &p) {
  QWidget *lanes = laneViewport(p);
  QTest::mouseClick(lanes, Qt::LeftButton, {}, QPoint(lanes->width() / 2, lanes->height() - 5));
  ASSERT_TRUE(p.tab->view()->isAncestorOf(QApplication::focusWidget()));
}

// Every box in sight stands where its clip's times put it at the zoom in force.
void expectBoxesAtTheirTimes(EditorProject &p, const std::string &when) {
  QWidget *port = laneViewport(p);
  int checked = 0;
  for (VQTrackViewController *row : p.tab->trackControllers()) {
    VQTrackView *lane = row->trackView();
    for (VQSegmentViewController *clip : lane->boxes()) {
      const VQSegmentModelPtr segment = clip->segment();
      const int left = int(std::floor(p.tab->timeToXPoint(segment->bgn())));
      const int right = int(std::floor(p.tab->timeToXPoint(segment->end())));
      const int portLeft = lane->mapFrom(port, QPoint(0, 0)).x();
      const VQSegmentView *box = clip->liveView();
      const std::string label = when + ": " + segment->title().toStdString();
      // A widget drawn in sight stands at its clip's place, wherever that is.
      if (box && box->isVisible() && box->geometry().right() >= portLeft && box->geometry().left() <= portLeft + port->width())
        EXPECT_EQ(box->geometry(), lane->frameOf(*clip)) << label << " is drawn in sight at a stale place";
      if (right < portLeft || left > portLeft + port->width())
        continue;
      ASSERT_TRUE(box) << label;
      EXPECT_EQ(box->geometry().left(), left) << label;
      EXPECT_EQ(box->geometry().right() + 1, right) << label;
      ++checked;
    }
  }
  EXPECT_GE(checked, 2) << when;
}

} // namespace

// Fitted, then "z" twice with the pointer on a clip's start: the boxes take
// the new zoom at once, and that start stays under the pointer. The clip
// after the gap leaves the sight, while its old place lies in the new sight.
TEST(TimelineWindowZoom, ZKeyTwiceLaysEveryBoxOutAtTheNewZoom) {
  EditorProject p(false, true);
  p.tab->zoomToFit();
  p.clock.advance(1000);
  p.settle();
  focusLanes(p);
  const double fitted = p.tab->scaleX();
  VQTrackView *lane = p.tab->trackControllers().front()->trackView();
  const VQSegmentModelPtr c = p.segment(0, 1);
  const QPoint onStart(int(p.tab->timeToXPoint(c->bgn())) + 1, lane->height() / 2);
  QCursor::setPos(lane->mapToGlobal(onStart));
  p.settle();
  const double startOnScreen = p.tab->timeToXPoint(c->bgn()) - p.tab->visibleCanvasRect().x();
  for (int press = 0; press < 2; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
    p.settle();
  }
  ASSERT_DOUBLE_EQ(p.tab->scaleX(), fitted * VQTimelineViewController::zoomFactor * VQTimelineViewController::zoomFactor);
  EXPECT_NEAR(p.tab->timeToXPoint(c->bgn()) - p.tab->visibleCanvasRect().x(), startOnScreen, 2);
  expectBoxesAtTheirTimes(p, "after two z presses");
}

namespace {

// Film > Pilot (25 fps) > INT. YARD, one empty track in a tab 300 points a
// second; two three-second movies dropped on it from the file manager, back
// to back: each clip the whole of its movie.
struct WholeMediaClips {
  QTemporaryDir folder;
  std::shared_ptr<VQDocument> doc;
  VQTimelineViewController *tab = nullptr;
  QWidget window;

  WholeMediaClips() {
    LibraryBuilder b;
    const QString pilot = b.add(b.add({}, "Film", "Project"), "Pilot", "Show");
    const QString scene = b.add(pilot, "INT. YARD", "Scene");
    b.setMeta(pilot, "timescale", VQEngineString("25"));
    const vq_sptr<zi_dict> rate = vq_dict_of({{zi_track::kTimescaleKey(), tmfix::num(25)}});
    b.setObject(scene, zi_group::create(vq_dict_of({{zi_group::kLevelKey(), zi_string::create("Scene")},
                                                    {zi_timeline::kTimescaleKey(), tmfix::num(25)},
                                                    {zi_timeline::kTracksKey(), vq_array_of({tmfix::track({}, rate)})}})));
    doc = documentWithLibrary(b.build());
    tab = openSceneTab(*doc, scene, window);
    VQDocumentRegistry::registerWindow(&window, doc.get());
    tab->setScaleX(300);
    QApplication::processEvents();
    const QString colours = cvfix::writeColourMovie(folder.path(), "320x180");
    for (const char *name : {"movieA", "movieB"}) {
      const QString movie = folder.filePath(QStringLiteral("%1.mov").arg(name));
      if (!QFile::copy(colours, movie) || !dropFile(movie, 3 * double(clips().size())))
        tab = nullptr;
      if (!tab)
        return;
    }
  }
  bool dropFile(const QString &path, double at) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    VQDragInfo drag = VQDragInfo::fromMimeData(mime, false);
    drag.sequenceNumber = VQDragInfo::nextSequenceNumber();
    VQTimelineDragDropController *drops = tab->dragDropController();
    drops->draggingSessionInfo(drag);
    if (!spinUntil([&] { return drops->canDropNow(); }))
      return false;
    VQTrackView *lane = tab->trackControllers()[0]->trackView();
    drag.location = QPointF(tab->converter()->timeToXPoint(at, lane), 10);
    const size_t before = clips().size();
    return drops->trackViewPerformDragOperation(lane, drag) && spinUntil([&] { return clips().size() > before; });
  }
  VQSegmentList clips() const { return tab->representedObject()->tracks()[0]->segments(); }
  VQSegmentView *boxOf(size_t i) const { return tab->controllerForSegment(clips()[i])->segmentView(); }
};

// Pointer events as the window delivers them: to the widget that holds the
// pointer (an explicit grab) or else to the one pressed.
struct Pointer {
  static inline qint64 clock = 9000000;
  static void send(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget *to = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : w;
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent event(type, to->mapFromGlobal(global), to->window()->mapFromGlobal(global), global, button, buttons,
                      Qt::NoModifier);
    event.setTimestamp(quint64(clock += 2000));
    QCoreApplication::sendEvent(to, &event);
  }
  static void hover(QWidget *w, QPointF at) { send(w, QEvent::MouseMove, at, Qt::NoButton, {}); }
  // Pressed at `from`, dragged in steps to `to`, released there.
  static void drag(QWidget *w, QPointF from, QPointF to) {
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
      send(w, QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, {});
  }
};

// The edge control shown once the pointer comes over the clip's edge zone.
VQSegmentEdgeView *hoverEdge(VQSegmentView *box, bool left, bool upperPart = false) {
  Pointer::hover(box, box->rect().center());
  const QRectF zone = upperPart ? box->upperEdgeRect(4, left ? 0 : 1) : left ? box->leftEdgeRect(4) : box->rightEdgeRect(4);
  Pointer::hover(box, zone.center());
  VQSegmentEdgeView *edge = box->edgeView();
  return edge && edge->isVisible() ? edge : nullptr;
}

// Chooses a kind from the edge control's menu, opened by a right click.
void chooseFromEdgeMenu(VQSegmentEdgeView *edge, const QString &kind) {
  Pointer::send(edge, QEvent::MouseButtonPress, edge->rect().center(), Qt::RightButton, Qt::RightButton);
  ASSERT_TRUE(edge->menu());
  for (QAction *item : edge->menu()->actions())
    if (item->text() == kind) {
      edge->menu()->hide();
      item->trigger();
      return;
    }
  FAIL() << "no " << kind.toStdString() << " in the menu";
}

} // namespace

// A cross dissolve between clips that use their whole media asks first, and
// says what the trim will move: what follows the cut, never what precedes it. Declined, nothing changes; agreed, the
// transition is laid and the moves are the ones announced.
TEST(TimelineWindowTransitions, CrossDissolveWithoutSpareMediaAsksAndSaysWhatMoves) {
  DefaultsScope defaults{{{"transitionDuration", 1.0}}};
  ScriptedPresenterScope scope;
  WholeMediaClips p;
  ASSERT_TRUE(p.tab);
  spinUntil([] { return false; }, 300); // the drops' updates land
  const int steps = p.doc->undoManager()->undoCount();

  scope.presenter.answerAlertButton(1);
  VQSegmentEdgeView *edge = hoverEdge(p.boxOf(0), false);
  ASSERT_TRUE(edge);
  chooseFromEdgeMenu(edge, "Cross Dissolve");
  QApplication::processEvents();
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  const VQAlert asked = scope.presenter.alerts.front();
  EXPECT_EQ(asked.windowTitle, "Add Transition: trim clip handles?");
  EXPECT_EQ(asked.message, "movieA tail too short for 1 sec Cross Dissolve. Trim OUT point?\n\n"
                           "movieB head too short for 1 sec Cross Dissolve. Trim IN point?");
  EXPECT_TRUE(asked.informativeText.startsWith("This modifies the cut point between movieA & movieB.\n"))
      << asked.informativeText.toStdString();
  ASSERT_EQ(p.clips().size(), 2u) << "declined: no transition";
  EXPECT_EQ(p.clips()[0]->bgn(), 0) << "declined: the timeline starts where it did";
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps);

  scope.presenter.answerAlertButton(VQAlertResponse::FirstButton);
  edge = hoverEdge(p.boxOf(0), false);
  ASSERT_TRUE(edge);
  chooseFromEdgeMenu(edge, "Cross Dissolve");
  QApplication::processEvents();
  const VQSegmentList clips = p.clips();
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_TRUE(clips[1]->isTransition());
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
  // Each clip moved exactly as the question said it would.
  const auto said = [&](const char *title, double from, double to) {
    const qint64 frames = std::llround((to - from) * 25);
    if (frames == 0)
      return !asked.informativeText.contains(QStringLiteral("%1 moves").arg(title));
    return asked.informativeText.contains(QStringLiteral("%1 moves %2 frames %3")
                                              .arg(title)
                                              .arg(std::llabs(frames))
                                              .arg(frames > 0 ? "later" : "earlier"));
  };
  EXPECT_EQ(clips[0]->bgn(), 0) << "the timeline starts where it did";
  EXPECT_DOUBLE_EQ(clips[1]->bgn(), clips[0]->end()) << "the dissolve begins where movieA now ends";
  EXPECT_DOUBLE_EQ(clips[2]->bgn(), clips[1]->end()) << "movieB begins where the dissolve ends";
  EXPECT_TRUE(said("movieA", 0, clips[0]->bgn())) << asked.informativeText.toStdString();
  EXPECT_TRUE(said("movieB", 3, clips[2]->bgn())) << asked.informativeText.toStdString();
}

// A drag begun on the edge control at an edit point trims the clip's edge,
// whether or not the clip was selected; a click there still opens the menu.
TEST(TimelineWindowTransitions, ADragFromAnEditPointsEdgeControlTrims) {
  for (const bool selectedFirst : {false, true}) {
    SCOPED_TRACE(selectedFirst ? "clip selected first" : "clip not selected");
    WholeMediaClips p;
    ASSERT_TRUE(p.tab);
    spinUntil([] { return false; }, 300); // the drops' updates land
    const int steps = p.doc->undoManager()->undoCount();
    if (selectedFirst) {
      QTest::mouseClick(p.boxOf(0), Qt::LeftButton, {}, p.boxOf(0)->rect().center());
      QApplication::processEvents();
      ASSERT_EQ(p.tab->selectedSegments().size(), 1u);
    }
    // Beside a selection the zone parts around the trim handle: the control
    // shows over its upper part and leaves the handle free.
    VQSegmentEdgeView *edge = hoverEdge(p.boxOf(0), false, selectedFirst);
    ASSERT_TRUE(edge);
    // 60 points to the left at 300 points a second: 0.2 s earlier.
    QWidget *lane = edge->parentWidget();
    // Right of the control's middle: over the trim handle too when the clip is selected.
    const QPointF from = edge->geometry().center() + QPointF(2, 0);
    QWidget *pressed = lane->childAt(from.toPoint());
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed == edge, !selectedFirst) << pressed->metaObject()->className();
    Pointer::drag(pressed, pressed->mapFrom(lane, from), pressed->mapFrom(lane, from - QPointF(60, 0)));
    QApplication::processEvents();
    EXPECT_FALSE(QWidget::mouseGrabber()) << "the gesture let the pointer go";
    EXPECT_FALSE(edge->menuDisplayed());
    const VQSegmentList clips = p.clips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_NEAR(clips[0]->end(), 2.8, 0.02) << "the clip's end was trimmed";
    EXPECT_NEAR(clips[1]->bgn(), clips[0]->end(), 1e-9);
    EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
    ASSERT_EQ(p.tab->selectedSegments().size(), 1u);
    EXPECT_EQ(p.tab->selectedSegments().front(), clips[0]);
  }
}

// A press anywhere on an edit point's edge of an unselected clip trims that
// edge when it drags: on the control's middle or beside it near the bottom,
// on either clip, and after a hold longer than a double click.
TEST(TimelineWindowTransitions, APressDragAnywhereOnAnEditPointsEdgeTrimsIt) {
  struct Case {
    const char *what;
    size_t clip;
    bool head;
    bool nearBottom;
    bool held;
  } cases[] = {
      {"first clip's tail, middle, held", 0, false, false, true},
      {"first clip's tail, near the bottom", 0, false, true, false},
      {"second clip's head, middle, held", 1, true, false, true},
      {"second clip's head, near the bottom", 1, true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WholeMediaClips p;
    ASSERT_TRUE(p.tab);
    spinUntil([] { return false; }, 300); // the drops' updates land
    const int steps = p.doc->undoManager()->undoCount();
    const VQSegmentModelPtr clip = p.clips()[c.clip];
    const double srcIn = clip->srcIn(), end = clip->end();
    VQSegmentView *box = p.boxOf(c.clip);
    VQSegmentEdgeView *edge = hoverEdge(box, c.head);
    ASSERT_TRUE(edge);
    const QRectF zone = c.head ? box->leftEdgeRect(4) : box->rightEdgeRect(4);
    const QPointF at(zone.center().x(), c.nearBottom ? box->height() - 3 : box->height() / 2.0);
    QWidget *pressed = box->parentWidget()->childAt(box->mapToParent(at).toPoint());
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed == edge, !c.nearBottom) << pressed->metaObject()->className();
    // 60 points at 300 points a second: 0.2 s into the clip.
    const QPointF from = pressed->mapFromGlobal(box->mapToGlobal(at)), to = from + QPointF(c.head ? 60 : -60, 0);
    Pointer::send(pressed, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    if (c.held)
      spinUntil([] { return false; }, QApplication::doubleClickInterval() + 200);
    EXPECT_FALSE(edge->menuDisplayed()) << "a held press waits for a drag or a release";
    // The rest of the gesture in the lane's terms: the box moves as it trims.
    QWidget *lane = box->parentWidget();
    const QPointF laneFrom = lane->mapFromGlobal(pressed->mapToGlobal(from)), laneTo = laneFrom + (to - from);
    const QPointer<QWidget> target = pressed;
    const auto sendAt = [&](QEvent::Type type, QPointF inLane, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QWidget *w = target ? target.data() : lane;
      Pointer::send(w, type, w->mapFromGlobal(lane->mapToGlobal(inLane)), button, buttons);
    };
    for (int step = 1; step <= 4; ++step)
      sendAt(QEvent::MouseMove, laneFrom + (laneTo - laneFrom) * step / 4.0, Qt::NoButton, Qt::LeftButton);
    sendAt(QEvent::MouseButtonRelease, laneTo, Qt::LeftButton, {});
    QApplication::processEvents();
    EXPECT_FALSE(QWidget::mouseGrabber()) << "the gesture let the pointer go";
    EXPECT_FALSE(edge->menuDisplayed());
    EXPECT_FALSE(QApplication::activePopupWidget());
    const VQSegmentList clips = p.clips();
    ASSERT_EQ(clips.size(), 2u);
    if (c.head)
      EXPECT_NEAR(clip->srcIn(), srcIn + 0.2, 0.02) << "the clip's head was trimmed";
    else
      EXPECT_NEAR(clip->end(), end - 0.2, 0.02) << "the clip's tail was trimmed";
    EXPECT_NEAR(clips[1]->bgn(), clips[0]->end(), 1e-9);
    EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
  }
}

// Where the keys go: the focused widget, or the window when none has the focus.
QWidget *keyTaker(const EditorProject &p) {
  return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget *>(p.projectWindow);
}

// Ctrl+E exports what the user sees selected: the clip clicked, and after a
// click on an empty stretch of a lane, the tab's whole timeline.
TEST(TimelineWindowExport, CtrlEExportsTheClickedClipThenTheWholeTimeline) {
  ScriptedPresenterScope scope;
  SharedExporterScope exporterScope;
  VQExportWindowController &exporter = exporterScope.exporter();
  EditorProject p(false, true);
  VQSegmentView *clipA = p.tab->viewForSegmentModel(p.segment(0, 0));
  QTest::mouseClick(clipA, Qt::LeftButton, {}, clipA->rect().center());
  p.settle();
  ASSERT_EQ(p.tab->selectedSegments().size(), 1u);
  QTest::keyClick(keyTaker(p), Qt::Key_E, Qt::ControlModifier);
  p.settle();
  EXPECT_EQ(exporter.shortTitle().toStdString(), "A") << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  exporter.closePressed();
  p.projectWindow->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(p.projectWindow));

  // The gap between B and C on the first lane.
  VQTrackView *lane = p.tab->trackControllers().front()->trackView();
  QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(int(p.tab->timeToXPoint(5.2)), lane->height() / 2));
  p.settle();
  ASSERT_TRUE(p.tab->selectedSegments().empty());
  EXPECT_TRUE(p.doc->selection().isEmpty()) << "the project heard of the click";
  QTest::keyClick(keyTaker(p), Qt::Key_E, Qt::ControlModifier);
  p.settle();
  EXPECT_EQ(exporter.shortTitle().toStdString(), "INT. HOUSE");
  EXPECT_EQ(exporter.timeline(), p.model());
  EXPECT_TRUE(exporter.selection().isEmpty());
}

// The razor line and the scrubbed playhead stay under the pointer over the
// lanes and when it leaves them for the empty canvas below, and follow it
// along that canvas. On X the timeline lives in a native child window (a
// sibling of the viewer's surface): run under xcb, this checks that hover
// positions are read in the top-level window.
TEST(TimelineWindowRazor, TheLineFollowsThePointerOverTheEmptyCanvasBelowTheRows) {
  struct Mode {
    const char *command;
    bool razor;
  };
  for (const Mode mode : {Mode{"enableRazorMode:", true}, Mode{"enableScrubbing:", false}}) {
    SCOPED_TRACE(mode.command);
    EditorProject p(false, true);
    p.projectWindow->menuAction(QString::fromLatin1(mode.command))->trigger();
    ASSERT_EQ(p.tab->razorEnabled(), mode.razor);
    QWidget *port = laneViewport(p);
    QWidget *canvas = p.tab->timelineView()->canvasView();
    // Where the mode's marker stands, in the lanes' view.
    const auto markerX = [&]() -> std::optional<double> {
      if (!mode.razor)
        return canvas->mapTo(port, QPointF(p.tab->timelineView()->playheadPosition(), 0)).x();
      const VQRazorView *line = port->findChild<VQRazorView *>();
      if (!line || !line->isVisible() || line->height() != port->height())
        return std::nullopt;
      return line->geometry().center().x();
    };
    // The scrubbed playhead snaps to a frame.
    const double slack = mode.razor ? 1.5 : p.tab->timeToXPoint(1.0 / p.tab->timescale()) - p.tab->timeToXPoint(0) + 1;
    VQTrackView *lastLane = p.tab->trackControllers().back()->trackView();
    const int laneMiddle = lastLane->mapTo(port, QPoint(0, lastLane->height() / 2)).y();
    const int below = lastLane->mapTo(port, QPoint(0, lastLane->height())).y() + 30;
    ASSERT_LT(below, port->height() - 5) << "the window leaves empty canvas below the rows";
    struct Stop {
      int x, y;
    };
    for (const Stop stop : {Stop{90, laneMiddle}, Stop{160, laneMiddle}, Stop{100, below}, Stop{240, below}, Stop{410, below}, Stop{37, below}}) {
      SCOPED_TRACE(testing::Message() << stop.x << "," << stop.y);
      QTest::mouseMove(port, QPoint(stop.x, stop.y));
      // On a real display the move arrives from the server a little later.
      const auto near = [&] {
        const std::optional<double> x = markerX();
        return x && std::abs(*x - stop.x) <= slack;
      };
      (void)QTest::qWaitFor(near, 60000);
      ASSERT_EQ(p.tab->razorEnabled(), mode.razor) << "the mode stays on over the canvas";
      ASSERT_TRUE(markerX()) << "the line is shown across the lanes' view";
      EXPECT_NEAR(*markerX(), stop.x, slack);
    }
  }
}
