/*
 * Plays two upload services over scripted HTTP routes and records what an uploader reports to its
 * delegate. Each fake writes its server's address into the shared defaults when constructed and
 * removes those keys when destroyed, so it has to exist before the uploader reads them. The
 * handlers keep the upload's state in the fake's public members, where a test can script failures
 * beforehand and inspect the bytes afterwards.
 */
#include "fake_upload_services.h"

#include "kit/VQDefaults.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <QRegularExpression>

FakeYouTube::FakeYouTube() {
  VQDefaults::standard().setObject("upload.YouTube.api.url", server.url("/upload").toString());
  VQDefaults::standard().setObject("upload.YouTube.token.url", server.url("/token").toString());
  VQDefaults::standard().setObject("upload.YouTube.client.id", "id-1");
  // The session address goes out in the Location header, and the sender must send its PUTs there.
  server.route("POST", "/upload", [this](const FakeHttpRequest &) {
    return FakeHttpResponse{200, {{"Location", server.url("/session").toEncoded()}}, {}};
  });
  server.route("POST", "/token", [this](const FakeHttpRequest &r) {
    if (!r.body.contains("refresh_token=ref")) return FakeHttpResponse{400, {}, {}};
    // From now on put() accepts only the new token, so a sender that keeps using the old one gets
    // 401 again.
    validToken = "tok2";
    return FakeHttpResponse{200, {}, R"({"access_token":"tok2"})"};
  });
  server.route("PUT", "/session", [this](const FakeHttpRequest &r) { return put(r); });
}

FakeYouTube::~FakeYouTube() {
  // These must match the keys set in the constructor, or a setting would outlive the server it
  // points to.
  for (const char *k : {"api.url", "token.url", "client.id"})
    VQDefaults::standard().removeObjectForKey(QStringLiteral("upload.YouTube.%1").arg(k));
}

// Checks come in a fixed order: token first, then scripted failures, then the bytes. A request
// refused by either of the first two adds nothing to received.
FakeHttpResponse FakeYouTube::put(const FakeHttpRequest &r) {
  if (r.headers.value("authorization") != "Bearer " + validToken || expireTokenOnce) {
    expireTokenOnce = false;
    return {401, {}, R"({"error":{"message":"expired"}})"};
  }
  if (!putFailures.isEmpty()) return {putFailures.takeFirst(), {}, R"({"error":{"message":"backend error"}})"};
  const QRegularExpressionMatch m =
      QRegularExpression("bytes (\\d+)-(\\d+)/(\\d+)").match(QString::fromLatin1(r.headers.value("content-range")));
  const qint64 total = QString::fromLatin1(r.headers.value("content-range")).section('/', 1).toLongLong();
  if (m.hasMatch() && m.captured(1).toLongLong() == received.size()) received += r.body;
  if (received.size() == total) return {200, {}, R"({"id":"abc123"})"};
  // With nothing held there is no last byte to name, so the Range header is left out.
  if (received.isEmpty()) return {308, {}, {}};
  return {308, {{"Range", "bytes=0-" + QByteArray::number(received.size() - 1)}}, {}};
}

int FakeYouTube::count(const QByteArray &method, const char *header, const QByteArray &value) const {
  int n = 0;
  // Header names are stored in lower case, so header must be given that way. A request lacking it
  // matches an empty value.
  for (const FakeHttpRequest &r : server.requests) n += r.method == method && r.headers.value(header) == value;
  return n;
}

FakeVimeo::FakeVimeo() {
  VQDefaults::standard().setObject("upload.Vimeo.api.url", server.url("").toString());
  VQDefaults::standard().setObject("upload.Vimeo.video.url", "https://video.example");
  ticket = QJsonObject{{"upload_link_secure", server.url("/upload/t1").toString()},
                       {"ticket_id", "t1"},
                       {"complete_uri", "/me/videos/t1/complete"}};
  setFreeSpace(1e12);
  // The ticket is read when the request comes, so a test may change it after construction.
  server.route("POST", "/me/videos", [this](const FakeHttpRequest &r) {
    return answer(r, {200, {}, QJsonDocument(ticket).toJson()});
  });
  server.route("PUT", "/upload/t1", [this](const FakeHttpRequest &r) {
    // A status query: it reports heldSize and stores nothing.
    if (r.headers.value("content-range") == "bytes */*")
      return answer(r, {308, {{"Range", "bytes=0-" + QByteArray::number(heldSize)}}, {}});
    qint64 from = 0;
    // Skips the 6 characters of "bytes ", so "bytes 500-999/1000" gives 500. Without the header
    // the body counts as starting at 0.
    if (r.headers.contains("content-range")) from = r.headers.value("content-range").mid(6).split('-').first().toLongLong();
    if (from == heldSize) {
      // With shortBy 10, a body of 1000 bytes is kept as 990. The reset makes the next PUT arrive
      // whole.
      const QByteArray kept = shortBy ? r.body.left(r.body.size() - shortBy) : r.body;
      shortBy = 0;
      held += kept;
      heldSize += kept.size();
    }
    return answer(r, {200, {}, {}});
  });
  server.route("DELETE", "/me/videos/t1/complete", [this](const FakeHttpRequest &r) {
    return answer(r, {201, {{"Location", "/videos/4242"}}, {}});
  });
  server.route("PATCH", "/videos/4242", [this](const FakeHttpRequest &r) { return answer(r, {200, {}, "{}"}); });
}

FakeVimeo::~FakeVimeo() {
  for (const char *k : {"api.url", "video.url"})
    VQDefaults::standard().removeObjectForKey(QStringLiteral("upload.Vimeo.%1").arg(k));
}

// An override replaces only the reply. The route's handler has already run, so a PUT answered with
// an overridden status still adds its bytes to held.
FakeHttpResponse FakeVimeo::answer(const FakeHttpRequest &r, FakeHttpResponse normal) const {
  return overrides.value(QString::fromLatin1(r.method) + ' ' + r.path(), normal);
}

void FakeVimeo::setFreeSpace(const QJsonValue &free) {
  // Replaces the ticket's whole "user" object; an undefined value leaves "space" present but
  // empty.
  const QJsonObject space = free.isUndefined() ? QJsonObject{} : QJsonObject{{"free", free}};
  ticket["user"] = QJsonObject{{"upload_quota", QJsonObject{{"space", space}}}};
}

QList<FakeHttpRequest> FakeVimeo::requestsOf(const QByteArray &method) const {
  QList<FakeHttpRequest> found;
  for (const FakeHttpRequest &r : server.requests)
    if (r.method == method) found << r;
  return found;
}

void RecordingUploadDelegate::updateProgress(double done, double total, const QString &reported) {
  EXPECT_EQ(reported, service);
  EXPECT_LE(done, total);
  progress << done;
  if (onProgress) onProgress(done);
}
