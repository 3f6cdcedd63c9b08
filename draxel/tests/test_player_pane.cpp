// The player's queue and identities, the pane's zoom and transport, and the
// player's clock against a manual display link (no frames are rendered here:
// offscreen Qt has no EGL, so these run without a shared viewer context).

#include "browser/VQThumbnailManager.h"
#include "document/VQFrameRequests.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "ui/VQUICommonObject.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/zi_vwr_sample.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"

#include <gtest/gtest.h>

namespace {
// The frame dictionary carries engine objects as a VQObject wrapper inside a QVariant; unwrapped()
// is the way back.
QVariant paneWrapped(const vq_sptr<zi_object> &object) { return QVariant::fromValue(VQObject::newWithObject(object)); }
vq_sptr<zi_object> unwrapped(const QVariant &value) { return VQFrameObject(value); }

// Makes a new pin at each call, even for equal numbers, so tests can tell pins apart by pointer.
vq_sptr<zi_pin> paneNumberPin(double v) {
  return zi_vpin::create(zi_string::create("out"), vq_value_of<double>({v}));
}

// A library holding one asset under handle whose object is pin.
vq_sptr<zi_library> libraryWith(const vq_sptr<zi_handle> &handle, const vq_sptr<zi_pin> &pin) {
  // Returns what _add_asset gives back, not the library it was called on, which is a temporary
  // here.
  return zi_library::create()->_add_asset(zi_asset::create(handle, nullptr, pin));
}

// Sent without a sender, so it reaches observers that did not ask for a particular one.
void post(const QString &name, const QVariantMap &info) {
  VQNotificationCenter::defaultCenter().post(name, nullptr, info);
}

// Only the index is set: the queue tests look at order and references, never at a picture.
vq_sptr<zi_vwr_sample> sampleAt(int64_t index) {
  vq_sptr<zi_vwr_sample> s = vq_new<zi_vwr_sample>(nullptr, nullptr, nullptr);
  s->index = index;
  return s;
}
} // namespace

TEST(PlayerSampleQueue, PopsInPushOrderAndReleasesWhatItHolds) {
  const vq_sptr<zi_vwr_smp_queue> queue = zi_vwr_smp_queue::create();
  // An empty queue answers with null from both pop() and top(), which is how a consumer learns
  // there is nothing yet.
  EXPECT_FALSE(queue->pop());
  EXPECT_FALSE(queue->top());
  EXPECT_EQ(queue->size(), 0);
  for (int64_t i = 1; i <= 3; ++i) queue->push(sampleAt(i));
  // top() only looks: the size is still 3 afterwards, and the pop below returns the same sample.
  EXPECT_EQ(queue->top()->index, 1);
  EXPECT_EQ(queue->size(), 3);
  EXPECT_EQ(queue->pop()->index, 1);
  // Pushed while the consumer still holds older samples: comes out after them.
  queue->push(sampleAt(4));
  for (int64_t i = 2; i <= 4; ++i) EXPECT_EQ(queue->pop()->index, i);
  EXPECT_FALSE(queue->pop());
  EXPECT_TRUE(queue->isEmpty());

  const vq_sptr<zi_vwr_sample> kept = sampleAt(9);
  {
    const vq_sptr<zi_vwr_smp_queue> dropped = zi_vwr_smp_queue::create();
    dropped->push(kept);
    // The same sample is pushed twice on purpose, so the queue holds two references to it when it
    // is destroyed with both still inside.
    dropped->push(kept);
  }
  // Only our own reference is left once the queue is gone.
  EXPECT_EQ(vq_retain(kept.get()), 2u);
  // Gives back the reference taken for the count, or the sample would never be freed.
  vq_release(kept.get());
}

