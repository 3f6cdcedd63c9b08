// Looking around a timeline tab: zoom steps keeping a time in place, fitting
// on the test clock, scrolling, the playhead commands, the frame-rate
// switch, the tab's history, panels, the hand tool's ends and the key and
// double-click routes.

#include "editor_project.h"

#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentThumbnails.h"
#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentViewController.h"

#include "kit/VQDefaults.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"
#include "kit/VQUndoManager.h"
#include "theme/VQColorAdditions.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"

#include <QApplication>
#include <QTest>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Counts the events of the given kinds a widget receives.
struct EventCounter : QObject {
  EventCounter(QObject *watched, QList<QEvent::Type> types) : types(std::move(types)) { watched->installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *event) override {
    count += types.contains(event->type()) ? 1 : 0;
    return false;
  }
  QList<QEvent::Type> types;
  int count = 0;
};

void sendKey(QWidget *w, QEvent::Type type, int code, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent event(type, code, mods, text);
  QApplication::sendEvent(w, &event);
}

void sendLaneMouse(QWidget *w, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, local, w->mapTo(w->window(), local), w->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// Where the time is drawn, from the viewport's left edge.
double screenX(EditorProject &p, double seconds) { return p.tab->timeToXPoint(seconds) - p.tab->visibleCanvasRect().x(); }

} // namespace

TEST(TimelineNavigationZoom, StepsKeepTheAnchorTimeInPlace) {
  EditorProject p;
  p.tab->setScaleX(200);
  p.tab->setPlayhead(3);
  p.settle();
  p.tab->gotoTimestamp(2);
  const double before = screenX(p, 3);
  p.tab->zoomIn();
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 200 * VQTimelineViewController::zoomFactor);
  EXPECT_NEAR(screenX(p, 3), before, 1) << "the playhead keeps its place";
  p.tab->zoomOut();
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 200);

  // Around the pointer: Option reverses; the time under it stays put.
  const QPointF window = p.tab->timelineView()->canvasView()->mapTo(&p.window, QPointF(p.tab->timeToXPoint(5), 100));
  const double at5 = screenX(p, 5);
  p.tab->zoomAroundCursor(window, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 300);
  EXPECT_NEAR(screenX(p, 5), at5, 1);
  p.tab->zoomAroundCursor(window, Qt::AltModifier);
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 200);

  // A refused scale (a frame wider than the view) scrolls nothing.
  const double scroll = p.tab->visibleCanvasRect().x();
  p.tab->zoomAroundTimestamp(3, 1e6);
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 200);
  EXPECT_DOUBLE_EQ(p.tab->visibleCanvasRect().x(), scroll);
}

TEST(TimelineNavigationZoom, BoxesOutOfSightTakeTheirPlaceAndSizeWhenScrolledTo) {
  // Each zoom leaves a box out of sight before and after it; the row then
  // grows while that box is still away.
  struct Case { double scale, shownFrom, anchor, factor; size_t farBox; double heightAfter; };
  const Case cases[] = {{400, 0, 0, 2, 2, 90},       // C: 2400 points, then 4800
                        {400, 5.75, 7, 0.75, 0, 100}}; // A: away at 400 and at 300 points per second
  for (const Case &c : cases) {
    EditorProject p;
    p.tab->setScaleX(c.scale);
    p.settle();
    QScrollBar *bar = p.tab->timelineView()->scrollView()->horizontalScrollBar();
    p.tab->gotoTimestamp(c.shownFrom);
    p.tab->zoomAroundTimestamp(c.anchor, c.factor);
    ASSERT_DOUBLE_EQ(p.tab->scaleX(), c.scale * c.factor);
    VQTrackViewController *row = p.tab->trackControllers()[0];
    row->restoreUIState({{QStringLiteral("track-height"), c.heightAfter}});
    const VQSegmentModelPtr segment = p.segment(0, c.farBox);
    bar->setValue(int(p.tab->timeToXPoint(segment->bgn())) - 100);
    VQSegmentView *box = p.tab->viewForSegmentModel(segment);
    const QRect place = box->geometry();
    const std::string label = segment->title().toStdString() + " after a zoom by " + std::to_string(c.factor);
    EXPECT_EQ(place.left(), int(std::floor(p.tab->timeToXPoint(segment->bgn())))) << label;
    EXPECT_EQ(place.right() + 1, int(std::floor(p.tab->timeToXPoint(segment->end())))) << label;
    EXPECT_EQ(place.height(), int(c.heightAfter - 2 * VQTrackView::segmentVerticalInset)) << label;
    // Its title bar's buttons sit at the right end of the new width.
    const auto *buttons = box->findChild<VQKeyframeBar *>();
    ASSERT_TRUE(buttons);
    EXPECT_NEAR(buttons->geometry().right(), box->uiRect().right(), 3) << label;
    EXPECT_TRUE(buttons->isVisible()) << label;
  }
}

