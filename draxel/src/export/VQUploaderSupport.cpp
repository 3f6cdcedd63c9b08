#include "export/VQUploaderSupport.h"

#include "kit/VQPresenter.h"

#include <QHostAddress>

void displayUploadLink(const QString &link, const QString &title, const QString &service, const QUrl &file,
                       bool fileKept, QWidget *window) {
  VQAlert alert;
  alert.message = title;
  alert.informativeText = link;
  alert.buttons << QStringLiteral("View on %1").arg(service);
  if (fileKept) alert.buttons << QStringLiteral("View File");
  alert.buttons << QStringLiteral("OK");
  const int button = VQPresenter::shared().runAlert(alert, window).button;
  const QUrl url(link);
  if (button == 0 && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
    VQPresenter::shared().openUrl(url);
  else if (button == 1 && fileKept)
    VQPresenter::shared().openUrl(file);
}

void handleUploadError(VQUploader *uploader, const QString &title, const QString &text, QWidget *window) {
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
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

bool isSecureServiceUrl(const QUrl &url) {
  return url.isValid() && (url.scheme() == QLatin1String("https") ||
                           (url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback()));
}
