#include "shell/VQSingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtDebug>

#include <unistd.h>

namespace {
// A hand-off message: a version byte and the argument list.
constexpr quint8 kMessageVersion = 1;
} // namespace

VQSingleInstance::VQSingleInstance(const QString &serverName, QObject *parent) : QObject(parent) {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty())
    runtime = QDir::tempPath();
  path_ = QDir(runtime).filePath(serverName);
}

VQSingleInstance::~VQSingleInstance() = default;

QString VQSingleInstance::defaultServerName() { return QStringLiteral("velmora-%1.socket").arg(getuid()); }

QString VQSingleInstance::serverPath() const { return path_; }

bool VQSingleInstance::handOff(const QStringList &arguments, int timeoutMs) const {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(timeoutMs))
    return false;
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out << kMessageVersion << arguments;
  QDataStream framed(&socket);
  framed << message;
  if (!socket.waitForBytesWritten(timeoutMs))
    return false;
  // The running instance answers once it has taken the message.
  return socket.waitForReadyRead(timeoutMs) && socket.read(1) == "1";
}

bool VQSingleInstance::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path_)) {
    // Nothing answered handOff, so a socket left there is stale.
    QLocalServer::removeServer(path_);
    if (!server_->listen(path_)) {
      qWarning().noquote() << "Cannot listen on" << path_ << ':' << server_->errorString();
      return false;
    }
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        QDataStream in(socket);
        in.startTransaction();
        QByteArray message;
        in >> message;
        if (!in.commitTransaction())
          return; // wait for the rest
        QDataStream body(message);
        quint8 version = 0;
        QStringList arguments;
        body >> version >> arguments;
        if (body.status() != QDataStream::Ok || version != kMessageVersion) {
          socket->abort();
          return;
        }
        socket->write("1");
        socket->flush();
        emit argumentsReceived(arguments);
      });
    }
  });
  return true;
}
