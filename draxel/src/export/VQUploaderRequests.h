#pragma once
// What the uploaders' requests share, for the network module only: the
// transfer timeout every request carries, and how its end shows.

#include "export/VQExportUploader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

// The request ends when no byte moves for the uploader's transfer timeout.
inline void applyTransferTimeout(QNetworkRequest &request, const VQUploader &uploader) {
  request.setTransferTimeout(std::max(1, uploader.transferTimeout()));
}

// Whether a reply the uploader still waited for ended by its transfer
// timeout (an uploader aborts its own replies only after letting them go).
inline bool endedByTransferTimeout(const QNetworkReply *reply) {
  return reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
}
