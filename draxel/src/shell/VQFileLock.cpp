#include "shell/VQFileLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

VQFileLock::VQFileLock(const QString &path) : path_(path) {}

VQFileLock::~VQFileLock() { unlock(); }

bool VQFileLock::tryLock() {
  if (isLocked())
    return true;
  const QByteArray path = QFile::encodeName(path_);
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  // The file stays when unlocked; one removed and made again by someone else
  // after it was opened is not the lock everyone else takes.
  struct stat opened {}, named {};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0 ||
      opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void VQFileLock::unlock() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}
