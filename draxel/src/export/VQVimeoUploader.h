#pragma once
// Uploads one movie to Vimeo in the streaming form: a ticket, the whole file
// in one PUT streamed from disk, a check of how much arrived (the missing
// tail is sent again a few times, the file's bytes at most twice in all),
// the completion, the link, then the video's name and privacy. A request
// that moves no byte for the transfer timeout fails; a file PUT that does
// is followed by the check. The API and video-page origins are settings
// ("upload.Vimeo.api.url", "upload.Vimeo.video.url").

#include "export/VQExportUploader.h"
#include "export/VQServiceSignIn.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkReply;
class QWidget;

class VQVimeoUploader : public QObject, public VQUploader {
  Q_OBJECT
public:
  static constexpr int kMaxResumes = 3;

  VQVimeoUploader(const QUrl &file, std::shared_ptr<VQServiceAuthorization> auth, QWidget *window);
  ~VQVimeoUploader() override;

  void start() override;
  // Silent: the transfer ends and the delegate is not told.
  void stop() override;
  void pause() {}
  bool isPaused() const { return false; }
  bool isUploading() const override { return uploading_; }
  QString signedInUserName() const;
  quint64 uploadFileSize() const { return uploadFileSize_; }

  QString ticketID() const { return ticketID_; }
  QString uploadLink() const { return uploadLink_; }
  QString completeURI() const { return completeURI_; }

private:
  using Callback = void (VQVimeoUploader::*)(QNetworkReply *);
  void send(QNetworkReply *reply, Callback callback);
  void uploadData(QNetworkReply *reply);
  void sendFile(quint64 offset);
  void verifyUpload(QNetworkReply *reply);
  // The check: an empty PUT that the service answers with what it holds.
  void askHeld();
  void resumeUpload(QNetworkReply *reply);
  void finishVimeoUpload();
  void finalizeUpload(QNetworkReply *reply);
  void updateVimeoMetadataAtLocation(const QString &location);
  void metadataUpdated(QNetworkReply *reply);
  void handleError(const QString &title, const QString &text);
  void dropReply();
  void releaseBody();
  QNetworkRequest request(const QUrl &url) const;
  QString errorText(QNetworkReply *reply) const;
  // path on the API origin; empty when the path would leave it.
  QUrl apiUrl(const QString &path) const;

  QUrl file_;
  std::shared_ptr<VQServiceAuthorization> authorizer_;
  QPointer<QWidget> window_;
  QString apiOrigin_, videoOrigin_;
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> fetcher_;
  std::unique_ptr<QFile> body_;
  QString ticketID_, uploadLink_, completeURI_;
  quint64 uploadFileSize_ = 0;
  quint64 bytesSent_ = 0; // of the file, over all PUTs
  int resumes_ = 0;
  bool uploading_ = false;
};
