#include "shell/VQSingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <QtDebug>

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

VQSingleInstance::~VQSingleInstance() {
  if (server_)
    server_->close();
}

QString VQSingleInstance::defaultServerName() { return QStringLiteral("velmora-%1.socket").arg(getuid()); }

QString VQSingleInstance::serverPath() const { return path_; }

bool VQSingleInstance::isListening() const { return server_ && server_->isListening(); }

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
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(timeoutMs))
    return HandOff::NoListener;
  QByteArray body;
  QDataStream out(&body, QIODevice::WriteOnly);
  out << kMessageVersion << absoluteArguments(arguments);
  QByteArray framed;
  QDataStream frame(&framed, QIODevice::WriteOnly);
  frame << body;
  socket.write(framed);
  const QDeadlineTimer deadline(timeoutMs);
  while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState)
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())) || deadline.hasExpired())
      break;
  // The running copy answers once it has taken the message; a busy one reads
  // it from the socket later, so a late answer is no reason to start a
  // second copy.
  if (!(socket.waitForReadyRead(int(deadline.remainingTime())) && socket.read(1) == "1"))
    qInfo().noquote() << "The running copy has not answered yet; it opens the request when it can.";
  return HandOff::Delivered;
}

bool VQSingleInstance::listen() {
  if (isListening())
    return true;
  if (!lock_) {
    lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    // Only a dead holder makes the lock stale, however long a copy runs.
    lock_->setStaleLockTime(0);
  }
  if (!lock_->isLocked() && !lock_->tryLock(0))
    return false;
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path_)) {
    // A socket file is in the way. Only one refusing connections is stale:
    // one that answers belongs to a copy that must keep it.
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(500)) {
      probe.abort();
      delete server_;
      server_ = nullptr;
      lock_->unlock();
      return false;
    }
    QLocalServer::removeServer(path_);
    if (!server_->listen(path_)) {
      qWarning().noquote() << "Cannot listen on" << path_ << ':' << server_->errorString();
      delete server_;
      server_ = nullptr;
      lock_->unlock();
      return false;
    }
  }
  acceptConnections();
  return true;
}

void VQSingleInstance::acceptConnections() {
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // Bytes gathered so far; each chunk is appended once, and the message
      // is decoded once when its declared length has arrived.
      auto received = std::make_shared<QByteArray>();
      connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
        received->append(socket->readAll());
        if (received->size() < kLengthBytes)
          return;
        const quint32 declared = qFromBigEndian<quint32>(received->constData());
        if (declared > quint32(MaxMessageBytes)) {
          qWarning().noquote() << "A start sent" << declared << "bytes of arguments; refused.";
          received->clear();
          socket->abort();
          return;
        }
        if (received->size() < kLengthBytes + qsizetype(declared))
          return; // wait for the rest
        QStringList arguments;
        const bool valid = decodeMessage(received->mid(kLengthBytes, declared), &arguments);
        received->clear();
        if (!valid) {
          socket->abort();
          return;
        }
        socket->write("1");
        socket->flush();
        emit argumentsReceived(arguments);
      });
    }
  });
}