// A long timeline in the project window, scrolled end to end a page at a
// time, after zoom steps by the keys: every box in sight stands at its place
// with its title bar's controls and its picture tiles laid out at the new
// zoom (most were out of sight when it changed), and no box two pages or more
// away on either side holds the controls (not made yet, or let go).
TEST(TimelineNavigationZoom, LongTimelineScrolledEndToEndShowsEveryBoxInSightAtItsPlace) {
  constexpr int kTracks = 20, kClips = 500;
  EditorProject p(false, true, {kTracks, kClips});
  // A click in the lanes' view puts the focus in the tab; the keys go where it is.
  QWidget *lanes = p.tab->timelineView()->scrollView()->viewport();
  QTest::mouseClick(lanes, Qt::LeftButton, {}, QPoint(lanes->width() / 2, lanes->height() - 5));
  ASSERT_TRUE(p.tab->view()->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::AltModifier);
  p.settle();
  ASSERT_DOUBLE_EQ(p.tab->scaleX(), 75);
  QScrollArea *scroll = p.tab->timelineView()->scrollView();
  QScrollBar *bar = scroll->horizontalScrollBar();
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  p.settle();
  int pages = 0, tiled = 0;
  for (;;) {
    const QRect sight = scroll->viewport()->rect();
    for (VQTrackViewController *row : p.tab->trackControllers()) {
      VQTrackView *lane = row->trackView();
      const QPoint corner = lane->mapFrom(scroll->viewport(), sight.topLeft());
      const int left = corner.x();
      // Rows out of sight down the view hold no widgets: the end-to-end
      // scroll down the view checks them.
      const bool rowInSight = corner.y() < lane->height() && corner.y() + sight.height() > 0;
      for (VQSegmentViewController *clip : lane->boxes()) {
        const QRect place = lane->frameOf(*clip);
        VQSegmentView *box = clip->liveView();
        const auto *buttons = box ? box->findChild<VQKeyframeBar *>() : nullptr;
        const std::string label = "page " + std::to_string(pages) + " at x " + std::to_string(place.left());
        if (rowInSight && place.right() >= left && place.left() <= left + sight.width()) {
          ASSERT_TRUE(box) << label;
          EXPECT_EQ(box->geometry(), place) << label;
          EXPECT_TRUE(box->isVisible()) << label;
          ASSERT_TRUE(buttons) << label;
          EXPECT_TRUE(buttons->isVisible()) << label;
          EXPECT_NEAR(buttons->geometry().right(), box->uiRect().right(), 3) << label;
          // Tiles go with the part of the lanes in sight down the view too.
          const VQSegmentThumbnails *tiles = box->controller()->thumbnails();
          if (!tiles->visibleRect().isEmpty()) {
            EXPECT_FALSE(tiles->thumbnails().isEmpty()) << label;
            for (const VQSegmentThumbnailPtr &tile : tiles->thumbnails())
              EXPECT_NEAR(tile->width, tile->duration * 75, 1e-6) << label;
            ++tiled;
          }
        } else if (place.left() > left + 2 * sight.width() || place.right() < left - 2 * sight.width()) {
          EXPECT_FALSE(buttons) << label;
        }
      }
    }
    if (bar->value() == bar->maximum())
      break;
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    p.settle();
    ++pages;
  }
  // The last page holds the last clip.
  EXPECT_GT(pages, 2 * kClips * 75 / scroll->viewport()->width() - 2);
  EXPECT_GT(tiled, pages);
}

