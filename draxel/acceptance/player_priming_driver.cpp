// A still left up in the player pane opens the stream Play draws from (run
// by test_player_priming under xvfb-run, with real GL and a coded 1080p25
// movie whose pictures carry their index): Play goes on from that stream
// with the frames after the still, a still moved elsewhere lets the stream
// opened for the one before go, and so does the pane when it closes.

#include "shared_gl_main.h"
#include "open_descriptors.h"
#include "../tests/event_waits.h"
#include "coded_timeline.h"

#include "document/VQFrameRequests.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBase.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {
constexpr int kFps = 25;
constexpr int kFrames = 100;
constexpr int64_t kFrameNs = 1000000000 / kFps;

const CodedTimeline &primingMovie() {
  static CodedTimeline *shared = new CodedTimeline({1920, 1080, kFps, kFrames, kFps, true});
  return *shared;
}

QVariantMap frameAt(int64_t frame) {
  const CodedTimeline &movie = primingMovie();
  return {{VQInfoPin, movie.pin()},
          {VQInfoContext, movie.contextAt(frame)},
          {VQInfoTimescale, double(kFps)},
          {VQInfoBgnTimestamp, 0.0},
          {VQInfoEndTimestamp, double(kFrames) / kFps},
          {VQInfoTimestamp, double(frame) / kFps}};
}

TEST(PlayerPriming, PlayGoesOnFromTheSettledStillsStreamAndMovedOrClosedStillsLetTheirsGo) {
  const CodedTimeline &movie = primingMovie();
  ASSERT_EQ(movie.error, "");
  auto pane = std::make_unique<VQPlayerViewController>(nullptr, true);
  pane->view()->resize(800, 560);
  pane->view()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->view()));
  VQPlayerBase *player = pane->player();
  VQViewerBase *viewer = pane->viewer();
  ASSERT_TRUE(player->hasResources());
  pane->setViewerFormat({960, 540});

  const auto stillAt = [&](int64_t frame) {
    pane->setFrameInfo(frameAt(frame));
    return spinUntil([&] {
      const vq_sptr<zi_vwr_sample> still = viewer->sample();
      return !player->isBusy() && still && still->context &&
             std::abs(still->context->_time() - double(frame) / kFps) < 1e-6 && player->isPrimedForPlayback();
    }, 60000);
  };
  ASSERT_TRUE(stillAt(20)) << "the still at 20 was not primed";
  const int primedOpen = open_descriptors(movie.path);
  ASSERT_TRUE(stillAt(60)) << "the still at 60 was not primed";
  EXPECT_EQ(open_descriptors(movie.path), primedOpen) << "the stream primed at 20 stayed open";

  pane->togglePlayback(nullptr);
  ASSERT_TRUE(spinUntil([&] { return player->playbackState() == VQPlayerBase::Playing; }));
  EXPECT_FALSE(player->isPrimedForPlayback()) << "the run took the primed stream";
  int64_t previous = 60;
  for (int k = 0; k < 15; ++k) {
    player->waitForRequestedFrames();
    player->displayLink()->tick(k * kFrameNs + 1000);
    // The still (no playback picture) stays up until the first picture after it.
    const vq_sptr<zi_vwr_sample> up = viewer->sample();
    const int64_t shown = up && up->player ? up->index : previous;
    EXPECT_GE(shown, previous) << "tick " << k;
    previous = shown;
  }
  EXPECT_EQ(previous, 74);
  EXPECT_EQ(coded_movie::pictureCode(viewer->grabFramebuffer()), 74) << "the picture of the frame shown";
  pane->togglePlayback(nullptr);
  ASSERT_TRUE(spinUntil([&] { return !player->isPlaying() && player->opQueue()->operationCount() == 0; }));

  // A still primed again, then the pane closed: nothing of its stream stays open.
  ASSERT_TRUE(stillAt(30)) << "the still at 30 was not primed";
  EXPECT_EQ(open_descriptors(movie.path), primedOpen);
  pane.reset();
  EXPECT_LT(open_descriptors(movie.path), primedOpen) << "the primed stream outlived the pane";
}
} // namespace

int main(int argc, char **argv) {
  return runWithSharedGL(argc, argv, [&] {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  });
}
