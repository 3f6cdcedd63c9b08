// The timeline tab on real widgets, model and library made at test time:
// time-to-screen conversion, ruler marks, drawing, handle gestures as one
// undo step, arrow nudges on a test clock, box selection, razor, header
// reordering, the playhead and the timecode read-out.

#include "clip_view/VQSegmentViewController.h"
#include "document/VQFrameRequests.h"
#include "document/VQProjectPackage.h"
#include "document_test_support.h"
#include "editor_project.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQOperationQueue.h"
#include "kit/VQPackageStore.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story_view/VQParentBarController.h"
#include "story/VQStory.h"
#include "theme/VQColorAdditions.h"
#include "timeline/VQHandleView.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimelineUpperRHSIconsView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQEditingOperations.h"
#include "timeline_model_fixtures.h"
#include "ui/VQOutlineView.h"
#include "ui/VQUICommonObject.h"
#include "viewer/VQPlayerViewController.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>
#include <QBackingStore>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the timeline tab with synthetic mouse and key events and checks what reaches the model,
// the library, the player and the screen. A tab test builds its own project, acts on the real
// widgets, lets queued work run with settle(), and then reads model values, change notes, undo
// counts or pixels. Small recorders listen along: one sits between model and tab and passes
// delegate calls on, others collect warnings or painted areas while they live. Unless a test says
// otherwise the tab shows 50 points per second at 25 frames per second, so one frame is 2 points
// wide.
void sendMouse(QWidget *widget, QEvent::Type type, QPointF local, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, local, widget->mapTo(widget->window(), local), widget->mapToGlobal(local), button, buttons,
                    modifiers);
  QApplication::sendEvent(widget, &event);
}
void press(QWidget *w, QPointF p) { sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
// Qt reports a move with no button of its own; the held button shows only in the set of buttons.
// Without the left button there, the move would read as a hover and not as a drag.
void drag(QWidget *w, QPointF p) { sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
// The released button is named as the cause but is no longer in the set of held buttons, as in a
// real release.
void release(QWidget *w, QPointF p) { sendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
void key(QWidget *w, QEvent::Type type, int code) {
  QKeyEvent event(type, code, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// Finds the selection overlay that belongs to the segment's box, compared by pointer. The segment
// has to be selected first; without an overlay for it the result is null, which callers assert on
// before they use it.
VQSelectionView *overlayOf(EditorProject &p, const VQSegmentModelPtr &segment) {
  for (VQSelectionView *view : p.tab->selectionController()->selectionViews())
    if (view->segmentView() == p.tab->viewForSegmentModel(segment))
      return view;
  return nullptr;
}

// Records the model's calls to its delegate in order and passes them on.
struct DelegateRecorder : VQTimelineModelDelegateProtocol {
  // Takes the delegate that was installed before, to which each call is forwarded without a null
  // check. Whoever installs the recorder has to make sure there was one.
  explicit DelegateRecorder(std::shared_ptr<VQTimelineModelDelegateProtocol> tab) : tab(std::move(tab)) {}
  using Op = std::shared_ptr<VQTimelineEditingInfo>;
  void timelineWillPerformEditingOperation(VQTimelineModel *t, const Op &o) override {
    // Logged before it is forwarded, so the order stays right even if the tab's handler causes
    // further delegate calls.
    calls << "will";
    tab->timelineWillPerformEditingOperation(t, o);
  }
  void timelineDidPerformEditingOperation(VQTimelineModel *t, const Op &o) override {
    calls << "did";
    tab->timelineDidPerformEditingOperation(t, o);
  }
  void timelineDidBeginEditingOperation(VQTimelineModel *t, const Op &o) override {
    calls << "begin";
    tab->timelineDidBeginEditingOperation(t, o);
  }
  void timelineDidConcludeEditingOperation(VQTimelineModel *t, const Op &o) override {
    calls << "conclude";
    tab->timelineDidConcludeEditingOperation(t, o);
  }
  std::shared_ptr<VQTimelineModelDelegateProtocol> tab;
  QStringList calls;
};

// The frame time of a frame request as the player will evaluate it.
double requestTime(const QVariant &info) {
  // A request without a context gives NaN, which equals nothing, so a comparison with an expected
  // time fails instead of passing by chance.
  const auto context = vq_query<zi_context>(VQFrameObject(info.toMap().value(VQInfoContext)));
  return context ? context->_time() : std::nan("");
}

// Whether a frame request is evaluated with the "disabled" entry set to 1.
bool requestHasDisabledContext(const QVariant &info) {
  const auto context = vq_query<zi_context>(VQFrameObject(info.toMap().value(VQInfoContext)));
  const auto dict = context ? context->_dict() : nullptr;
  const auto value = dict ? vq_query<zi_value>(dict->_value_for_key(zi_segment::kDisabledKey())) : nullptr;
  qint32 disabled = 0;
  // Only a single value is read, as a 32-bit integer. With a missing context, dictionary or entry
  // the variable keeps its 0 and the answer is false.
  if (value && value->_count() == 1)
    zi_value::copy_values(value.get(), vq_type_int32, 0, &disabled, 1);
  return disabled == 1;
}

// Warnings logged while it lives.
struct LoggedWarnings {
  // The handler is a static function without an object to write to, so the current list is reached
  // through this pointer. Only one instance may live at a time: a second would take over the
  // pointer and clear it when it ends.
  static inline QStringList *sink = nullptr;
  QStringList lines;
  QtMessageHandler previous;
  LoggedWarnings() : previous(qInstallMessageHandler(&record)) { sink = &lines; }
  // The old handler goes back in first; only then is the pointer cleared, as it refers to a member
  // that is about to be destroyed.
  ~LoggedWarnings() {
    qInstallMessageHandler(previous);
    sink = nullptr;
  }
  static void record(QtMsgType, const QMessageLogContext &, const QString &message) {
    // The pointer is still null between the installation of the handler and the body of the
    // constructor, so a message in that moment is dropped.
    if (sink)
      *sink << message;
  }
};

// The area of the boxes' paint events while it lives.
struct BoxPaints : QObject {
  // A filter on the application object sees the events of all widgets in its thread, so boxes need
  // not be registered one by one, and boxes created later count as well.
  BoxPaints() { qApp->installEventFilter(this); }
  ~BoxPaints() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && qobject_cast<VQSegmentView *>(watched)) {
      const QRect rect = static_cast<QPaintEvent *>(event)->rect();
      // Adds the bounding rectangle of each paint event: a strip 16 wide and 60 high adds 960. The
      // sum is kept in 64 bits, as repeated full repaints add up.
      area += qint64(rect.width()) * rect.height();
    }
    // False lets the event go on to its widget; the filter only measures.
    return false;
  }
  qint64 area = 0;
};

// What the window shows now, from its backing store.
QImage shownImage(QWidget &window) {
  // Sending the update request directly makes the window paint what is pending now, without
  // waiting for the event loop. The backing store then holds the result of partial repaints and
  // scrolled pixels, which a grab would not show because it renders anew.
  QEvent request(QEvent::UpdateRequest);
  QApplication::sendEvent(&window, &request);
  // The cast gives null when the backing store is not a raster image; the caller then gets a null
  // image and has to check for it. The copy is cut to the window's size, since the store may be
  // larger.
  const auto *image = dynamic_cast<QImage *>(window.backingStore()->paintDevice());
  return image ? image->copy(QRect(QPoint(0, 0), window.size())) : QImage();
}

} // namespace

TEST(TimelineEditorConversion, PositionsSnapToFramesAndTimesDoNot) {
  QWidget reference;
  VQTimeToScreenConverter *converter = VQTimeToScreenConverter::newWithScale(50, 0, 25, &reference, &reference);
  struct Case { double scale, offset, rate, x, time; };
  // At 50 points per second a point is half a frame. x = 1, 3 and 5 are 0.5, 1.5 and 2.5 frames
  // and give frames 0, 2 and 2: halves go to the even frame. x = -20 is held at 0. With an offset
  // of 4 s, x = 0 is -4 s; at 30000/1001 that is -119.88 frames, which rounds to -120. A scale of
  // 0 gives time 0 instead of a division by zero.
  const Case cases[] = {{50, 0, 25, 1, 0.0},  {50, 0, 25, 3, 0.08},   {50, 0, 25, 5, 0.08},
                        {50, 0, 25, 30, 0.6}, {50, 0, 25, -20, 0.0},  {50, 4, 25, 0, -4.0},
                        {50, 4, 30000.0 / 1001, 0, -120 * 1001 / 30000.0}, {0, 0, 25, 40, 0.0}};
  for (const Case &c : cases) {
    converter->setScale(c.scale);
    converter->setTimeOffset(c.offset);
    converter->setTimescale(c.rate);
    EXPECT_DOUBLE_EQ(converter->xPointToTime(c.x), c.time) << c.x << " at " << c.rate << " fps, offset " << c.offset;
  }
  converter->setScale(50);
  converter->setTimeOffset(4);
  // The offset is added before scaling: (0 + 4) * 50 = 200.
  EXPECT_DOUBLE_EQ(converter->timeToXPoint(0), 200);
  EXPECT_DOUBLE_EQ(converter->timeToXPoint(0.013), (4.013) * 50) << "times are placed exactly";
  // Lengths are not snapped either: one point is 0.02 s, half a frame.
  EXPECT_DOUBLE_EQ(converter->lengthToDuration(1), 0.02);

  // Setting a value that is already there emits nothing. The timescale goes from 25 to 30 here
  // without a signal, so only scale and offset announce a change.
  QSignalSpy changes(converter, &VQTimeToScreenConverter::converterDidChange);
  converter->setScale(50);
  converter->setTimeOffset(4);
  converter->setTimescale(30);
  EXPECT_EQ(changes.count(), 0);
  converter->setScale(60);
  // NaN differs from the old offset of 4 and counts as a change, which with the new scale makes
  // two signals.
  converter->setTimeOffset(std::nan(""));
  EXPECT_EQ(changes.count(), 2);
}

TEST(TimelineEditorTab, OpensWithRowsRulerAndClipBoxesDrawn) {
  EditorProject p;
  EXPECT_EQ(p.tab->scaleX(), 50);
  EXPECT_EQ(p.tab->timescale(), 25);
  ASSERT_EQ(p.tab->trackControllers().size(), 3);
  // The first row holds A from 0 to 2 s, B from 2 to 4.5 s and, after a gap, C from 6 s. Many
  // positions in the later tests rest on this layout.
  EXPECT_EQ(p.tab->trackControllers()[0]->segmentControllers().size(), 3);
  VQSegmentView *b = p.tab->viewForSegmentModel(p.segment(0, 1));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->title(), "B");
  EXPECT_EQ(b->geometry().left(), 100) << "2 s at 50 points per second";
  // B lasts 2.5 s, so 2.5 * 50 = 125.
  EXPECT_EQ(b->geometry().width(), 125);
  EXPECT_TRUE(p.tab->viewForSegmentModel(p.segment(1, 0))->isLocked());

  // Ruler marks every 180 points rounded to 90 frames at 25 fps, the first
  // at or left of the rectangle; labels are their timecode.
  VQTimelineView *view = p.tab->timelineView();
  const QList<double> marks = p.tab->timeMarkerPositionsForRect(view, QRectF(500, 0, 400, 10));
  // 360 is the last multiple of 180 at or left of 500, and the mark on the right edge, 500 + 400 =
  // 900, belongs to the list too.
  EXPECT_EQ(marks, (QList<double>{360, 540, 720, 900}));
  // 180 points are 3.6 s: three seconds and 0.6 * 25 = 15 frames.
  EXPECT_EQ(p.tab->timeMarkerLabelsForPositions(view, {180}), QStringList{"00:00:03:15"});
  EXPECT_TRUE(p.tab->timeMarkerPositionsForRect(nullptr, QRectF(0, 0, 100, 10)).isEmpty());

  // What the tab draws: clip boxes in the lanes, the ruler's ticks.
  const QImage image = p.tab->view()->grab().toImage();
  const QPoint inB = b->mapTo(p.tab->view(), QPoint(b->width() / 2, b->height() - 4));
  // The box's centre is at 3.25 s, so a shift of 2 s, or 100 points, lands in the gap between 4.5
  // and 6 s at the same height. The two pixels then differ only by what is drawn there.
  const QPoint inGap = inB + QPoint(int(p.tab->durationToLength(5.25 - 3.25)), 0); // 5.25 s: the first row's gap
  EXPECT_NE(QColor(image.pixel(inB)), QColor(image.pixel(inGap))) << "the box stands out from its lane";
  VQTimeBarView *ruler = view->timeBarView();
  // The positions are in the ruler's own coordinates and have to be mapped into the tab before the
  // grab can be read.
  const QPoint tick = ruler->mapTo(p.tab->view(), QPoint(int(marks[0]), ruler->height() / 2));
  EXPECT_EQ(QColor(image.pixel(tick)), ruler->timecodeColor);

  // For a look at the program: the project as a package on request.
  if (const QString out = qEnvironmentVariable("VQ_SAVE_TIMELINE_PROJECT"); !out.isEmpty()) {
    const auto files = VQProjectPackage::entries(VQProjectPackage::kTypeName, *p.doc->story(), *p.doc->projectSettings(),
                                                 QVariantMap{}, p.doc->timelineSettingsDict());
    VQPackageStore store;
    EXPECT_TRUE(files && store.write(out, *files));
  }
}

TEST(TimelineEditorTab, ScaleRefusesZeroNanNegativeAndFramesWiderThanTheView) {
  EditorProject p;
  // At 1e9 points per second one frame would be 4e7 points wide, far more than the view can show.
  // NaN needs its own case, as it passes comparisons such as "less than or equal to zero" as
  // false.
  for (double bad : {0.0, std::nan(""), -1.0, double(INFINITY), 1e9}) {
    p.tab->setScaleX(bad);
    EXPECT_EQ(p.tab->scaleX(), 50) << bad;
  }
  p.tab->setScaleX(100);
  EXPECT_EQ(p.tab->scaleX(), 100);
  // A valid scale after the refused ones still takes effect and moves the boxes: B at 2 s is now
  // at 200 points.
  EXPECT_EQ(p.tab->viewForSegmentModel(p.segment(0, 1))->geometry().left(), 200);
}

TEST(TimelineEditorGesture, RippleOutDragIsOneUpdateAndOneUndo) {
  EditorProject p;
  const double endBefore = p.segment(0, 0)->end();
  const QString installedBefore = QString::number(p.installedTimeline()->_tracks()->_count());
  p.tab->selectSegment(p.segment(0, 0), false);
  VQSelectionView *overlay = overlayOf(p, p.segment(0, 0));
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->handles().size(), 8);
  // The counters are taken and the recorder is made after the selection, so what follows counts
  // the drag alone.
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  VQPlayerViewController *player = windowControllerOf(*p.doc)->playerViewController();
  const int framesBefore = player->framesInfoCalls();
  const int undoBefore = p.doc->undoManager()->undoCount();

  const auto recorder = std::make_shared<DelegateRecorder>(p.model()->delegate());
  ASSERT_TRUE(recorder->tab);
  // Installed in front of the tab, which still receives each call; without the forwarding the
  // boxes and the viewer would not follow the drag.
  p.model()->setDelegate(recorder);

  // Handle 5 is the ripple-out handle, as the title of the change below confirms. Its place is
  // fixed before the drag starts; later positions are offsets from this point, not from where the
  // handle has moved to.
  const QPointF handle = overlay->trackingRectForHandle(5).center();
  press(overlay, handle);
  for (int step = 1; step <= 5; ++step)
    drag(overlay, handle + QPointF(step * 5, 0)); // 5 points = 0.1 s = 2.5 frames
  EXPECT_EQ(player->framesInfoCalls() - framesBefore, 5) << "one frame request per drag step";
  EXPECT_EQ(player->framesInfo().size(), 2) << "the frames either side of the edit point";
  // The frames show the track as the step left it.
  const auto pin = vq_query<zi_track>(VQFrameObject(player->framesInfo().value(0).toMap().value(VQInfoPin)));
  ASSERT_TRUE(pin);
  ASSERT_EQ(pin->_segments()->_count(), p.model()->tracks()[0]->segments().size());
  EXPECT_DOUBLE_EQ(vq_query<zi_segment>(pin->_segments()->_element(0))->_end(), p.segment(0, 0)->end());
  // Makes sure the steps did change the model; without this the comparison above would also pass
  // for a track that was never edited.
  EXPECT_NE(p.segment(0, 0)->end(), endBefore);
  EXPECT_TRUE(notes.notes.isEmpty()) << "nothing reaches the library before the release";
  release(overlay, handle + QPointF(25, 0));
  p.settle();
  QStringList expected;
  // Five steps of three entries each and three entries for the release make 18.
  for (int step = 0; step < 5; ++step)
    expected << "will" << "begin" << "did";
  expected << "begin" << "begin" << "conclude";
  EXPECT_EQ(recorder->calls, expected) << "each step: will, begin, did; the release: begin twice, then conclude";
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "RippleOut Clip: A");
  EXPECT_EQ(p.doc->undoManager()->undoCount(), undoBefore + 1);
  // Read again from the tab after the release, so the checks look at the model it shows now and
  // not at objects held from before the drag.
  const VQTimelineModelPtr model = p.tab->representedObject();
  EXPECT_DOUBLE_EQ(model->tracks()[0]->segments()[0]->end(), endBefore + 0.48) << "0.5 s is 12.5 frames, which rounds to 12";
  // B started at 2 s and moves by the same 12 frames: 2 + 0.48.
  EXPECT_DOUBLE_EQ(model->tracks()[0]->segments()[1]->bgn(), 2.48) << "the ripple moves what follows";
  EXPECT_EQ(QString::number(p.installedTimeline()->_tracks()->_count()), installedBefore);
  ASSERT_EQ(p.tab->selectedSegments().size(), 1u) << "the edited clip stays selected";
  EXPECT_EQ(p.tab->selectedSegments()[0], model->tracks()[0]->segments()[0]);

  // One undo has to take back all five steps, in the edited clip as well as in the one the ripple
  // moved.
  p.doc->undoManager()->undo();
  p.settle();
  EXPECT_DOUBLE_EQ(p.tab->representedObject()->tracks()[0]->segments()[0]->end(), endBefore);
  EXPECT_DOUBLE_EQ(p.tab->representedObject()->tracks()[0]->segments()[1]->bgn(), 2.0);
}

