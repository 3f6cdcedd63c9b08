#include "export/VQMovieFileReplacement.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Puts a trashed file back and drops its entry in the Trash's index.
void restoreFromTrash(const QString &inTrash, const QString &destination) {
  if (::rename(QFile::encodeName(inTrash).constData(), QFile::encodeName(destination).constData()) != 0) {
    qWarning().noquote() << QStringLiteral("Restoring %1 from the Trash failed: %2")
                                .arg(destination, QString::fromLocal8Bit(strerror(errno)));
    return;
  }
  const QFileInfo trashed(inTrash);
  QFile::remove(QDir(trashed.absolutePath()).filePath(QStringLiteral("../info/%1.trashinfo").arg(trashed.fileName())));
}
} // namespace

bool replaceMovieFile(const QString &written, const QString &destination, QString *error) {
  const QByteArray from = QFile::encodeName(written), to = QFile::encodeName(destination);
  struct stat old {};
  QString inTrash;
  if (::stat(to.constData(), &old) == 0) {
    if (S_ISREG(old.st_mode)) takeModeAndOwner(from, old);
    QFile oldFile(destination);
    if (!oldFile.moveToTrash())
      qWarning().noquote() << QStringLiteral("Removing %1 failed with error %2").arg(destination, oldFile.errorString());
    else inTrash = oldFile.fileName();
  }
  // rename() replaces whatever is still there in one step.
  if (::rename(from.constData(), to.constData()) != 0) {
    const int reason = errno;
    *error = QStringLiteral("Moving the movie to %1 failed: %2").arg(destination, QString::fromLocal8Bit(strerror(reason)));
    QFile::remove(written);
    if (!inTrash.isEmpty()) restoreFromTrash(inTrash, destination);
    return false;
  }
  return true;
}
