// The YouTube resumable upload against a scripted service on 127.0.0.1:
// the insert's resource and headers, chunked PUTs with their ranges,
// bounded retries, one token refresh, pause and resume, and the alerts.

#include "export/VQUploaderSupport.h"
#include "export/VQYouTubeUploader.h"

#include "document_test_support.h"
#include "fake_upload_services.h"
#include "kit/VQScriptedPresenter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// One upload with its own movie file, service and presenter. Members are destroyed in reverse
// order, so the uploader, declared last, goes before the delegate it points to and the service it
// talks to.
struct UploadRun {
  ScriptedPresenterScope scope;
  QTemporaryDir dir;
  FakeYouTube service;
  RecordingUploadDelegate delegate{"YouTube"};
  QByteArray movie;
  std::shared_ptr<VQServiceAuthorization> auth = std::make_shared<VQServiceAuthorization>();
  std::unique_ptr<VQYouTubeUploader> uploader;

  explicit UploadRun(const QString &name = "movie.mov", QVariantMap metadata = {{"title", "Trailer"}}) {
    // The pattern repeats every 256 bytes, which does not divide the chunk size of 1000. The three
    // chunks start with 0, 88 and 176, so swapped or repeated chunks show up when the received
    // bytes are compared.
    for (int i = 0; i < 2500; ++i) movie += char(i * 7);
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(movie);
    // Closing flushes the buffered bytes, so the uploader finds all 2500 on disk.
    f.close();
    auth->accessToken = "tok";
    auth->refreshToken = "ref";
    uploader = std::make_unique<VQYouTubeUploader>(QUrl::fromLocalFile(f.fileName()), auth, nullptr);
    // 2500 bytes in chunks of 1000 make two full chunks and a short last one of 500.
    uploader->setChunkSize(1000);
    uploader->setRetryDelay(5);
    uploader->setMetadata(metadata);
    uploader->setDelegate(&delegate);
  }
  // Waiting runs the event loop, which the network traffic needs. A true result means only that
  // the upload ended: "complete" is reported after a failure too, so callers must check the
  // outcome themselves.
  bool run() {
    uploader->start();
    return QTest::qWaitFor([&] { return delegate.events.contains("complete"); }, 5000);
  }
};
} // namespace

TEST(YouTubeUpload, SendsTheResourceThenTheFileInRangedChunks) {
  // One character over the limit of 100; the trailing "b" must be cut off.
  const QString title101 = QString(100, 'a') + "b";
  UploadRun run("movie", {{"title", title101}, {"privacy", "Public"}, {"category", "Music"}, {"save", 1}});
  // The answer is queued before the start because the alert appears while run() is still waiting.
  // Button 0 is "View on YouTube", which accounts for the opened URL checked at the end.
  run.scope.presenter.answerAlertButton(0);
  ASSERT_TRUE(run.run());

  const FakeHttpRequest &insert = run.service.server.requests.first();
  EXPECT_EQ(insert.target, "/upload?uploadType=resumable&part=snippet,status");
  EXPECT_EQ(insert.headers.value("x-upload-content-length"), "2500");
  EXPECT_EQ(insert.headers.value("x-upload-content-type"), "video/mp4"); // no extension
  EXPECT_EQ(insert.headers.value("authorization"), "Bearer tok");
  const QJsonObject resource = QJsonDocument::fromJson(insert.body).object();
  EXPECT_EQ(resource["snippet"]["title"].toString(), QString(100, 'a'));
  EXPECT_EQ(resource["snippet"]["categoryId"].toString(), "10");
  EXPECT_EQ(resource["snippet"]["description"].toString(), "Made in Velmora");
  EXPECT_EQ(resource["status"]["privacyStatus"].toString(), "public");

  EXPECT_EQ(run.service.received, run.movie);
  // Both ends of a range are inclusive, so 0-999 is 1000 bytes and the last chunk, 2000-2499, is
  // 500.
  EXPECT_EQ(run.service.count("PUT", "content-range", "bytes 0-999/2500"), 1);
  EXPECT_EQ(run.service.count("PUT", "content-range", "bytes 2000-2499/2500"), 1);
  // An empty list has no last element, so the test must stop here if no progress was reported.
  ASSERT_FALSE(run.delegate.progress.isEmpty());
  EXPECT_EQ(run.delegate.progress.last(), 2500);
  EXPECT_TRUE(std::is_sorted(run.delegate.progress.begin(), run.delegate.progress.end()));
  EXPECT_EQ(run.delegate.events, QStringList{"complete"});
  EXPECT_FALSE(run.uploader->isUploading());

  ASSERT_EQ(run.scope.presenter.alerts.size(), 1);
  const VQAlert &link = run.scope.presenter.alerts[0];
  EXPECT_EQ(link.message, "Video uploaded to YouTube");
  EXPECT_TRUE(link.informativeText.endsWith("/watch?v=abc123"));
  EXPECT_EQ(link.buttons, (QStringList{"View on YouTube", "View File", "OK"}));
  ASSERT_EQ(run.scope.presenter.openedUrls.size(), 1);
  EXPECT_EQ(run.scope.presenter.openedUrls[0].toString(), link.informativeText);
}

