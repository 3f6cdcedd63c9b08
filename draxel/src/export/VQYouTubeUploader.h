#pragma once
// Uploads one movie to YouTube with the resumable protocol: an insert that
// opens an upload session, then 8 MiB PUTs, each resuming where the server's
// Range says it stopped. Server errors, requests that move no byte for the
// transfer timeout and answers that take no more of the file are retried a
// few times, each after a longer wait; all PUTs together send at most twice
// the file; an expired token is refreshed once. Success is the new video's id. The API and watch-page origins are
// settings ("upload.YouTube.api.url", "upload.YouTube.watch.url").

#include "export/VQExportUploader.h"
#include "export/VQServiceSignIn.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkReply;
class QWidget;

class VQYouTubeUploader : public QObject, public VQUploader {
  Q_OBJECT
public:
  static constexpr qint64 kChunkSize = 8 << 20;
  static constexpr int kMaxRetries = 3;
  static constexpr int kRetryDelayMs = 1000; // doubled with every try in a row

  VQYouTubeUploader(const QUrl &file, std::shared_ptr<VQServiceAuthorization> auth, QWidget *window);
  ~VQYouTubeUploader() override;

  void start() override;
  // Pauses a running upload, or resumes a paused one.
  void pause();
  void stop() override;
  bool isPaused() const { return uploading_ && paused_; }
  bool isUploading() const override { return uploading_; }

  // The resource sent with the insert, from the metadata.
  QByteArray videoResource() const;
  QString mimeType() const;
  void setChunkSize(qint64 bytes) { chunkSize_ = bytes; }
  void setRetryDelay(int ms) { retryDelayMs_ = ms; }

private:
  void insert();
  void sendChunk();
  void askOffset();
  void onReply(QNetworkReply *reply, bool insertReply);
  void afterRange(const QByteArray &range, bool carriedBytes);
  void retryLater(int tries, std::function<void()> retry);
  void refreshToken(std::function<void()> then);
  void succeed(int status, const QByteArray &body);
  void fail(const QString &title, const QString &text);
  QNetworkRequest request(const QUrl &url) const;
  void finish();

  QUrl file_;
  std::shared_ptr<VQServiceAuthorization> auth_;
  QPointer<QWidget> window_;
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> reply_;
  QFile movie_;
  QUrl session_;
  qint64 size_ = 0, offset_ = 0, chunkSize_ = kChunkSize;
  qint64 bytesSent_ = 0; // of the file, over all PUTs
  int retries_ = 0, stalls_ = 0, retryDelayMs_ = kRetryDelayMs;
  QTimer backOff_;
  std::function<void()> retry_;
  bool uploading_ = false, paused_ = false, refreshed_ = false, carriedBytes_ = false;
};