// Four threads push 500 samples each while this thread is the only consumer. Order is promised
// within one producer, not between them.
TEST(PlayerSampleQueue, ManyProducersLoseNothing) {
  const vq_sptr<zi_vwr_smp_queue> queue = zi_vwr_smp_queue::create();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([&, p] {
      // The index names its producer: 2003 is item 3 of producer 2. With 500 items each, the
      // ranges of 1000 never meet.
      for (int i = 0; i < 500; ++i) queue->push(sampleAt(p * 1000 + i));
    });
  // Starts below 0, the first index of producer 0, so that sample passes the comparison too.
  std::vector<int64_t> last(4, -1);
  int popped = 0;
  while (popped < 2000) {
    // Null only means the producers are behind, so the loop tries again. It ends after 2000
    // samples, which means a lost one would show as a test that never finishes.
    if (const vq_sptr<zi_vwr_sample> s = queue->pop()) {
      const int64_t p = s->index / 1000;
      // Strictly greater, so a sample delivered twice fails as well as one out of order.
      EXPECT_GT(s->index, last[size_t(p)]); // each producer's order holds
      last[size_t(p)] = s->index;
      ++popped;
    }
  }
  // Joined before the vector goes away, since destroying a thread that is still joinable ends the
  // program.
  for (std::thread &t : producers) t.join();
  EXPECT_TRUE(queue->isEmpty());
}

TEST(PlayerStreamIdentity, EachStreamIsNewAndTheFactoryInternsDescriptors) {
  const vq_sptr<zi_vwr_uid> a = zi_vwr_uid::newStreamUid();
  const vq_sptr<zi_vwr_uid> b = zi_vwr_uid::newStreamUid();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  // Counters rise by one per stream, so this holds only while nothing else makes a stream between
  // the two calls above.
  EXPECT_EQ(zi_vwr_uid::counterOf(b.get()), zi_vwr_uid::counterOf(a.get()) + 1);
  // Compares pointers: creating an instance from a stream's saved state has to return the living
  // object, not an equal copy.
  EXPECT_EQ(zi_class::create_instance(a->_state()).get(), static_cast<zi_object *>(a.get()));
}

TEST(PlayerPaneZoom, MenuStepsFollowTheTable) {
  VQPlayerViewController pane(nullptr, true);
  VQViewerBase *viewer = pane.viewer();
  // The height matters to the table: 1 / 1080 is the zoom at which this picture is one pixel high.
  viewer->setFormat({1920, 1080});
  QComboBox *menu = pane.zoomPopUp();
  struct Case {
    float from;
    // Either a step, ZoomIn or ZoomOut, or the tag of a menu entry with its own zoom: 7 goes
    // straight to 2.0 from anywhere.
    int tag;
    float to;
    // Entry 12 stands for a zoom without an entry of its own and is retitled to show it, as for
    // 6.25 %. 0.5 has its own entry, 4. From 0.3, which is no step of the table, zooming in goes
    // to the next step above, 0.5.
    int selected;
    QString customTitle;
  } cases[] = {
      {0.03125f, VQPlayerViewController::ZoomIn, 0.0625f, 12, QStringLiteral("6.25 %")},
      {3.0f, VQPlayerViewController::ZoomIn, 4.0f, 12, QStringLiteral("400 %")},
      {4.0f, VQPlayerViewController::ZoomOut, 3.0f, 12, QStringLiteral("300 %")},
      {0.75f, VQPlayerViewController::ZoomOut, 0.5f, 4, {}},
      {0.3f, VQPlayerViewController::ZoomIn, 0.5f, 4, {}},
      {0.0625f, VQPlayerViewController::ZoomOut, 0.03125f, 12, QStringLiteral("3.125 %")},
      // A picture already one pixel high keeps its zoom.
      {1.0f / 1080, VQPlayerViewController::ZoomOut, 1.0f / 1080, 12, {}},
      {0.5f, 7, 2.0f, 7, {}},
  };
  for (const Case &c : cases) {
    // Each case starts from a fixed zoom, independent of the fit setting and of the case before
    // it.
    viewer->setFit(false);
    viewer->setZoom(c.from);
    pane.changeZoom(c.tag);
    EXPECT_FLOAT_EQ(viewer->zoom(), c.to) << c.from << " tag " << c.tag;
    EXPECT_EQ(menu->currentData().toInt(), c.selected) << c.from << " tag " << c.tag;
    if (!c.customTitle.isEmpty()) {
      // Looked up by the entry's data, as the tags are not row numbers.
      EXPECT_EQ(menu->itemText(menu->findData(12)), c.customTitle);
    }
    EXPECT_FALSE(viewer->fit());
  }
  // Tag 0 asks for fitting, but the menu then shows entry 11: the tag passed in and the data
  // selected need not be the same.
  pane.changeZoom(0);
  EXPECT_TRUE(viewer->fit());
  EXPECT_EQ(menu->currentData().toInt(), 11);
}

