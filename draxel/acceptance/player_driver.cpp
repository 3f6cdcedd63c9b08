// The viewer and the player with real GL under an X server (run by
// test_player_gl under xvfb-run): pictures read back from the viewer's
// framebuffer, and playback of a 1080p25 H.264 + AAC movie written here whose
// frames carry their index as a block code in the picture and as a level code
// in the sound. Timing-sensitive checks drive a manual display clock.

#include "shared_gl_main.h"
#include "open_descriptors.h"
#include "../tests/event_waits.h"
#include "coded_timeline.h"
#include "export_composition.h"

#include "browser/VQThumbnailManager.h"
#include "document/VQFrameRequests.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerOnScreenControl.h"

#include "vqbase/vq_host.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace {
constexpr int kFps = 25;
constexpr int kFrames = 100;
constexpr int64_t kFrameNs = 1000000000 / kFps;

// Records what the viewer tells its active on-screen control.
struct RecordingControl : VQViewerOnScreenControl {
  QRectF roi;
  QSizeF viewport;
  QTransform transform;
  int draws = 0;
  bool shown = true;
  void prepareOpenGL() override {}
  void setViewerROI(const QRectF &rect) override { roi = rect; }
  void setViewport(const QSizeF &size) override { viewport = size; }
  void setViewTransform(const QTransform &t) override { transform = t; }
  std::vector<VQTrackingArea> trackingAreas() const override { return {}; }
  void oscWillDraw() override {}
  void draw() override { ++draws; }
  void show() override { shown = true; }
  void hide() override { shown = false; }
  void setContext(const std::shared_ptr<VQObject> &) override {}
  void updateGraph(const std::shared_ptr<VQObject> &) override {}
  bool canHandle(const std::shared_ptr<VQObject> &) const override { return false; }
  void setTimelineSelected(bool) override {}
};

const CodedTimeline &codedTimeline() {
  static CodedTimeline *shared = new CodedTimeline({1920, 1080, kFps, kFrames, kFps, true});
  return *shared;
}

// A 1080p25 BT.709 movie of smooth colours, not symmetric, without sound:
// where a picture's conversion and placement show.
const CodedTimeline &colourTimeline() {
  static QTemporaryDir *dir = new QTemporaryDir;
  static CodedTimeline *shared = [] {
    const QString path = dir->filePath(QStringLiteral("colours.mov"));
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25,gblur=sigma=3",
                            "-frames:v", "30", "-c:v", "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p",
                            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                            "-color_range", "tv", path});
    const bool made = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
    auto *timeline = new CodedTimeline(path.toStdString(), {1920, 1080, kFps, 30, kFps, false, 0});
    if (!made) timeline->error = "ffmpeg made no movie";
    return timeline;
  }();
  return *shared;
}

// The largest and the mean difference of two pictures' channels (alpha
// among them), in 8-bit steps.
std::pair<int, double> pictureDifference(const QImage &a, const QImage &b) {
  int largest = 0;
  double total = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
        largest = std::max(largest, std::abs(d));
        total += std::abs(d);
      }
    }
  return {largest, a.isNull() ? 0 : total / (4.0 * a.width() * a.height())};
}

// A viewer window of 640 x 360 points showing a 960 x 540 format, with a
// player on a manual display clock.
class PlayerGL : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(codedTimeline().error, "");
    viewer.setFormat({960, 540});
    viewer.resize(640, 360);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    ASSERT_TRUE(player.hasResources()) << "no GPU device shared with the viewer";
    viewer.setFit(true);
  }

  // Still frames at these frame indices; waits until the viewer holds them.
  void showStills(std::initializer_list<int64_t> frames, const CodedTimeline &timeline = codedTimeline()) {
    QVariantList pins, contexts, options;
    for (int64_t f : frames) {
      pins << timeline.pin();
      contexts << timeline.contextAt(f);
      options << QVariantMap();
    }
    player.displayFramesForPins(pins, contexts, options);
    ASSERT_TRUE(spinUntil([&] {
      const vq_sptr<zi_array> shown = viewer.samples();
      return !player.isBusy() && shown && shown->_count() == frames.size();
    }));
  }

  QImage picture() {
    viewer.update();
    return viewer.grabFramebuffer();
  }

  // The code in the part of the picture at NDC rectangle (x0, x1, y0, y1), y up.
  static int codeIn(const QImage &image, double x0, double x1, double y0, double y1) {
    const int w = image.width(), h = image.height();
    const QRect r(QPoint(int(std::lround((x0 + 1) / 2 * w)), int(std::lround((1 - y1) / 2 * h))),
                  QPoint(int(std::lround((x1 + 1) / 2 * w)) - 1, int(std::lround((1 - y0) / 2 * h)) - 1));
    return coded_movie::pictureCode(image.copy(r));
  }

  void setRun(int64_t frame, bool loops = false, double bgn = 0, double end = 0,
              const CodedTimeline &timeline = codedTimeline()) {
    player.setPin(VQObjectFromVariant(timeline.pin()));
    player.setContext(VQObjectFromVariant(timeline.contextAt(frame)));
    player.setTimescale(kFps);
    player.setBgn(bgn);
    player.setEnd(end);
    player.setLoopsPlayback(loops);
  }

  void startAt(int64_t frame, bool loops = false, double bgn = 0, double end = 0,
               const CodedTimeline &timeline = codedTimeline()) {
    setRun(frame, loops, bgn, end, timeline);
    player.startPlayback();
    ASSERT_TRUE(spinUntil([&] { return player.playbackState() == VQPlayerBase::Playing; }))
        << "the pre-roll did not complete";
  }

  void TearDown() override { letRendersGo(); }

  // Renders that take whole refreshes of the manual clock (a heavy scene):
  // a render begun after one refresh is held until ticksFor(index) more
  // refreshes have passed. Each step of the clock waits until every render
  // is held for a later refresh or has reached the player's queue, and the
  // newest request has reached the renderer: what is shown and heard
  // depends on the clock alone, not on how fast the machine draws. A render
  // is let go only between refreshes, and one whose time has come counts as
  // drawing until it reaches the queue, however late its thread wakes. Set
  // before the run starts.
  void clockRenders(std::function<int(int64_t index)> ticksFor) {
    clocked.ticksFor = std::move(ticksFor);
    player.setRenderDelayHook([this](int64_t index) {
      std::unique_lock hold(clocked.lock);
      clocked.entered = std::max(clocked.entered, index);
      clocked.inHand = true;
      clocked.moved.wait(hold, [&] { return clocked.open || clocked.free; });
      const int64_t until = clocked.now + clocked.ticksFor(index);
      clocked.heldUntil = until;
      clocked.moved.wait(hold, [&] { return (clocked.open && clocked.now >= until) || clocked.free; });
      clocked.heldUntil = -1;
      clocked.inHand = false;
      clocked.rendered.push_back(index);
    });
  }

  bool rendersSettled() {
    std::lock_guard hold(clocked.lock);
    if (!player.isPlaying()) return true;
    const auto letGo = int64_t(clocked.rendered.size());
    const bool queued = player.sampleQueueSize() - clocked.queuedAt >= letGo - clocked.letGoAt;
    if (clocked.inHand) return queued && clocked.heldUntil > clocked.now;
    return queued && clocked.entered >= player.lastRequestedSample();
  }

  // One refresh of the manual clock with clocked renders, then the renders
  // due by the next one; the index due at this refresh.
  int64_t step(int64_t startFrame) {
    EXPECT_TRUE(spinUntil([&] { return rendersSettled(); })) << "renders still running before refresh " << ticks;
    {
      std::lock_guard hold(clocked.lock);
      clocked.open = false;
    }
    const int64_t due = tick(startFrame, false);
    {
      std::lock_guard hold(clocked.lock);
      clocked.queuedAt = player.sampleQueueSize();
      clocked.letGoAt = int64_t(clocked.rendered.size());
      clocked.now = ticks;
      clocked.open = true;
    }
    clocked.moved.notify_all();
    EXPECT_TRUE(spinUntil([&] { return rendersSettled(); })) << "renders still running after refresh " << ticks;
    return due;
  }

  // Frames whose clocked renders were let go, in order.
  std::vector<int64_t> clockedRenders() {
    std::lock_guard hold(clocked.lock);
    return clocked.rendered;
  }

  // Every render held by the clock goes; the run stops once they are done.
  void letRendersGo() {
    {
      std::lock_guard hold(clocked.lock);
      clocked.free = true;
    }
    clocked.moved.notify_all();
    player.stopPlayback();
    player.waitForRequestedFrames();
    player.setRenderDelayHook(nullptr);
  }

  // Ticks the manual clock one frame later, after waiting for every frame
  // requested so far to be rendered (the due one among them); the due index.
  int64_t tick(int64_t startFrame, bool waitForFrame = true) {
    ++ticks;
    const int64_t due = startFrame + ticks - 1;
    if (waitForFrame) player.waitForRequestedFrames();
    player.displayLink()->tick((ticks - 1) * kFrameNs + 1000);
    return due;
  }

  int64_t shownIndex() const {
    const vq_sptr<zi_vwr_sample> s = viewer.sample();
    return s ? s->index : -1;
  }

  struct ClockedRenders {
    std::mutex lock;
    std::condition_variable moved;
    std::function<int(int64_t)> ticksFor;
    int64_t now = 0;       // the last refresh
    bool open = true;      // renders wait while the clock refreshes
    bool free = false;     // the test's end: nothing is held
    bool inHand = false;   // a render is in the hook, not let go yet
    int64_t heldUntil = -1; // the refresh the render in hand waits for; -1: not yet known
    int64_t entered = -1;  // the newest frame whose render began
    std::vector<int64_t> rendered;
    int64_t queuedAt = 0, letGoAt = 0; // the queue's size and renders let go at the last refresh
  };
  // Outlives the player, whose renders wait on it.
  ClockedRenders clocked;
  VQViewerBase viewer;
  VQPlayerBase player{&viewer, true};
  int64_t ticks = 0;
};

