// Plays the movie given on the command line in the real project window beside
// one busy thread per core (run by test_playback_sound under xvfb-run with
// SDL's disk driver): plays until at least 120 distinct pictures were shown
// and 8 s passed, reading the pane's frame-rate label every half second and
// counting the distinct pictures the viewer swapped. Prints what the test
// judges ("label mean R fps over N readings, shown S fps") and exits 0 when
// the run itself went through. "--movie FILE --out DIR".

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

  // Distinct pictures swapped during steady playback (the swapping thread counts).
  std::mutex lock;
  int64_t lastIndex = -1, distinct = 0;
  QObject::connect(viewer, &VQViewerBase::frameSwapped, viewer, [&] {
    const vq_sptr<zi_vwr_sample> sample = viewer->sample();
    std::lock_guard hold(lock);
    if (!sample || !sample->player || sample->index == lastIndex) return;
    lastIndex = sample->index;
    ++distinct;
  }, Qt::DirectConnection);

  const BusyThreads busy;
  pane->togglePlayback(nullptr);
  check(spinUntil([&] { return player->playbackState() == VQPlayerBase::Playing; }, 60000), "playback starts");
  // The first second settles (and the first rate reading is of the run's start).
  spinUntil([] { return false; }, 1000);
  int64_t shownAtStart = 0;
  {
    std::lock_guard hold(lock);
    shownAtStart = distinct;
  }
  QElapsedTimer span;
  span.start();
  double labelSum = 0;
  int readings = 0;
  int64_t shown = 0;
  for (;;) {
    spinUntil([] { return false; }, 500);
    const QString text = pane->upperBar()->fpsLabel->text();
    bool ok = false;
    const double rate = text.section(' ', 0, 0).toDouble(&ok);
    if (ok && rate > 0) {
      labelSum += rate;
      ++readings;
    }
    {
      std::lock_guard hold(lock);
      shown = distinct - shownAtStart;
    }
    if ((shown >= 120 && span.elapsed() >= 8000) || span.elapsed() > 180000 || !player->isPlaying()) break;
  }
  const double seconds = double(span.elapsed()) / 1000;
  if (!folder.isEmpty())
    if (QScreen *screen = QGuiApplication::primaryScreen())
      screen->grabWindow(0).toImage().save(QDir(folder).filePath(QStringLiteral("playing-busy.png")));
  check(player->isPlaying(), "it plays until the end of the measurement");
  pane->togglePlayback(nullptr);
  check(spinUntil([&] { return !player->isPlaying() && !player->isBusy(); }), "playback stops");
  std::printf("label mean %.3f fps over %d readings, shown %.3f fps (%lld pictures in %.2f s), sound fault \"%s\"\n",
              readings ? labelSum / readings : 0.0, readings, double(shown) / seconds, (long long)shown, seconds,
              player->audioPlayer() ? player->audioPlayer()->fault().c_str() : "no audio player");
  std::fflush(stdout);
  project.document->discardUnsavedChange();
  program.session().delegate().quit();
  return failures ? 1 : 0;
}