TEST(TimelineEditorGesture, BoxesARippleMovesOutOfSightAreInPlaceWhenScrolledToAndAfterTheRelease) {
  EditorProject p;
  p.tab->setScaleX(400); // A ends at 800 points, C starts at 2400: out of sight
  p.settle();
  p.tab->selectSegment(p.segment(0, 0), false);
  VQSelectionView *overlay = overlayOf(p, p.segment(0, 0));
  ASSERT_TRUE(overlay);
  const QPointF handle = overlay->trackingRectForHandle(5).center();
  press(overlay, handle);
  drag(overlay, handle + QPointF(40, 0)); // 0.1 s
  // Both edges are rounded down on their own, so neighbouring boxes share an edge without gap or
  // overlap. QRect's right() is the last column inside, hence the 1 added before comparing with
  // the end.
  auto placedWhereTheModelSays = [&p](size_t index) {
    const VQSegmentModelPtr segment = p.segment(0, index);
    const QRect box = p.tab->viewForSegmentModel(segment)->geometry();
    EXPECT_EQ(box.left(), int(std::floor(p.tab->timeToXPoint(segment->bgn())))) << segment->title().toStdString();
    EXPECT_EQ(box.right() + 1, int(std::floor(p.tab->timeToXPoint(segment->end())))) << segment->title().toStdString();
  };
  // Proves that the ripple reached C in the model; if C still stood at 6 s, finding its box in the
  // old place would say nothing. Its box is checked only after scrolling, as it is out of sight
  // during the drag.
  ASSERT_NE(p.segment(0, 2)->bgn(), 6.0);
  placedWhereTheModelSays(0);
  placedWhereTheModelSays(1);
  QScrollBar *bar = p.tab->timelineView()->scrollView()->horizontalScrollBar();
  // Brings C's start to 100 points from the left edge of the view, which pushes A and its overlay
  // out of it.
  bar->setValue(int(p.tab->timeToXPoint(p.segment(0, 2)->bgn())) - 100);
  placedWhereTheModelSays(2);
  // Now the edited box is out of sight: the release puts it in place all the same.
  drag(overlay, handle + QPointF(80, 0));
  release(overlay, handle + QPointF(80, 0));
  p.settle();
  for (size_t index = 0; index < 3; ++index)
    placedWhereTheModelSays(index);
}

