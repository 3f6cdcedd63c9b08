/*
 * Gives theme tests a controlled world: resource files in a scratch folder, captured warnings,
 * canned HTTP replies, and colours and images to compare or serve. Captured lines live in
 * process-wide variables behind a mutex, because a Qt message handler is a plain function and may
 * be called from another thread. The HTTP server lives on its own thread and shares its table of
 * answers and request counts with the test through a locked state object. An answer has to be set
 * before the request arrives, otherwise the reply is 404.
 */
#include "theme_test_support.h"

#include "theme/VQThemeResources.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

#include <cmath>

ThemeResourceFolder::ThemeResourceFolder() { VQThemeResources::setRoot(dir_.path()); }

// QFile::copy does not overwrite, so a file of that name already in the folder stays as it is.
void ThemeResourceFolder::copyShipped(const QString &fileName) {
  QFile::copy(QStringLiteral(":/theme/") + fileName, dir_.filePath(fileName));
}

void ThemeResourceFolder::writeColors(const QJsonObject &assets) {
  QFile file(dir_.filePath(QStringLiteral("Colors.json")));
  if (file.open(QIODevice::WriteOnly))
    file.write(QJsonDocument(assets).toJson());
}

void ThemeResourceFolder::writeStyleSheet(const QJsonObject &fields) {
  QJsonObject sheet = fields;
  // Inserted after the copy, so it replaces a "class" entry the caller may have passed. The sheet
  // is then wrapped in an array, as the file holds a list.
  sheet.insert(QStringLiteral("class"), QStringLiteral("VQStyleSheet"));
  QFile file(dir_.filePath(QStringLiteral("StyleSheet.json")));
  if (file.open(QIODevice::WriteOnly))
    file.write(QJsonDocument(QJsonArray{sheet}).toJson());
}

QStringList ThemeResourceFolder::entries() const {
  return QDir(dir_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

namespace {
QMutex gLogMutex;
QStringList gLog;
// There is one slot for the earlier handler, so two captures must not overlap.
QtMessageHandler gPrevious = nullptr;
void collect(QtMsgType type, const QMessageLogContext &, const QString &message) {
  // Other message types are dropped here and do not reach the earlier handler.
  if (type != QtWarningMsg)
    return;
  QMutexLocker lock(&gLogMutex);
  gLog << message;
}
} // namespace

LogCapture::LogCapture() {
  // Cleared before the handler is installed, so lines left by an earlier capture are not counted.
  clear();
  gPrevious = qInstallMessageHandler(collect);
}
LogCapture::~LogCapture() { qInstallMessageHandler(gPrevious); }
QStringList LogCapture::lines() const {
  QMutexLocker lock(&gLogMutex);
  return gLog;
}
void LogCapture::clear() {
  QMutexLocker lock(&gLogMutex);
  gLog.clear();
}

bool sameRgba(const QColor &a, const QColor &b, double tolerance) {
  // Validity is compared first: two invalid colours are equal, and an invalid one never equals a
  // valid one. Both are then converted to RGB, so a colour stored as HSV can match.
  if (a.isValid() != b.isValid())
    return false;
  if (!a.isValid())
    return true;
  const QColor x = a.toRgb(), y = b.toRgb();
  return std::abs(x.redF() - y.redF()) <= tolerance && std::abs(x.greenF() - y.greenF()) <= tolerance &&
         std::abs(x.blueF() - y.blueF()) <= tolerance && std::abs(x.alphaF() - y.alphaF()) <= tolerance;
}

QColor rgba(double r, double g, double b, double a) {
  return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

struct LocalHttpServer::State {
  QMutex mutex;
  QHash<QString, Answer> answers;
  QHash<QString, int> requests;
};

namespace {
// Reads one request head and answers it; the connection is closed after.
void serve(QTcpSocket *socket, const std::shared_ptr<LocalHttpServer::State> &state) {
  // A request head may arrive in several pieces, so the bytes gather in a buffer that lives as
  // long as the connection's handler.
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state, buffer] {
    *buffer += socket->readAll();
    const int end = buffer->indexOf("\r\n\r\n");
    if (end < 0)
      return;
    const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    LocalHttpServer::Answer answer{404, {}};
    {
      QMutexLocker lock(&state->mutex);
      // Counted before the answer is looked up, so unknown paths and silent answers count as
      // requests too.
      state->requests[path] += 1;
      answer = state->answers.value(path, answer);
    }
    // The socket stays open without a reply, which leaves the client waiting until it gives up.
    if (answer.silent)
      return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: " +
                       QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(reply);
    // Bytes still waiting to be written are sent before the connection closes.
    socket->disconnectFromHost();
  });
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
} // namespace

LocalHttpServer::LocalHttpServer() : state_(std::make_shared<State>()) {
  QSemaphore ready;
  auto *server = new QTcpServer;
  // Only an object without a parent can change threads, so the server has none and is deleted when
  // the thread finishes.
  server->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, server, &QObject::deleteLater);
  thread_.start();
  // Runs on the server's thread. Capturing the local semaphore by reference works because the
  // constructor blocks until release(), and by then port_ is set.
  QMetaObject::invokeMethod(server, [this, server, &ready] {
    QObject::connect(server, &QTcpServer::newConnection, server, [server, state = state_] {
      while (QTcpSocket *socket = server->nextPendingConnection())
        serve(socket, state);
    });
    // Port 0 lets the system choose a free port, so servers in parallel test runs do not collide.
    server->listen(QHostAddress::LocalHost, 0);
    port_ = server->serverPort();
    ready.release();
  });
  ready.acquire();
}

LocalHttpServer::~LocalHttpServer() {
  // A QThread must not be destroyed while it runs, so the event loop is ended and waited for.
  thread_.quit();
  thread_.wait();
}

void LocalHttpServer::setAnswer(const QString &path, const Answer &answer) {
  QMutexLocker lock(&state_->mutex);
  state_->answers.insert(path, answer);
}

QString LocalHttpServer::url(const QString &path) const {
  // The path is filled in last, so a "%20" in it is not mistaken for a placeholder.
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

int LocalHttpServer::requestsFor(const QString &path) const {
  QMutexLocker lock(&state_->mutex);
  return state_->requests.value(path);
}

QByteArray pngBytes(int side, const QColor &color) { return pngBytes(QSize(side, side), color); }

QByteArray pngBytes(QSize size, const QColor &color) {
  // This format has an alpha channel, so a translucent colour survives into the PNG.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}