TEST(PlayerPaneZoom, DragPansByTheMouseMovementAndDoubleClickRecentres) {
  VQPlayerViewController pane(nullptr, true);
  VQViewerBase *viewer = pane.viewer();
  // The arguments are the position, the click count and whether Command is held.
  pane.mouseDown({100, 100}, 1, false);
  pane.mouseDragged({130, 90});
  // The drag from (100, 100) to (130, 90) moves the centre by the difference, (30, -10).
  EXPECT_EQ(viewer->center(), QPointF(30, -10));
  // The drag went upwards, so the rectangle is normalised: its top is the end point's 90, and its
  // height is 10, not -10.
  EXPECT_EQ(viewer->selectionRect(), QRectF(100, 90, 30, 10));
  pane.mouseUp();
  EXPECT_EQ(viewer->selectionRect(), QRectF());
  viewer->setFit(false);
  viewer->setZoom(2);
  pane.mouseDown({5, 5}, 2, true); // Command held: recentre without fitting
  // The centre returns from the (30, -10) the drag left, while fit stays off as set above.
  EXPECT_EQ(viewer->center(), QPointF(0, 0));
  EXPECT_FALSE(viewer->fit());
  pane.mouseDown({5, 5}, 2, false);
  EXPECT_TRUE(viewer->fit());
}

TEST(PlayerTransport, FlagsDecideWhichButtonsWork) {
  VQTransportView transport;
  transport.hideIcons(false);
  transport.setFlag(VQisPlaying, true);
  transport.updateIcons();
  EXPECT_FALSE(transport.stepForwardButton->isEnabled());
  EXPECT_TRUE(transport.playButton->isEnabled());
  // The image shows what a press would do, so a playing transport carries the pause image. Names
  // end in -N for a working button and in -D for a disabled one, as with the step back button
  // below.
  EXPECT_EQ(transport.playButton->property("imageName").toString(), "Icon-Transport-Pause-N");
  transport.setFlag(VQisPlaying, false);
  // Flags are bits, so one call can set several.
  transport.setFlag(VQisStartOfTrack | VQisEndOfTrack, true);
  transport.updateIcons();
  // Both ends set: only the start rule applies.
  EXPECT_FALSE(transport.gotoPrevPOIButton->isEnabled());
  EXPECT_FALSE(transport.stepBackwardButton->isEnabled());
  EXPECT_TRUE(transport.stepForwardButton->isEnabled());
  EXPECT_TRUE(transport.gotoStartButton->isEnabled());
  EXPECT_EQ(transport.stepBackwardButton->property("imageName").toString(), "Icon-Transport-Step-Back-D");
  // The two flags are bits 31 and 30, together 0xc0000000, printed as a full 64-bit word and then
  // by name.
  EXPECT_EQ(transport.printFlags(),
            "transportFlags: '0x00000000c0000000' ( VQisStartOfTrack | VQisEndOfTrack )");
  transport.setFlag(~uint64_t(0), false);
  EXPECT_EQ(transport.printFlags(), "transportFlags: '0x0000000000000000' ( <none> )");
  transport.hideIcons(true);
  EXPECT_TRUE(transport.isHidden() || !transport.gotoEndButton->isVisibleTo(&transport));
}