TEST(TimelineEditorGesture, ArrowNudgesOnTheClockConcludeOnce) {
  EditorProject p;
  p.tab->selectSegment(p.segment(0, 2), false);
  VQSelectionView *overlay = overlayOf(p, p.segment(0, 2));
  ASSERT_TRUE(overlay);
  // Select the RippleIn handle with a click that does not move it.
  const QPointF handle = overlay->trackingRectForHandle(1).center();
  press(overlay, handle);
  release(overlay, handle);
  p.settle();
  ASSERT_TRUE(overlay->selectedHandle());
  // Made after the click, so a note from selecting the handle would not be counted.
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // Each pause of 500 ms is shorter than the 0.8 s delay, and the next key starts the wait again.
  // If it did not, the first release would conclude during the second pause.
  for (int i = 0; i < 3; ++i) {
    key(overlay, QEvent::KeyPress, Qt::Key_Right);
    key(overlay, QEvent::KeyRelease, Qt::Key_Right);
    p.clock.advance(500);
  }
  EXPECT_TRUE(notes.notes.isEmpty()) << "no conclusion within 0.8 s of the last release";
  EXPECT_DOUBLE_EQ(p.segment(0, 2)->bgn(), 6.12) << "three frames later";
  // The last release was 500 ms ago; 300 more reach the 0.8 s, and the three nudges are concluded
  // together.
  p.clock.advance(300);
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "RippleIn Clip: C");
  // Nothing may stay queued on the clock, or a later advance could conclude a second time.
  EXPECT_EQ(p.clock.pendingCount(), 0);
}