TEST_F(PlayerGL, LayoutsShowOneTwoOrFourStillsInTheirPlaces) {
  struct Quad {
    double x0, x1, y0, y1;
  };
  struct Case {
    std::initializer_list<int64_t> frames;
    uint64_t config;
    std::vector<Quad> places;
  } cases[] = {
      {{7}, 0, {{-1, 1, -1, 1}}},
      {{3, 21}, 1, {{-1, 0, -0.5, 0.5}, {0, 1, -0.5, 0.5}}},
      {{5, 9, 44, 90}, 3, {{-1, -0.4, 0.21, 0.81}, {-1, -0.01, -0.799, 0.2}, {0.01, 1, -0.799, 0.2}, {0.4, 1, 0.21, 0.81}}},
  };
  for (const Case &c : cases) {
    showStills(c.frames);
    EXPECT_EQ(viewer.config(), c.config) << "the layout follows the number of frames";
    const QImage image = picture();
    auto frame = c.frames.begin();
    for (const Quad &q : c.places) EXPECT_EQ(codeIn(image, q.x0, q.x1, q.y0, q.y1), *frame++) << "layout " << c.config;
  }
}

TEST_F(PlayerGL, ZoomFitAndCentreMoveThePicture) {
  showStills({12});
  EXPECT_EQ(coded_movie::pictureCode(picture()), 12) << "fitted, the picture fills the view";
  viewer.setFit(false);
  // 960 x 540 at 0.5 is 480 x 270 points: the middle of a 640 x 360 view.
  viewer.setZoom(0.5f);
  QImage image = picture();
  const QColor clear = image.pixelColor(5, 5);
  EXPECT_LT(clear.red(), 60) << "the view around the picture is the dark background";
  EXPECT_EQ(coded_movie::pictureCode(image.copy(80, 45, 480, 270)), 12);
  // One block (40 points) further left, the code reads shifted: the picture is not larger.
  EXPECT_EQ(coded_movie::pictureCode(image.copy(40, 45, 480, 270)), 24);
  // The centre moves it right and, with y up, down in the image.
  RecordingControl control;
  viewer.setActiveOSC(&control);
  viewer.setCenter({40, -20});
  image = picture();
  EXPECT_EQ(coded_movie::pictureCode(image.copy(120, 65, 480, 270)), 12);
  EXPECT_EQ(image.pixelColor(100, 150), clear) << "the picture left that place";
  // The control is told the same place, in points with y up, and drawn over it.
  EXPECT_EQ(control.roi, QRectF(120, 25, 480, 270));
  EXPECT_EQ(control.viewport, QSizeF(640, 360));
  EXPECT_EQ(control.transform.map(QPointF(0, 1)), QPointF(360, 295)) << "the picture's top centre";
  EXPECT_GT(control.draws, 0);
  viewer.hideOSC();
  const int draws = control.draws;
  picture();
  EXPECT_FALSE(control.shown);
  EXPECT_EQ(control.draws, draws) << "a hidden control is not drawn";
  viewer.unhideOSC();
  viewer.setActiveOSC(nullptr);
  viewer.setCenter({0, 0});
  viewer.setFit(true);
  EXPECT_EQ(coded_movie::pictureCode(picture()), 12);
}

TEST_F(PlayerGL, WithoutAUsableDisplayProfileThePictureIsNotBlack) {
  EXPECT_FALSE(viewer.prepareColorProfile(QByteArray("not a profile")));
  showStills({33});
  const QImage image = picture();
  EXPECT_EQ(coded_movie::pictureCode(image), 33);
  const QColor grey = image.pixelColor(image.width() / 2, image.height() / 5);
  EXPECT_NEAR(grey.green(), 128, 30) << "the grey around the code stays grey";
}

