#pragma once
// An HTTP/1.1 server on 127.0.0.1 with scripted routes, standing in for the
// upload services in tests. It records every request (method, target,
// headers, body size and SHA-256; the body itself while it is small).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

struct FakeHttpRequest {
  QByteArray method, target; // target: path with its query
  QHash<QByteArray, QByteArray> headers; // names in lower case
  QByteArray body; // kept up to 1 MiB
  qint64 bodySize = 0;
  QByteArray bodySha256;
  QString path() const { return QUrl(QString::fromUtf8(target)).path(); }
};

struct FakeHttpResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool silent = false; // no answer at all: the connection stays open
  static FakeHttpResponse none() { return {0, {}, {}, true}; }
};

class FakeHttpServer : public QObject {
public:
  using Handler = std::function<FakeHttpResponse(const FakeHttpRequest &)>;
  FakeHttpServer();
  ~FakeHttpServer() override;
  QUrl url(const QString &path) const;
  // The handler of "METHOD /path"; unrouted requests get 404.
  void route(const QByteArray &method, const QString &path, Handler handler);
  QList<FakeHttpRequest> requests;
  // Off, bodies are only counted: neither kept nor hashed (benchmarks
  // measure the sender, not the recording).
  bool recordsBodies = true;

private:
  struct Connection;
  void readFrom(QTcpSocket *socket);
  QTcpServer *server_;
  QHash<QString, Handler> routes_;
  QHash<QTcpSocket *, Connection *> connections_;
};

// A FakeHttpServer on a thread of its own, for senders that must not share
// their event loop with the server (benchmarks, a slowed service in a
// driven program). Routes are set, and run, on that thread.
class FakeHttpServerThread {
public:
  explicit FakeHttpServerThread(const std::function<void(FakeHttpServer &)> &setUp);
  ~FakeHttpServerThread();
  QUrl url(const QString &path) const { return url_.resolved(QUrl(path)); }

private:
  QThread thread_;
  QObject context_; // lives on the thread, so calls invoked on it run there
  FakeHttpServer *server_ = nullptr;
  QUrl url_;
};
