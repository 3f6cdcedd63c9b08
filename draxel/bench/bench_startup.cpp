// Start to the welcome window's first paint against minimal Qt Widgets
// programs (separate programs linking Qt Widgets alone): Qt's own first
// program, a "Hello world!" button, which like the welcome window reads the
// fonts and draws text before its first paint; and an empty window, which
// draws nothing and reads no font. All are started as new processes the same
// way, in turn, and timed until they report their first paint; then, while
// they stand as painted, the shared libraries they have loaded and their
// resident memory are read from /proc before they are ended. Run it under a
// display (xvfb-run -a) with a window manager for the figures a user meets;
// without a display all use the offscreen platform.

#include "../../vqbase/bench/paired_rounds.h"
#include "../../vqbase/bench/paired_timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace {
using bench::clock_type;
using bench::seconds_since;

struct Start {
  double seconds = 0;
  int libraries = 0;
  double residentMB = 0;
};

int sharedLibrariesOf(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly))
    return 0;
  QSet<QByteArray> files;
  static const QRegularExpression library(QStringLiteral("\\.so(\\.[0-9.]+)?$"));
  for (const QByteArray &line : maps.readAll().split('\n')) {
    const int slash = line.indexOf('/');
    if (slash >= 0 && library.match(QString::fromUtf8(line.mid(slash))).hasMatch())
      files.insert(line.mid(slash));
  }
  return int(files.size());
}

double residentMBOf(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

Start startToFirstPaint(const QString &program) {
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
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Start start;
  const auto began = clock_type::now();
  process.start(program, {});
  bool painted = false;
  while (!painted && process.waitForReadyRead(20000))
    painted = process.readAll().contains("first-paint");
  start.seconds = seconds_since(began);
  if (!painted)
    std::fprintf(stderr, "%s never painted\n", qPrintable(program));
  start.libraries = sharedLibrariesOf(process.processId());
  start.residentMB = residentMBOf(process.processId());
  process.terminate();
  if (!process.waitForFinished(10000))
    process.kill();
  return start;
}

void BM_StartToWelcomeFirstPaint(benchmark::State &state) {
  double ours = 0, hello = 0, empty = 0;
  Start velmora, qtHello, qtWindow;
  // A launch the machine held up moves a total; the rounds' median ratio not.
  bench::paired_rounds againstHello, againstWindow;
  for (auto _ : state) {
    velmora = startToFirstPaint(QStringLiteral(VQ_VELMORA_PATH));
    qtHello = startToFirstPaint(QStringLiteral(VQ_QT_HELLO_PATH));
    qtWindow = startToFirstPaint(QStringLiteral(VQ_QT_WINDOW_PATH));
    ours += velmora.seconds;
    hello += qtHello.seconds;
    empty += qtWindow.seconds;
    againstHello.add(velmora.seconds, qtHello.seconds);
    againstWindow.add(velmora.seconds, qtWindow.seconds);
  }
  bench::report_pair(state, "velmora", ours, "qt_hello", hello, 1, 1e3, "ms");
  bench::report_pair(state, "velmora", ours, "qt_window", empty, 1, 1e3, "ms");
  againstHello.report(state, "qt_hello");
  againstWindow.report(state, "qt_window");
  // What each holds at its first paint (the last round's reading).
  state.counters["velmora_libraries"] = velmora.libraries;
  state.counters["qt_hello_libraries"] = qtHello.libraries;
  state.counters["qt_window_libraries"] = qtWindow.libraries;
  state.counters["velmora_resident_MB"] = velmora.residentMB;
  state.counters["qt_hello_resident_MB"] = qtHello.residentMB;
  state.counters["qt_window_resident_MB"] = qtWindow.residentMB;
}
BENCHMARK(BM_StartToWelcomeFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