TEST(PlayerTransport, ButtonsMoveALibraryItemWithinItsFramesAndRefuseBrokenRanges) {
  VQPlayerViewController pane(nullptr, true);
  pane.view()->resize(900, 400);
  pane.view()->show();
  VQTransportView *bar = pane.transport();
  const vq_sptr<zi_library> library = zi_library::create();
  // Sets up the whole frame again, so a case never depends on where the button of the previous one
  // left the pane.
  const auto show = [&](double time, double bgn, double end, double rate) {
    pane.setFrameInfo({{VQInfoPin, paneWrapped(paneNumberPin(1))},
                       {VQInfoContext, paneWrapped(zi_context::create(library, time, nullptr))},
                       {VQInfoTimescale, rate},
                       {VQInfoBgnTimestamp, bgn},
                       {VQInfoEndTimestamp, end}});
  };
  const auto frame = [&] {
    const auto context = vq_query<zi_context>(unwrapped(pane.frameInfo().value(VQInfoContext)));
    // Reads the frame back from the context's time: 0.4 s is frame 10. Rounding absorbs times such
    // as 0.96 that are not exact in binary, and -1 stands for no context. The 25 is fixed, even
    // where a case passes a broken rate.
    return context ? std::lround(context->_time() * 25) : -1;
  };
  const auto press = [](QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); };
  // One second at 25 fps: frames 0 to 24; the loop button makes the ends wrap.
  const struct {
    // In seconds. 0.96 is frame 24, the last one, since the end at 1 second is not part of the
    // range. 5 lies outside it and counts as frame 24, so a step back gives 23.
    double from;
    bool loops;
    // A pointer to a member, so the table can name a button without a transport; `bar->*c.button`
    // picks the real one.
    QPushButton *VQTransportView::*button;
    long frame;
  } cases[] = {
      {0, false, &VQTransportView::stepBackwardButton, 0},  {0, true, &VQTransportView::stepBackwardButton, 24},
      {0.96, false, &VQTransportView::stepForwardButton, 24}, {0.96, true, &VQTransportView::stepForwardButton, 0},
      {0.4, false, &VQTransportView::gotoEndButton, 24},    {0.4, false, &VQTransportView::gotoNextPOIButton, 24},
      {0.4, false, &VQTransportView::gotoStartButton, 0},   {0.4, false, &VQTransportView::gotoPrevPOIButton, 0},
      {0.4, false, &VQTransportView::stepForwardButton, 11}, {5, false, &VQTransportView::stepBackwardButton, 23},
  };
  for (const auto &c : cases) {
    show(c.from, 0, 1, 25);
    // The button is a toggle that keeps its state between cases, so it is pressed only when the
    // case wants the other one.
    if (pane.lowerBar()->rhs->loopButton->isChecked() != c.loops) press(pane.lowerBar()->rhs->loopButton);
    press(bar->*c.button);
    EXPECT_EQ(frame(), c.frame) << (bar->*c.button)->toolTip().toStdString() << " from " << c.from
                                << (c.loops ? " looping" : "");
  }
  // Leaves looping off, so wrapping plays no part in the checks below.
  if (pane.lowerBar()->rhs->loopButton->isChecked()) press(pane.lowerBar()->rhs->loopButton);

  // Ranges that name no frames, and a playing pane, move nothing.
  const struct {
    // In turn: an empty range, a reversed one, ends or rates that are not numbers, a rate of zero,
    // an end whose frame number fits no 64-bit integer, and an infinite start.
    double bgn, end, rate;
  } broken[] = {{0, 0, 25}, {1, 0, 25}, {0, NAN, 25}, {0, 1, NAN}, {0, 1, 0}, {0, 1e300, 25}, {-INFINITY, 1, 25}};
  for (const auto &b : broken) {
    show(0.4, b.bgn, b.end, b.rate);
    EXPECT_FALSE(pane.canPerformTransport("stepForward:")) << b.bgn << " " << b.end << " " << b.rate;
    // The button is pressed as well as the predicate asked, so a click cannot get past the
    // refusal.
    press(bar->stepForwardButton);
    EXPECT_EQ(frame(), 10) << b.bgn << " " << b.end << " " << b.rate;
  }
  // A sound range again, so that the playing flag alone is the reason for the next refusal.
  show(0.4, 0, 1, 25);
  bar->setFlag(VQisPlaying, true);
  EXPECT_FALSE(pane.canPerformTransport("gotoBgn:"));
  bar->setFlag(VQisPlaying, false);
  EXPECT_FALSE(pane.canPerformTransport("jumpToPlayhead:")) << "sync needs a timeline";
  EXPECT_FALSE(pane.canPerformTransport("reloadEverything:"));
  pane.setFrameInfo({});
  EXPECT_FALSE(pane.canPerformTransport("gotoEnd:"));
  EXPECT_FALSE(pane.canTogglePlayback());
}