TEST(TimelineEditorSelection, BoxSelectionPicksIntersectingClipsAndEndsEmpty) {
  EditorProject p;
  VQTimelineCanvasView *canvas = p.tab->timelineView()->canvasView();
  VQTrackView *lane0 = p.tab->trackControllers()[0]->trackView();
  VQTrackView *lane2 = p.tab->trackControllers()[2]->trackView();
  // From the gap of the first row (5.2 s) down and left to 2.8 s in the third row.
  const QPointF start = lane0->mapTo(canvas, QPointF(260, 30));
  press(lane0, QPointF(260, 30));
  // The lane that got the press also gets the move, so the target is mapped back into it. The box
  // spans 140 to 260 points: B, from 100 to 225, is touched, while A ends at 100 and stays out.
  drag(lane0, lane0->mapFrom(canvas, QPointF(start.x() - 120, lane2->y() + 20)));
  const VQSegmentList picked = p.tab->selectedSegments();
  ASSERT_EQ(picked.size(), 3u);
  EXPECT_EQ(picked[0], p.segment(0, 1)) << "first row first";
  EXPECT_EQ(picked[1], p.segment(1, 0));
  EXPECT_EQ(picked[2], p.segment(2, 0));
  // Dragging back off the lower rows drops them in the same drag.
  drag(lane0, QPointF(200, 35));
  // The box now covers 200 to 260 points in the first row only, which leaves B. The selection is
  // worked out afresh for each move and does not just grow.
  EXPECT_EQ(p.tab->selectedSegments(), VQSegmentList{p.segment(0, 1)});
  release(lane0, QPointF(200, 35));
  // The release removes the drawn box but keeps what it picked.
  EXPECT_EQ(p.tab->timelineView()->selectionRect(), QRectF());
  EXPECT_EQ(p.tab->selectedSegments(), VQSegmentList{p.segment(0, 1)});
  EXPECT_EQ(p.tab->playhead(), 0) << "a box selection does not move the playhead";

  // Escape clears it and leaves both modes.
  p.tab->enableRazorMode();
  // Razor mode and the selection end in the same call.
  p.tab->cancelOperation();
  EXPECT_TRUE(p.tab->selectedSegments().empty());
  EXPECT_FALSE(p.tab->razorEnabled());
}

TEST(TimelineEditorRazor, CutsEveryUnlockedTrackInOneUpdate) {
  EditorProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  p.tab->enableRazorMode();
  VQTimelineCanvasView *canvas = p.tab->timelineView()->canvasView();
  // Below the rows: the release reaches the tab, which cuts every track at 1.2 s.
  const QPointF below(60, canvas->height() - 5);
  press(canvas, below);
  release(canvas, below);
  p.settle();
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Razor Timeline");
  const VQTimelineModelPtr model = p.tab->representedObject();
  // The cut goes through A, which turns the three clips into four; the new piece boundary is the
  // first clip's end.
  EXPECT_EQ(model->tracks()[0]->segments().size(), 4u);
  EXPECT_DOUBLE_EQ(model->tracks()[0]->segments()[0]->end(), 1.2);
  EXPECT_EQ(model->tracks()[1]->segments().size(), 1u) << "the locked track stays whole";
  EXPECT_EQ(model->tracks()[2]->segments().size(), 2u);
  EXPECT_TRUE(p.tab->selectedSegments().empty()) << "razor mode selects nothing";
}

TEST(TimelineEditorTracks, HeaderDragReordersAndRefusesLockedRows) {
  EditorProject p;
  VQTimelineView *view = p.tab->timelineView();
  const auto tracksBefore = p.tab->representedObject()->tracks();
  VQTrackHeaderView *third = p.tab->trackControllers()[2]->headerView();
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // The locked second row cannot be dragged.
  VQTrackHeaderView *locked = p.tab->trackControllers()[1]->headerView();
  // The press goes to the timeline view, not to the header, so the point is mapped into the view
  // first.
  const QPointF lockedAt = locked->mapTo(view, QPointF(60, 5));
  press(view, lockedAt);
  EXPECT_FALSE(view->isReorderingTracks());
  release(view, lockedAt);

  const QPointF from = third->mapTo(view, QPointF(60, 5));
  press(view, from);
  ASSERT_TRUE(view->isReorderingTracks());
  // 200 points up is above the first row, which puts the third track on top. The other two keep
  // their order below it, so the locked row changes place when others move around it, though it
  // cannot be dragged itself.
  drag(view, from - QPointF(0, 200));
  release(view, from - QPointF(0, 200));
  p.settle();
  const auto tracksAfter = p.tab->representedObject()->tracks();
  ASSERT_EQ(tracksAfter.size(), 3u);
  // Compared by uid, which names the same track before and after, whatever objects the model holds
  // once the change has been installed.
  EXPECT_EQ(tracksAfter[0]->uid(), tracksBefore[2]->uid());
  EXPECT_EQ(tracksAfter[1]->uid(), tracksBefore[0]->uid());
  EXPECT_EQ(tracksAfter[2]->uid(), tracksBefore[1]->uid());
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Timeline Modified");

  // An order that is not a permutation of the rows is ignored.
  p.tab->didReorderTracksWithOrder(view, {0, 0, 1});
  p.tab->didReorderTracksWithOrder(view, {0, 1});
  EXPECT_EQ(notes.notes.size(), 1);
}

