#include "export/VQMovieFileReplacement.h"

#include "export/VQTrash.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
void takeModeAndOwner(const QByteArray &path, const struct stat &old) {
  // Another owner needs privileges; the group alone may still be ours to give.
  if (::chown(path.constData(), old.st_uid, old.st_gid) != 0 && ::chown(path.constData(), uid_t(-1), old.st_gid) != 0)
    qWarning().noquote() << "export: the movie keeps its own owner:" << QString::fromLocal8Bit(strerror(errno));
  if (::chmod(path.constData(), old.st_mode & 07777) != 0)
    qWarning().noquote() << "export: the movie keeps its own permissions:" << QString::fromLocal8Bit(strerror(errno));
}

bool renamePath(const QString &from, const QString &to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A hidden name beside the destination for the old movie while the new one
// takes its place.
QString backupSiblingFor(const QString &destination) {
  const QFileInfo info(destination);
  return info.dir().filePath(QStringLiteral(".%1.%2.old")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
}

// Where the old movie went: the Trash, else a hidden backup beside it.
struct OldMovie {
  QString inTrash, backup;
};

OldMovie setAsideOldMovie(const QString &destination) {
  OldMovie old;
  QString why;
  if (VQMoveToTrash(destination, &old.inTrash, &why)) return old;
  qWarning().noquote() << QStringLiteral("Removing %1 failed with error %2").arg(destination, why);
  const QString backup = backupSiblingFor(destination);
  if (renamePath(destination, backup)) old.backup = backup;
  return old;
}

void putBackOldMovie(const OldMovie &old, const QString &destination) {
  const bool back = !old.inTrash.isEmpty() ? VQRestoreFromTrash(old.inTrash, destination)
                    : !old.backup.isEmpty() ? renamePath(old.backup, destination)
                                            : true;
  if (!back)
    qWarning().noquote() << QStringLiteral("Putting back %1 failed: %2").arg(destination, QString::fromLocal8Bit(strerror(errno)));
}
} // namespace

bool replaceMovieFile(const QString &written, const QString &destination, QString *error) {
  const QByteArray from = QFile::encodeName(written), to = QFile::encodeName(destination);
  struct stat old {};
  OldMovie aside;
  if (::stat(to.constData(), &old) == 0) {
    if (S_ISREG(old.st_mode)) takeModeAndOwner(from, old);
    aside = setAsideOldMovie(destination);
  }
  // rename() replaces whatever is still there in one step.
  if (::rename(from.constData(), to.constData()) != 0) {
    const int reason = errno;
    *error = QStringLiteral("Moving the movie to %1 failed: %2").arg(destination, QString::fromLocal8Bit(strerror(reason)));
    QFile::remove(written);
    putBackOldMovie(aside, destination);
    return false;
  }
  // Without a Trash, the user's "Replace" is the old movie's end.
  if (!aside.backup.isEmpty()) QFile::remove(aside.backup);
  return true;
}