TEST_F(PlayerGL, SteadyPlaybackShowsTheDueFrameAtEachTick) {
  startAt(10);
  for (int k = 0; k < 30; ++k) {
    const int64_t due = tick(10);
    ASSERT_EQ(shownIndex(), due);
    ASSERT_EQ(coded_movie::pictureCode(picture()), due) << "tick " << k;
  }
  EXPECT_EQ(player.playbackState(), VQPlayerBase::Playing);
  player.stopPlayback();
}

// The rate a run reports is measured over its own frames: a run started
// after another reports none until it has shown enough to measure, neither
// the last run's nor one taken across the pause between them.
TEST_F(PlayerGL, ARunReportsNoRateBeforeItHasShownFramesOfItsOwn) {
  startAt(0);
  for (int k = 0; k < 12; ++k) tick(0);
  ASSERT_GT(player.fps(), 0) << "frames shown give a rate";
  player.stopPlayback();
  ASSERT_TRUE(spinUntil([&] { return player.playbackState() == VQPlayerBase::Stopped && !player.isBusy(); }));
  ticks = 0;
  startAt(20);
  EXPECT_EQ(player.fps(), 0) << "the last run's rate is reported";
  for (int k = 0; k < 5; ++k) tick(20);
  EXPECT_EQ(player.fps(), 0) << "a rate is reported before ten frames of this run were shown";
  player.stopPlayback();
}

// A played frame of a plain movie reaches the viewer as its planes and is
// converted and scaled in the viewer's one draw: shown 1:1 and fitted, it
// equals the same frame drawn through the graph (paused) within the planes'
// conversion tolerance. The paused frame is converted on the CPU, whose 8-bit
// path rounds coarsely: a played frame drawn through the graph differs from
// it by up to 4 steps too.
TEST_F(PlayerGL, APlainMovieFramePlayedFromItsPlanesEqualsTheGraphsPicture) {
  const CodedTimeline &movie = colourTimeline();
  ASSERT_EQ(movie.error, "");
  constexpr int64_t kFrame = 12;
  viewer.setFormat({1920, 1080});
  for (const bool fitted : {false, true}) {
    SCOPED_TRACE(fitted ? "fitted" : "1:1");
    viewer.setFit(fitted);
    viewer.setZoom(1);
    showStills({kFrame}, movie);
    const QImage paused = picture();
    ASSERT_FALSE(viewer.sample()->planesBuffer) << "a still is drawn through the graph";
    const int openBeforePlayback = open_descriptors(movie.path);
    // A run from the still of its own first frame would start past it.
    viewer.setSamples(nullptr);
    ticks = 0;
    startAt(kFrame, false, 0, 0, movie);
    tick(kFrame);
    ASSERT_EQ(shownIndex(), kFrame);
    ASSERT_TRUE(viewer.sample()->planesBuffer) << "the played frame did not reach the viewer as planes";
    const QImage playing = picture();
    player.stopPlayback();
    ASSERT_TRUE(spinUntil([&] { return player.playbackState() == VQPlayerBase::Stopped && !player.isBusy(); }));
    // Still shown from its planes, the played frame holds its decoder: the
    // stop closes the decoder's stream all the same, and what is shown stays.
    ASSERT_TRUE(spinUntil([&] { return open_descriptors(movie.path) <= openBeforePlayback; }))
        << open_descriptors(movie.path) << " open after the stop, " << openBeforePlayback << " before playback";
    ASSERT_TRUE(viewer.sample()->planesBuffer);
    EXPECT_EQ(picture(), playing);
    ASSERT_EQ(playing.size(), paused.size());
    if (qEnvironmentVariableIsSet("VQ_PLAYER_SHOTS")) {
      const QString name = qEnvironmentVariable("VQ_PLAYER_SHOTS") + (fitted ? "/plain-fitted-" : "/plain-1to1-");
      paused.save(name + "paused.png");
      playing.save(name + "playing.png");
    }
    const auto [largest, mean] = pictureDifference(paused, playing);
    EXPECT_LE(largest, 4);
    EXPECT_LE(mean, 1.5);
  }
}

// A still's stream opens once it has settled, unless Play comes first: the
// run opens its own, and the picture up after the stop is no still to prime
// (its stream would stay open until the next still).
TEST_F(PlayerGL, PlayBeforeAStillHasSettledLeavesNoStreamPrimedAfterTheStop) {
  showStills({5});
  // Started and stopped before the event loop turns: the still cannot have settled.
  setRun(5);
  player.startPlayback();
  player.stopPlayback();
  ASSERT_TRUE(spinUntil([&] { return player.playbackState() == VQPlayerBase::Stopped && !player.isBusy(); }));
  spinUntil([] { return false; }, 500); // past the settling time
  EXPECT_FALSE(player.isPrimedForPlayback());
}

// Every frame after the first is held back in rendering: playback starts
// with the one frame it has, and the next follows once it is rendered.
TEST_F(PlayerGL, PlaybackStartsWithItsFirstFrameRendered) {
  constexpr int64_t kStart = 40;
  std::atomic<bool> released{false};
  player.setRenderDelayHook([&](int64_t index) {
    while (index > kStart && !released) QThread::msleep(2);
  });
  startAt(kStart);
  EXPECT_LE(player.sampleQueueSize(), 1) << "playing before a second frame was rendered";
  tick(kStart, false);
  EXPECT_EQ(shownIndex(), kStart);
  EXPECT_EQ(coded_movie::pictureCode(picture()), kStart);
  released = true;
  player.waitForRequestedFrames();
  player.setRenderDelayHook(nullptr);
  EXPECT_EQ(tick(kStart), kStart + 1);
  EXPECT_EQ(shownIndex(), kStart + 1);
  EXPECT_EQ(coded_movie::pictureCode(picture()), kStart + 1);
  player.stopPlayback();
}

// Pictures drawn slower than the clock from the start (a title over a movie
// on a slow machine): the first one after the start frame moves the picture
// as soon as it is drawn, late as it is, instead of being dropped while the
// start frame stays up.
TEST_F(PlayerGL, TheFirstPictureAfterTheStartShowsEvenWhenLate) {
  constexpr int64_t kStart = 40;
  std::atomic<int64_t> releasedUpTo{kStart};
  std::atomic<bool> nextIsDrawing{false};
  player.setRenderDelayHook([&](int64_t index) {
    if (index == kStart + 1) nextIsDrawing = true;
    while (index > releasedUpTo) QThread::msleep(2);
  });
  startAt(kStart);
  tick(kStart, false);
  ASSERT_EQ(shownIndex(), kStart);
  ASSERT_TRUE(spinUntil([&] { return nextIsDrawing.load(); }));
  for (int k = 0; k < 5; ++k) tick(kStart, false);
  ASSERT_EQ(shownIndex(), kStart) << "nothing else was drawn";
  releasedUpTo = kStart + 1;
  ASSERT_TRUE(spinUntil([&] { return player.sampleQueueSize() >= 1; }));
  tick(kStart, false);
  EXPECT_EQ(shownIndex(), kStart + 1);
  EXPECT_EQ(coded_movie::pictureCode(picture()), kStart + 1);
  releasedUpTo = INT64_MAX;
  player.waitForRequestedFrames();
  player.setRenderDelayHook(nullptr);
  player.stopPlayback();
}

