/*
 * Appends titles to a text file that is created on demand, its path held in one shared string. An
 * empty path means no file yet, so append calls open first, and reset only has to clear the
 * string.
 */
#include "document/VQActivityLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtDebug>

namespace VQActivityLog {
namespace {
QString &heldPath() {
  static QString path;
  return path;
}

bool open() {
  const QString folder = QDir::cleanPath(QDir::homePath() + QStringLiteral("/Documents/Velmora/Logs"));
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH.mm.ss"));
  const QString file = QDir::cleanPath(QStringLiteral("%1/%2-VelmoraLog.txt").arg(folder, stamp));
  if (!QDir().mkpath(folder)) {
    qWarning("Error: can't create log directory at: %s", qPrintable(folder));
    return false;
  }
  QFile created(file);
  if (!created.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    qWarning("Error: can't create log file at: %s", qPrintable(file));
    return false;
  }
  // Stored only once the file exists, so a failed attempt leaves the path empty and the next
  // append calls open again.
  heldPath() = file;
  return true;
}
} // namespace

void append(const QString &title) {
  if (heldPath().isEmpty() && !open()) return;
  // A file removed meanwhile loses the line; it is not made again this run.
  QFile file(heldPath());
  // Append mode would create a missing file, hence the existence test first.
  if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write((title + QLatin1Char('\n')).toUtf8());
}

QString path() { return heldPath(); }
void reset() { heldPath().clear(); }
} // namespace VQActivityLog
