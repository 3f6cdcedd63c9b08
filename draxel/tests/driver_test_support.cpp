/*
 * Runs driver programs under an X server of their own and reports how they ended. The run
 * functions build an xvfb-run command line and pass it to runXServerWith, which starts it in a new
 * process group, waits, and returns exit code and output. On a timeout the whole group is ended,
 * because ending xvfb-run alone could leave the server and the program running. expectDriverPassed
 * turns the result into GoogleTest checks.
 */
#include "driver_test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

QProcessEnvironment xServerDriverEnvironment(const QTemporaryDir &home) {
  // Starts from the inherited environment, so PATH and the like still reach the child; the lines
  // below override what must differ.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The tests' own offscreen and surfaceless settings would hide the X server.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("EGL_PLATFORM"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  // Sound goes to a file in the test's folder.
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
  env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), home.filePath(QStringLiteral("sound.raw")));
  return env;
}

QProcessEnvironment offscreenProgramEnvironment(const QString &root) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), root);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QDir().mkpath(root + QStringLiteral("/run"));
  // The XDG rules ask for a runtime folder that its owner alone can use.
  QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QDir().mkpath(root + QStringLiteral("/config/Velmora"));
  QFile ini(root + QStringLiteral("/config/Velmora/Velmora.ini"));
  if (ini.open(QIODevice::WriteOnly))
    ini.write("[General]\nsiteAddress=http://127.0.0.1:9\n");
  return env;
}

QString writeBarsMovie(const QString &path, int seconds) {
  const QString duration = QString::number(seconds);
  QProcess make;
  // -y overwrites without asking, so ffmpeg does not wait for an answer, and -loglevel error
  // limits its messages to errors, which can then be returned as the reason.
  make.start(QStringLiteral("ffmpeg"),
             {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + duration,
              "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration + ":sample_rate=48000", "-c:v",
              "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
  if (!make.waitForFinished(600000)) return QStringLiteral("ffmpeg did not finish");
  return make.exitCode() == 0 ? QString() : QString::fromLocal8Bit(make.readAllStandardError());
}

void startXServerRun(QProcess &run, const QStringList &xvfbRunArguments) {
  // Runs in the child before it executes xvfb-run. The group id becomes the child's process id,
  // which lets finishXServerRun signal the group as -processId.
  run.setChildProcessModifier([] { ::setpgid(0, 0); });
  run.start(QStringLiteral("xvfb-run"), xvfbRunArguments);
}

bool finishXServerRun(QProcess &run, int timeoutMs) {
  if (run.waitForFinished(timeoutMs)) return true;
  // processId is 0 when nothing runs, for instance after a failed start. kill with 0 would signal
  // the tests' own group, hence the check.
  const auto group = pid_t(run.processId());
  if (group > 0) {
    ::kill(-group, SIGTERM);
    // Reaps the leader. Left as a zombie it would still count as a group member, and the probe
    // with signal 0 below would succeed until the grace time ran out.
    run.waitForFinished(10000);
    // The leader's end does not wait for its group: the X server gets its
    // moment to remove its lock, then what is left is killed.
    QDeadlineTimer grace(10000);
    while (::kill(-group, 0) == 0 && !grace.hasExpired()) QThread::msleep(50);
    ::kill(-group, SIGKILL);
  }
  run.waitForFinished(10000);
  return false;
}

namespace {
DriverRun runXServerWith(const QTemporaryDir &home, const QStringList &xvfbRunArguments, int timeoutMs) {
  QProcess driver;
  driver.setProcessEnvironment(xServerDriverEnvironment(home));
  driver.setProcessChannelMode(QProcess::MergedChannels);
  startXServerRun(driver, xvfbRunArguments);
  DriverRun run;
  run.finished = finishXServerRun(driver, timeoutMs);
  // Meaningful only together with finished, as a leader ended by a signal has no exit code of its
  // own.
  run.exitCode = driver.exitCode();
  run.output = QString::fromLocal8Bit(driver.readAll());
  if (!run.finished) run.output += QStringLiteral("\n(ended with its X server after %1 s)").arg(timeoutMs / 1000);
  return run;
}
} // namespace

DriverRun runUnderXServer(const QTemporaryDir &home, const QString &program, const QStringList &arguments,
                          const char *screenshotsVariable, int timeoutMs, const QString &windowManager) {
  // -a picks a free display number, so runs side by side do not collide.
  QStringList all{"-a", "-s", "-screen 0 1600x1000x24"};
  // The manager gets a moment to take the screen before the program's windows map.
  if (!windowManager.isEmpty())
    all << "sh" << "-c" << R"("$0" >/dev/null 2>&1 & sleep 1; exec "$@")" << windowManager;
  // With a window manager the shell takes its name as $0 and these words as "$@"; exec then
  // replaces the shell, so the exit code is the program's own.
  all << program << arguments;
  const QByteArray keep = qgetenv(screenshotsVariable);
  if (!keep.isEmpty()) all << "--out" << QString::fromLocal8Bit(keep);
  return runXServerWith(home, all, timeoutMs);
}

DriverRun runCasesUnderXServer(const QTemporaryDir &home, const QString &program, int timeoutMs) {
  return runXServerWith(home, {"-a", "-s", "-screen 0 1280x800x24", program, "--gtest_brief=1"}, timeoutMs);
}

QString missingDriverTools() {
  for (const char *tool : {"xvfb-run", "ffmpeg"})
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
      return QLatin1String(tool) + QStringLiteral(" is not installed");
  return {};
}

DriverRun runDriverOnBarsMovie(const QTemporaryDir &home, const QString &program, int seconds,
                               const char *screenshotsVariable, int timeoutMs, const QString &windowManager) {
  const QString movie = home.filePath(QStringLiteral("movie.mov"));
  const QString failure = writeBarsMovie(movie, seconds);
  if (!failure.isEmpty()) {
    // The defaults, unfinished with exit code -1, make expectDriverPassed fail and print the text
    // set here.
    DriverRun none;
    none.output = QStringLiteral("the test movie was not written: ") + failure;
    return none;
  }
  return runUnderXServer(home, program, {"--movie", movie}, screenshotsVariable, timeoutMs, windowManager);
}

void expectDriverPassed(const DriverRun &run) {
  EXPECT_TRUE(run.finished) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  // Catches a check that was reported as failed while the program still exited with 0.
  EXPECT_FALSE(run.output.contains(QStringLiteral("FAILED"))) << run.output.toStdString();
}
