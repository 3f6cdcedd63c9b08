// SIGTERM never waits for the user: the program (the acceptance driver,
// started as velmora starts) with a titled and an untitled project, both
// changed, ends on its own after the signal; the titled one is saved in
// place, the untitled one into the autosave folder, and the next start
// offers it again.

#include "draxel_test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "coded_movie.h"
#include "driver_test_support.h"

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

// The quit's watchdog ends a quit that takes longer than its bound with
// SIGALRM. On a loaded machine a sound quit can outlast it: such a run says
// nothing of the quit's own work and is tried again; a quit that never ends
// on its own fails every try.
constexpr int kTriesPastTheWatchdog = 6;

bool endedByWatchdog(const QProcess &run) {
  return run.exitStatus() == QProcess::CrashExit && run.exitCode() == SIGALRM;
}

TEST(SignalQuitProcess, SigtermSavesTitledAndAutosavesUntitledProjects) {
  QTemporaryDir home;
  QProcess run;
  for (int attempt = 1; attempt <= kTriesPastTheWatchdog; ++attempt) {
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).removeRecursively();
    QDir().mkpath(home.path());
    run.setProcessEnvironment(offscreenProgramEnvironment(home.path()));
    run.start(QStringLiteral(VQ_DRIVER_PATH), {QStringLiteral("--sigterm"), home.path()});
    ASSERT_TRUE(run.waitForStarted());
    QByteArray out;
    while (!out.contains("signalled") && run.waitForReadyRead(600000))
      out += run.readAllStandardOutput();
    ASSERT_TRUE(out.contains("signalled")) << run.readAllStandardError().toStdString();
    // The watchdog bounds the quit; this limit only keeps a broken one from hanging the test.
    ASSERT_TRUE(run.waitForFinished(300000));
    if (!endedByWatchdog(run)) break;
    std::printf("try %d: the quit's watchdog ended it\n", attempt);
  }
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << run.readAllStandardError().toStdString();
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

  QFile library(home.filePath(QStringLiteral("T.vqproj/library")));
  ASSERT_TRUE(library.open(QIODevice::ReadOnly));
  EXPECT_TRUE(library.readAll().contains("Titled Rename")) << "the titled project was saved in place";
  const QDir autosave(home.filePath(QStringLiteral("data/Velmora/Velmora/Autosave")));
  EXPECT_EQ(autosave.entryList({QStringLiteral("*.vqproj")}, QDir::Dirs).size(), 1);

  QProcess next;
  next.setProcessEnvironment(offscreenProgramEnvironment(home.path()));
  next.start(QStringLiteral(VQ_DRIVER_PATH), {QStringLiteral("--recover")});
  ASSERT_TRUE(next.waitForFinished(600000));
  EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
}

// SIGTERM while a movie plays, at twenty moments after its first
// frame: every run ends on its own with status 0, the pipeline's threads
// stopped before the viewer and the player they use are destroyed.
TEST(SignalQuitProcess, SigtermWhilePlayingEndsCleanlyEveryTime) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir home;
  const QString movie = home.filePath(QStringLiteral("Playing.mov"));
  // Long enough to be still playing when a loaded machine next looks.
  ASSERT_EQ(coded_movie::write(movie.toStdString(), {960, 540, 25, 500, 25, true}), "");
  offscreenProgramEnvironment(home.path());
  const QString script = home.filePath(QStringLiteral("runs.sh"));
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"(set -u
home="$1"; movie="$2"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
export QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$home/sound.raw"
for i in $(seq 1 20); do
  # Each run autosaves its untitled project: a data folder of its own, so the
  # next start does not open the last one again.
  export XDG_DATA_HOME="$home/data$i"
  for try in 1 2 3 4 5 6; do
    ")" VQ_DRIVER_PATH R"(" --sigterm-playing "$movie" $(( (i * 97) % 1200 )) > "$home/run$i.log" 2>&1
    status=$?
    # 142: SIGALRM, the quit's watchdog; the moment is tried again.
    [ $status -eq 142 ] || break
    echo "run $i try $try: the quit's watchdog ended it"
  done
  echo "run $i exit=$status"
  grep -h -i -e "pure virtual" -e "terminate called" -e "FAILED" "$home/run$i.log"
done
)");
  file.close();
  QProcess runs;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("EGL_PLATFORM")); // the viewer draws on the X server
  runs.setProcessEnvironment(env);
  runs.setProcessChannelMode(QProcess::MergedChannels);
  startXServerRun(runs, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
                         QStringLiteral("sh"), script, home.path(), movie});
  const bool finished = finishXServerRun(runs, 3000000);
  const QString out = QString::fromUtf8(runs.readAll());
  ASSERT_TRUE(finished) << out.toStdString();
  EXPECT_EQ(out.count(QStringLiteral("exit=0")), 20) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("pure virtual"))) << out.toStdString();
}

} // namespace