// Play pressed on the still of the start frame: that frame is up already and
// is not drawn again. The clock starts at once, the still stays up until a
// later picture is drawn, and the sound is heard from the start frame on,
// each frame's level in that frame's time.
TEST_F(PlayerGL, APlayFromTheStillOfItsStartFrameDrawsOnlyLaterFrames) {
  constexpr int64_t kStart = 40;
  showStills({kStart});
  const vq_sptr<zi_vwr_sample> still = viewer.sample();
  std::mutex lock;
  std::vector<int64_t> drawn;
  std::vector<std::pair<std::vector<float>, uint64_t>> heard;
  player.setRenderDelayHook([&](int64_t index) {
    std::lock_guard hold(lock);
    drawn.push_back(index);
  });
  player.audioPlayer()->setOutputTap([&](const float *stereo, uint64_t frames, uint64_t position) {
    std::lock_guard hold(lock);
    heard.emplace_back(std::vector<float>(stereo, stereo + 2 * frames), position);
  });
  startAt(kStart);
  EXPECT_EQ(viewer.sample(), still) << "the still stays up until a later picture is drawn";
  int64_t firstShown = -1;
  for (int k = 0; k < 20 && player.isPlaying(); ++k) {
    tick(kStart);
    if (firstShown < 0 && viewer.sample() != still) firstShown = shownIndex();
    const size_t taken = [&] { std::lock_guard hold(lock); return heard.size(); }();
    spinUntil([&] { std::lock_guard hold(lock); return heard.size() >= taken + 3; });
  }
  player.stopPlayback();
  player.audioPlayer()->setOutputTap(nullptr);
  player.setRenderDelayHook(nullptr);
  ASSERT_TRUE(spinUntil([&] { return player.playbackState() == VQPlayerBase::Stopped && !player.isBusy(); }));

  EXPECT_GT(firstShown, kStart) << "no later picture was shown";
  std::lock_guard hold(lock);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), kStart), 0) << "the start frame was drawn again";
  const auto framesPerVideoFrame = int64_t(player.audioPlayer()->framesPerBuffer());
  ASSERT_GT(framesPerVideoFrame, 0);
  std::set<int64_t> framesHeard;
  for (const auto &[stereo, at] : heard) {
    const auto frames = int64_t(stereo.size() / 2);
    for (int64_t k = 0; k < frames; k += 64) {
      const int code = coded_movie::levelCode(stereo.data(), frames, k);
      if (code < 0) continue;
      const int64_t frame = kStart + (int64_t(at) + k) / framesPerVideoFrame;
      ASSERT_EQ(code, frame % coded_movie::kLevelCodes) << "sound at " << at + uint64_t(k);
      framesHeard.insert(frame);
    }
  }
  EXPECT_TRUE(framesHeard.count(kStart)) << "the start frame's sound was not heard";
}

TEST_F(PlayerGL, LateRenderingSkipsAheadAndRecovers) {
  // A stretch of 30 frames takes six frame times each to render: far enough
  // behind that one skip cannot catch up.
  std::atomic<int64_t> slowFrom{INT64_MAX};
  clockRenders([&](int64_t index) { return index >= slowFrom && index < slowFrom + 30 ? 6 : 0; });
  startAt(0);
  for (int k = 0; k < 5; ++k) step(0);
  slowFrom = player.lastRequestedSample() + 1;
  const int64_t slowTo = slowFrom + 30;
  std::vector<int32_t> skips;
  int steadyAfter = 0;
  for (int k = 0; k < 300 && steadyAfter < 10; ++k) {
    const int64_t due = step(0);
    if (player.recoverySkipCount() && (skips.empty() || skips.back() != player.recoverySkipCount()))
      skips.push_back(player.recoverySkipCount());
    if (due >= slowTo && player.playbackState() == VQPlayerBase::Playing && shownIndex() == due &&
        coded_movie::pictureCode(picture()) == due)
      ++steadyAfter;
  }
  ASSERT_FALSE(skips.empty()) << "rendering fell behind without skipping frames";
  EXPECT_EQ(steadyAfter, 10) << "playback is steady again once rendering keeps up";
}

// Every picture takes four frame times to render while the clock runs on:
// playback skips ahead, so most pictures rendered are shown, none is held
// for more than a render or two, and none is older than the one before.
TEST_F(PlayerGL, RenderingSlowerThanTheClockShowsMostOfWhatItRendersInOrder) {
  std::atomic<int64_t> slowFrom{INT64_MAX};
  clockRenders([&](int64_t index) { return index >= slowFrom ? 4 : 0; });
  startAt(0);
  for (int k = 0; k < 5; ++k) step(0);
  slowFrom = player.lastRequestedSample() + 1;
  std::set<int64_t> shown;
  int64_t before = shownIndex(), backwards = 0;
  int held = 0, longestHold = 0;
  for (int k = 0; k < 100; ++k) {
    step(0);
    const int64_t now = shownIndex();
    if (now < before) ++backwards;
    held = now == before ? held + 1 : 0;
    longestHold = std::max(longestHold, held);
    before = now;
    if (now >= slowFrom) shown.insert(now);
  }
  letRendersGo();
  EXPECT_EQ(backwards, 0) << "a picture older than the one before it was shown";
  std::set<int64_t> rendered;
  for (const int64_t index : clockedRenders())
    if (index >= slowFrom) rendered.insert(index);
  ASSERT_GE(rendered.size(), 5u);
  // Frames are skipped in the requests, not rendered and dropped.
  EXPECT_GE(2 * shown.size(), rendered.size()) << shown.size() << " of " << rendered.size() << " shown";
  EXPECT_GT(*rendered.rbegin() - *rendered.begin(), int64_t(2 * rendered.size())) << "requests skip ahead";
  // A picture is held for a render or two, never for many.
  EXPECT_LE(longestHold, 8) << "refreshes without a new picture";
}

