#pragma once
// The upload services on 127.0.0.1 for tests: each points the program's
// settings at its own FakeHttpServer while it lives and puts them back after.

#include "fake_http_server.h"

#include "export/VQExportUploader.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <functional>

// A resumable-upload service: the insert opens a session, PUTs append at
// the range they name, and the scripted failures come first.
struct FakeYouTube {
  FakeHttpServer server;
  QByteArray received;
  QList<int> putFailures; // statuses answered to the next PUTs instead
  bool expireTokenOnce = false;
  QByteArray validToken = "tok";

  FakeYouTube();
  ~FakeYouTube();
  FakeHttpResponse put(const FakeHttpRequest &r);
  int count(const QByteArray &method, const char *header, const QByteArray &value) const;
};

// A streaming-upload service: a ticket, a PUT that keeps what arrives (the
// last `shortBy` bytes of a file PUT are dropped once), a check that says
// how much it holds, a completion naming the video "/videos/4242", and its
// metadata. The video page origin is "https://video.example".
struct FakeVimeo {
  FakeHttpServer server;
  QJsonObject ticket;
  QByteArray held; // what arrived, in order
  qint64 heldSize = 0;
  int shortBy = 0;
  QHash<QString, FakeHttpResponse> overrides; // "METHOD /path" answered instead

  FakeVimeo();
  ~FakeVimeo();
  FakeHttpResponse answer(const FakeHttpRequest &r, FakeHttpResponse normal) const;
  void setFreeSpace(const QJsonValue &free); // undefined: no free space given
  QList<FakeHttpRequest> requestsOf(const QByteArray &method) const;
};

// What an uploader tells its delegate: progress (checked to stay within the
// total and to name the service) and "complete" / "stopped" in order.
struct RecordingUploadDelegate : VQExportUploaderDelegate {
  explicit RecordingUploadDelegate(QString service) : service(std::move(service)) {}
  QString service;
  QList<double> progress;
  QStringList events;
  std::function<void(double)> onProgress;
  void updateProgress(double done, double total, const QString &reported) override;
  void uploadComplete(VQUploader *) override { events << "complete"; }
  void uploadStopped(VQUploader *) override { events << "stopped"; }
};
