#include "shell/VQSingleInstance.h"

#include "shell/VQFileLock.h"
#include "shell/VQUnixSocket.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <QtDebug>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A hand-off message: a 4-byte big-endian length, then a version byte and
// the argument list (QDataStream).
constexpr quint8 kMessageVersion = 1;
constexpr int kLengthBytes = 4;

QStringList absoluteArguments(const QStringList &arguments) {
  QStringList absolute;
  for (const QString &argument : arguments)
    absolute << (argument.startsWith(QLatin1Char('-')) ? argument : QFileInfo(argument).absoluteFilePath());
  return absolute;
}

// The arguments of a complete message; false when it is malformed.
bool decodeMessage(const QByteArray &body, QStringList *arguments) {
  QDataStream in(body);
  quint8 version = 0;
  in >> version >> *arguments;
  return in.status() == QDataStream::Ok && version == kMessageVersion;
}
} // namespace

VQSingleInstance::VQSingleInstance(const QString &serverName, QObject *parent) : QObject(parent) {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty())
    runtime = QDir::tempPath();
  path_ = QDir(runtime).filePath(serverName);
}

VQSingleInstance::~VQSingleInstance() { stopListening(); }

QString VQSingleInstance::defaultServerName() { return QStringLiteral("velmora-%1.socket").arg(getuid()); }

QString VQSingleInstance::serverPath() const { return path_; }

bool VQSingleInstance::isListening() const { return listener_ >= 0; }

VQSingleInstance::Start VQSingleInstance::claim(const QStringList &arguments, int waitMs) {
  const QDeadlineTimer deadline(waitMs);
  for (;;) {
    if (handOff(arguments) == HandOff::Delivered)
      return Start::HandedOff;
    if (listen())
      return Start::Listening;
    if (deadline.hasExpired()) {
      qWarning().noquote() << "Another start holds" << path_ << "but does not answer; going on alone.";
      return Start::Alone;
    }
    QThread::msleep(50);
  }
}

VQSingleInstance::HandOff VQSingleInstance::handOff(const QStringList &arguments, int timeoutMs) const {
  const int socket = VQUnixSocket::connectTo(path_, QDeadlineTimer(timeoutMs));
  if (socket < 0)
    return HandOff::NoListener;
  QByteArray body;
  QDataStream out(&body, QIODevice::WriteOnly);
  out << kMessageVersion << absoluteArguments(arguments);
  QByteArray framed;
  QDataStream frame(&framed, QIODevice::WriteOnly);
  frame << body;
  const QDeadlineTimer deadline(timeoutMs);
  // The running copy answers once it has taken the message; a busy one reads
  // it from the socket later, so a late answer is no reason to start a
  // second copy.
  if (!(VQUnixSocket::writeAll(socket, framed, deadline) && VQUnixSocket::readByte(socket, deadline) == "1"))
    qInfo().noquote() << "The running copy has not answered yet; it opens the request when it can.";
  ::close(socket);
  return HandOff::Delivered;
}

bool VQSingleInstance::listen() {
  if (isListening())
    return true;
  if (!lock_)
    lock_ = std::make_unique<VQFileLock>(path_ + QStringLiteral(".lock"));
  if (!lock_->tryLock())
    return false;
  QString error;
  VQUnixSocket::Bound bound = VQUnixSocket::listenPrivately(path_, &listener_, &error);
  if (bound == VQUnixSocket::Bound::InTheWay) {
    // A socket file is in the way. Only one refusing connections is stale:
    // one that answers belongs to a copy that must keep it.
    const int probe = VQUnixSocket::connectTo(path_, QDeadlineTimer(500));
    if (probe >= 0) {
      ::close(probe);
      lock_->unlock();
      return false;
    }
    QFile::remove(path_);
    bound = VQUnixSocket::listenPrivately(path_, &listener_, &error);
  }
  if (bound != VQUnixSocket::Bound::Listening) {
    qWarning().noquote() << "Cannot listen on" << path_ << ':' << error;
    lock_->unlock();
    return false;
  }
  acceptConnections();
  return true;
}

void VQSingleInstance::stopListening() {
  if (!isListening())
    return;
  delete accepting_;
  accepting_ = nullptr;
  ::close(listener_);
  listener_ = -1;
  QFile::remove(path_);
}

void VQSingleInstance::acceptConnections() {
  accepting_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
  connect(accepting_, &QSocketNotifier::activated, this, [this] {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (connection < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      // The socket file is the owner's alone; a peer of another user is
      // turned away all the same.
      if (!VQUnixSocket::peerIsThisUser(connection)) {
        ::close(connection);
        continue;
      }
      auto *notifier = new QSocketNotifier(connection, QSocketNotifier::Read, this);
      // Closed with its notifier, so the number is not reused while the notifier lives.
      connect(notifier, &QObject::destroyed, [connection] { ::close(connection); });
      // Bytes gathered so far; each chunk is appended once, and the message
      // is decoded once when its declared length has arrived.
      auto received = std::make_shared<QByteArray>();
      connect(notifier, &QSocketNotifier::activated, this,
              [this, connection, notifier, received] { readFrom(connection, notifier, *received); });
    }
  });
}

void VQSingleInstance::readFrom(int connection, QSocketNotifier *notifier, QByteArray &received) {
  auto drop = [&] {
    notifier->setEnabled(false);
    notifier->deleteLater();
  };
  // A start that gave up waiting for the answer has hung up, but what it
  // sent is still here to be read first.
  bool hungUp = false;
  char chunk[4096];
  while (received.size() <= kLengthBytes + MaxMessageBytes) {
    const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
    if (n > 0)
      received.append(chunk, n);
    else if (n < 0 && errno == EINTR)
      continue;
    else {
      hungUp = n == 0 || errno != EAGAIN;
      break;
    }
  }
  if (received.size() >= kLengthBytes) {
    const quint32 declared = qFromBigEndian<quint32>(received.constData());
    if (declared > quint32(MaxMessageBytes)) {
      qWarning().noquote() << "A start sent" << declared << "bytes of arguments; refused.";
      return drop();
    }
    if (received.size() >= kLengthBytes + qsizetype(declared)) {
      QStringList arguments;
      const bool valid = decodeMessage(received.mid(kLengthBytes, declared), &arguments);
      received.clear();
      if (!valid)
        return drop();
      ::send(connection, "1", 1, MSG_NOSIGNAL);
      emit argumentsReceived(arguments);
    }
  }
  if (hungUp)
    drop();
}