// From frame 30 every picture takes four frame times to render while the
// clock runs on (a scene that gets heavier): once the requests made before
// it got heavier are drawn (a few renders later), the pictures shown follow
// the clock evenly (a new one about every render,
// never held for a batch of renders, never older than the one before) and
// the sound plays on at the clock, each frame's sound in its own time.
TEST_F(PlayerGL, SlowRenderingShowsPicturesThatFollowTheClockEvenly) {
  struct Buffer {
    std::vector<float> stereo;
    uint64_t position;
  };
  std::mutex lock;
  std::vector<Buffer> heard;
  player.audioPlayer()->setOutputTap([&](const float *stereo, uint64_t frames, uint64_t position) {
    std::lock_guard hold(lock);
    heard.push_back({std::vector<float>(stereo, stereo + 2 * frames), position});
  });
  constexpr int kRenderTicks = 4;
  constexpr int64_t kSlowFrom = 30, kSteadyFrom = kSlowFrom + 4 * kRenderTicks;
  clockRenders([](int64_t index) { return index < kSlowFrom ? 0 : kRenderTicks; });
  startAt(0);
  ASSERT_GT(player.audioPlayer()->deviceBufferFrames(), 0u) << "no audio device";
  std::vector<std::pair<int, int64_t>> changes; // tick (its due frame), frame shown
  size_t steadySoundFrom = 0;
  for (int k = 0; k < 100 && player.isPlaying(); ++k) {
    step(0);
    if (k == kSteadyFrom) steadySoundFrom = [&] { std::lock_guard hold(lock); return heard.size(); }();
    if (changes.empty() || changes.back().second != shownIndex()) changes.emplace_back(k, shownIndex());
    // The device takes a few buffers at this time of the clock.
    const size_t taken = [&] { std::lock_guard hold(lock); return heard.size(); }();
    spinUntil([&] { std::lock_guard hold(lock); return heard.size() >= taken + 3; });
  }
  const int lastTick = int(ticks) - 1;
  letRendersGo();
  player.audioPlayer()->setOutputTap(nullptr);
  int longestHold = 0, steps = 0;
  for (size_t i = 1; i < changes.size(); ++i) {
    EXPECT_GT(changes[i].second, changes[i - 1].second) << "at tick " << changes[i].first;
    if (changes[i].first <= kSteadyFrom) continue;
    ++steps;
    longestHold = std::max(longestHold, changes[i].first - changes[i - 1].first);
    // Requested for when it is drawn, a picture is shown at about its time:
    // one requested for the time it was asked would be a whole render behind.
    EXPECT_LT(changes[i].first - changes[i].second, kRenderTicks)
        << "frame " << changes[i].second << " shown far behind the clock";
  }
  EXPECT_GE(steps, 8) << "a new picture about every render";
  EXPECT_LE(longestHold, 2 * kRenderTicks) << "a picture held for a batch of renders";

  // The sound heard in frame k's time carries k's level, skipped pictures or not.
  const auto framesPerVideoFrame = int64_t(player.audioPlayer()->framesPerBuffer());
  ASSERT_GT(framesPerVideoFrame, 0);
  std::lock_guard hold(lock);
  std::set<int64_t> framesHeard;
  for (size_t b = steadySoundFrom; b < heard.size(); ++b) {
    const Buffer &buffer = heard[b];
    const auto frames = int64_t(buffer.stereo.size() / 2);
    for (int64_t at = 0; at < frames; at += 64) {
      const int64_t frame = (int64_t(buffer.position) + at) / framesPerVideoFrame;
      const int code = coded_movie::levelCode(buffer.stereo.data(), frames, at);
      if (code < 0 || frame < kSteadyFrom || frame > lastTick) continue;
      ASSERT_EQ(code, frame % coded_movie::kLevelCodes) << "sound at " << buffer.position + uint64_t(at);
      framesHeard.insert(frame);
    }
  }
  EXPECT_GE(2 * int64_t(framesHeard.size()), lastTick - kSteadyFrom)
      << framesHeard.size() << " of the frames from " << kSteadyFrom << " to " << lastTick << " heard";
}

TEST_F(PlayerGL, FramesQueuedAheadOfTheClockWaitForTheirTime) {
  // Frame 30 is held back while the clock stays at its time; once it comes,
  // the frames drawn behind it are shown each at its own time, not at once.
  constexpr int64_t kSlow = 30;
  std::atomic<bool> released{false};
  player.setRenderDelayHook([&](int64_t index) {
    while (index == kSlow && !released) QThread::msleep(2);
  });
  startAt(0);
  for (int64_t k = 0; k < kSlow; ++k) {
    spinUntil(
        [&] {
          const vq_sptr<zi_vwr_sample> head = player.sampleQueueTop();
          return head && head->index >= k;
        },
        60000);
    player.displayLink()->tick(k * kFrameNs + 1000);
  }
  const int64_t slowTime = kSlow * kFrameNs + 1000;
  for (int k = 0; k < 5; ++k) player.displayLink()->tick(slowTime);
  EXPECT_EQ(shownIndex(), kSlow - 1) << "nothing newer was drawn";
  released = true;
  ASSERT_TRUE(spinUntil([&] {
    const vq_sptr<zi_vwr_sample> head = player.sampleQueueTop();
    return head && head->index == kSlow && player.sampleQueueSize() >= 2;
  }));
  player.setRenderDelayHook(nullptr);
  player.displayLink()->tick(slowTime);
  ASSERT_EQ(shownIndex(), kSlow);
  for (int64_t due = kSlow + 1; due <= kSlow + 6; ++due) {
    spinUntil(
        [&] {
          const vq_sptr<zi_vwr_sample> head = player.sampleQueueTop();
          return head && head->index >= due;
        },
        60000);
    player.displayLink()->tick(due * kFrameNs + 1000);
    EXPECT_EQ(shownIndex(), due) << "at the time of frame " << due;
    EXPECT_EQ(coded_movie::pictureCode(picture()), due);
  }
  player.stopPlayback();
}

// Frames 25 to 50 loop from 45; one render is held while the clock runs on
// past the wrap, then rendering keeps up again. Each picture shown is its own
// frame (a stream asked for a frame it passed would give a later one), the
// picture keeps moving and playback is steady again.
TEST_F(PlayerGL, AHoldAcrossTheLoopsWrapShowsEachFramesOwnPictureAndMovesOn) {
  constexpr int64_t kHeld = 48;
  std::atomic<bool> released{false}, holding{false};
  player.setRenderDelayHook([&](int64_t index) {
    if (index == kHeld) holding = true;
    while (index == kHeld && !released) QThread::msleep(2);
  });
  startAt(45, true, 1.0, 2.0);
  // The clock runs on for a dozen frames with nothing drawn after 47.
  ASSERT_TRUE(spinUntil([&] { return holding.load(); }));
  for (int k = 0; k < 16; ++k) tick(45, false);
  released = true;
  player.waitForRequestedFrames();
  player.setRenderDelayHook(nullptr);
  std::set<int64_t> shown;
  std::map<const zi_vwr_uid *, int64_t> streamAt; // each request stream only goes forward
  int steady = 0;
  for (int k = 0; k < 40 && steady < 8; ++k) {
    const int64_t due = tick(45);
    const int64_t index = shownIndex();
    ASSERT_EQ(coded_movie::pictureCode(picture()), index) << "tick " << k << ": the picture of another frame";
    const vq_sptr<zi_vwr_sample> sample = viewer.sample();
    ASSERT_TRUE(sample && sample->stream);
    auto [at, first] = streamAt.try_emplace(sample->stream.get(), index);
    EXPECT_TRUE(first || at->second <= index) << "frame " << index << " after " << at->second << " on one stream";
    at->second = index;
    shown.insert(index);
    const int64_t dueIndex = 25 + (due - 25) % 25;
    steady = index == dueIndex || (dueIndex == 25 && index == 50) ? steady + 1 : 0;
  }
  EXPECT_GE(shown.size(), 8u) << "the picture moves on after the hold";
  EXPECT_EQ(steady, 8) << "playback follows the clock again";
  EXPECT_EQ(player.playbackState(), VQPlayerBase::Playing);
  player.stopPlayback();
}