// A long timeline in the project window scrolled end to end across, at
// each page of rows down the view: every box in sight holds its widget at the
// place its clip's times give in its track's lane, and no box a page or more
// beyond the sight (either way, across or down) holds one; a lane's widgets
// are all its boxes' own.
TEST(TimelineNavigationZoom, BoxWidgetsExistOnlyNearTheSightAcrossAndDownALongTimeline) {
  constexpr int kTracks = 20, kClips = 500;
  constexpr int kOutlineMargin = 32; // a box's outline reaches this far past it
  EditorProject p(false, true, {kTracks, kClips});
  QScrollArea *scroll = p.tab->timelineView()->scrollView();
  QScrollBar *across = scroll->horizontalScrollBar(), *down = scroll->verticalScrollBar();
  const QList<VQTrackViewController *> rows = p.tab->trackControllers();
  ASSERT_EQ(rows.size(), kTracks);
  // Tall rows, as a project reopened with them: the rows reach pages below
  // the view, so some are a page or more away from it at any scroll.
  for (VQTrackViewController *row : rows)
    row->restoreUIState({{QStringLiteral("track-height"), 160}});
  p.settle();
  ASSERT_GT(down->maximum(), 2 * scroll->viewport()->height()) << "the rows must reach pages below the view";
  int checkedInSight = 0, checkedFar = 0, checkedFarRows = 0, positions = 0;
  const auto check = [&] {
    const QRect sight = scroll->viewport()->rect();
    const int w = sight.width(), h = sight.height();
    for (qsizetype t = 0; t < rows.size(); ++t) {
      VQTrackView *lane = rows[t]->trackView();
      ASSERT_EQ(rows[t]->track(), p.model()->tracks()[size_t(t)]);
      const QPoint corner = lane->mapFrom(scroll->viewport(), QPoint(0, 0));
      const bool rowInSight = corner.y() < lane->height() && corner.y() + h > 0;
      const bool rowNear = corner.y() - h < lane->height() && corner.y() + 2 * h > 0;
      const std::string where = "track " + std::to_string(t) + " at scroll " + std::to_string(across->value()) +
                                "," + std::to_string(down->value());
      for (VQSegmentViewController *clip : lane->boxes()) {
        const VQSegmentModelPtr segment = clip->segment();
        const int left = int(std::floor(p.tab->timeToXPoint(segment->bgn())));
        const int right = int(std::floor(p.tab->timeToXPoint(segment->end())));
        const QRect place(left, int(VQTrackView::segmentVerticalInset), std::max(1, right - left),
                          lane->height() - 2 * int(VQTrackView::segmentVerticalInset));
        const std::string label = where + " clip at x " + std::to_string(left);
        const VQSegmentView *box = clip->liveView();
        if (rowInSight && right >= corner.x() && left <= corner.x() + w) {
          ASSERT_TRUE(box) << label;
          EXPECT_EQ(box->parentWidget(), lane) << label;
          EXPECT_EQ(box->controller(), clip) << label;
          EXPECT_EQ(box->geometry(), place) << label;
          EXPECT_TRUE(box->isVisible()) << label;
          ++checkedInSight;
        } else if (!rowNear || right < corner.x() - w - kOutlineMargin || left > corner.x() + 2 * w + kOutlineMargin) {
          EXPECT_FALSE(box) << label;
          ++checkedFar;
          checkedFarRows += rowNear ? 0 : 1;
        }
      }
      // No widget shows beyond its box: spares wait hidden.
      for (const VQSegmentView *shown : lane->findChildren<VQSegmentView *>(Qt::FindDirectChildrenOnly))
        if (shown->isVisible()) {
          ASSERT_TRUE(shown->controller()) << where;
          EXPECT_EQ(shown->controller()->liveView(), shown) << where;
          EXPECT_TRUE(lane->boxes().contains(shown->controller())) << where;
        }
    }
    ++positions;
  };
  const auto endToEnd = [&](QScrollBar *bar, const std::function<void()> &atEach) {
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    p.settle();
    for (;;) {
      atEach();
      if (bar->value() == bar->maximum())
        break;
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      p.settle();
    }
  };
  // Down the view and back up over the middle of the clips, then across the
  // whole timeline at each page of rows.
  across->setValue(int(p.tab->timeToXPoint(p.segment(0, kClips / 2)->bgn())));
  endToEnd(down, check);
  while (down->value() > 0) {
    down->triggerAction(QAbstractSlider::SliderPageStepSub);
    p.settle();
    check();
  }
  endToEnd(down, [&] { endToEnd(across, check); });
  // Two rows of pages at least, each across the whole timeline.
  EXPECT_GT(positions, 2 * int(kClips * 2 * p.tab->scaleX() / scroll->viewport()->width() - 1));
  EXPECT_GT(checkedInSight, positions * 10);
  EXPECT_GT(checkedFar, positions * kTracks * kClips / 2);
  EXPECT_GT(checkedFarRows, positions * kClips);
}

