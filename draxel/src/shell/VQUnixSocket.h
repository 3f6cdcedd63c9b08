#pragma once
// The few Unix-domain socket calls the single-instance hand-off needs, on
// plain file descriptors. Every descriptor is close-on-exec and non-blocking;
// waits are bounded by a deadline in milliseconds (-1: none).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace VQUnixSocket {

// A connected stream socket, or -1 when nothing listens at path (or the
// connection is not made before the deadline).
int connectTo(const QString &path, QDeadlineTimer deadline);
// Writes all of data; false when the peer is gone or the deadline passes.
bool writeAll(int fd, const QByteArray &data, QDeadlineTimer deadline);
// Waits for one byte; empty when none came before the deadline.
QByteArray readByte(int fd, QDeadlineTimer deadline);

enum class Bound { Listening, InTheWay, Failed };
// Listens at path with a socket only its owner may connect to: it is made in
// a private folder and linked into place, so it is never open to others, and
// an existing file at path is never replaced (InTheWay). *fd is the listener.
Bound listenPrivately(const QString &path, int *fd, QString *error);
// Whether the process at the other end runs as this user.
bool peerIsThisUser(int fd);

} // namespace VQUnixSocket