TEST_F(PlayerGL, LoopingWrapsIntoTheRangeAndAnUnloopedRangeStops) {
  // Frames 25 to 50 (1 s to 2 s), from 45.
  startAt(45, true, 1.0, 2.0);
  std::vector<int64_t> shown;
  for (int k = 0; k < 12; ++k) {
    tick(45);
    shown.push_back(coded_movie::pictureCode(picture()));
  }
  // Frame 50 (the range's end) is requested before the wrap and shown when
  // the clock wraps to 25; the requests go on at 26.
  const std::vector<int64_t> expected{45, 46, 47, 48, 49, 50, 26, 27, 28, 29, 30, 31};
  EXPECT_EQ(shown, expected);
  player.stopPlayback();
  spinUntil([&] { return !player.isBusy() && player.opQueue()->operationCount() == 0; });

  ticks = 0;
  startAt(45, false, 1.0, 2.0);
  int64_t last = -1;
  for (int k = 0; k < 12 && player.isPlaying(); ++k) {
    tick(45);
    last = shownIndex();
  }
  EXPECT_FALSE(player.isPlaying()) << "the end of a range that does not loop stops playback";
  EXPECT_EQ(last, 50) << "the last frame of the range is shown before the stop";
}

// Frames 25 to 50 without a loop, from 26; from 27 on each picture takes six
// frame times while the clock runs on: the requests skip ahead, a skip
// reaches past the range's end, and the range's last picture is still shown
// before playback stops.
TEST_F(PlayerGL, ASkipPastTheEndOfAnUnloopedRangeStillShowsItsLastFrame) {
  constexpr int64_t kSlowFrom = 27;
  clockRenders([](int64_t index) { return index >= kSlowFrom ? 6 : 0; });
  startAt(26, false, 1.0, 2.0);
  int64_t before = shownIndex(), backwards = 0;
  bool skipped = false;
  for (int k = 0; k < 250 && player.isPlaying(); ++k) {
    step(26);
    skipped = skipped || player.recoverySkipCount() > 0;
    if (shownIndex() < before) ++backwards;
    before = shownIndex();
  }
  EXPECT_FALSE(player.isPlaying()) << "the run ends at the range's end";
  letRendersGo();
  EXPECT_TRUE(skipped) << "rendering fell behind without skipping frames";
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(shownIndex(), 50) << "the range's last frame is shown";
  EXPECT_EQ(coded_movie::pictureCode(picture()), 50);
}

// The sound follows the display clock, driven by hand here: each refresh
// waits for its frame, so what is checked does not depend on the machine
// keeping up. Sound placed at a time on that clock is heard at that time; the
// frame shown from it is the due frame, and the sound there carries its level.
TEST_F(PlayerGL, SoundHeardWithEachFrameCarriesThatFramesLevel) {
  struct Buffer {
    std::vector<float> stereo;
    uint64_t position;
  };
  std::mutex lock;
  std::vector<Buffer> heard;
  player.audioPlayer()->setOutputTap([&](const float *stereo, uint64_t frames, uint64_t position) {
    std::lock_guard hold(lock);
    heard.push_back({std::vector<float>(stereo, stereo + 2 * frames), position});
  });
  startAt(0);
  ASSERT_GT(player.audioPlayer()->deviceBufferFrames(), 0u) << "no audio device";
  const auto framesPerVideoFrame = int64_t(player.audioPlayer()->framesPerBuffer());
  ASSERT_GT(framesPerVideoFrame, 0);
  std::vector<int64_t> shown;
  for (int k = 0; k < 40 && player.isPlaying(); ++k) {
    const int64_t due = tick(0);
    ASSERT_EQ(shownIndex(), due) << "the frame shown is the due frame";
    shown.push_back(due);
    // Let the device take a few buffers at this time of the clock.
    const size_t taken = [&] { std::lock_guard hold(lock); return heard.size(); }();
    spinUntil([&] { std::lock_guard hold(lock); return heard.size() >= taken + 3; });
  }
  player.stopPlayback();
  player.audioPlayer()->setOutputTap(nullptr);

  // Read each buffer's level codes between frame boundaries: the sound heard
  // in frame k's time carries k's level.
  int checked = 0;
  std::set<int64_t> framesHeard;
  for (const Buffer &buffer : heard) {
    const auto frames = int64_t(buffer.stereo.size() / 2);
    for (int64_t at = 0; at < frames; at += 64) {
      const auto position = int64_t(buffer.position) + at;
      const int64_t frame = position / framesPerVideoFrame;
      if (std::find(shown.begin(), shown.end(), frame) == shown.end()) continue;
      const int code = coded_movie::levelCode(buffer.stereo.data(), frames, at);
      if (code < 0) continue;
      ++checked;
      framesHeard.insert(frame);
      ASSERT_EQ(code, frame % coded_movie::kLevelCodes) << "sound at " << position << " in frame " << frame;
    }
  }
  EXPECT_GE(framesHeard.size(), shown.size() / 2) << "shown frames with their sound heard: " << checked << " windows";
}
TEST_F(PlayerGL, RequestsWhileAStillRendersCoalesceToTheNewest) {
  int published = 0;
  QObject observer;
  VQNotificationCenter::defaultCenter().addObserver(&observer, VQPlayerPlaybackInfoNotification, &player,
                                                    [&](const VQNotification &) { ++published; });
  for (int64_t f : {61, 62, 63})
    player.displayFramesForPins({codedTimeline().pin()}, {codedTimeline().contextAt(f)}, {QVariantMap()});
  ASSERT_TRUE(spinUntil([&] { return !player.isBusy() && shownIndex() >= 0 && published == 2; }));
  spinUntil([] { return false; }, 200);
  EXPECT_EQ(published, 2) << "the first request and the newest one; the middle one is dropped";
  EXPECT_EQ(coded_movie::pictureCode(picture()), 63);
  VQNotificationCenter::defaultCenter().removeObserver(&observer);
}

// A title over pictures, still or keyed, at a frame inside it: the frame shown
// while playing is the same composite as the still of that time, though the
// viewer's draw encodes the played one into the video's colours and the
// still is drawn encoded. Shown 1:1, playback draws it at the format's size,
// as the still.
struct TitleCase {
  const char *name;
  ExportComposition::TitleMotion motion;
  int64_t frame; // of the composition's 30 fps
};