TEST(PlayerClock, DueFramesFollowTheDisplayTimeInsideTheRange) {
  VQViewerBase viewer;
  VQPlayerBase player(&viewer, true);
  // A new player's run rate is 24 until a start takes the item's rate.
  player.setBgn(2);
  player.setEnd(4);
  // The range rule: past the end wraps to the start, before the start to the end.
  struct {
    // The range is frames 48 to 95, 48 frames long. 97 with reference 96 goes back by that length
    // to 49, and 47 goes forward by it to 95. 96 and 120 stay as they are, since their references,
    // 95 and 10, lie before the end.
    int64_t n, reference, expected;
  } wraps[] = {{97, 96, 49}, {96, 95, 96}, {47, 60, 95}, {120, 10, 120}};
  for (const auto &w : wraps) EXPECT_EQ(player.wrapped(w.n, w.reference), w.expected) << w.n;
  // Due indices from display time, from the context's time, mapped into frames 48 to 95.
  player.setContext(VQObject::newWithObject(zi_context::create(nullptr, 2.0, nullptr)));
  // Display times are integers in units of 1 / kTimeScale second, so this is one second.
  const int64_t second = VQDisplayLink::kTimeScale;
  struct {
    // The context's 2.0 s is frame 48 at 24 frames a second, and each second adds 24: one second
    // gives 72, two give 96, which wraps to 48, and three give 120, which wraps to 72.
    int64_t time, expected;
  } due[] = {{0, 48}, {second, 72}, {2 * second, 48}, {3 * second, 72}};
  for (const auto &d : due) EXPECT_EQ(player.sampleIndexForTime(d.time, VQDisplayLink::kTimeScale), d.expected);
}