TEST(TimelineEditorPlayhead, SnapsScrubsFromTheRulerAndFollowsPlayback) {
  EditorProject p;
  // Where the playhead's line shows in a row of a grab (its most saturated
  // column of the playhead's hue), in canvas points.
  const auto drawnPlayhead = [&p] {
    VQTimelineView *view = p.tab->timelineView();
    VQTrackView *lane = p.tab->trackControllers()[0]->trackView(); // near the top, where the line is solid
    const QImage image = p.tab->view()->grab().toImage();
    const QColor line = view->playheadView()->color;
    // A column has to exceed a saturation of 80 to count at all, so -1 means that no line was
    // found. Later columns must be strictly stronger, so the leftmost of equals wins.
    int best = -1, saturation = 80;
    for (int x = 0; x < lane->width() && x < 1000; ++x) {
      // Reads the second pixel row of the lane; columns that fall outside the grabbed image are
      // skipped.
      const QPoint at = lane->mapTo(p.tab->view(), QPoint(x, 2));
      if (!QRect(QPoint(), image.size()).contains(at))
        continue;
      const QColor c(image.pixel(at));
      if (std::abs(c.hue() - line.hue()) <= 10 && c.saturation() > saturation) {
        saturation = c.saturation();
        // The result is given in canvas points, so it can be compared with time * scale however
        // far the view is scrolled.
        best = lane->mapTo(view->canvasView(), QPoint(x, 0)).x();
      }
    }
    return best;
  };
  p.tab->setPlayhead(1.03);
  // 1.03 s is 25.75 frames and snaps to 26, which is 1.04 s. The line sits half a point further,
  // at 52 + 0.5, the centre of its pixel column.
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 1.04);
  EXPECT_DOUBLE_EQ(p.tab->timelineView()->playheadPosition(), 52.5);
  p.settle();
  EXPECT_EQ(drawnPlayhead(), 52) << "1.04 s at 50 points per second";

  VQTimeBarView *ruler = p.tab->timelineView()->timeBarView();
  press(ruler, QPointF(151, 5));
  EXPECT_TRUE(p.tab->timeBarCtrl()->isDraggingPlayhead());
  drag(ruler, QPointF(201, 5));
  release(ruler, QPointF(201, 5));
  EXPECT_FALSE(p.tab->timeBarCtrl()->isDraggingPlayhead());
  // 201 points are 4.02 s, or 100.5 frames, and the playhead goes to frame 100.
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 4.0);
  p.settle();
  EXPECT_EQ(drawnPlayhead(), 200);

  // The canvas grows with the timeline, never shrinking.
  p.settle();
  const double width = p.tab->timelineView()->canvasMinimumWidth();
  // The timeline is 8 s long, so it takes 400 points at this scale; the extra width is added first
  // and then the sum is doubled.
  EXPECT_DOUBLE_EQ(width, 2 * (8 * 50 + VQTimelineView::extraWidth));

  // Playback of this timeline drives the playhead; late frames flag the read-out.
  auto &center = VQNotificationCenter::defaultCenter();
  QObject player;
  // The handle ties the notifications to this tab's timeline. Start and info notes carry it, the
  // stop note does not and is matched without it.
  const QVariant handle = VQVariantFromObject(p.tab->representedObject()->handleObject());
  center.post(VQPlayerWillStartPlaybackNotification, &player, {{"VQInfoHandle", handle}});
  EXPECT_TRUE(p.tab->isFollowingPlayback());
  p.tab->setPlayhead(7);
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 4.0) << "the player owns the playhead";
  center.post(VQPlayerPlaybackInfoNotification, &player,
              {{"VQInfoHandle", handle}, {"VQInfoTimestamp", 5.013}, {"VQPlaybackStatusLate", true}});
  // During playback the time is taken as it comes, not snapped: 5.013 s lies between two frames.
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 5.013);
  VQTimecodeDisplay *readOut = windowControllerOf(*p.doc)->timecodeDisplayPtr();
  EXPECT_TRUE(readOut->flagIsSet(VQTimecodeDisplay::VQplaybackDropped));
  center.post(VQPlayerDidStopPlaybackNotification, &player, {});
  EXPECT_FALSE(p.tab->isFollowingPlayback());
  // 5.013 s is 125.3 frames, so the playhead settles on frame 125.
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 5.0) << "snapped to a frame when playback stops";
}

TEST(TimelineEditorPlayhead, ScrubbingTheRulerShowsEachFrameAndABurstReportsOnce) {
  EditorProject p;
  VQTimeBarView *ruler = p.tab->timelineView()->timeBarView();
  VQPlayerViewController *player = windowControllerOf(*p.doc)->playerViewController();
  VQTimecodeDisplay *readOut = windowControllerOf(*p.doc)->timecodeDisplayPtr();
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // Taken before any movement, to show at the end that scrubbing leaves no undo step.
  const int undoBefore = p.doc->undoManager()->undoCount();
  p.tab->jumpToPlayhead(); // the viewer shows the tab's frame, as when the tab is shown
  p.settle();
  ASSERT_DOUBLE_EQ(requestTime(player->frameInfo()), 0.0);

  // Each step settles: the playhead is drawn at once, the viewer shows the frame after the event.
  const struct {
    double x, time;
    const char *timecode;
  } steps[] = {{150, 3.0, "00:00:03:00"}, {176, 3.52, "00:00:03:13"}, {250, 5.0, "00:00:05:00"}};
  // The press alone already moves the playhead to the first position. 176 points are 3.52 s, which
  // is 88 frames, or 3 s and 13 frames.
  press(ruler, QPointF(steps[0].x, 5));
  for (const auto &s : steps) {
    // The first step was made by the press, so it sends no move.
    if (s.x != steps[0].x)
      drag(ruler, QPointF(s.x, 5));
    EXPECT_DOUBLE_EQ(p.tab->playhead(), s.time) << s.x;
    // The positions chosen lie on whole frames, so the line is exactly half a point right of the
    // pointer.
    EXPECT_DOUBLE_EQ(p.tab->timelineView()->playheadPosition(), s.x + 0.5) << s.x;
    EXPECT_EQ(readOut->timecodeText(), s.timecode);
    // Counted before the queue runs: playhead and read-out have changed by now, while the request
    // to the viewer is still waiting.
    const int calls = player->framesInfoCalls();
    p.settle();
    EXPECT_EQ(player->framesInfoCalls(), calls + 1) << s.x;
    EXPECT_DOUBLE_EQ(requestTime(player->frameInfo()), s.time) << s.x;
  }

  // A burst of moves before the main queue runs: the viewer is asked once, for the last.
  const int calls = player->framesInfoCalls();
  for (double x : {260.0, 270.0, 280.0, 290.0})
    drag(ruler, QPointF(x, 5));
  release(ruler, QPointF(300, 5));
  EXPECT_EQ(player->framesInfoCalls(), calls) << "reports wait for the main queue";
  p.settle();
  EXPECT_EQ(player->framesInfoCalls(), calls + 1);
  EXPECT_DOUBLE_EQ(requestTime(player->frameInfo()), 6.0);
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 6.0);
  EXPECT_FALSE(p.tab->timeBarCtrl()->isDraggingPlayhead());
  EXPECT_TRUE(notes.notes.isEmpty()) << "scrubbing edits nothing";
  EXPECT_EQ(p.doc->undoManager()->undoCount(), undoBefore);
}

