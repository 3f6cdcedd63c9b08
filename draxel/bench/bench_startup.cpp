// Start to the welcome window's first paint, in milliseconds, against a
// minimal Qt Widgets program showing one window. Both are started as new
// processes the same way (this binary with --reference-window is the
// minimal program) and timed until they report their first paint. Run it
// under a display (xvfb-run -a); without one both use the offscreen platform.

#include "../../vqbase/bench/paired_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
using bench::clock_type;
using bench::seconds_since;

QString selfPath;

class PaintReporter : public QWidget {
protected:
  void paintEvent(QPaintEvent *) override {
    if (reported_)
      return;
    reported_ = true;
    QTimer::singleShot(0, [] {
      std::fputs("first-paint\n", stdout);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  }

private:
  bool reported_ = false;
};

int referenceWindow(int argc, char **argv) {
  QApplication app(argc, argv);
  PaintReporter window;
  window.resize(720, 520);
  window.show();
  return app.exec();
}

// Seconds from starting the program to its first-paint line.
double timeToFirstPaint(const QString &program, const QStringList &arguments) {
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
  environment.insert("XDG_RUNTIME_DIR", home.path());
  environment.insert("VELMORA_FIRST_PAINT_PROBE", "1");
  if (!environment.contains("DISPLAY"))
    environment.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess process;
  process.setProcessEnvironment(environment);
  const auto start = clock_type::now();
  process.start(program, arguments);
  while (process.waitForReadyRead(20000)) {
    if (process.readAll().contains("first-paint"))
      break;
  }
  const double seconds = seconds_since(start);
  process.waitForFinished(10000);
  return seconds;
}

void BM_StartToWelcomeFirstPaint(benchmark::State &state) {
  double ours = 0, reference = 0;
  for (auto _ : state) {
    ours += timeToFirstPaint(QStringLiteral(VQ_VELMORA_PATH), {});
    reference += timeToFirstPaint(selfPath, {QStringLiteral("--reference-window")});
  }
  bench::report_pair(state, "velmora", ours, "qt_window", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_StartToWelcomeFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--reference-window")
      return referenceWindow(argc, argv);
  QCoreApplication app(argc, argv);
  selfPath = QCoreApplication::applicationFilePath();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