// The resource is read straight from the uploader without sending anything. An empty title stays
// empty, an unknown category is left out, and missing privacy falls back to private.
TEST(YouTubeUpload, ResourceDefaults) {
  UploadRun run("movie.mov", {{"title", ""}, {"category", "Knitting"}});
  const QJsonObject resource = QJsonDocument::fromJson(run.uploader->videoResource()).object();
  EXPECT_EQ(resource["snippet"]["title"].toString(), "");
  EXPECT_FALSE(resource["snippet"].toObject().contains("categoryId"));
  EXPECT_EQ(resource["status"]["privacyStatus"].toString(), "private");
  EXPECT_EQ(run.uploader->mimeType(), "video/quicktime");

  // The limit counts UTF-16 units, and the emoji takes two. "ab" plus the emoji is four units, and
  // cutting at three would split the pair, so the result is "ab". With the emoji in second place
  // it fits exactly into three.
  struct Case {
    QString text;
    int limit;
    QString prefix;
  } cases[] = {{"abc", 3, "abc"}, {"abcd", 3, "abc"}, {"ab\U0001F600", 3, "ab"}, {"a\U0001F600b", 3, "a\U0001F600"}};
  for (const Case &c : cases) EXPECT_EQ(prefixFromString(c.text, c.limit), c.prefix) << c.text.toStdString();
}

TEST(YouTubeUpload, ServerErrorsAreRetriedAFewTimes) {
  // Three server errors in a row are survived, but a fourth ends the upload. A 403 is not retried
  // at all, since repeating a refused request would not help.
  struct Case {
    QList<int> failures;
    bool succeeds;
  } cases[] = {{{503, 500, 502}, true}, {{503, 503, 503, 503}, false}, {{403}, false}};
  for (const Case &c : cases) {
    UploadRun run;
    run.service.putFailures = c.failures;
    run.scope.presenter.answerAlertButton(1);
    ASSERT_TRUE(run.run());
    EXPECT_EQ(run.service.received == run.movie, c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(run.delegate.events, QStringList{"complete"});
      // Each retry first asks how much the session holds.
      EXPECT_GE(run.service.count("PUT", "content-range", "bytes */2500"), 3);
    } else {
      // A failed upload reports "stopped" before "complete", while a successful one reports only
      // "complete". The alert carries the service's own error text.
      EXPECT_EQ(run.delegate.events, (QStringList{"stopped", "complete"}));
      ASSERT_EQ(run.scope.presenter.alerts.size(), 1);
      EXPECT_EQ(run.scope.presenter.alerts[0].message, "YouTube upload failed");
      EXPECT_EQ(run.scope.presenter.alerts[0].informativeText, "backend error");
    }
  }
}