// Zoomed out with the keys from boxes that showed their pictures to boxes
// too narrow for pictures but wide enough for a title, each box shows its
// bed under its title, not the black behind the tiles it no longer draws.
TEST(TimelineNavigationZoom, BoxesZoomedOutPastTheirPicturesShowTheirBeds) {
  EditorProject p(false, true, {1, 40});
  QWidget *lanes = p.tab->timelineView()->scrollView()->viewport();
  QTest::mouseClick(lanes, Qt::LeftButton, {}, QPoint(lanes->width() / 2, lanes->height() - 5));
  ASSERT_TRUE(p.tab->view()->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
  p.settle();
  VQTrackView *lane = p.tab->trackControllers().front()->trackView();
  VQSegmentViewController *first = lane->boxes().front();
  ASSERT_GE(lane->frameOf(*first).width(), 30);
  ASSERT_TRUE(first->liveView());
  ASSERT_FALSE(first->thumbnails()->thumbnails().isEmpty()) << "the box laid out its tiles";
  for (int step = 0; step < 8 && lane->frameOf(*first).width() >= 30; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::AltModifier);
    p.settle();
  }
  const QRect frame = lane->frameOf(*first);
  ASSERT_LT(frame.width(), 30);
  ASSERT_GE(frame.width(), VQSegmentView::narrowestTitledWidth);
  ASSERT_TRUE(first->liveView());
  const QImage shot = first->liveView()->grab().toImage();
  const QPoint belowTheTitle(shot.width() / 2, shot.height() * 3 / 4);
  EXPECT_EQ(QColor(shot.pixel(belowTheTitle)).rgb(), VQAdditionsQuestionable::VQTrackBed().rgb());
}

