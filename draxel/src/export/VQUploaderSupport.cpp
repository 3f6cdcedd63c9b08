/*
 * Shared helpers for the uploaders: alerts for the end of an upload, settings lookup, reading of
 * service answers, and limits on resending. The alerts go through VQPresenter and wait for the
 * user's choice. Settings come from the environment before the stored defaults. The texts built
 * from answers are cut and cleaned so that they can be shown in an alert.
 */
#include "export/VQUploaderSupport.h"

#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QtDebug>

void displayUploadLink(const QString &link, const QString &title, const QString &service, const QUrl &file,
                       bool fileKept, QWidget *window) {
  VQAlert alert;
  alert.message = title;
  alert.informativeText = link;
  alert.buttons << QStringLiteral("View on %1").arg(service);
  // With this button OK moves from index 1 to 2, which is why the check below also asks for
  // fileKept.
  if (fileKept) alert.buttons << QStringLiteral("View File");
  alert.buttons << QStringLiteral("OK");
  const int button = VQPresenter::shared().runAlert(alert, window).button;
  const QUrl url(link);
  // The link may be something other than a web address; then the button opens nothing.
  if (button == 0 && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
    VQPresenter::shared().openUrl(url);
  else if (button == 1 && fileKept)
    VQPresenter::shared().openUrl(file);
}

void handleUploadError(VQUploader *uploader, const QString &title, const QString &text, QWidget *window) {
  // The delegate hears of the stop before the alert, so the window does not show a running upload
  // while the user reads it.
  if (VQExportUploaderDelegate *delegate = uploader->delegate()) {
    delegate->uploadStopped(uploader);
    delegate->updateUI();
  }
  VQAlert alert;
  alert.message = title;
  alert.informativeText = text;
  VQPresenter::shared().runAlert(alert, window);
}

QString prefixFromString(const QString &text, int limit) {
  if (text.size() <= limit) return text;
  int end = limit;
  // The limit counts UTF-16 units. With limit 5 and a pair at indexes 4 and 5, the cut moves to 4
  // rather than leave half a character.
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

QString serviceSetting(const QString &service, const QString &key, const QString &fallback) {
  // For "YouTube" and "client.id" this gives VELMORA_YOUTUBE_CLIENT_ID, while the stored key is
  // upload.YouTube.client.id.
  QString envName = QStringLiteral("VELMORA_%1_%2").arg(service, key).toUpper();
  envName.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QByteArray env = qgetenv(envName.toLatin1().constData());
  // An empty variable counts as unset, and so does an empty stored value below.
  if (!env.isEmpty()) return QString::fromUtf8(env);
  const QString stored = VQDefaults::standard().objectForKey(QStringLiteral("upload.%1.%2").arg(service, key)).toString();
  return stored.isEmpty() ? fallback : stored;
}

std::optional<QJsonObject> parseJSONData(const QByteArray &data) {
  if (data.isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError) {
    qWarning().noquote() << "parseJSONData: json error" << error.errorString();
    return std::nullopt;
  }
  // Callers expect an object, so an array is logged item by item and refused.
  if (json.isArray()) {
    const QJsonArray items = json.array();
    qWarning().noquote() << QStringLiteral("parseJSONData: unexpected json array with %1 items").arg(items.size());
    for (const QJsonValue &item : items)
      qWarning().noquote() << "item =" << QString::fromUtf8(QJsonDocument(QJsonArray{item}).toJson(QJsonDocument::Compact));
    return std::nullopt;
  }
  return json.object();
}

VQUploaderHold::~VQUploaderHold() {
  // While others share the object, letting go here cannot destroy it.
  if (!held_ || held_.use_count() > 1) return;
  // The last reference travels in a queued call, so the object dies from the event loop and not
  // inside a call still running on it. With no application it is released right here.
  if (QCoreApplication *app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [last = std::move(held_)] {}, Qt::QueuedConnection);
}

QString transferTimeoutText(const VQUploader &uploader) {
  // The C locale keeps a point as the decimal mark: 1500 ms reads as 1.5 seconds.
  return QStringLiteral("The service sent nothing for %1 seconds.").arg(QLocale::c().toString(uploader.transferTimeout() / 1000.0));
}

bool resendBudgetAllows(qint64 bytesSent, qint64 nextRequest, qint64 fileSize) {
  // The next request is counted before it is sent, and reaching the budget exactly is still
  // allowed.
  return bytesSent + nextRequest <= kResendFactor * fileSize;
}

QString resendBudgetText(qint64 held, qint64 fileSize, qint64 bytesSent) {
  return QStringLiteral("The service kept only %1 of %2 bytes after %3 bytes were sent.").arg(held).arg(fileSize).arg(bytesSent);
}

QString describeAnswer(int status, const QByteArray &body) {
  // Status 0 means there is no code to show.
  const QString head = status ? QStringLiteral("The service answered %1").arg(status) : QStringLiteral("The service answered");
  // The cut is at 200 bytes, before decoding; simplified() then folds line breaks and runs of
  // spaces into single spaces.
  const QString text = QString::fromUtf8(body.left(200)).simplified();
  if (text.isEmpty()) return head + QStringLiteral(" with an empty body.");
  QString shown;
  // Control characters show as replacement marks instead of disturbing the alert.
  for (const QChar c : text) shown += c.isPrint() ? c : QChar(0xFFFD);
  if (body.size() > 200) shown += QChar(0x2026);
  return head + QStringLiteral(" with \u201c%1\u201d.").arg(shown);
}