TEST(PlayerPaneLibrary, ANewLibraryRebuildsTheFrameFromIt) {
  VQPlayerViewController pane(nullptr, true);
  // The same handle is used in both libraries: it is what ties the shown frame to its asset when
  // the pins differ.
  const vq_sptr<zi_handle> handle = zi_handle::create(zi_string::create("shot"));
  const vq_sptr<zi_pin> oldPin = paneNumberPin(1), newPin = paneNumberPin(2);
  // Put into the context so the test can see resetDisabled take it out again.
  const vq_sptr<zi_dict> disabled = vq_dict_of({{zi_segment::kDisabledKey(), vq_value_of<int32_t>({1})}});
  const QVariantMap frame{{VQInfoPin, paneWrapped(oldPin)},
                          {VQInfoHandle, paneWrapped(handle)},
                          {VQInfoContext, paneWrapped(zi_context::create(libraryWith(handle, oldPin), 1.0, disabled))}};
  pane.setFrameInfo(frame);
  pane.setSelection(VQObject::newWithObject(oldPin));
  // framesInfoCalls() counts rebuilds of the frame, so an unchanged count shows the pane did no
  // work, not merely that it ended up with equal values.
  const int calls = pane.framesInfoCalls();

  // No engine library: stored, the frame stays.
  pane.libraryDidChange({VQLibraryDidChangeNotification, nullptr, {}, {{"VQObject", QStringLiteral("not a library")}}});
  EXPECT_EQ(pane.framesInfoCalls(), calls);

  // A new version of the asset: its pin, the selection following it, the
  // context on the new library at the given time without "disabled".
  const vq_sptr<zi_library> next = libraryWith(handle, newPin);
  // The time given here, 2.5, replaces the context's 1.0.
  pane.libraryDidChange({VQLibraryDidChangeNotification, nullptr, {}, {{"VQObject", paneWrapped(next)}, {"time", 2.5}, {"resetDisabled", 1}}});
  QVariantMap shown = pane.frameInfo();
  EXPECT_EQ(unwrapped(shown.value(VQInfoPin)).get(), static_cast<zi_object *>(newPin.get()));
  // The first frame had no VQInfoOSCPin; the rebuild sets it to the same pin as VQInfoPin.
  EXPECT_EQ(unwrapped(shown.value(VQInfoOSCPin)).get(), static_cast<zi_object *>(newPin.get()));
  // The selection was the old pin, so it moves along to the pin that took its place.
  EXPECT_EQ(pane.selection()->base().get(), static_cast<zi_object *>(newPin.get()));
  const vq_sptr<zi_context> context = vq_query<zi_context>(unwrapped(shown.value(VQInfoContext)));
  ASSERT_TRUE(context);
  EXPECT_EQ(context->_catalog().get(), static_cast<zi_catalog *>(next.get()));
  EXPECT_DOUBLE_EQ(context->_time(), 2.5);
  // Holds both when the context has no dictionary left and when it has one without the key.
  EXPECT_FALSE(context->_dict() && context->_dict()->_value_for_key(zi_segment::kDisabledKey()));

  // The asset is gone: nothing is left to show.
  pane.libraryDidChange({VQLibraryDidChangeNotification, nullptr, {}, {{"VQObject", paneWrapped(zi_library::create())}}});
  // The key itself is removed, so code that asks contains() sees no picture, rather than an entry
  // with an empty value.
  EXPECT_FALSE(pane.frameInfo().contains(VQInfoPin));
}

TEST(PlayerPaneTime, ATimeChangeMovesTheFrameOnce) {
  VQPlayerViewController pane(nullptr, true);
  pane.setFrameInfo({{VQInfoPin, paneWrapped(paneNumberPin(1))}, {VQInfoContext, paneWrapped(zi_context::create(nullptr, 0, nullptr))}});
  const vq_sptr<zi_pin> other = paneNumberPin(3);
  pane.timeChanged({{VQInfoTimestamp, 4.0}, {VQInfoPin, paneWrapped(other)}});
  // Counted after the first change, so only the calls below add to it.
  const int calls = pane.framesInfoCalls();
  // The time is kept in three places that have to agree: the pane, the frame's timestamp and the
  // frame's context.
  EXPECT_DOUBLE_EQ(pane.currentTime(), 4.0);
  EXPECT_DOUBLE_EQ(pane.frameInfo().value(VQInfoTimestamp).toDouble(), 4.0);
  EXPECT_DOUBLE_EQ(vq_query<zi_context>(unwrapped(pane.frameInfo().value(VQInfoContext)))->_time(), 4.0);
  EXPECT_EQ(unwrapped(pane.frameInfo().value(VQInfoPin)).get(), static_cast<zi_object *>(other.get()));
  pane.timeChanged({{VQInfoTimestamp, 4.0}});
  EXPECT_EQ(pane.framesInfoCalls(), calls) << "the same time changes nothing";
  pane.timeChanged({{VQInfoTimestamp, std::nan("")}});
  pane.timeChanged({{VQInfoTimestamp, std::nan("")}});
  // NaN is unequal even to itself, so the second one also counts as a change, and both calls
  // rebuild the frame.
  EXPECT_EQ(pane.framesInfoCalls(), calls + 2) << "a time that is not a number always applies";
}