// Zoomed to fit, a long track's boxes are too narrow for more than their
// beds: the lane draws them, and a box the pointer goes over gets its widget,
// which draws it the same; a press on one still drawn by the lane reaches
// its new widget.
TEST(TimelineNavigationZoom, NarrowBoxesAreDrawnByTheLaneUntilPointedAtOrPressed) {
  EditorProject p(false, true, {3, 500});
  p.tab->zoomToFit();
  p.settle();
  VQTrackViewController *row = p.tab->trackControllers().front();
  VQTrackView *lane = row->trackView();
  VQSegmentViewController *made = row->controllerForSegment(p.segment(0, 100));
  VQSegmentViewController *pointed = row->controllerForSegment(p.segment(0, 200));
  ASSERT_TRUE(made && pointed);
  const QRect madeFrame = lane->frameOf(*made), pointedFrame = lane->frameOf(*pointed);
  ASSERT_LT(madeFrame.width(), VQSegmentView::narrowestTitledWidth);
  ASSERT_FALSE(made->liveView());
  ASSERT_FALSE(pointed->liveView());
  const QRect around = madeFrame.adjusted(-3, 0, 3, 0);
  const QImage drawnByLane = lane->grab(around).toImage();
  EXPECT_NE(drawnByLane.pixelColor(drawnByLane.rect().center()), QColor(40, 40, 44)) << "the bed is drawn";
  // The widget, however made, draws the box as the lane did.
  VQSegmentView *widget = p.tab->viewForSegmentModel(p.segment(0, 100));
  ASSERT_EQ(widget, made->liveView());
  EXPECT_EQ(widget->geometry(), madeFrame);
  EXPECT_EQ(lane->grab(around).toImage(), drawnByLane);
  // The pointer over a box the lane draws gives it its widget.
  QTest::mouseMove(lane, pointedFrame.center());
  p.settle();
  ASSERT_TRUE(pointed->liveView());
  EXPECT_EQ(pointed->liveView()->geometry(), pointedFrame);
  // A press goes to the widget under the pointer; one on a box the lane
  // still draws (nothing pointed at it first) is handed to its new widget
  // with the release that ends it.
  VQSegmentViewController *pressed = row->controllerForSegment(p.segment(0, 300));
  const QRect pressedFrame = lane->frameOf(*pressed);
  ASSERT_FALSE(pressed->liveView());
  QMouseEvent press(QEvent::MouseButtonPress, pressedFrame.center(), lane->mapTo(lane->window(), pressedFrame.center()),
                    lane->mapToGlobal(pressedFrame.center()), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, pressedFrame.center(),
                      lane->mapTo(lane->window(), pressedFrame.center()), lane->mapToGlobal(pressedFrame.center()),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(lane, &press);
  ASSERT_TRUE(pressed->liveView());
  EventCounter received(pressed->liveView(), {QEvent::MouseButtonRelease});
  QCoreApplication::sendEvent(lane, &release);
  p.settle();
  EXPECT_EQ(received.count, 1);
  EXPECT_EQ(pressed->liveView()->geometry(), pressedFrame);
}

// Scrolling a long timeline end to end and back hands the title bars of
// boxes leaving the sight to the boxes coming into it: the second pass makes
// no bar, and a bar another clip had shows the lock of the clip it now tops.
TEST(TimelineNavigationZoom, ScrollingHandsTitleBarsOnToTheBoxesComingIntoSight) {
  EditorProject p(false, true, {4, 200});
  QScrollArea *scroll = p.tab->timelineView()->scrollView();
  QScrollBar *bar = scroll->horizontalScrollBar();
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  p.settle();
  // The user locks the second clip of the first track with its bar's lock.
  VQSegmentView *locked = p.tab->viewForSegmentModel(p.segment(0, 1));
  ASSERT_TRUE(locked);
  auto *lockedBar = locked->findChild<VQKeyframeBar *>();
  ASSERT_TRUE(lockedBar && lockedBar->lockButton()->isVisible());
  QTest::mouseClick(lockedBar->lockButton(), Qt::LeftButton);
  p.settle();
  ASSERT_TRUE(p.segment(0, 1)->isLocked());
  // Watched: a bar deleted and another made at its address is no match.
  QHash<const VQKeyframeBar *, QPointer<const VQKeyframeBar>> made;
  int checked = 0;
  const auto pass = [&](QAbstractSlider::SliderAction step, bool firstPass) {
    for (;;) {
      for (const VQKeyframeBar *each : p.tab->view()->findChildren<VQKeyframeBar *>())
        if (firstPass)
          made.insert(each, each);
        else
          EXPECT_TRUE(made.value(each)) << "a bar made at scroll " << bar->value();
      const QRect sight = scroll->viewport()->rect();
      for (VQTrackViewController *row : p.tab->trackControllers())
        for (VQSegmentViewController *clip : row->segmentControllers()) {
          const QRect place = row->trackView()->frameOf(*clip);
          const int left = row->trackView()->mapFrom(scroll->viewport(), sight.topLeft()).x();
          if (place.right() < left || place.left() > left + sight.width())
            continue;
          VQSegmentView *box = clip->liveView();
          ASSERT_TRUE(box) << "at scroll " << bar->value();
          const auto *buttons = box->findChild<VQKeyframeBar *>();
          ASSERT_TRUE(buttons) << "at scroll " << bar->value();
          EXPECT_EQ(buttons->lockButton()->isChecked(), clip->segment()->isLocked()) << "at scroll " << bar->value();
          EXPECT_FALSE(buttons->keyframeView()->isVisible());
          ++checked;
        }
      const int before = bar->value();
      bar->triggerAction(step);
      p.settle();
      if (bar->value() == before)
        break;
    }
  };
  pass(QAbstractSlider::SliderPageStepAdd, true);
  pass(QAbstractSlider::SliderPageStepSub, false);
  pass(QAbstractSlider::SliderPageStepAdd, false);
  EXPECT_GT(checked, 3 * 4 * 200 / 2);
  // A handed-on bar shows the curve's part with its clip's keyframe menu.
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  p.settle();
  VQSegmentView *last = p.tab->viewForSegmentModel(p.segment(2, 3));
  auto *lastBar = last ? last->findChild<VQKeyframeBar *>() : nullptr;
  ASSERT_TRUE(lastBar && lastBar->animButton()->isVisible());
  QTest::mouseClick(lastBar->animButton(), Qt::LeftButton);
  p.settle();
  EXPECT_TRUE(last->showAnimation());
  EXPECT_TRUE(lastBar->keyframeView()->isVisible());
  QMenu *kinds = lastBar->keyframeButton()->menu();
  ASSERT_TRUE(kinds);
  QStringList titles;
  for (const QAction *item : kinds->actions())
    titles << item->text() + (item->isChecked() ? QStringLiteral("*") : QString());
  EXPECT_EQ(titles, QStringList({"None*", "Linear", "Smooth"}));
}

TEST(TimelineNavigationZoom, FitsTheTimelineOrTheSelectionAfterTheDelay) {
  EditorProject p;
  const double width = p.tab->visibleCanvasRect().width();
  p.tab->setScaleX(400);
  p.tab->gotoTimestamp(5);
  ASSERT_GT(p.tab->visibleCanvasRect().x(), 0);
  p.tab->zoomToFit();
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), (width - VQTimelineViewController::timelineRightPadding) / 8);
  EXPECT_GT(p.tab->visibleCanvasRect().x(), 0) << "the scroll waits for the clock";
  p.clock.advance(10);
  EXPECT_EQ(p.tab->visibleCanvasRect().x(), 0);

  p.tab->selectSegment(p.segment(0, 1), false); // B [2, 4.5)
  p.tab->zoomToFit();
  const double scale = (width - VQTimelineViewController::timelineRightPadding) / 2.5;
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), scale);
  p.clock.advance(10);
  EXPECT_NEAR(p.tab->visibleCanvasRect().x(), 2 * scale, 1);

  // Nothing selected: fitting the selection changes nothing.
  p.tab->deselectAll(nullptr);
  p.tab->zoomSelectionToFit();
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), scale);
  EXPECT_EQ(p.clock.pendingCount(), 0);
}

