#pragma once
// What the service uploaders share: the closing alert that offers the new
// video's address, the common failure path, and title cutting.

#include "export/VQExportUploader.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

// Holds an uploader for the length of a callback. When its owner let it go
// meanwhile, the last reference is dropped from the event loop later, never
// inside the network signal still being delivered. Holds nothing for an
// uploader that no shared_ptr owns.
class VQUploaderHold {
public:
  explicit VQUploaderHold(VQUploader *uploader) : held_(uploader->weak_from_this().lock()) {}
  ~VQUploaderHold();
  VQUploaderHold(const VQUploaderHold &) = delete;
  VQUploaderHold &operator=(const VQUploaderHold &) = delete;

private:
  std::shared_ptr<VQUploader> held_;
};

// "The service sent nothing for 60 seconds."
QString transferTimeoutText(const VQUploader &uploader);

// Resends are bounded by bytes as well as by tries: all the bytes of a file
// sent at most twice, so a service that keeps a little of each request
// cannot make the upload go on for ever.
constexpr qint64 kResendFactor = 2;
bool resendBudgetAllows(qint64 bytesSent, qint64 nextRequest, qint64 fileSize);
QString resendBudgetText(qint64 held, qint64 fileSize, qint64 bytesSent);

// An answer that is not the one expected, named for the user: the status
// and the start of the body as text ("an empty answer" when there is none).
QString describeAnswer(int status, const QByteArray &body);

// "Video uploaded to <service>" with "View on <service>", "View File" (when
// the movie was kept) and "OK". Only http(s) links are ever opened.
void displayUploadLink(const QString &link, const QString &title, const QString &service, const QUrl &file,
                       bool fileKept, QWidget *window);

// Tells the delegate the upload stopped, refreshes it, then shows the alert
// with the text as it stands.
void handleUploadError(VQUploader *uploader, const QString &title, const QString &text, QWidget *window);

// The first limit UTF-16 units of text, never ending on half a surrogate pair.
QString prefixFromString(const QString &text, int limit);

// The setting "upload.<service>.<key>"; the environment's
// VELMORA_<SERVICE>_<KEY> (dots as underscores) comes first, so CI can point
// the uploaders elsewhere without touching the user's settings.
QString serviceSetting(const QString &service, const QString &key, const QString &fallback = {});

// A service's JSON answer when it is an object. Empty data gives nothing
// silently; anything else that is no object is logged and gives nothing.
std::optional<QJsonObject> parseJSONData(const QByteArray &data);