TEST(TimelineEditorScrolling, SidewaysScrollPaintsOnlyTheNewStripAndShowsWhatAFullRepaintShows) {
  EditorProject p;
  p.tab->setScaleX(150); // the last clip of the first row, C, under the right edge while scrolling
  p.tab->setPlayhead(3.0);
  p.tab->selectSegment(p.segment(0, 1), false);
  p.settle();
  QScrollBar *bar = p.tab->timelineView()->scrollView()->horizontalScrollBar();
  // The steps below add up to 348 points, so with more than 400 to go the bar does not stop short
  // when starting from the left end.
  ASSERT_GT(bar->maximum(), 400);
  ASSERT_FALSE(shownImage(p.window).isNull()) << "a raster backing store";
  for (int step : {16, 16, 40, -24, 300}) {
    // Held by pointer so that it can be ended before the full repaint, which would otherwise be
    // added to its area.
    auto scrolledPaints = std::make_unique<BoxPaints>();
    bar->setValue(bar->value() + step);
    const QImage scrolled = shownImage(p.window);
    // Read before the counter is released on the next line.
    const qint64 scrolledArea = scrolledPaints->area;
    scrolledPaints.reset();
    // The moved pixels, ruler, playhead and selection outline equal a repaint from scratch.
    BoxPaints fullPaints;
    // The grab renders the whole window anew. It is converted to the store's format first, because
    // images of different formats do not compare equal even when they look the same.
    const QImage repainted = p.window.grab().toImage().convertToFormat(scrolled.format());
    EXPECT_TRUE(scrolled == repainted) << "scrolled by " << step << " to " << bar->value();
    // Boxes repaint the uncovered strip (and a box whose pictures change, all of it).
    EXPECT_LT(scrolledArea * 2, fullPaints.area) << "scrolled by " << step;
  }
  // The playhead's widget is centred on its line and placed relative to the canvas, whose x goes
  // negative as the view scrolls. Both sides are whole pixels, so the position is rounded down.
  EXPECT_EQ(p.tab->timelineView()->playheadView()->x() + VQPlayheadView::kWidth / 2,
            int(std::floor(p.tab->timelineView()->playheadPosition())) + p.tab->timelineView()->canvasView()->x());
}

TEST(TimelineEditorTimecode, SignificantDigitsBrightAndOneWarningUpdateAfterADrop) {
  VQTimecodeDisplay display;
  // Turns the colours of the characters into a string of the same length, '#' for either bright
  // colour and '.' for the rest. It also updates the label, so each call uses up a pending
  // warning.
  auto bright = [&](const QString &text) {
    display.updateTimecodeLabel(text);
    QString marks;
    for (const QColor &c : display.characterColors())
      marks += c == display.tcColorNormal || c == display.tcColorWarning ? QLatin1Char('#') : QLatin1Char('.');
    return marks;
  };
  // The first update after creation shows the warning colours.
  bright("00:00:00:00");
  EXPECT_EQ(display.characterColors().last(), display.tcColorWarning);
  struct Case { const char *text, *marks; };
  // The frame pair is bright even when it is zero; before it, the non-zero digits of these texts
  // are bright while zeros and colons stay dim. A negative time is dim throughout.
  for (const Case &c : {Case{"00:00:00:00", ".........##"}, Case{"01:00:00:00", ".#.......##"},
                        Case{"00:01:23:12", "....#.##.##"}, Case{"-00:00:01:00", "............"}})
    EXPECT_EQ(bright(c.text), c.marks) << c.text;
  // The flag lasts for one update: the next text is in the warning colours and the one after it is
  // normal again.
  display.setFlag(VQTimecodeDisplay::VQplaybackDropped, 1);
  display.updateTimecodeLabel("00:00:01:00");
  EXPECT_EQ(display.characterColors().last(), display.tcColorWarning);
  display.updateTimecodeLabel("00:00:01:01");
  EXPECT_EQ(display.characterColors().last(), display.tcColorNormal);
  display.setFlag(0x10, 1);
  display.setFlag(VQTimecodeDisplay::VQmodeFrames, 7);
  // Zero also shows that the drop flag set above was cleared by the updates.
  EXPECT_EQ(display.tcDisplayFlags(), 0u) << "unknown bits and states change nothing";
}

TEST(TimelineEditorTimecode, TheReadOutDrawsEachCharacterInItsColour) {
  VQTimecodeDisplay display;
  display.resize(260, 40);
  display.show();
  QApplication::processEvents();
  // The order matters: an index into this list also picks the mark from "#.Ww" further down.
  const QList<QColor> palette = {display.tcColorNormal, display.tcColorAlt, display.tcColorWarning,
                                 display.tcColorWarningAlt};
  // Per character: the palette colour most of its fully inked pixels have
  // ('#' normal, '.' dimmed, 'W' warning, 'w' dimmed warning), from a grab.
  const auto drawn = [&](const QString &text) {
    display.updateTimecodeLabel(text);
    const QImage image = display.timecodeLabel()->grab().toImage();
    const auto paletteIndex = [&](QColor c) {
      // A pixel matches when its three channels differ by 3 at most in total. The blended pixels
      // at the edges of the glyphs match nothing and are ignored.
      for (qsizetype k = 0; k < palette.size(); ++k)
        if (std::abs(c.red() - palette[k].red()) + std::abs(c.green() - palette[k].green()) +
                std::abs(c.blue() - palette[k].blue()) <= 3)
          return int(k);
      return -1;
    };
    // First pass: the leftmost and rightmost columns that carry ink, which give the extent of the
    // text without its margins.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (paletteIndex(image.pixelColor(x, y)) >= 0) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    QString marks;
    // The inked width is split evenly, which relies on characters of about equal width: 110
    // columns for 11 characters would give 10 each.
    const double cell = double(right + 1 - left) / text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
      int counts[4] = {0, 0, 0, 0};
      for (int y = 0; y < image.height(); ++y)
        for (int x = int(left + i * cell); x < int(left + (i + 1) * cell); ++x)
          if (const int k = paletteIndex(image.pixelColor(x, y)); k >= 0)
            ++counts[k];
      // Of equal counts the first palette entry wins. A cell without any matching pixel is marked
      // by a space, so a missing character cannot pass for a dimmed one.
      const int best = int(std::max_element(counts, counts + 4) - counts);
      marks += counts[best] == 0 ? QLatin1Char(' ') : QLatin1Char("#.Ww"[best]);
    }
    return marks;
  };
  drawn("00:00:00:00"); // the first update after creation warns
  EXPECT_EQ(drawn("00:00:00:00"), ".........##");
  EXPECT_EQ(drawn("01:00:00:00"), ".#.......##");
  EXPECT_EQ(drawn("00:01:23:12"), "....#.##.##");
  display.setFlag(VQTimecodeDisplay::VQplaybackDropped, 1);
  // The text is bright in the same places as without the warning, only in the other pair of
  // colours.
  EXPECT_EQ(drawn("00:00:01:00"), "wwwwwwwWwWW") << "a dropped frame shows in the warning colours";
  EXPECT_EQ(drawn("00:00:01:01"), ".......#.##") << "for one update";
}

