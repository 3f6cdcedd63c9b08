// The network module's GET.
#include "theme/VQHttpGet.h"
#include "theme/VQNetworkModule.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
QByteArray get(const QUrl &url, const VQHttpLimits &limits) {
  QNetworkAccessManager network; // a manager lives on one thread: one per call
  QNetworkRequest request(url);
  request.setTransferTimeout(limits.transferTimeoutMs);
  QNetworkReply *reply = network.get(request);
  QByteArray body;
  bool failed = false;
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    body += reply->readAll();
    if (body.size() > limits.maxBytes) {
      failed = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The whole exchange, not only each pause, may be bounded: a server that
  // trickles bytes would otherwise never time out.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    failed = true;
    reply->abort();
  });
  if (limits.wholeTimeoutMs > 0)
    deadline.start(limits.wholeTimeoutMs);
  if (!reply->isFinished())
    loop.exec();
  body += reply->readAll();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  failed = failed || body.size() > limits.maxBytes || reply->error() != QNetworkReply::NoError ||
           (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300));
  delete reply;
  return failed ? QByteArray() : body;
}

const VQHttpService kService{&get};
} // namespace

VQ_MODULE_ENTRY(vq_http_service, kService)