TEST(PlayerPaneParentEdit, LabelsFollowTheEditAndTheTitleComesBack) {
  VQPlayerViewController pane(nullptr, true);
  // Has to come before the posts below, which reach the pane only through the notification centre.
  pane.registerForDocument(nullptr);
  pane.setSourceLabel(QStringLiteral("Scene 4"));
  // Shows the edit's title and keeps "Scene 4" aside for the finish to put back.
  post(VQNTimelineParentEditDidBeginNotification, {{"sourceTitle", QStringLiteral("Act One")}});
  EXPECT_EQ(pane.upperBar()->sourceLabel->text(), QStringLiteral("Act One"));
  // Without "hidden" the texts stay as they are.
  post(VQNTimelineParentHandlesDidChangeNotification, {{"textLHS", QStringLiteral("In")}, {"textRHS", QStringLiteral("Out")}});
  EXPECT_TRUE(pane.overlayTextFieldLHS()->text().isEmpty());
  // An explicit false for "hidden" both shows the two fields and lets their texts through.
  post(VQNTimelineParentHandlesDidChangeNotification,
       {{"hidden", false}, {"textLHS", QStringLiteral("00:01")}, {"textRHS", QStringLiteral("00:09")}});
  EXPECT_FALSE(pane.overlayTextFieldLHS()->isHidden());
  EXPECT_FALSE(pane.overlayTextFieldRHS()->isHidden());
  EXPECT_EQ(pane.overlayTextFieldLHS()->text(), QStringLiteral("00:01"));
  EXPECT_EQ(pane.overlayTextFieldRHS()->text(), QStringLiteral("00:09"));
  post(VQNTimelineParentHandlesDidChangeNotification, {{"hidden", true}});
  EXPECT_TRUE(pane.overlayTextFieldLHS()->isHidden());
  EXPECT_EQ(pane.overlayTextFieldRHS()->text(), QStringLiteral("00:09")) << "hiding keeps the texts";
  post(VQNTimelineParentEditDidFinishNotification, {});
  EXPECT_EQ(pane.upperBar()->sourceLabel->text(), QStringLiteral("Scene 4"));
  // An edit that never began with a title puts back the one cached before.
  pane.setSourceLabel(QStringLiteral("Elsewhere"));
  post(VQNTimelineParentEditDidBeginNotification, {});
  post(VQNTimelineParentEditDidFinishNotification, {});
  EXPECT_EQ(pane.upperBar()->sourceLabel->text(), QStringLiteral("Scene 4"));
}

