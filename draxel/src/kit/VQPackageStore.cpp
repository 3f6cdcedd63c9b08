/*
 * Reads and writes a package as a whole set of named files, so that a reader finds either the old
 * set or the new one. A write builds a hidden sibling folder, syncs it, swaps it in by rename and
 * only then deletes the old package. Both reading and writing start with recover(), which settles
 * what an interrupted swap left behind, and clear abandoned temporary folders. The aside and
 * temporary names are derived from the package's own name, so a later run can find them without
 * any record.
 */
#include "kit/VQPackageStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {
// Calls the kernel directly, so no library wrapper is needed. It returns 0, or -1 with errno set,
// which write() uses to choose its fallback.
int renameFlags(const QByteArray &from, const QByteArray &to, unsigned flags) {
  return int(syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags));
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

bool fail(QString *error, const QString &message) {
  if (error)
    *error = message;
  qWarning("VQPackageStore: %s", qPrintable(message));
  return false;
}

// Reads errno, so it has to run before any other call that could change it.
QString errnoText(const QString &what, const QString &path) {
  return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(strerror(errno)));
}

// Syncing a directory makes the names in it durable; the contents of its files are synced
// separately in writeFile().
bool syncPath(const QString &path) {
  const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0)
    return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// O_EXCL makes an existing file an error instead of writing over it. The data counts as written
// only after write, fsync and close have all succeeded.
bool writeFile(const QString &path, const QByteArray &data, QString *error) {
  const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return fail(error, errnoText(QStringLiteral("cannot create"), path));
  const char *p = data.constData();
  qint64 left = data.size();
  while (left > 0) {
    // A write may take fewer bytes than asked: with 10 bytes left and n = 4, the pointer moves on
    // by 4 and the loop goes round for the other 6. An interrupted call is simply repeated.
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // The message is built before close(), which may overwrite errno.
      const QString message = errnoText(QStringLiteral("cannot write"), path);
      ::close(fd);
      return fail(error, message);
    }
    p += n;
    left -= n;
  }
  if (::fsync(fd) != 0) {
    const QString message = errnoText(QStringLiteral("cannot sync"), path);
    ::close(fd);
    return fail(error, message);
  }
  if (::close(fd) != 0)
    return fail(error, errnoText(QStringLiteral("cannot close"), path));
  return true;
}

// Entry names are joined straight onto a folder path, so a slash or ".." would reach outside the
// package.
bool validEntryName(const QString &name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void removeTree(const QString &path) {
  if (!path.isEmpty())
    QDir(path).removeRecursively();
}
} // namespace

std::atomic<int> VQPackageStore::writesInProgress_{0};

// For "/p/A.vqproj" this gives "/p/.A.vqproj.previous". The name is fixed, so recover() can find
// it after a restart.
QString VQPackageStore::asideName(const QString &packagePath) {
  const QFileInfo info(QDir::cleanPath(packagePath)); // "A.vqproj/" names the same package
  return info.dir().filePath(QStringLiteral(".%1.previous").arg(info.fileName()));
}

QString VQPackageStore::temporaryPrefix(const QString &packagePath) {
  const QFileInfo info(QDir::cleanPath(packagePath));
  return info.dir().filePath(QStringLiteral(".%1.saving-").arg(info.fileName()));
}

void VQPackageStore::recover(const QString &path) {
  const QString packagePath = QDir::cleanPath(path);
  const QString aside = asideName(packagePath);
  QFileInfo target(packagePath);
  if (!QFileInfo::exists(aside))
    return;
  // exists() follows links and is false for a dangling one, so the link test keeps the rename from
  // replacing such a link.
  if (!target.exists() && !target.isSymLink()) {
    if (::rename(native(aside).constData(), native(packagePath).constData()) != 0)
      qWarning("VQPackageStore: %s", qPrintable(errnoText(QStringLiteral("cannot restore"), aside)));
    return;
  }
  removeTree(aside); // the new package arrived; the old one is no longer needed
}

