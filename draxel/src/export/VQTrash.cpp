/*
 * Moves files into the user's Trash and back by renaming, so no contents are copied. A move first
 * makes the folders, then claims a free name by writing its index entry, and renames the file
 * last; a failure after the claim removes the entry again. Restoring runs the other way: the file
 * leaves first, then its entry goes.
 */
#include "export/VQTrash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
QString trashErrno() { return QString::fromLocal8Bit(strerror(errno)); }

// The Trash's two folders, private to the user as the desktop expects.
bool makeTrashFolders(const QString &trash, QString *error) {
  // The parent comes first; mkpath also succeeds for a folder that already exists.
  for (const QString &folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
    if (!QDir().mkpath(folder)) {
      *error = QStringLiteral("Can't make the Trash folder %1").arg(folder);
      return false;
    }
  }
  ::chmod(QFile::encodeName(trash).constData(), 0700);
  return true;
}

QString trashInfoPath(const QString &trash, const QString &name) {
  return trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
}

// Claims a name in the Trash by creating its index entry exclusively, the
// way every desktop does, so two programs never pick the same one.
QString claimTrashName(const QString &trash, const QString &path, QString *error) {
  const QFileInfo info(path);
  // Later tries put the number before the last suffix: "clip.tar.mov" splits into "clip.tar" and
  // "mov", so the second name is "clip.tar.2.mov".
  const QString base = info.completeBaseName(), suffix = info.suffix();
  // Percent-encoding keeps a line break in a file name from starting a new line in the entry;
  // slashes stay readable.
  const QByteArray entry = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(info.absoluteFilePath(), "/") +
                           "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
  for (int n = 1; n < 10000; ++n) {
    QString name = n == 1 ? info.fileName() : QStringLiteral("%1.%2").arg(base).arg(n);
    if (n > 1 && !suffix.isEmpty()) name += QLatin1Char('.') + suffix;
    // A file can lie in the Trash without an index entry, and the later rename would replace it.
    if (QFileInfo::exists(trash + QStringLiteral("/files/") + name)) continue;
    const int fd = ::open(QFile::encodeName(trashInfoPath(trash, name)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Another program or an earlier item holds this name, so the next number is tried.
      if (errno == EEXIST) continue;
      *error = QStringLiteral("Can't write to the Trash: %1").arg(trashErrno());
      return {};
    }
    const bool written = ::write(fd, entry.constData(), size_t(entry.size())) == entry.size();
    ::close(fd);
    if (written) return name;
    *error = QStringLiteral("Can't write to the Trash: %1").arg(trashErrno());
    // An entry without its file would keep the name taken.
    QFile::remove(trashInfoPath(trash, name));
    return {};
  }
  *error = QStringLiteral("The Trash holds too many files named %1").arg(info.fileName());
  return {};
}
} // namespace

bool VQMoveToTrash(const QString &path, QString *inTrash, QString *error) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
    *error = QStringLiteral("There is no data folder for the Trash");
    return false;
  }
  const QString trash = QDir(data).filePath(QStringLiteral("Trash"));
  if (!makeTrashFolders(trash, error)) return false;
  const QString name = claimTrashName(trash, path, error);
  if (name.isEmpty()) return false;
  const QString target = trash + QStringLiteral("/files/") + name;
  // rename() cannot cross file systems; it then fails and leaves the file at path.
  if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
    *error = QStringLiteral("Can't move %1 to the Trash: %2").arg(path, trashErrno());
    // The entry is dropped after the message is built, since removing it could change errno.
    QFile::remove(trashInfoPath(trash, name));
    return false;
  }
  *inTrash = target;
  return true;
}

bool VQRestoreFromTrash(const QString &inTrash, const QString &destination) {
  // An existing file at destination is replaced by the rename.
  if (::rename(QFile::encodeName(inTrash).constData(), QFile::encodeName(destination).constData()) != 0) return false;
  const QFileInfo trashed(inTrash);
  // The entry is found relative to the file's folder, so inTrash must be the path VQMoveToTrash
  // gave.
  QFile::remove(QDir(trashed.absolutePath()).filePath(QStringLiteral("../info/%1.trashinfo").arg(trashed.fileName())));
  return true;
}