// A session that answers every PUT with 308 and the first byte only: the
// uploader tries again a bounded number of times, then says what it heard.
TEST(YouTubeUpload, AServiceThatNeverAdvancesEndsTheUploadWithAnAlert) {
  UploadRun run;
  // The Range header names the last byte held, so "bytes=0-0" means one byte is stored and the
  // next chunk must start at byte 1, whatever was sent.
  run.service.server.route("PUT", "/session", [](const FakeHttpRequest &) {
    return FakeHttpResponse{308, {{"Range", "bytes=0-0"}}, {}};
  });
  run.scope.presenter.answerAlertButton(0);
  ASSERT_TRUE(run.run());
  EXPECT_EQ(run.delegate.events, (QStringList{"stopped", "complete"}));
  EXPECT_FALSE(run.uploader->isUploading());
  // The first PUT moves to byte 1; the three that follow keep nothing.
  EXPECT_EQ(run.service.count("PUT", "content-range", "bytes 0-999/2500"), 1);
  // Moving from byte 0 to byte 1 is progress and costs no retry. Only the repeats of 1-1000 count
  // against the limit, and they must match it exactly.
  EXPECT_EQ(run.service.count("PUT", "content-range", "bytes 1-1000/2500"), VQYouTubeUploader::kMaxRetries);
  ASSERT_EQ(run.scope.presenter.alerts.size(), 1);
  EXPECT_EQ(run.scope.presenter.alerts[0].message, "YouTube upload failed");
  EXPECT_TRUE(run.scope.presenter.alerts[0].informativeText.contains("308 with Range \"bytes=0-0\""))
      << run.scope.presenter.alerts[0].informativeText.toStdString();
  // Nothing more is sent once the upload has ended.
  const qsizetype sent = run.service.server.requests.size();
  // The pause runs the event loop, so a retry timer still pending would fire and raise the request
  // count.
  QTest::qWait(50);
  EXPECT_EQ(run.service.server.requests.size(), sent);
}

TEST(YouTubeUpload, ExpiredTokenIsRefreshedOnce) {
  UploadRun run;
  run.service.validToken = "tok";
  // The service refuses the token once, in the middle of an otherwise normal upload. The movie
  // must still arrive whole, with later PUTs carrying the new token.
  run.service.expireTokenOnce = true;
  run.scope.presenter.answerAlertButton(1);
  ASSERT_TRUE(run.run());
  EXPECT_EQ(run.service.received, run.movie);
  // Test and uploader share the authorization object, so the refreshed token is visible here.
  EXPECT_EQ(run.auth->accessToken, "tok2");
  EXPECT_GE(run.service.count("PUT", "authorization", "Bearer tok2"), 1);
}

TEST(YouTubeUpload, PauseAndResumeContinueWhereTheServiceStopped) {
  UploadRun run;
  run.scope.presenter.answerAlertButton(1);
  bool paused = false;
  run.delegate.onProgress = [&](double done) {
    // pause() is a toggle. Without the flag, a later progress report would call it again and
    // resume the upload.
    if (!paused && done >= 1000) {
      paused = true;
      run.uploader->pause();
    }
  };
  run.uploader->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return paused; }, 5000));
  EXPECT_TRUE(run.uploader->isPaused());
  QTest::qWait(50);
  run.uploader->pause();
  EXPECT_FALSE(run.uploader->isPaused());
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.delegate.events.contains("complete"); }, 5000));
  EXPECT_EQ(run.service.received, run.movie);
  EXPECT_GE(run.service.count("PUT", "content-range", "bytes */2500"), 1);

  // Stopping is silent, and pausing an idle uploader does nothing.
  UploadRun stopped;
  stopped.uploader->start();
  // Stopping directly after the start, before the event loop has run, must leave nothing behind.
  // The wait below gives a late reply the chance to show itself as an event or an alert.
  stopped.uploader->stop();
  stopped.uploader->pause();
  QTest::qWait(100);
  EXPECT_FALSE(stopped.uploader->isUploading());
  EXPECT_FALSE(stopped.uploader->isPaused());
  EXPECT_TRUE(stopped.delegate.events.isEmpty());
  EXPECT_TRUE(stopped.scope.presenter.alerts.isEmpty());
}

TEST(YouTubeUpload, UnreadableMovieFailsBeforeAnyRequest) {
  UploadRun run;
  // The file vanishes after the uploader was built, so the failure must come from start() itself.
  // The checks follow without running the event loop, which means alert and events are delivered
  // before start() returns.
  QFile::remove(run.dir.filePath("movie.mov"));
  run.uploader->start();
  ASSERT_EQ(run.scope.presenter.alerts.size(), 1);
  EXPECT_TRUE(run.scope.presenter.alerts[0].message.startsWith("File can't be opened: "));
  EXPECT_EQ(run.delegate.events, (QStringList{"stopped", "complete"}));
  EXPECT_TRUE(run.service.server.requests.isEmpty());
}