TEST(PlayerPaneFullScreen, ThePictureGoesFullScreenWithAFloatingTransportAndComesBack) {
  VQPlayerViewController pane(nullptr, true);
  pane.view()->resize(640, 480);
  pane.view()->show();
  // Searches by object name, since the pane does not hand out its window. The cast on the last
  // line gives both returns the same type, which the lambda needs to deduce one.
  const auto fullScreenWindow = [] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("VQFullscreenWindow")) return w;
    return static_cast<QWidget *>(nullptr);
  };
  // Outside full screen a mouse move touches nothing and Escape only stops.
  pane.mouseMoved();
  pane.cancelOperation();
  EXPECT_FALSE(pane.isFullscreen());

  pane.enterFullscreen();
  ASSERT_TRUE(pane.isFullscreen());
  QWidget *window = fullScreenWindow();
  // Fatal, as the checks below go through the pointer.
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_FALSE(pane.upperBar()->isVisible());
  EXPECT_FALSE(pane.lowerBar()->isVisible());
  QWidget *panel = pane.transportPanel();
  ASSERT_TRUE(panel);
  // A tool window floats above the full-screen picture without being a main window of its own.
  EXPECT_EQ(panel->windowType(), Qt::Tool);
  EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
  pane.enterFullscreen();
  EXPECT_EQ(pane.transportPanel(), panel) << "entering twice does nothing the second time";

  // Away from the panel the controls fade and the cursor hides; a move brings them back.
  QCursor::setPos(window->geometry().topLeft() + QPoint(2, 2));
  pane.hideControls();
  // Read as soon as hideControls() returns, so the opacity has to be at its final value by then
  // and not still on its way.
  EXPECT_DOUBLE_EQ(panel->windowOpacity(), 0.0);
  // Qt returns null when no override cursor is set, so this has to hold before the shape is read.
  ASSERT_TRUE(QApplication::overrideCursor());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
  pane.mouseMoved();
  EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1.0);
  EXPECT_FALSE(QApplication::overrideCursor());

  // Escape leaves full screen: the picture is back between the bars.
  pane.cancelOperation();
  EXPECT_FALSE(pane.isFullscreen());
  EXPECT_FALSE(fullScreenWindow());
  EXPECT_TRUE(pane.upperBar()->isVisible());
  EXPECT_TRUE(pane.lowerBar()->isVisible());
  // The panel exists only during full screen, so a pointer to it must not be kept past leaving.
  EXPECT_FALSE(pane.transportPanel());
  // The override cursor belongs to the whole application: one left set would keep the pointer
  // hidden in other windows too.
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST(PlayerBars, SparseGroupsShowTheirEssentialsUntilTheMouseEnters) {
  // The setting is shared by all bars in the process, so it is set before the bar is built and
  // taken back at the end for the tests that follow.
  VQUICommonObject::assignSparseView(true);
  VQViewerLowerBar bar;
  bar.resize(900, 32);
  bar.show();
  // Each group applies the sparse setting by itself, so all three are told.
  bar.transport->sparseViewAction(nullptr);
  bar.lhs->sparseViewAction(nullptr);
  bar.rhs->sparseViewAction(nullptr);
  EXPECT_TRUE(bar.lhs->zoomPopUp->isVisible());
  EXPECT_FALSE(bar.lhs->displayModePopUp->isVisible());
  EXPECT_TRUE(bar.rhs->fullScreenButton->isVisible());
  EXPECT_FALSE(bar.rhs->loopButton->isVisible());
  EXPECT_TRUE(bar.transport->playButton->isVisible());
  EXPECT_FALSE(bar.transport->gotoEndButton->isVisible());
  // Entering the right group shows its icons and hides the others'.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  // sendEvent delivers the event before it returns, so visibility can be checked at once, wherever
  // the real pointer is.
  QApplication::sendEvent(bar.rhs, &enter);
  EXPECT_TRUE(bar.rhs->loopButton->isVisible());
  EXPECT_FALSE(bar.transport->gotoEndButton->isVisible());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(bar.rhs, &leave);
  // Leaving puts the group back to its essentials.
  EXPECT_FALSE(bar.rhs->loopButton->isVisible());
  VQUICommonObject::assignSparseView(false);
}

TEST(PlayerBars, PopUpsShownOnHoverInANarrowBarNeverOverlapTheTransport) {
  for (int width : {900, 520, 400}) {
    // Laid out in sparse mode (the zoom pop-up alone), then hovered.
    VQUICommonObject::assignSparseView(true);
    VQViewerLowerBar bar;
    // The entries give the pop-ups a realistic width; empty ones could fit where filled ones do
    // not.
    for (QComboBox *box : {bar.lhs->displayModePopUp, bar.lhs->toolsPopUp, bar.lhs->zoomPopUp})
      box->addItems({QStringLiteral("Fit in Window"), QStringLiteral("3.125 %")});
    bar.resize(width, 32);
    bar.show();
    // Layouts settle through posted events, so they are run once in the sparse state and again
    // after the icons appear, as happens when a user hovers.
    QCoreApplication::processEvents();
    bar.lhs->hideIcons(false);
    QCoreApplication::processEvents();
    for (QComboBox *box : {bar.lhs->displayModePopUp, bar.lhs->toolsPopUp, bar.lhs->zoomPopUp}) {
      // A pop-up that was hidden for lack of room is a valid outcome, and its geometry says
      // nothing about the screen.
      if (!box->isVisible()) continue;
      // A pop-up's geometry is relative to its group and the transport's to the bar, so the
      // group's position is added before they are compared.
      const QRect inBar = box->geometry().translated(bar.lhs->pos());
      EXPECT_FALSE(inBar.intersects(bar.transport->geometry())) << width << " " << box->toolTip().toStdString();
    }
    EXPECT_FALSE(bar.rhs->fullScreenButton->icon().isNull()) << "the full-screen button shows an image";
  }
  VQUICommonObject::assignSparseView(false);
}
