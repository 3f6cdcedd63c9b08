/*
 * Captures Qt's log output and writes small media files for tests to import. A VQLogCapture swaps
 * the process-wide message handler for one that appends to a list, and its destructor puts the old
 * handler back. The list and the saved handler belong to the file, not to the object, so captures
 * must not overlap. The movie and WAV writers go through ffmpeg(), and the four writers report
 * failure as an empty path.
 */
#include "library_fixtures.h"

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QProcess>

namespace {
QMutex logLock;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

// Qt may call this from whichever thread logs, hence the lock. The message is not passed on to the
// previous handler.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
  QMutexLocker guard(&logLock);
  logLines.append(message);
}
} // namespace

VQLogCapture::VQLogCapture() {
  // Lines left by an earlier capture would otherwise be counted in this one.
  clear();
  previousHandler = qInstallMessageHandler(captureMessage);
}

VQLogCapture::~VQLogCapture() { qInstallMessageHandler(previousHandler); }

QStringList VQLogCapture::lines() const {
  QMutexLocker guard(&logLock);
  return logLines;
}

void VQLogCapture::clear() {
  QMutexLocker guard(&logLock);
  logLines.clear();
}

namespace libfix {
bool ffmpeg(const QStringList &args) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"),
                QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
  // A program that cannot start or runs past 60 s makes waitForFinished false, so the exit code is
  // read only after a real end.
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString writeMovie(const QTemporaryDir &dir, const QString &name, double seconds, const QString &size) {
  const QString path = dir.filePath(name);
  const QString length = QString::number(seconds);
  // Both sources are endless; -t after the inputs cuts picture and sound alike, so 2 seconds give
  // 50 frames at 25 per second.
  const bool ok = ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000", "-t", length, "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mov", path});
  return ok ? path : QString();
}

QString writeWav(const QTemporaryDir &dir, const QString &name, double seconds) {
  const QString path = dir.filePath(name);
  // For 0 seconds the endless silent source is stopped by a limit of zero audio frames.
  const bool ok = seconds > 0 ? ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                                        QString::number(seconds), "-c:a", "pcm_s16le", path})
                              : ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-frames:a", "0", "-c:a",
                                        "pcm_s16le", path});
  return ok ? path : QString();
}

QString writePng(const QTemporaryDir &dir, const QString &name, const QColorSpace &space) {
  QImage image(16, 8, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  if (space.isValid()) image.setColorSpace(space);
  const QString path = dir.filePath(name);
  return image.save(path, "PNG") ? path : QString();
}

QString writeText(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(bytes);
  return file.fileName();
}
} // namespace libfix
