// The player's guards: layouts beyond the six are refused, the viewer's
// texture sides are capped, a start while a stop still drains waits for it, a
// start that cannot run reports a stop the pane hears, and Play pressed on a
// frame with nothing to play it in stops instead.

#include "event_waits.h"
#include "browser/VQThumbnailManager.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/zi_vwr_sample.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {
std::shared_ptr<VQObject> wrapped(const vq_sptr<zi_object> &object) { return VQObject::newWithObject(object); }

// A constant stands in for media, so a still or a playback needs no movie file.
vq_sptr<zi_pin> numberPin(double v) { return zi_vpin::create(zi_string::create("out"), vq_value_of<double>({v})); }

// The texture size the viewer's still gets for a format.
std::optional<QSize> stillTextureSize(const QSizeF &format) {
  // Declared before the player, which is handed its address and so has to be destroyed first.
  VQViewerBase viewer;
  viewer.setFormat(format);
  VQPlayerBase player(&viewer, true);
  player.displayFrameForPin(QVariant::fromValue(wrapped(numberPin(1))),
                            QVariant::fromValue(wrapped(zi_context::create(zi_library::create(), 0.0, nullptr))), {});
  // The still arrives through the event loop. An empty optional means none came in time, which the
  // caller tells apart from a still that came without a texture.
  if (!spinUntil([&] { return viewer.samples() && !player.isBusy(); })) return std::nullopt;
  const vq_sptr<zi_vwr_sample> sample = vq_query<zi_vwr_sample>(viewer.samples()->_items()[0]);
  // QSize() is -1 x -1, the same value the table's `{}` gives for formats that should have no
  // texture.
  if (!sample || !sample->sampler) return QSize();
  const vq_recti rect = sample->sampler->_rect();
  return QSize(rect.width, rect.height);
}
} // namespace

TEST(PlayerGuards, LayoutsBeyondTheSixAndDuringPlaybackAreRefused) {
  VQViewerBase viewer;
  // Layouts count from 0, so 5 is the last of the six.
  viewer.setConfig(5);
  EXPECT_EQ(viewer.config(), 5u);
  // 1 << 40 would become 0, a valid layout, if it were cut to 32 bits; all bits set would pass as
  // -1 in a signed comparison.
  for (uint64_t refused : {uint64_t(6), uint64_t(7), uint64_t(1) << 40, ~uint64_t(0)}) {
    viewer.setConfig(refused);
    EXPECT_EQ(viewer.config(), 5u) << refused;
  }
  viewer.setInPlaybackMode(true);
  viewer.setConfig(1);
  EXPECT_EQ(viewer.config(), 5u) << "playback shows one picture as it started";
  viewer.setInPlaybackMode(false);
  // The same layout is taken once playback mode is off, so the refusal above came from the mode
  // and not from the value.
  viewer.setConfig(1);
  EXPECT_EQ(viewer.config(), 1u);
}

TEST(PlayerGuards, TextureSidesAreCappedAndNonFiniteFormatsMakeNoTexture) {
  // Each side is capped by itself, without keeping the aspect ratio: 1e9 x 100 becomes 16384 x
  // 100. A negative side is treated like a non-finite one.
  const struct {
    QSizeF format;
    QSize texture;
  } cases[] = {
      {{1920, 1080}, {1920, 1080}},
      {{1e9, 100}, {16384, 100}},
      {{20000, 20000}, {16384, 16384}},
      {{NAN, 1080}, {}},
      {{INFINITY, 1080}, {}},
      {{-5, 1080}, {}},
  };
  for (const auto &c : cases) {
    const std::optional<QSize> size = stillTextureSize(c.format);
    // Fatal, because the next line reads the optional's value.
    ASSERT_TRUE(size) << "a still for " << c.format.width() << " x " << c.format.height();
    EXPECT_EQ(*size, c.texture) << c.format.width() << " x " << c.format.height();
  }
}

TEST(PlayerGuards, AStartWhileAStopDrainsWaitsForItAndPlays) {
  VQViewerBase viewer;
  VQPlayerBase player(&viewer, true);
  if (!player.hasResources()) GTEST_SKIP() << "no GPU device here";
  player.setPin(wrapped(numberPin(1)));
  player.setContext(wrapped(zi_context::create(zi_library::create(), 0.0, nullptr)));
  player.setTimescale(25);
  player.setBgn(0);
  player.setEnd(4);
  player.startPlayback();
  // The display link is ticked by hand, so playback gets its time 0 here without waiting for a
  // screen.
  player.displayLink()->tick(0);
  player.stopPlayback();
  // The stop's drain is still queued: the new start waits for it, then plays.
  player.startPlayback();
  // isPlaying() has to be true at once, although the earlier stop has not finished draining; only
  // the samples may come later.
  EXPECT_TRUE(player.isPlaying());
  // A request index of 0 or more shows that the new start asked for frames, and a filled queue
  // that their results outlived the old drain.
  EXPECT_TRUE(spinUntil([&] { return player.lastRequestedSample() >= 0 && player.sampleQueueSize() > 0; }))
      << "the new start fills the queue the stop drained";
  player.stopPlayback();
  EXPECT_FALSE(player.isPlaying());
}