class PlayingTitle : public PlayerGL, public ::testing::WithParamInterface<TitleCase> {
protected:
  void SetUp() override {
    PlayerGL::SetUp();
    viewer.setFit(false);
    viewer.setZoom(1);
  }

  static ExportComposition &composition(ExportComposition::TitleMotion motion) {
    static std::map<ExportComposition::TitleMotion, ExportComposition *> made;
    ExportComposition *&c = made[motion];
    if (!c) c = new ExportComposition(false, motion);
    return *c;
  }
  static QVariant pinOf(const ExportComposition &c) { return QVariant::fromValue(VQObject::newWithObject(c.timeline)); }
  static QVariant contextAt(const ExportComposition &c, int64_t f) {
    return QVariant::fromValue(VQObject::newWithObject(
        zi_context::create(c.library, vq_timestamp(double(f) / ExportComposition::kSourceFps), nullptr)));
  }

  QImage pausedAt(const ExportComposition &c, int64_t f) {
    player.displayFramesForPins({pinOf(c)}, {contextAt(c, f)}, {QVariantMap()});
    spinUntil([&] { return !player.isBusy() && viewer.sample(); });
    return picture();
  }

  // Plays from three frames before f until f shows; a null image if it never does.
  QImage playingAt(const ExportComposition &c, int64_t f) {
    const int fps = ExportComposition::kSourceFps;
    player.setPin(VQObjectFromVariant(pinOf(c)));
    player.setContext(VQObjectFromVariant(contextAt(c, f - 3)));
    player.setTimescale(fps);
    player.setBgn(0);
    player.setEnd(0);
    player.setLoopsPlayback(false);
    player.startPlayback();
    if (!spinUntil([&] { return player.playbackState() == VQPlayerBase::Playing; })) return {};
    const int64_t frameNs = 1000000000 / fps;
    for (int k = 0; k < 8 && shownIndex() != f; ++k) {
      spinUntil([&] { return player.sampleQueueTop() && player.sampleQueueTop()->index >= f - 3 + k; });
      player.displayLink()->tick(k * frameNs + 1000);
    }
    const QImage shown = shownIndex() == f ? picture() : QImage();
    player.stopPlayback();
    spinUntil([&] { return player.playbackState() == VQPlayerBase::Stopped && !player.isBusy(); });
    return shown;
  }

  // The movie under the title is shown from its planes, and only a box of
  // the frame round the title is drawn over them.
  static void expectTitleBoxOverPlanes(const zi_vwr_sample &sample) {
    EXPECT_TRUE(sample.planesBuffer) << "the movie under the title is drawn from its planes";
    const vq_recti box = sample.over, frame = sample.sampler->_rect();
    EXPECT_GT(box.width, 0);
    EXPECT_GT(box.height, 0);
    EXPECT_LT(int64_t(box.width) * box.height, int64_t(frame.width) * frame.height / 2) << "the title's box, not the frame";
    EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.width <= frame.width && box.y + box.height <= frame.height);
  }

  static int differingPixels(const QImage &a, const QImage &b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 || std::abs(qBlue(p) - qBlue(q)) > 2)
          ++differing;
      }
    return differing;
  }
};

TEST_P(PlayingTitle, APlayingFrameWithATitleEqualsThePausedFrame) {
  const TitleCase &c = GetParam();
  const ExportComposition &timeline = composition(c.motion);
  ASSERT_EQ(timeline.error, "");
  const QImage paused = pausedAt(timeline, c.frame);
  if (c.motion != ExportComposition::TitleMotion::None) {
    const int64_t first = std::lround(ExportComposition::kTitleBegin * ExportComposition::kSourceFps);
    ASSERT_GT(differingPixels(paused, pausedAt(timeline, first)), 0) << "the keyed title changes from its first frame";
  }
  const QImage playing = playingAt(timeline, c.frame);
  ASSERT_FALSE(playing.isNull()) << "frame " << c.frame << " was never shown while playing";
  EXPECT_TRUE(viewer.sample()->encodeInViewer) << "the played composite is encoded in the viewer's draw";
  expectTitleBoxOverPlanes(*viewer.sample());
  ASSERT_EQ(playing.size(), paused.size());
  const int differing = differingPixels(paused, playing);
  if (qEnvironmentVariableIsSet("VQ_PLAYER_SHOTS")) {
    const QString dir = qEnvironmentVariable("VQ_PLAYER_SHOTS") + "/" + c.name;
    paused.save(dir + "-paused.png");
    playing.save(dir + "-playing.png");
  }
  EXPECT_EQ(differing, 0) << "pixels that differ between the paused and the playing frame";
}

// Fitted into a smaller view, a played frame is drawn at the size shown, not
// the format's: its picture is the still's scaled down by the viewer, framed
// the same, within what drawing the title's and the movies' edges at the
// smaller size changes. Frames under the title and in the dissolve.
TEST_F(PlayingTitle, AFittedPlayingFrameIsDrawnAtTheSizeShownAndFramedAsTheStill) {
  viewer.setFit(true);
  const ExportComposition &timeline = composition(ExportComposition::TitleMotion::None);
  ASSERT_EQ(timeline.error, "");
  const QSize shown = (viewer.viewingSize() * viewer.devicePixelRatioF()).toSize();
  for (const int64_t frame : {int64_t(15), int64_t(36)}) {
    SCOPED_TRACE(frame);
    const QImage paused = pausedAt(timeline, frame);
    ASSERT_EQ(viewer.sample()->sampler->_rect().width, 960) << "a still is drawn at the format's size";
    const QImage playing = playingAt(timeline, frame);
    ASSERT_FALSE(playing.isNull()) << "frame " << frame << " was never shown while playing";
    const vq_recti drawn = viewer.sample()->sampler->_rect();
    EXPECT_EQ(QSize(drawn.width, drawn.height), shown);
    EXPECT_TRUE(viewer.sample()->encodeInViewer) << "the played composite is encoded in the viewer's draw";
    if (frame == 15) expectTitleBoxOverPlanes(*viewer.sample());
    ASSERT_EQ(playing.size(), paused.size());
    if (qEnvironmentVariableIsSet("VQ_PLAYER_SHOTS")) {
      const QString name = qEnvironmentVariable("VQ_PLAYER_SHOTS") + "/fitted-" + QString::number(frame);
      paused.save(name + "-paused.png");
      playing.save(name + "-playing.png");
    }
    // The text's edges differ most (up to a quarter of the range); a picture
    // framed a pixel off would differ along every edge of the bars as well.
    const double mean = pictureDifference(paused, playing).second;
    const double differing = double(differingPixels(paused, playing)) / (playing.width() * playing.height());
    EXPECT_LE(mean, 1.2);
    EXPECT_LE(differing, 0.012);
  }
}

