/*
 * Gives both ends of a local exchange stream sockets that never block in the call itself and wait
 * only in poll, against the caller's deadline. One side connects, then sends a whole buffer or
 * takes in a single byte; the other binds a listener under a temporary name and links it to the
 * wanted path. Outcomes come back as return values, and connectTo and listenPrivately close a
 * descriptor they cannot hand over.
 */
#include "shell/VQUnixSocket.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace VQUnixSocket {

namespace {
// The strict bound leaves room for a closing zero: Linux has 108 bytes in sun_path, so 107 are
// usable. Clearing the structure supplies that zero, as only the path's own bytes are copied.
bool addressOf(const QByteArray &path, sockaddr_un *address) {
  if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path)
    return false;
  *address = {};
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
  return true;
}

int newSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Waits until fd is ready for events; false at the deadline.
bool waitFor(int fd, short events, QDeadlineTimer deadline) {
  // After a signal, poll starts again with the time that is left, so interruptions do not lengthen
  // the wait. Time left is cut to 2^30 ms, about 12 days, to fit an int.
  for (;;) {
    pollfd entry{fd, events, 0};
    const qint64 left = deadline.remainingTime();
    const int ready = ::poll(&entry, 1, left < 0 ? -1 : int(qMin<qint64>(left, 1 << 30)));
    // poll also reports errors and hang-ups that were not asked for, so true does not promise that
    // the next call succeeds.
    if (ready > 0)
      return true;
    if (ready == 0 || errno != EINTR)
      return false;
  }
}

QString errorText() { return QString::fromLocal8Bit(std::strerror(errno)); }
} // namespace

int connectTo(const QString &path, QDeadlineTimer deadline) {
  sockaddr_un address;
  if (!addressOf(QFile::encodeName(path), &address))
    return -1;
  const int fd = newSocket();
  if (fd < 0)
    return -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
    return fd;
  // A listener whose queue is full takes the connection once it accepts.
  if ((errno == EAGAIN || errno == EINPROGRESS) && waitFor(fd, POLLOUT, deadline)) {
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0)
      return fd;
  }
  ::close(fd);
  return -1;
}

bool writeAll(int fd, const QByteArray &data, QDeadlineTimer deadline) {
  qsizetype written = 0;
  while (written < data.size()) {
    // send may take only part: if 4 of 10 bytes go, the next round sends 6 from offset 4.
    // MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = ::send(fd, data.constData() + written, size_t(data.size() - written), MSG_NOSIGNAL);
    if (n > 0) {
      written += n;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline))
      continue;
    return false;
  }
  return true;
}

QByteArray readByte(int fd, QDeadlineTimer deadline) {
  char byte = 0;
  while (waitFor(fd, POLLIN, deadline)) {
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    if (n == 1)
      return QByteArray(1, byte);
    // Zero means the peer has closed; an interruption or a false wake-up goes back to waiting on
    // the same deadline.
    if (n == 0 || (errno != EINTR && errno != EAGAIN))
      break;
  }
  return {};
}

Bound listenPrivately(const QString &path, int *fd, QString *error) {
  const QByteArray target = QFile::encodeName(path);
  // The folder stands beside the target because a hard link cannot cross file systems. mkdtemp
  // fills in the X's in place and creates it with mode 0700.
  QByteArray folder = target + ".XXXXXX";
  if (!::mkdtemp(folder.data())) {
    *error = errorText();
    return Bound::Failed;
  }
  // This path is 9 bytes longer than the target, so on Linux a target may have at most 98 bytes.
  const QByteArray made = folder + "/s";
  sockaddr_un address, unused;
  Bound bound = Bound::Failed;
  *fd = -1;
  if (!addressOf(made, &address) || !addressOf(target, &unused)) {
    *error = QStringLiteral("the path is too long for a socket");
  } else if ((*fd = newSocket()) < 0 || ::bind(*fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
             ::chmod(made.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(*fd, SOMAXCONN) != 0) {
    *error = errorText();
  } else if (::link(made.constData(), target.constData()) == 0) {
    bound = Bound::Listening;
  } else {
    // link fails with EEXIST where rename would replace the file.
    bound = errno == EEXIST ? Bound::InTheWay : Bound::Failed;
    *error = errorText();
  }
  // The temporary name and folder go whatever the outcome; after success the socket file lives on
  // under its linked name.
  if (bound != Bound::Listening && *fd >= 0) {
    ::close(*fd);
    *fd = -1;
  }
  ::unlink(made.constData());
  ::rmdir(folder.constData());
  return bound;
}

bool peerIsThisUser(int fd) {
  // The kernel supplies these ids, not the peer; a failed query counts as another user.
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

} // namespace VQUnixSocket
