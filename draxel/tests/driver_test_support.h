#pragma once
// Programs the tests start under an X server (xvfb-run): the environment they
// run in, kept apart from the user's own settings, data and sound device.
#include <QProcessEnvironment>
#include <QProcess>
#include <QTemporaryDir>

QProcessEnvironment xServerDriverEnvironment(const QTemporaryDir &home);
// The program itself, offscreen, with its home, settings, data and runtime
// folders under root; the update check asks a local port that refuses, never
// the real site.
QProcessEnvironment offscreenProgramEnvironment(const QString &root);

// Colour bars with a tone (H.264 and AAC in QuickTime), written by ffmpeg;
// an error text, empty on success.
QString writeBarsMovie(const QString &path, int seconds);

// xvfb-run with its arguments, started as the leader of a process group of
// its own: whatever it starts (the X server, a window manager, the program)
// belongs to that group.
void startXServerRun(QProcess &run, const QStringList &xvfbRunArguments);
// Waits for a run started above to finish; a run still going at the limit
// is ended with its whole group (TERM, then KILL), so no X server or child
// outlives it. True when it finished within the limit.
bool finishXServerRun(QProcess &run, int timeoutMs);

struct DriverRun {
  bool finished = false;
  int exitCode = -1;
  QString output; // standard output and error together
};
// The driver program with its arguments under xvfb-run (a 1600 x 1000 screen)
// in the environment above; "--out DIR" is added when the named variable
// holds a folder for screenshots. A window manager named is started on the
// server first; it ends with the server.
DriverRun runUnderXServer(const QTemporaryDir &home, const QString &program, const QStringList &arguments,
                          const char *screenshotsVariable, int timeoutMs, const QString &windowManager = {});

// A driver of GoogleTest cases under xvfb-run (a 1280 x 800 screen) in the
// environment above.
DriverRun runCasesUnderXServer(const QTemporaryDir &home, const QString &program, int timeoutMs);

// Why a driven test cannot run here (a missing tool); empty when it can.
QString missingDriverTools();
// Writes a bars movie of the given length into home and runs the driver on it
// ("--movie PATH"); a movie that cannot be written is an unfinished run.
DriverRun runDriverOnBarsMovie(const QTemporaryDir &home, const QString &program, int seconds,
                               const char *screenshotsVariable, int timeoutMs, const QString &windowManager = {});
// The run finished, exited 0 and reported no failed check.
void expectDriverPassed(const DriverRun &run);