// In the dissolve the two movies add up in the texture the viewer samples,
// not in one of their own read back and uploaded again: the frame shown while
// playing is the paused one.
TEST_F(PlayingTitle, APlayingFrameInTheDissolveAddsUpInTheViewersTextureAsThePausedFrame) {
  const ExportComposition &timeline = composition(ExportComposition::TitleMotion::None);
  ASSERT_EQ(timeline.error, "");
  const int fps = ExportComposition::kSourceFps;
  for (const double at : {0.25, 0.75}) {
    const int64_t frame = std::lround(
        (ExportComposition::kDissolveBegin + at * (ExportComposition::kDissolveEnd - ExportComposition::kDissolveBegin)) * fps);
    SCOPED_TRACE(frame);
    const QImage paused = pausedAt(timeline, frame);
    const QImage playing = playingAt(timeline, frame);
    ASSERT_FALSE(playing.isNull()) << "frame " << frame << " was never shown while playing";
    EXPECT_NE(viewer.sample()->drawn.name, 0u) << "drawn into the texture the viewer samples";
    EXPECT_FALSE(viewer.sample()->texture) << "not read back and uploaded";
    ASSERT_EQ(playing.size(), paused.size());
    EXPECT_EQ(differingPixels(paused, playing), 0) << "pixels that differ between the paused and the playing frame";
  }
}

// The display's alpha and luminance modes show a played composite as they
// show the paused one: white where it is opaque, its luminance in grey.
TEST_F(PlayingTitle, APlayingFrameInTheAlphaAndLuminanceModesEqualsThePausedFrame) {
  const ExportComposition &timeline = composition(ExportComposition::TitleMotion::None);
  ASSERT_EQ(timeline.error, "");
  for (const int64_t mode : {int64_t(1), int64_t(2)}) {
    SCOPED_TRACE(mode);
    viewer.setDisplayMode(mode);
    const QImage paused = pausedAt(timeline, 15);
    const QImage playing = playingAt(timeline, 15);
    ASSERT_FALSE(playing.isNull()) << "frame 15 was never shown while playing";
    EXPECT_TRUE(viewer.sample()->encodeInViewer) << "the played composite is encoded in the viewer's draw";
    ASSERT_EQ(playing.size(), paused.size());
    EXPECT_EQ(differingPixels(paused, playing), 0) << "pixels that differ between the paused and the playing frame";
  }
}

using Motion = ExportComposition::TitleMotion;
INSTANTIATE_TEST_SUITE_P(PlayerGL, PlayingTitle,
                         ::testing::Values(TitleCase{"Still", Motion::None, 15},
                                           TitleCase{"PositionNearItsStart", Motion::Position, 10},
                                           TitleCase{"PositionAtItsLastFrame", Motion::Position, 20},
                                           TitleCase{"FillColor", Motion::FillColor, 15},
                                           TitleCase{"FontSize", Motion::FontSize, 15}),
                         [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

// One playback through the pane, as the user's play and stop go: the
// notifications in order on the main thread, thumbnails suspended while it
// plays, stills refused meanwhile, and the still frame back at the stop time.
TEST(PlayerPaneWithGL, OnePlaybackFromPlayToStop) {
  ASSERT_EQ(codedTimeline().error, "");
  VQPlayerViewController pane(nullptr, true);
  pane.view()->resize(800, 560);
  pane.view()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.view()));
  VQPlayerBase *player = pane.player();
  VQViewerBase *viewer = pane.viewer();
  ASSERT_TRUE(player->hasResources());
  pane.setViewerFormat({960, 540});
  QStringList heard;
  bool offMainThread = false;
  QObject observer;
  for (const QString &name : {VQPlayerWillStartPlaybackNotification, VQPlayerDidStartPlaybackNotification,
                              VQPlayerWillStopPlaybackNotification, VQPlayerDidStopPlaybackNotification})
    VQNotificationCenter::defaultCenter().addObserver(&observer, name, player, [&](const VQNotification &note) {
      heard << note.name;
      offMainThread |= QThread::currentThread() != qApp->thread();
    });
  const QVariantMap frame{{VQInfoPin, codedTimeline().pin()},        {VQInfoContext, codedTimeline().contextAt(20)},
                          {VQInfoTimescale, double(kFps)},           {VQInfoBgnTimestamp, 0.0},
                          {VQInfoEndTimestamp, double(kFrames) / kFps}, {VQInfoTimestamp, 20.0 / kFps}};
  pane.setFrameInfo(frame);
  ASSERT_TRUE(spinUntil([&] { return !player->isBusy() && viewer->sample(); }));
  EXPECT_EQ(coded_movie::pictureCode(viewer->grabFramebuffer()), 20) << "the still before playback";

  pane.togglePlayback(nullptr);
  EXPECT_TRUE(pane.transport()->isPlaying());
  EXPECT_TRUE(VQThumbnailManager::sharedInstance().isSuspended()) << "thumbnails wait while it plays";
  ASSERT_TRUE(spinUntil([&] { return player->playbackState() == VQPlayerBase::Playing; }));
  int64_t last = -1;
  for (int k = 0; k < 15; ++k) {
    player->waitForRequestedFrames();
    player->displayLink()->tick(k * kFrameNs + 1000);
    last = viewer->sample() ? viewer->sample()->index : -1;
  }
  EXPECT_EQ(last, 34);
  // A still asked for while playing is not shown.
  player->displayFramesForPins({codedTimeline().pin()}, {codedTimeline().contextAt(77)}, {QVariantMap()});
  EXPECT_FALSE(player->isBusy());
  spinUntil([] { return false; }, 100);
  EXPECT_EQ(viewer->sample()->index, 34);

  pane.togglePlayback(nullptr);
  ASSERT_TRUE(spinUntil([&] { return heard.contains(VQPlayerDidStopPlaybackNotification); }));
  EXPECT_EQ(heard, QStringList({VQPlayerWillStartPlaybackNotification, VQPlayerDidStartPlaybackNotification,
                                VQPlayerWillStopPlaybackNotification, VQPlayerDidStopPlaybackNotification}));
  EXPECT_FALSE(offMainThread) << "playback notifications reach observers on the main thread";
  EXPECT_FALSE(pane.transport()->isPlaying());
  EXPECT_FALSE(VQThumbnailManager::sharedInstance().isSuspended());
  ASSERT_TRUE(spinUntil([&] { return !player->isBusy() && viewer->sample() && !viewer->sample()->player; }));
  EXPECT_NEAR(pane.currentTime(), 34.0 / kFps, 1e-9);
  EXPECT_EQ(coded_movie::pictureCode(viewer->grabFramebuffer()), 34) << "the still at the stop time";
  VQNotificationCenter::defaultCenter().removeObserver(&observer);
}
} // namespace

int main(int argc, char **argv) {
  return runWithSharedGL(argc, argv, [&] {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  });
}
