// Play pressed in a program just started on a project read from disk, as a
// user meets it (under an X server with EGL, e.g. xvfb-run -a): two 8 s
// 1080p25 H.264 movies back to back on a track and a title above them from
// 9 s to 14 s, the playhead parked at the end. In a fresh process the ruler
// is clicked at 9.5 s, inside the title, and Play pressed: Play to the first
// moving picture (and click to the still before it). The reference, in the
// same run and the same way, is a fresh process clicking at 3 s, where the
// movie plays alone. Both share one home, as one user's runs do: the project
// was made there by an earlier run.
//
// The benchmark starts this program again for each step:
//   --make DIR               writes the movies and the project into DIR
//   --play PROJECT --at T    opens it, clicks T on the ruler, presses Play and
//                            prints "click-to-still S" and "first-moving S"

#include "coded_movie.h"
#include "driver_project.h"

#include "kit/VQPackageDocument.h"
#include "shell/VQApplication.h"
#include "shell/VQSingleInstance.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimelineView.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/zi_vwr_sample.h"

#include "vqbase/vq_graph.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace {
constexpr int kFps = 25;
constexpr double kMovieSeconds = 8, kTitleAt = 9, kIntoTitle = 9.5, kPlainMovie = 3;

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
void settle(int ms) { driver::spinUntil([] { return false; }, ms); }

QString moviePath(const QString &dir, const char *name) { return QDir(dir).filePath(QLatin1String(name)); }

// Two movies dropped on the first track, a title added at 9 s (it takes a new
// track above), the playhead at the end, saved as Title.vqproj.
int makeProject(VQStartup::Session &session, const QString &dir) {
  const QString first = moviePath(dir, "first.mov"), second = moviePath(dir, "second.mov");
  const coded_movie::Recipe recipe{1920, 1080, kFps, int(kMovieSeconds * kFps), kFps, true};
  for (const QString &path : {first, second})
    if (const std::string error = coded_movie::write(path.toStdString(), recipe); !error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  const driver::ProjectWithMovie project = driver::openProjectWithMovie(session, first);
  VQTimelineViewController *timeline =
      project.controller ? project.controller->currentTimelineViewController() : nullptr;
  if (!timeline || !driver::dropMovieOnTimeline(timeline, first, 0) ||
      !driver::dropMovieOnTimeline(timeline, second, kMovieSeconds))
    return 1;
  timeline->setPlayhead(kTitleAt);
  timeline->addTextSegment(QVariantMap{{QStringLiteral("location"), QPointF(0, 0)}});
  const VQTimelineModelPtr model = timeline->representedObject();
  const bool laidOut = model->tracks().size() == 2 && model->tracks()[0]->segments().size() == 1 &&
                       std::abs(model->tracks()[0]->segments()[0]->bgn() - kTitleAt) < 0.05 &&
                       model->tracks()[1]->segments().size() >= 2;
  driver::check(laidOut, "a title above two movies");

  timeline->setPlayhead(model->end());
  settle(500);
  const bool saved = project.document->saveTo(QDir(dir).filePath(QStringLiteral("Title.vqproj")));
  driver::check(saved, "the project is saved");
  session.delegate().quitWithoutAsking();
  return laidOut && saved ? 0 : 1;
}

// The frame handed to the viewer, or none.
std::optional<int64_t> heldFrame(VQViewerBase *viewer) {
  const vq_sptr<zi_vwr_sample> sample = viewer->sample();
  if (!sample || !sample->context) return std::nullopt;
  return int64_t(std::lround(sample->context->_time() * kFps));
}

// The frame on screen: the one the viewer drew, once the window is swapped.
// A frame handed to the viewer is not seen before its paint, and the window
// swaps for other widgets' paints too.
class ScreenWatch {
public:
  explicit ScreenWatch(VQViewerBase *viewer) {
    QObject::connect(viewer, &VQViewerBase::framePresented, &context_, [this, viewer] { drawn_ = heldFrame(viewer); });
    QObject::connect(viewer, &VQViewerBase::frameSwapped, &context_, [this] {
      onScreen_ = drawn_;
      if (swapped_) swapped_();
    });
  }
  std::optional<int64_t> onScreen() const { return onScreen_; }
  // Called after each swap of the viewer's window.
  void onSwap(std::function<void()> swapped) { swapped_ = std::move(swapped); }

private:
  QObject context_;
  std::optional<int64_t> drawn_, onScreen_;
  std::function<void()> swapped_;
};

int playOnce(VQStartup::Session &session, double at) {
  VQDocument *document = nullptr;
  driver::spinUntil([&] { return (document = session.frontEnd().documentAt(0)) && windowControllerOf(*document); }, 60000);
  if (!document) return 1;
  VQWindowController *controller = windowControllerOf(*document);
  controller->window()->resize(1500, 900);
  driver::spinUntil([&] { return controller->window()->isVisible(); });
  VQPlayerViewController *pane = controller->playerViewController();
  VQViewerBase *viewer = pane->viewer();
  VQTimelineViewController *timeline = controller->currentTimelineViewController();
  // The window as the user first sees it: the frame at the playhead shown.
  ScreenWatch screen(viewer);
  driver::spinUntil([&] { return timeline && screen.onScreen() && !pane->player()->isBusy(); }, 60000);
  settle(1000);
  if (!timeline) return 1;

  // Scrolled to the time, a click on the ruler there, then Play once the frame is shown.
  timeline->scrollCentertoTimestamp(at);
  settle(300);
  VQTimeBarView *ruler = timeline->timelineView()->timeBarView();
  QWidget *canvas = timeline->timelineView()->canvasView();
  const QPoint onCanvas(int(std::lround(timeline->timeToXPoint(at))), 0);
  const int x = ruler->mapFromGlobal(canvas->mapToGlobal(onCanvas)).x();
  const int64_t target = int64_t(std::lround(at * kFps));
  const auto clicked = Clock::now();
  // Through the window, as the X server's clicks come: the ruler reads the point in it.
  QWidget *top = ruler->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, ruler->mapTo(top, QPoint(x, ruler->height() / 2)));
  const bool still = driver::spinUntil([&] { return screen.onScreen() == target; }, 60000);
  const double toStill = secondsSince(clicked);
  if (!still) std::fprintf(stderr, "the frame at %.2f s never showed (playhead %.2f s)\n", at, timeline->playhead());

  Clock::time_point played;
  const int64_t before = screen.onScreen().value_or(-1);
  double firstMoving = -1;
  screen.onSwap([&] {
    if (firstMoving < 0 && screen.onScreen().value_or(before) != before) firstMoving = secondsSince(played);
  });
  QPushButton *play = pane->transport()->playButton;
  played = Clock::now();
  QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
  driver::spinUntil([&] { return firstMoving >= 0; }, 30000);
  std::printf("click-to-still %.4f\nfirst-moving %.4f\n", toStill, firstMoving);
  std::fflush(stdout);
  QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
  driver::spinUntil([&] { return !pane->player()->isPlaying() && pane->player()->opQueue()->operationCount() == 0; },
                    10000);
  document->discardUnsavedChange();
  session.delegate().quitWithoutAsking();
  return firstMoving >= 0 ? 0 : 1;
}