TEST(PlayerGuards, AStartThatCannotRunEndsAsAStopThePaneHears) {
  VQPlayerViewController pane(nullptr, true);
  VQPlayerBase *player = pane.player();
  // A machine without a GPU device: wherever one is, the player gives it up.
  player->dropDeviceForTests();
  ASSERT_FALSE(player->hasResources());
  // The frame is complete and its time, 2.0, lies inside 0 to 4, so the missing device is the only
  // thing left to prevent a start.
  pane.setFrameInfo({{QStringLiteral("VQInfoPin"), QVariant::fromValue(wrapped(numberPin(1)))},
                     {QStringLiteral("VQInfoContext"),
                      QVariant::fromValue(wrapped(zi_context::create(zi_library::create(), 2.0, nullptr)))},
                     {QStringLiteral("VQInfoTimescale"), 25.0},
                     {QStringLiteral("VQInfoBgnTimestamp"), 0.0},
                     {QStringLiteral("VQInfoEndTimestamp"), 4.0}});
  QObject observer;
  int stops = 0;
  // Listens to this player alone. The callback holds `stops` by reference, so it is removed at the
  // end, before the counter goes out of scope.
  VQNotificationCenter::defaultCenter().addObserver(&observer, VQPlayerDidStopPlaybackNotification, player,
                                                    [&](const VQNotification &) { ++stops; });
  pane.togglePlayback(nullptr);
  // The state is checked right after the call, while the notification is waited for: it may be
  // delivered later, from the event loop.
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->playbackState(), VQPlayerBase::Stopped);
  ASSERT_TRUE(spinUntil([&] { return stops == 1; }));
  EXPECT_FALSE(pane.transport()->isPlaying()) << "the pane's transport is back to stopped";
  EXPECT_TRUE(pane.transport()->playButton->isEnabled());
  // A transport marked as playing disables this button, so finding it enabled shows the mark was
  // cleared.
  EXPECT_TRUE(pane.transport()->stepForwardButton->isEnabled());
  VQNotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST(PlayerGuards, PlayOnAFrameWithoutAContextStopsInsteadAndLeavesTheButtonsLive) {
  VQPlayerViewController pane(nullptr, true);
  pane.view()->resize(1000, 600);
  pane.view()->show();
  // The click below needs a button that is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.view()));
  // VQInfoContext is left out on purpose: there is a pin and a valid range, but nothing to
  // evaluate them in.
  pane.setFrameInfo({{QStringLiteral("VQInfoPin"), QVariant::fromValue(wrapped(numberPin(1)))},
                     {QStringLiteral("VQInfoTimescale"), 25.0},
                     {QStringLiteral("VQInfoBgnTimestamp"), 0.0},
                     {QStringLiteral("VQInfoEndTimestamp"), 4.0}});
  VQTransportView *transport = pane.transport();
  ASSERT_TRUE(transport->playButton->isVisible());
  QTest::mouseClick(transport->playButton, Qt::LeftButton, {}, transport->playButton->rect().center());
  // Lets queued stop messages reach the pane before its state is read.
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane.player()->isPlaying());
  EXPECT_FALSE(transport->isPlaying());
  // Playing suspends thumbnails, as the second half shows, so a start that failed halfway would
  // leave them suspended. The manager is shared by the whole process.
  EXPECT_FALSE(VQThumbnailManager::sharedInstance().isSuspended()) << "thumbnails go on";
  for (QPushButton *button : {transport->playButton, transport->stepForwardButton, transport->gotoEndButton})
    EXPECT_TRUE(button->isEnabled()) << button->toolTip().toStdString();
  // Once the frame has a context, the same button plays it.
  QVariantMap frame = pane.frameInfo();
  // frameInfo() was copied into `frame`, so the change takes effect only through setFrameInfo().
  frame.insert(QStringLiteral("VQInfoContext"),
               QVariant::fromValue(wrapped(zi_context::create(zi_library::create(), 0.0, nullptr))));
  pane.setFrameInfo(frame);
  QTest::mouseClick(transport->playButton, Qt::LeftButton, {}, transport->playButton->rect().center());
  EXPECT_TRUE(transport->isPlaying());
  EXPECT_TRUE(VQThumbnailManager::sharedInstance().isSuspended());
  // Stops again, which also resumes the shared thumbnail manager for the tests that follow.
  pane.togglePlayback(nullptr);
  EXPECT_FALSE(transport->isPlaying());
  EXPECT_FALSE(VQThumbnailManager::sharedInstance().isSuspended());
}