TEST(TimelineNavigationZoom, SliderFollowsAndRefusedValuesSpringBack) {
  EditorProject p;
  QSlider *slider = p.tab->view()->findChild<QSlider *>();
  ASSERT_TRUE(slider);
  slider->setValue(int(std::lround(std::log2(100.0) * 1000)));
  EXPECT_NEAR(p.tab->scaleX(), 100, 0.1);
  slider->setValue(slider->maximum());
  EXPECT_NEAR(p.tab->scaleX(), 100, 0.1) << "a frame wider than the view";
  EXPECT_EQ(slider->value(), int(std::lround(std::log2(p.tab->scaleX()) * 1000)));
}

TEST(TimelineNavigationPlayhead, StepsPointsOfInterestStartAndEnd) {
  EditorProject p;
  p.tab->stepBackward();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 0) << "held at the start";
  p.tab->stepForward();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 0.04);
  // Every clip edge of every track, in order, then nothing past the end.
  p.tab->setPlayhead(0);
  QList<double> visited;
  for (int i = 0; i < 9; ++i) {
    p.tab->gotoNextPOI();
    visited << p.tab->playhead();
  }
  EXPECT_EQ(visited, (QList<double>{1, 2, 3, 4.48, 5, 6, 8, 8, 8})) << "4.5 s lies between frames";
  p.tab->gotoPreviousPOI();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 6);
  p.tab->stepForward();
  p.tab->gotoEnd();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 8);
  p.tab->stepForward();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 8) << "held at the end";
  p.tab->gotoBgn();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 0);

  // Jumping centres the playhead.
  p.tab->setScaleX(400);
  p.tab->setPlayhead(6);
  p.tab->jumpToPlayhead();
  const QRectF v = p.tab->visibleCanvasRect();
  EXPECT_NEAR(p.tab->timeToXPoint(6), v.x() + v.width() / 2, 1);
}

TEST(TimelineNavigationPlayhead, FrameRateSwitchWalksTheTableAndSkipsUnknownRates) {
  EditorProject p;
  struct Case { double from, to; };
  const Case cases[] = {{25, 30000.0 / 1001}, {60, 24000.0 / 1001}, {24000.0 / 1001, 24}, {50, 50}};
  for (const Case &c : cases) {
    p.model()->setTimescale(c.from);
    p.tab->changeTimescale();
    EXPECT_DOUBLE_EQ(p.model()->timescale(), c.to) << c.from;
  }
}

