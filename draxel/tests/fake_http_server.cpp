/*
 * Serves scripted HTTP answers on a free loopback port, parsing requests by hand from whatever
 * pieces the socket delivers. Each socket has its own parse state, which alternates between
 * collecting a head and counting down a body. When the count reaches zero the request is recorded,
 * its handler runs and the answer is written, and the same connection goes on to its next request.
 * The threaded wrapper creates, runs and deletes such a server on its own thread, with blocking
 * calls at both ends.
 */
#include "fake_http_server.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {
constexpr qint64 kKeptBody = 1 << 20;
}

// Parse state of one socket. While inBody is false, head gathers bytes up to the blank line; while
// it is true, remaining says how many body bytes are still to come.
struct FakeHttpServer::Connection {
  QByteArray head;
  bool inBody = false;
  qint64 remaining = 0;
  FakeHttpRequest request;
  std::unique_ptr<QCryptographicHash> hash;
};

FakeHttpServer::FakeHttpServer() : server_(new QTcpServer(this)) {
  // Port 0 lets the system choose a free port, so several servers can run at once; url() reads the
  // chosen one back.
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
      connections_.insert(socket, new Connection);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        delete connections_.take(socket);
        socket->deleteLater();
      });
    }
  });
}

// Only the parse states need deleting here: the sockets are children of server_ and go with it.
FakeHttpServer::~FakeHttpServer() { qDeleteAll(connections_); }

QUrl FakeHttpServer::url(const QString &path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->serverPort()).arg(path));
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, Handler handler) {
  routes_.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

void FakeHttpServer::readFrom(QTcpSocket *socket) {
  Connection *c = connections_.value(socket);
  if (!c) return;
  for (;;) {
    if (!c->inBody) {
      c->head += socket->readAll();
      const int end = c->head.indexOf("\r\n\r\n");
      // The head may arrive in pieces; what came so far stays in head until the next readyRead.
      if (end < 0) return;
      const QByteArray rest = c->head.mid(end + 4);
      const QList<QByteArray> lines = c->head.left(end).split('\n');
      c->request = {};
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      c->request.method = first.value(0);
      c->request.target = first.value(1);
      for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0) c->request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      // Without a Content-Length header this is 0, and the request is complete as soon as its head
      // is.
      c->remaining = c->request.headers.value("content-length").toLongLong();
      c->hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
      c->inBody = true;
      c->head.clear();
      // Bytes after the head belong to the body; more than it are the next request's.
      const QByteArray body = rest.left(c->remaining);
      if (recordsBodies) {
        c->request.body += body;
        c->hash->addData(body);
      }
      c->request.bodySize += body.size();
      c->remaining -= body.size();
      // With Content-Length 4 and 10 bytes after the head, 4 go to the body and 6 wait here as the
      // start of the next request. If the body is still incomplete, nothing is left over.
      c->head = rest.mid(body.size());
    } else {
      if (socket->bytesAvailable() == 0) return;
      // Never reads past this body, so a following request stays in the socket for the head
      // branch.
      const QByteArray chunk = socket->read(qMin<qint64>(c->remaining, 1 << 20));
      c->request.bodySize += chunk.size();
      if (recordsBodies) c->hash->addData(chunk);
      if (recordsBodies && c->request.body.size() < kKeptBody) c->request.body += chunk.left(kKeptBody - c->request.body.size());
      c->remaining -= chunk.size();
    }
    if (c->inBody && c->remaining == 0) {
      c->inBody = false;
      c->request.bodySha256 = c->hash->result().toHex();
      // Recorded before the handler runs, so a handler that looks at requests finds its own
      // request last.
      requests.append(c->request);
      const Handler handler = routes_.value(QString::fromLatin1(c->request.method) + QLatin1Char(' ') + c->request.path());
      const FakeHttpResponse response = handler ? handler(c->request) : FakeHttpResponse{404, {}, "not found"};
      // The request still counts as recorded, and the loop goes on to read the next one from the
      // open connection.
      if (response.silent) continue;
      QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
      for (const auto &h : response.headers) out += h.first + ": " + h.second + "\r\n";
      out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n" + response.body;
      socket->write(out);
    }
  }
}

// The call blocks until the lambda is done, which is what lets it capture setUp by reference and
// has the server listening when the constructor returns. The URL is stored so that url() need not
// touch server_ from another thread.
FakeHttpServerThread::FakeHttpServerThread(const std::function<void(FakeHttpServer &)> &setUp) {
  context_.moveToThread(&thread_);
  thread_.start();
  QMetaObject::invokeMethod(
      &context_,
      [this, &setUp] {
        server_ = new FakeHttpServer;
        url_ = server_->url(QStringLiteral("/"));
        setUp(*server_);
      },
      Qt::BlockingQueuedConnection);
}

FakeHttpServerThread::~FakeHttpServerThread() {
  // The server must be deleted on the thread its sockets live on, and while that thread's event
  // loop still runs; quitting first would leave this blocking call waiting forever.
  QMetaObject::invokeMethod(
      &context_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}