// The source is read once, then n counts up until a name is free or already holds equal files.
// With the word "copy", "A.vqproj" becomes "A copy.vqproj", then "A copy 2.vqproj". Asking again
// for an unchanged package therefore returns the earlier copy instead of adding another.
QString VQPackageStore::keepCopyBeside(const QString &path, const QString &word, QString *error) {
  const QString packagePath = QDir::cleanPath(path);
  const QDir package(packagePath);
  const QStringList names = package.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  Entries files;
  if (!read(packagePath, names, &files, error)) return QString();
  const QFileInfo info(packagePath);
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  for (int n = 1;; ++n) {
    const QString name = n == 1 ? QStringLiteral("%1 %2").arg(info.completeBaseName(), word)
                                : QStringLiteral("%1 %2 %3").arg(info.completeBaseName(), word).arg(n);
    const QString copy = info.dir().filePath(name + suffix);
    if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink()) {
      Entries held;
      // Only the source's file names are read from the candidate, so extra files there do not
      // count as a difference, while a missing one does.
      if (read(copy, names, &held) && held == files) return copy; // kept already
      continue;
    }
    VQPackageStore store;
    return store.write(copy, files, error) ? copy : QString();
  }
}

void VQPackageStore::removeTemporaries(const QString &packagePath) {
  const QString prefix = temporaryPrefix(packagePath);
  const QDir parent = QFileInfo(prefix).dir();
  const QString prefixName = QFileInfo(prefix).fileName();
  for (const QString &stale :
       parent.entryList({prefixName + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
    removeTree(parent.filePath(stale));
}

// The result is gathered locally and handed to out at the end, so a failed read leaves the
// caller's entries as they were.
bool VQPackageStore::read(const QString &packagePath, const QStringList &names, Entries *out, QString *error,
                          qint64 entryLimit) {
  recover(packagePath);
  const QFileInfo info(packagePath);
  if (!info.isDir())
    return fail(error, QStringLiteral("not a package directory: %1").arg(packagePath));
  Entries entries;
  const QDir dir(packagePath);
  for (const QString &name : names) {
    if (!validEntryName(name))
      continue;
    const QFileInfo entry(dir.filePath(name));
    if (!entry.exists() || !entry.isFile() || entry.isSymLink())
      continue; // a missing or foreign entry is the caller's business
    QFile file(entry.filePath());
    if (!file.open(QIODevice::ReadOnly))
      return fail(error, QStringLiteral("cannot read %1: %2").arg(entry.filePath(), file.errorString()));
    // The size of the open file, not of the name looked at before: what is
    // refused is what would have been read.
    const qint64 size = file.size();
    if (size > entryLimit)
      return fail(error, QStringLiteral("\"%1\" is too large (%2 bytes, at most %3 are read)")
                             .arg(name)
                             .arg(size)
                             .arg(entryLimit));
    QByteArray bytes(size, Qt::Uninitialized);
    // A short read means the file shrank, and data beyond size means it grew. Either way the bytes
    // may mix two states, so the read fails.
    if (file.read(bytes.data(), size) != size || !file.atEnd())
      return fail(error, QStringLiteral("cannot read %1: it changed while it was read").arg(entry.filePath()));
    entries.insert(name, bytes);
  }
  // The package read, so the folders of a save killed half-way are only clutter.
  removeTemporaries(packagePath);
  if (out)
    *out = entries;
  return true;
}

bool VQPackageStore::write(const QString &path, const Entries &entries, QString *error) {
  const WriteInProgress writing;
  const QString packagePath = QDir::cleanPath(path);
  // All names are checked before anything on disk is touched.
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (!validEntryName(it.key()))
      return fail(error, QStringLiteral("invalid package entry name \"%1\"").arg(it.key()));

  const QFileInfo target(packagePath);
  const QDir parent = target.dir();
  if (!parent.exists())
    return fail(error, QStringLiteral("no folder for %1").arg(packagePath));

  // Leftovers of a save that was killed: the old package first, then temporaries.
  recover(packagePath);
  removeTemporaries(packagePath);
  const QString prefix = temporaryPrefix(packagePath);

  // mkdtemp fills in the X characters inside this buffer, so templ holds the real name afterwards.
  // The folder sits beside the package because a rename works only within one file system.
  QByteArray templ = native(prefix + QStringLiteral("XXXXXX"));
  if (!::mkdtemp(templ.data()))
    return fail(error, errnoText(QStringLiteral("cannot create a folder beside"), packagePath));
  const QString temp = QFile::decodeName(templ);
  ::chmod(templ.constData(), 0755); // mkdtemp makes it private; a package is an ordinary folder

  auto abort = [&](const QString &message) {
    removeTree(temp);
    return fail(error, message);
  };
  // Returns nonzero when the save must end. Fail removes the temporary folder through abort, while
  // Kill leaves everything on disk for the next read or save to deal with.
  auto stop = [&](Step step, const QString &entry = QString()) -> int {
    switch (fault(step, entry)) {
    case Fault::None: return 0;
    case Fault::Fail: abort(QStringLiteral("save failed (injected)")); return -1;
    case Fault::Kill: if (error) *error = QStringLiteral("save killed (injected)"); return -1;
    }
    return 0;
  };

  if (stop(Step::TemporaryCreated))
    return false;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    QString message;
    if (!writeFile(QDir(temp).filePath(it.key()), it.value(), &message))
      return abort(message);
    if (stop(Step::EntryWritten, it.key()))
      return false;
  }
  // Each file was synced as it was written; this syncs their names in the folder, so the swap
  // cannot become durable ahead of its contents.
  if (!syncPath(temp))
    return abort(errnoText(QStringLiteral("cannot sync"), temp));
  if (stop(Step::EntriesSynced))
    return false;

  const QByteArray to = native(packagePath);
  const QByteArray from = native(temp);
  const bool exists = target.exists() || target.isSymLink();
  QString old; // where the previous package ends up, to be removed
  if (!exists) {
    // NOREPLACE refuses to overwrite something that appeared at the path after the check above.
    // Plain rename is used only where the flag is not supported.
    int rc = renameFlags(from, to, RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
      rc = ::rename(from.constData(), to.constData());
    if (rc != 0)
      return abort(errnoText(QStringLiteral("cannot move the saved package to"), packagePath));
  } else {
    int rc = -1;
    // With the exchange switched off no call sets errno, so this preset value leads into the
    // rename-aside branch.
    errno = EINVAL;
    if (exchangeAvailable_)
      rc = renameFlags(from, to, RENAME_EXCHANGE);
    if (rc == 0) {
      // After the exchange the temporary name holds the previous package.
      old = temp;
    } else if (errno == EINVAL || errno == ENOSYS) {
      // No atomic exchange here: move the old package aside under a fixed name
      // that recover() knows, then move the new one in.
      const QString aside = asideName(packagePath);
      // A directory cannot be renamed onto one that is not empty, so the aside name is cleared
      // first.
      removeTree(aside);
      if (::rename(to.constData(), native(aside).constData()) != 0)
        return abort(errnoText(QStringLiteral("cannot move aside"), packagePath));
      switch (fault(Step::OldMovedAside)) {
      case Fault::None: break;
      case Fault::Kill: if (error) *error = QStringLiteral("save killed (injected)"); return false;
      case Fault::Fail: ::rename(native(aside).constData(), to.constData()); return abort(QStringLiteral("save failed (injected)"));
      }
      if (::rename(from.constData(), to.constData()) != 0) {
        // The message is taken before the old package is moved back, since that rename may change
        // errno.
        const QString message = errnoText(QStringLiteral("cannot move the saved package to"), packagePath);
        ::rename(native(aside).constData(), to.constData());
        return abort(message);
      }
      old = aside;
    } else {
      return abort(errnoText(QStringLiteral("cannot exchange the saved package with"), packagePath));
    }
  }
  // Makes the renames durable. A failure here is not reported, as the new package is already in
  // place.
  syncPath(parent.absolutePath());
  if (stop(Step::Swapped))
    return false;
  // If the process ends before this, the old package lies under the aside name or a temporary one,
  // and the next read or save removes it.
  removeTree(old);
  if (stop(Step::OldRemoved))
    return false;
  return true;
}