int runStep(int argc, char **argv) {
  VQStartup::prepareEnvironment();
  VQApplication app(argc, argv);
  if (!VQGLSharing::shareWithEngine()) {
    std::fputs("run under an X server with EGL (xvfb-run -a)\n", stderr);
    return 2;
  }
  VQStartup::nameApplication();
  const QStringList args = app.arguments();
  const QString project = driver::argumentAfter(args, QStringLiteral("--play"));
  VQSingleInstance instance;
  VQStartup::Session session(app, project.isEmpty() ? QStringList() : QStringList{project}, instance);
  session.launch();
  if (project.isEmpty()) return makeProject(session, driver::argumentAfter(args, QStringLiteral("--make")));
  return playOnce(session, driver::argumentAfter(args, QStringLiteral("--at")).toDouble());
}

// Figures one fresh process printed, by name.
struct Step {
  bool ok = false;
  std::map<QString, double> figures;
};

Step runFresh(const QStringList &arguments, const QString &home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
  environment.insert("XDG_CACHE_HOME", QDir(home).filePath("cache"));
  environment.insert("XDG_DATA_HOME", QDir(home).filePath("data"));
  environment.insert("XDG_RUNTIME_DIR", home);
  QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QCoreApplication::applicationFilePath(), arguments);
  Step step;
  const bool finished = process.waitForFinished(300000);
  for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> words = line.split(' ');
    if (words.size() == 2) step.figures[QString::fromLatin1(words[0])] = words[1].toDouble();
  }
  // A play step counts once it printed its figures, however its quit went.
  step.ok = finished && (step.figures.count(QStringLiteral("first-moving")) ||
                         (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0));
  if (finished && process.exitStatus() != QProcess::NormalExit)
    std::fprintf(stderr, "%s ended abnormally\n", qPrintable(arguments.join(' ')));
  return step;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_PlayIntoTitleInFreshProcess(benchmark::State &state) {
  QTemporaryDir home;
  const QString dir = QDir(home.path()).filePath(QStringLiteral("project"));
  QDir().mkpath(dir);
  if (!runFresh({QStringLiteral("--make"), dir}, home.path()).ok) return state.SkipWithError("no project was made");
  const QString project = QDir(dir).filePath(QStringLiteral("Title.vqproj"));
  std::vector<double> title, plain, titleStill, plainStill;
  for (auto _ : state) {
    // Alternating, so a change in the machine's load falls on both.
    for (int round = 0; round < 3; ++round) {
      for (const double at : {kIntoTitle, kPlainMovie}) {
        const Step step = runFresh({QStringLiteral("--play"), project, QStringLiteral("--at"), QString::number(at)},
                                   home.path());
        if (!step.ok) return state.SkipWithError("a playback failed");
        (at == kIntoTitle ? title : plain).push_back(step.figures.at(QStringLiteral("first-moving")));
        (at == kIntoTitle ? titleStill : plainStill).push_back(step.figures.at(QStringLiteral("click-to-still")));
      }
    }
  }
  state.counters["first_moving_s"] = median(title);
  state.counters["ref_first_moving_s"] = median(plain);
  state.counters["ratio"] = median(plain) > 0 ? median(title) / median(plain) : 0;
  state.counters["worst_first_moving_s"] = *std::max_element(title.begin(), title.end());
  state.counters["click_to_still_s"] = median(titleStill);
  state.counters["ref_click_to_still_s"] = median(plainStill);
}
BENCHMARK(BM_PlayIntoTitleInFreshProcess)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == std::string("--make") || argv[i] == std::string("--play")) return runStep(argc, argv);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