TEST(TimelineEditorPointer, HoverScrubbingShowsTheFrameUnderThePointerAndLeavesThePlayhead) {
  EditorProject p;
  p.tab->setPlayhead(1.0);
  p.settle();
  VQPlayerViewController *player = windowControllerOf(*p.doc)->playerViewController();
  VQTimecodeDisplay *readOut = windowControllerOf(*p.doc)->timecodeDisplayPtr();
  VQTimelineView *view = p.tab->timelineView();
  VQTrackView *lane = p.tab->trackControllers()[0]->trackView();
  p.tab->enableScrubbing();
  // Without mouse tracking Qt sends a widget moves only while a button is held, and hovering would
  // go unnoticed.
  EXPECT_TRUE(lane->hasMouseTracking());

  // lane x -> time under the pointer, on a frame
  const struct {
    double x, time;
    const char *timecode;
  } moves[] = {{150, 3.0, "00:00:03:00"}, {251, 5.0, "00:00:05:00"}, {2, 0.04, "00:00:00:01"}};
  for (const auto &m : moves) {
    const int calls = player->framesInfoCalls();
    sendMouse(lane, QEvent::MouseMove, QPointF(m.x, 20), Qt::NoButton, Qt::NoButton);
    // Checked without settling: hovering asks the player at once, once per move, whereas scrubbing
    // the ruler waits for the main queue.
    EXPECT_EQ(player->framesInfoCalls(), calls + 1) << m.x;
    ASSERT_EQ(player->framesInfo().size(), 1) << m.x;
    const QVariantMap request = player->framesInfo()[0].toMap();
    EXPECT_DOUBLE_EQ(requestTime(request), m.time) << m.x;
    EXPECT_EQ(request.value(VQInfoTimescale).toDouble(), 25);
    // The request also carries the bounds of the whole timeline and its rate, not just the one
    // time.
    EXPECT_EQ(request.value(VQInfoBgnTimestamp).toDouble(), p.model()->bgn());
    EXPECT_EQ(request.value(VQInfoEndTimestamp).toDouble(), p.model()->end());
    EXPECT_EQ(readOut->timecodeText(), m.timecode);
    // Only the drawn line follows the pointer, half a point past the start of its column; the
    // stored playhead is checked next and must not move.
    EXPECT_DOUBLE_EQ(view->playheadPosition(), std::floor(p.tab->timeToXPoint(m.time)) + 0.5) << "the drawn playhead follows";
    EXPECT_DOUBLE_EQ(p.tab->playhead(), 1.0) << "the playhead itself stays";
  }

  // Leaving the view shows the playhead's frame again; scrubbing stays on.
  const int calls = player->framesInfoCalls();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view, &leave);
  EXPECT_EQ(player->framesInfoCalls(), calls + 1);
  // The playhead's own time, 1 s, replaces the last hovered time in viewer and read-out.
  EXPECT_DOUBLE_EQ(requestTime(player->framesInfo().value(0)), 1.0);
  EXPECT_EQ(readOut->timecodeText(), "00:00:01:00");
  EXPECT_TRUE(p.tab->scrubbingEnabled());

  // Coming back in shows the frame under the pointer at once.
  const QPointF at = lane->mapTo(view, QPointF(100, 20));
  // No move follows the entry, so its position alone has to be enough: 100 points in the lane are
  // 2 s.
  QEnterEvent enter(at, view->mapTo(view->window(), at), view->mapToGlobal(at));
  QApplication::sendEvent(view, &enter);
  EXPECT_EQ(player->framesInfoCalls(), calls + 2);
  EXPECT_DOUBLE_EQ(requestTime(player->framesInfo().value(0)), 2.0);

  // Without scrubbing, moving over the lanes asks for nothing.
  p.tab->disableScrubbing();
  const int after = player->framesInfoCalls();
  sendMouse(lane, QEvent::MouseMove, QPointF(300, 20), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(player->framesInfoCalls(), after);
  // Tracking goes off with the mode, so idle pointer moves no longer reach the lane.
  EXPECT_FALSE(lane->hasMouseTracking());
}

TEST(TimelineEditorPointer, EscapeFromTheFocusedViewEndsEveryModeAndTheSelection) {
  enum Mode { Razor, Scrubbing, Selection };
  const struct {
    Mode mode;
    // Whether the key goes to the selection's overlay instead of the timeline view, as either of
    // them may have the focus.
    bool toOverlay;
  } cases[] = {{Razor, false}, {Scrubbing, false}, {Selection, false}, {Selection, true}};
  for (const auto &c : cases) {
    EditorProject p;
    // A widget gets the keyboard focus only in an active window.
    p.window.activateWindow();
    QWidget *target = p.tab->timelineView();
    if (c.mode == Razor)
      p.tab->enableRazorMode();
    if (c.mode == Scrubbing)
      p.tab->enableScrubbing();
    if (c.mode == Selection) {
      p.tab->selectSegments({p.segment(0, 0), p.segment(2, 0)});
      if (c.toOverlay) {
        // The pair selected above is replaced by one clip, whose overlay becomes the target of the
        // key.
        p.tab->selectSegment(p.segment(0, 0), false);
        target = overlayOf(p, p.segment(0, 0));
        ASSERT_TRUE(target);
      }
      ASSERT_FALSE(p.tab->selectedSegments().empty());
    }
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    p.settle();
    EXPECT_TRUE(p.tab->selectedSegments().empty()) << c.mode << c.toOverlay;
    EXPECT_FALSE(p.tab->razorEnabled()) << c.mode;
    EXPECT_FALSE(p.tab->scrubbingEnabled()) << c.mode;
    // Escape has to switch off hover tracking as well, not just the mode's flag.
    EXPECT_FALSE(p.tab->timelineView()->canvasView()->hasMouseTracking()) << c.mode;
  }
}

TEST(TimelineEditorGesture, TransitionStepsShowFramesWithoutTheTransitionAndTheReleaseEndsThat) {
  EditorProject p;
  // A cross dissolve over the cut between A and B.
  p.model()->setEditing(true);
  p.model()->tracks()[0]->insertTransitionOfType(0, 2.0);
  p.model()->concludeEditingOperation(VQTimelineConclusionInfo::withTitle("Add Transition"));
  p.settle();
  // Searched for by kind, as the insertion shifts the indexes of the clips after the cut.
  VQSegmentModelPtr transition;
  for (const VQSegmentModelPtr &segment : p.model()->tracks()[0]->segments())
    if (segment->isTransition())
      transition = segment;
  ASSERT_TRUE(transition);
  p.tab->selectSegment(transition, false);
  VQSelectionView *overlay = overlayOf(p, transition);
  ASSERT_TRUE(overlay);
  VQPlayerViewController *player = windowControllerOf(*p.doc)->playerViewController();
  // Made after the dissolve is in, so the one note expected below is the gesture's.
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});

  // The transition's lone in handle, dragged right a step at a time.
  ASSERT_TRUE(overlay->handles().contains(2));
  const QPointF handle = overlay->trackingRectForHandle(2).center();
  press(overlay, handle);
  for (int step = 1; step <= 3; ++step) {
    const int calls = player->framesInfoCalls();
    // 4 points are 2 frames, and the offsets are counted from the point of the press.
    drag(overlay, handle + QPointF(step * 4, 0));
    if (player->framesInfoCalls() == calls)
      continue; // a step under a frame moves nothing
    const QVariantList frames = player->framesInfo();
    ASSERT_EQ(frames.size(), 2) << step;
    // Both requests switch the transition off, so the viewer shows plain pictures while its ends
    // are being moved.
    EXPECT_TRUE(requestHasDisabledContext(frames[0]) && requestHasDisabledContext(frames[1])) << step;
    EXPECT_DOUBLE_EQ(requestTime(frames[0]), transition->bgn()) << "the transition's first frame";
    // The end is exclusive: the last frame begins one frame, or 0.04 s, before it.
    EXPECT_DOUBLE_EQ(requestTime(frames[1]), transition->end() - 0.04) << "the frame before its end";
  }
  EXPECT_TRUE(notes.notes.isEmpty());
  release(overlay, handle + QPointF(12, 0));
  p.settle();
  ASSERT_EQ(notes.notes.size(), 1);
  // Tells those who read the change note that the preview's disabled entry is to be reset.
  EXPECT_EQ(notes.notes[0].userInfo.value("resetDisabled").toInt(), 1);
  // The player leaves the preview: its context no longer disables transitions.
  const auto context = vq_query<zi_context>(VQFrameObject(player->frameInfo().value(VQInfoContext)));
  const auto dict = context ? context->_dict() : nullptr;
  EXPECT_FALSE(dict && dict->_value_for_key(zi_segment::kDisabledKey()));
}

