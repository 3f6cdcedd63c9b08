// Plays the movie given on the command line in the real project window beside
// one busy thread per core (run by test_playback_sound under xvfb-run with
// SDL's disk driver): plays until at least 120 distinct pictures were shown
// and 8 s passed, following the pane's frame-rate label and counting the
// distinct pictures the viewer swapped. Prints what the test judges ("label
// mean R fps over N readings, shown S fps") and exits 0 when the run itself
// went through. "--movie FILE --out DIR".
//
// The label's mean is taken over time, not over readings: on a busy machine
// the interface thread that both updates and reads it runs least when pictures
// come slowest, so a plain mean of readings leans towards the fast moments.
// The label tells the pictures of about the last second; it is compared with
// the pictures shown over the same span moved back by that lag.

#include "driver_checks.h"
#include "driver_program.h"
#include "driver_project.h"

#include "document/VQDocument.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQWindowController.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using driver::check;
using driver::failures;
using driver::spinUntil;

// One spinning thread per core while it lives: the machine is busy.
class BusyThreads {
public:
  BusyThreads() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
      threads_.emplace_back([this] {
        volatile uint64_t spin = 0;
        while (!quit_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
  }
  ~BusyThreads() {
    quit_ = true;
    for (std::thread &t : threads_) t.join();
  }

private:
  std::atomic<bool> quit_{false};
  std::vector<std::thread> threads_;
};
} // namespace

int main(int argc, char **argv) {
  driver::DriverProgram program(argc, argv);
  const QString folder = program.argumentAfter(QStringLiteral("--out"));
  const driver::ProjectWithMovie project = program.openProjectWithMovie();
  if (!project.document || !project.movie) return 1;
  VQPlayerViewController *pane = project.controller->playerViewController();
  VQViewerBase *viewer = pane->viewer();
  VQPlayerBase *player = pane->player();
  check(spinUntil([&] { return viewer->samples() && !player->isBusy(); }), "the still frame is rendered");

  // When each distinct picture was swapped (the swapping thread records it).
  std::mutex lock;
  int64_t lastIndex = -1;
  std::vector<int64_t> swappedAtMs;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(viewer, &VQViewerBase::frameSwapped, viewer, [&] {
    const vq_sptr<zi_vwr_sample> sample = viewer->sample();
    std::lock_guard hold(lock);
    if (!sample || !sample->player || sample->index == lastIndex) return;
    lastIndex = sample->index;
    swappedAtMs.push_back(clock.elapsed());
  }, Qt::DirectConnection);
  const auto swappedBetween = [&](int64_t fromMs, int64_t toMs) {
    std::lock_guard hold(lock);
    return std::count_if(swappedAtMs.begin(), swappedAtMs.end(),
                         [&](int64_t t) { return t >= fromMs && t < toMs; });
  };
  const auto labelRate = [&] {
    bool ok = false;
    const double rate = pane->upperBar()->fpsLabel->text().section(' ', 0, 0).toDouble(&ok);
    return ok ? rate : 0.0;
  };

  const BusyThreads busy;
  pane->togglePlayback(nullptr);
  check(spinUntil([&] { return player->playbackState() == VQPlayerBase::Playing; }, 60000), "playback starts");
  // The first second settles (and the first rate reading is of the run's start).
  spinUntil([] { return false; }, 1000);
  // The label reads the pictures of its last two half-second updates until
  // the next one: on average those of 1.25 s to 0.25 s ago.
  constexpr int64_t kLabelLagMs = 750;
  const int64_t spanStart = clock.elapsed();
  double labelSeconds = 0; // the label's value integrated over time
  int readings = 0;        // polls that found a rate on the label
  double shownLabel = labelRate();
  int64_t lastPoll = spanStart;
  for (;;) {
    spinUntil([] { return false; }, 20);
    const int64_t now = clock.elapsed();
    labelSeconds += shownLabel * double(now - lastPoll) / 1000;
    lastPoll = now;
    shownLabel = labelRate();
    if (shownLabel > 0) ++readings;
    const int64_t shownSoFar = swappedBetween(spanStart, now);
    if ((shownSoFar >= 120 && now - spanStart >= 8000) || now - spanStart > 180000 || !player->isPlaying()) break;
  }
  const int64_t spanEnd = lastPoll;
  const int64_t shown = swappedBetween(spanStart - kLabelLagMs, spanEnd - kLabelLagMs);
  const double seconds = double(spanEnd - spanStart) / 1000;
  if (!folder.isEmpty())
    if (QScreen *screen = QGuiApplication::primaryScreen())
      screen->grabWindow(0).toImage().save(QDir(folder).filePath(QStringLiteral("playing-busy.png")));
  check(player->isPlaying(), "it plays until the end of the measurement");
  pane->togglePlayback(nullptr);
  check(spinUntil([&] { return !player->isPlaying() && !player->isBusy(); }), "playback stops");
  std::printf("label mean %.3f fps over %d readings, shown %.3f fps (%lld pictures in %.2f s), sound fault \"%s\"\n",
              seconds > 0 ? labelSeconds / seconds : 0.0, readings, double(shown) / seconds, (long long)shown, seconds,
              player->audioPlayer() ? player->audioPlayer()->fault().c_str() : "no audio player");
  std::fflush(stdout);
  project.document->discardUnsavedChange();
  program.session().delegate().quit();
  return failures ? 1 : 0;
}
