#pragma once
// What the service uploaders share: the closing alert that offers the new
// video's address, the common failure path, and title cutting.

#include "export/VQExportUploader.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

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