TEST(TimelineNavigationHistory, BackAndForwardBetweenNodesAndPanels) {
  EditorProject p;
  const auto library = p.doc->story()->library()->library();
  p.tab->setTimelineModelWithNode(VQObject::newWithObject(library->_node(VQEngineString(p.pilot))));
  EXPECT_EQ(VQQString(p.model()->node()->_node_id()), p.pilot);
  p.tab->navigationGoPrevious();
  EXPECT_EQ(VQQString(p.model()->node()->_node_id()), p.scene);
  p.tab->navigationGoNext();
  EXPECT_EQ(VQQString(p.model()->node()->_node_id()), p.pilot);
  EXPECT_TRUE(p.tab->navigationManager()->canUndo());

  p.tab->hideParentBar();
  EXPECT_TRUE(p.tab->parentBarHiddenByUser());
  EXPECT_TRUE(VQDefaults::standard().boolForKey("VQTimelineParentBarHidden"));
  p.tab->showParentBar();
  EXPECT_FALSE(VQDefaults::standard().boolForKey("VQTimelineParentBarHidden"));
}

TEST(TimelineNavigationHandTool, DragsTheCanvasAndEndsOnReleaseEscapeOrDeactivation) {
  EditorProject p;
  p.tab->setScaleX(400);
  p.settle();
  QWidget *view = p.tab->timelineView();
  QWidget *lane = p.tab->trackControllers()[0]->trackView();
  enum End { ReleaseH, Escape, Deactivate };
  for (End end : {ReleaseH, Escape, Deactivate}) {
    p.tab->gotoTimestamp(2);
    const double x0 = p.tab->visibleCanvasRect().x();
    sendKey(view, QEvent::KeyPress, Qt::Key_H, "h");
    ASSERT_TRUE(p.tab->panEnabled()) << end;
    sendLaneMouse(lane, QEvent::MouseButtonPress, QPointF(900, 20), Qt::LeftButton, Qt::LeftButton);
    sendLaneMouse(lane, QEvent::MouseMove, QPointF(800, 20), Qt::NoButton, Qt::LeftButton);
    sendLaneMouse(lane, QEvent::MouseButtonRelease, QPointF(800, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(p.tab->visibleCanvasRect().x(), x0 + 100, 1) << "the content follows the pointer";
    EXPECT_TRUE(p.tab->selectedSegments().empty()) << "the press selected nothing";
    sendKey(view, QEvent::KeyPress, Qt::Key_H, "h"); // a repeat is swallowed
    EXPECT_TRUE(p.tab->panEnabled());
    if (end == ReleaseH) {
      sendKey(view, QEvent::KeyRelease, Qt::Key_H, "h");
    } else if (end == Escape) {
      sendKey(view, QEvent::KeyPress, Qt::Key_Escape, "\x1b");
    } else {
      QEvent deactivate(QEvent::WindowDeactivate);
      QApplication::sendEvent(&p.window, &deactivate);
    }
    EXPECT_FALSE(p.tab->panEnabled()) << end;
  }
}

TEST(TimelineNavigationKeys, KeysAndDoubleClickReachTheirCommands) {
  EditorProject p;
  QWidget *view = p.tab->timelineView();
  sendKey(view, QEvent::KeyPress, Qt::Key_Z, "z");
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 75);
  sendKey(view, QEvent::KeyPress, Qt::Key_Z, "z", Qt::AltModifier);
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 50);
  sendKey(view, QEvent::KeyPress, Qt::Key_Z, "Z", Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 50) << "Shift makes another key";
  sendKey(view, QEvent::KeyPress, Qt::Key_Right, {});
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 0.04);
  sendKey(view, QEvent::KeyPress, Qt::Key_Up, {});
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 1);
  sendKey(view, QEvent::KeyPress, Qt::Key_Left, {});
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 0.96);
  sendKey(view, QEvent::KeyPress, Qt::Key_Down, {});
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 0) << "the previous clip edge";

  // A double click below the rows adds a track, as one undo step.
  QWidget *canvas = p.tab->timelineView()->canvasView();
  const QPointF empty(300, canvas->height() - 5);
  sendLaneMouse(canvas, QEvent::MouseButtonDblClick, empty, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(p.model()->tracks().size(), 4u);
  EXPECT_TRUE(p.model()->tracks().front()->segments().empty());
  endEvent();
  p.doc->undoManager()->undo();
  p.settle();
  EXPECT_EQ(p.tab->representedObject()->tracks().size(), 3u);
}