TEST(TimelineEditorIcons, TheSparseViewReachesTheTimelineIconsWithoutWarnings) {
  // The setting is static and so shared with other tests; it is read here and put back at the end.
  const bool before = VQUICommonObject::isSparse();
  VQUICommonObject::assignSparseView(false);
  VQTimelineUpperRHSIconsView icons;
  // Away from the pointer: hovering shows the icons in the sparse view.
  QCursor::setPos(0, 0);
  icons.move(300, 300);
  icons.show();
  QApplication::processEvents();
  EXPECT_FALSE(icons.zoomOutButton()->isHidden());
  // Starts once the icons are on screen, so warnings from creating and showing them are not
  // collected.
  LoggedWarnings warnings;
  // Starts from the full view and goes to sparse, back and to sparse again, which covers both
  // directions and a repetition.
  for (bool sparse : {true, false, true}) {
    VQUICommonObject::assignSparseView(sparse);
    // Setting the flag is not relied on alone; this call makes the views react, and processing
    // events lets them finish before the buttons are read.
    VQUICommonObject::triggerTrackingAreaViews();
    QApplication::processEvents();
    EXPECT_EQ(icons.zoomOutButton()->isHidden(), sparse) << warnings.lines.join("\n").toStdString();
    EXPECT_EQ(icons.zoomSlider()->isHidden(), sparse);
  }
  // Only warnings that mention sparseViewAction fail the test; unrelated messages of the platform
  // do not.
  EXPECT_TRUE(warnings.lines.filter("sparseViewAction").isEmpty()) << warnings.lines.join("\n").toStdString();
  VQUICommonObject::assignSparseView(before);
}

TEST(TimelineEditorParentMarkers, TheShowsInAndOutPointsAreDrawnOverTheScenesTimeline) {
  const QString hiddenKey = QStringLiteral("VQTimelineParentBarHidden");
  const struct {
    const char *what;
    bool sceneInShow, hiddenByUser, shown;
  } cases[] = {{"used by its show", true, false, true},
               {"not used by its show", false, false, false},
               {"bar hidden by the user", true, true, false}};
  for (const auto &c : cases) {
    if (c.hiddenByUser)
      VQDefaults::standard().setBool(hiddenKey, true);
    EditorProject p(c.sceneInShow);
    VQDefaults::standard().removeObjectForKey(hiddenKey);
    VQTimelineView *view = p.tab->timelineView();
    ASSERT_EQ(p.tab->shouldDrawParentInOutMarkers(), c.shown) << c.what;
    EXPECT_EQ(view->parentBarView()->isVisible(), c.shown) << c.what;
    EXPECT_EQ(view->parentInView()->isVisible(), c.shown) << c.what;
    VQTrackView *lane = p.tab->trackControllers()[0]->trackView();
    // With the bar shown, the first row starts lower by the bar's height; without it, directly
    // below the ruler.
    EXPECT_EQ(lane->y(), VQTimeBarView::kHeight + (c.shown ? VQTimelineView::kParentBarHeight : 0))
        << c.what << ": the rows make room for the bar";
    if (!c.shown)
      continue;
    EXPECT_DOUBLE_EQ(p.model()->parent_in(), 1.0);
    EXPECT_DOUBLE_EQ(p.model()->parent_out(), 7.0);

    // On screen: the in point's flag and line at 1 s, the out point's at 7 s,
    // in the bar and down through the rows; shades outside them.
    for (double scale : {50.0, 100.0}) {
      // The second scale doubles the distances, so markers placed once and not moved with the
      // scale would be found out.
      p.tab->setScaleX(scale);
      p.settle();
      const QImage image = p.tab->view()->grab().toImage();
      QWidget *viewport = view->scrollView()->viewport();
      const QColor marker = VQAdditionsQuestionable::VQMarkerLineColor();
      // One height in the middle of the bar, for the flags, and one in the middle of the first
      // row, for the lines.
      const int barY = VQTimeBarView::kHeight + VQTimelineView::kParentBarHeight / 2;
      const int rowY = lane->y() + lane->height() / 2;
      const struct {
        QWidget *handle;
        double seconds;
        // The out handle mirrors the in handle: the in line is in column 1 and the out line in the
        // last column, and the flag points lie towards the inside of each handle.
        int line, flag; // x of the line and of a point in the flag, in the handle
      } ends[] = {{view->parentInView(), 1.0, 1, 3},
                  {view->parentOutView(), 7.0, view->parentOutView()->width() - 1, view->parentOutView()->width() - 4}};
      for (const auto &e : ends) {
        const int lineX = e.handle->x() + e.line;
        // One point of tolerance allows for the rounding to whole widget positions.
        EXPECT_NEAR(lineX, p.tab->timeToXPoint(e.seconds), 1) << e.seconds << " s at scale " << scale;
        // The marker colour is partly transparent: its hue shows.
        const QColor flag(image.pixel(viewport->mapTo(p.tab->view(), QPoint(e.handle->x() + e.flag, barY))));
        EXPECT_NEAR(flag.hue(), marker.hue(), 6) << "flag at " << e.seconds << " s, scale " << scale;
        EXPECT_GT(flag.saturation(), 100) << "flag at " << e.seconds << " s, scale " << scale;
        const QColor line(image.pixel(viewport->mapTo(p.tab->view(), QPoint(lineX, rowY))));
        // Compared with a point 4 to the right in the same row, since the colour behind the line
        // decides what the transparent marker looks like.
        const QColor beside(image.pixel(viewport->mapTo(p.tab->view(), QPoint(lineX + 4, rowY))));
        EXPECT_NE(line, beside) << "line at " << e.seconds << " s, scale " << scale;
        EXPECT_GT(line.blue(), line.red()) << "line at " << e.seconds << " s, scale " << scale;
      }
      EXPECT_TRUE(view->parentInDemiView()->isVisible());
      // The shade ends exactly where the in handle begins, and its counterpart begins right after
      // the out handle, so neither leaves a gap nor covers a marker.
      EXPECT_EQ(view->parentInDemiView()->geometry().right() + 1, view->parentInView()->x()) << scale;
      EXPECT_EQ(view->parentOutDemiView()->x(), view->parentOutView()->geometry().right() + 1) << scale;
    }
  }
}
