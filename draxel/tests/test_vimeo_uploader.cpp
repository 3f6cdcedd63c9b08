// The Vimeo streaming upload against a scripted service on 127.0.0.1: the
// exact requests, quota edges, resuming a short upload, the alert of each
// failure, a silent stop, and memory that stays flat while a big file goes.

#include "event_waits.h"
#include "export/VQVimeoUploader.h"

#include "document_test_support.h"
#include "fake_upload_services.h"
#include "kit/VQScriptedPresenter.h"

#include <QFile>
#include <QJsonObject>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Drives one Vimeo upload from start to outcome against a scripted service in the same process. A
// test changes the service or the presenter's answers first, starts the uploader, waits for the
// delegate's closing event and compares the recorded requests, alerts and progress. Members die in
// reverse order, so the uploader goes before the delegate it was given, the service it talks to
// and the folder with its file. Tests with several cases build a new run for each, because nothing
// here clears the recorded lists.
struct VimeoRun {
  ScriptedPresenterScope scope;
  QTemporaryDir dir;
  FakeVimeo service;
  RecordingUploadDelegate delegate{"Vimeo"};
  QByteArray movie;
  std::shared_ptr<VQServiceAuthorization> auth = std::make_shared<VQServiceAuthorization>();
  std::unique_ptr<VQVimeoUploader> uploader;

  explicit VimeoRun(QVariantMap metadata = {{"title", "Trailer"}}, int size = 3000) {
    // Each byte is i * 13 cut to eight bits, for example 4 at index 20 (260), and the pattern
    // repeats after 256 bytes. A tail sent from a wrong offset therefore differs unless the error
    // is a multiple of 256. Size 0 leaves an empty file for tests that resize it themselves.
    for (int i = 0; i < size; ++i) movie += char(i * 13);
    QFile f(dir.filePath("movie.mov"));
    f.open(QIODevice::WriteOnly);
    f.write(movie);
    f.close();
    auth->accessToken = "vtok";
    uploader = std::make_unique<VQVimeoUploader>(QUrl::fromLocalFile(f.fileName()), auth, nullptr);
    uploader->setMetadata(metadata);
    uploader->setDelegate(&delegate);
  }
  // Waits for the first entry in the delegate's events and returns false after five seconds
  // without one. Progress is recorded apart from the events and does not end the wait. A silent
  // stop gives no event, so it cannot be awaited here.
  bool run() {
    uploader->start();
    return spinUntil([&] { return !delegate.events.isEmpty(); }, 5000);
  }
  QStringList alertMessages() const {
    QStringList messages;
    for (const VQAlert &a : scope.presenter.alerts) messages << a.message + " / " + a.informativeText;
    return messages;
  }
};
} // namespace

TEST(VimeoUpload, SendsTicketFileCheckCompletionAndMetadataExactly) {
  VimeoRun run({{"title", "Cats & Dogs = 2+2"}, {"save", 1}});
  run.scope.presenter.answerAlertButton(0);
  ASSERT_TRUE(run.run());
  EXPECT_EQ(run.delegate.events, QStringList{"complete"});
  EXPECT_FALSE(run.uploader->isUploading());
  EXPECT_EQ(run.service.held, run.movie);

  const QList<FakeHttpRequest> &all = run.service.server.requests;
  QStringList order;
  for (const FakeHttpRequest &r : all) order << QString::fromLatin1(r.method + ' ' + r.target);
  // Both PUTs go to the same address: the first carries the file, the second is an empty check of
  // what has arrived. Completion has to wait for that check, and the metadata for completion,
  // whose answer must carry a Location or the upload fails.
  EXPECT_EQ(order, (QStringList{"POST /me/videos?type=streaming", "PUT /upload/t1", "PUT /upload/t1",
                                "DELETE /me/videos/t1/complete", "PATCH /videos/4242"}));
  for (const FakeHttpRequest &r : all) EXPECT_EQ(r.headers.value("authorization"), "Bearer vtok") << r.method.data();
  EXPECT_EQ(all[0].bodySize, 0);
  EXPECT_EQ(all[1].headers.value("content-length"), "3000");
  EXPECT_EQ(all[1].headers.value("content-type"), "video/mp4");
  EXPECT_FALSE(all[1].headers.contains("content-range"));
  EXPECT_EQ(all[2].headers.value("content-length"), "0");
  EXPECT_EQ(all[2].headers.value("content-range"), "bytes */*");
  EXPECT_EQ(all[4].headers.value("content-type"), "application/x-www-form-urlencoded");
  // The title's "&", "=" and "+" stay inside its field; no privacy: "nobody".
  EXPECT_EQ(all[4].body, "name=Cats%20%26%20Dogs%20%3D%202%2B2&description=Made%20in%20Velmora&privacy.view=nobody");
  EXPECT_EQ(run.uploader->ticketID(), "t1");

  // Checked first because last() must not be called on an empty list. The values are byte counts,
  // not fractions, and equal neighbours pass the sorted check.
  ASSERT_FALSE(run.delegate.progress.isEmpty());
  EXPECT_EQ(run.delegate.progress.last(), 3000);
  EXPECT_TRUE(std::is_sorted(run.delegate.progress.begin(), run.delegate.progress.end()));
  ASSERT_EQ(run.scope.presenter.alerts.size(), 1);
  const VQAlert &link = run.scope.presenter.alerts[0];
  EXPECT_EQ(link.message, "Video uploaded to Vimeo");
  EXPECT_EQ(link.informativeText, "https://video.example/4242");
  EXPECT_EQ(link.buttons, (QStringList{"View on Vimeo", "View File", "OK"}));
  EXPECT_EQ(run.scope.presenter.openedUrls, QList<QUrl>{QUrl("https://video.example/4242")});

  // A chosen privacy goes as it is.
  VimeoRun privacy({{"title", "x"}, {"privacy", "contacts"}});
  ASSERT_TRUE(privacy.run());
  EXPECT_TRUE(privacy.service.requestsOf("PATCH").value(0).body.endsWith("&privacy.view=contacts"));
  EXPECT_EQ(privacy.scope.presenter.alerts.value(0).buttons, (QStringList{"View on Vimeo", "OK"}));
}

TEST(VimeoUpload, QuotaEdges) {
  // Free space equal to the file is enough: 3000 for 3000 bytes uploads, 2999 does not. An absent
  // number blocks the upload while a negative one lets it through, so the two must not be treated
  // alike. 9.0e15 is far beyond 32 bits yet below 2^53, so a double holds it exactly.
  struct Case {
    const char *what;
    QJsonValue free;
    bool uploads;
  } cases[] = {{"exactly the file", 3000, true},          {"one byte short", 2999, false},
               {"no free space given", QJsonValue(), false}, {"negative free space", -5, true},
               {"huge free space", 9.0e15, true}};
  for (const Case &c : cases) {
    VimeoRun run;
    run.service.setFreeSpace(c.free);
    ASSERT_TRUE(run.run()) << c.what;
    EXPECT_EQ(run.service.held == run.movie, c.uploads) << c.what;
    if (!c.uploads) {
      EXPECT_EQ(run.delegate.events, QStringList{"stopped"}) << c.what;
      EXPECT_EQ(run.alertMessages(),
                QStringList{"Not enough space / Your Vimeo account quota would be exceeded by uploading this file"})
          << c.what;
      // A refusal comes before any of the file is sent. The exact request list above has no quota
      // request, so the figure has to come with the ticket's answer.
      EXPECT_TRUE(run.service.requestsOf("PUT").isEmpty()) << c.what;
    }
  }
}

TEST(VimeoUpload, AShortUploadIsResumedFromWhatTheServiceHolds) {
  VimeoRun run;
  run.service.shortBy = 1000;
  ASSERT_TRUE(run.run());
  EXPECT_EQ(run.delegate.events, QStringList{"complete"});
  EXPECT_EQ(run.service.held, run.movie);
  const QList<FakeHttpRequest> puts = run.service.requestsOf("PUT");
  ASSERT_EQ(puts.size(), 4); // file, check, missing tail, check
  EXPECT_EQ(puts[2].headers.value("content-range"), "bytes 2000-2999/3000");
  EXPECT_EQ(puts[2].headers.value("content-length"), "1000");
  EXPECT_EQ(puts[2].body, run.movie.mid(2000));
  // Progress counts the whole file, so the resumed tail carries on from 2000 and ends at 3000, not
  // at 1000.
  EXPECT_EQ(run.delegate.progress.last(), 3000);

  // A 308 without a Range, or with one that does not start at the first
  // byte, holds nothing known: the file goes again from its start, until the
  // file's bytes have gone twice, and the upload is never reported as done.
  for (const QByteArray &answer : {QByteArray(), QByteArray("bytes=5-3000")}) {
    SCOPED_TRACE(answer.toStdString());
    VimeoRun noRange;
    noRange.service.server.route("PUT", "/upload/t1", [answer](const FakeHttpRequest &r) {
      // File sends get 200 and checks get a 308 with no usable range, so 0 bytes count as held
      // after each try. The 6000 in the alert is 3000 + 3000.
      if (r.headers.value("content-range") != "bytes */*") return FakeHttpResponse{200, {}, {}};
      return answer.isEmpty() ? FakeHttpResponse{308, {}, {}} : FakeHttpResponse{308, {{"Range", answer}}, {}};
    });
    ASSERT_TRUE(noRange.run());
    EXPECT_EQ(noRange.delegate.events, QStringList{"stopped"});
    ASSERT_EQ(noRange.scope.presenter.alerts.size(), 1);
    EXPECT_EQ(noRange.alertMessages()[0],
              "vimeo upload error / The service kept only 0 of 3000 bytes after 6000 bytes were sent.");
    EXPECT_TRUE(noRange.service.requestsOf("DELETE").isEmpty());
    int fileSends = 0;
    for (const FakeHttpRequest &put : noRange.service.requestsOf("PUT"))
      if (put.headers.value("content-range") != "bytes */*") {
        EXPECT_EQ(put.bodySize, 3000);
        ++fileSends;
      }
    EXPECT_EQ(fileSends, 2);
  }
}

TEST(VimeoUpload, EachFailureEndsInItsAlert) {
  struct Case {
    const char *what;
    std::function<void(FakeVimeo &)> spoil;
    QString alert; // message, and the text when it is fixed
    int putsAnsweredNormally = 0;
  } cases[] = {
      {"ticket refused", [](FakeVimeo &s) { s.overrides.insert("POST /me/videos", {500, {}, {}}); }, "vimeo upload error / "},
      {"ticket is an array", [](FakeVimeo &s) { s.overrides.insert("POST /me/videos", {200, {}, "[1,2,3]"}); },
       "vimeo upload error / Couldn't parse JSON data from vimeo server"},
      {"ticket is no JSON", [](FakeVimeo &s) { s.overrides.insert("POST /me/videos", {200, {}, "<html>"}); },
       "vimeo upload error / Couldn't parse JSON data from vimeo server"},
      {"empty upload link", [](FakeVimeo &s) { s.ticket["upload_link_secure"] = ""; }, "vimeo upload error / no ticket"},
      {"no ticket id", [](FakeVimeo &s) { s.ticket.remove("ticket_id"); }, "vimeo upload error / no ticket"},
      {"plain http upload link", [](FakeVimeo &s) { s.ticket["upload_link_secure"] = "http://upload.example/t1"; },
       "vimeo upload error / The service gave no secure upload address."},
      {"file PUT 500", [](FakeVimeo &s) { s.overrides.insert("PUT /upload/t1", {500, {}, {}}); }, "vimeo upload error / "},
      {"file PUT 501", [](FakeVimeo &s) { s.overrides.insert("PUT /upload/t1", {501, {}, {}}); },
       "vimeo upload error / 501: malformed request"},
      {"file PUT 204", [](FakeVimeo &s) { s.overrides.insert("PUT /upload/t1", {204, {}, {}}); },
       "vimeo upload error / something went wrong here"},
      {"check answers 200", [](FakeVimeo &s) {
         // This route answers the check as well as the file. A 200 to the check is not taken as
         // proof that the file has arrived; the successful runs get a 308.
         s.server.route("PUT", "/upload/t1", [](const FakeHttpRequest &) { return FakeHttpResponse{200, {}, {}}; });
       }, "vimeo upload error / something went wrong here"},
      {"check answers 404", [](FakeVimeo &s) {
         s.server.route("PUT", "/upload/t1", [](const FakeHttpRequest &r) {
           return FakeHttpResponse{r.headers.value("content-range") == "bytes */*" ? 404 : 200, {}, {}};
         });
       }, "vimeo upload error / "},
      {"the service never holds it all", [](FakeVimeo &s) {
         s.server.route("PUT", "/upload/t1", [](const FakeHttpRequest &r) {
           // The end of the range is read as the number of bytes held, here 10. The file goes once
           // whole and once from byte 10, which makes 3000 + 2990 = 5990, and with still only 10
           // held the uploader gives up.
           return r.headers.value("content-range") == "bytes */*" ? FakeHttpResponse{308, {{"Range", "bytes=0-10"}}, {}}
                                                                : FakeHttpResponse{200, {}, {}};
         });
       }, "vimeo upload error / The service kept only 10 of 3000 bytes after 5990 bytes were sent."},
      {"completion refused", [](FakeVimeo &s) { s.overrides.insert("DELETE /me/videos/t1/complete", {500, {}, {}}); },
       "vimeo upload error / "},
      {"completion without Location", [](FakeVimeo &s) { s.overrides.insert("DELETE /me/videos/t1/complete", {201, {}, {}}); },
       "vimeo upload error / something went wrong here"},
      {"completion on another host", [](FakeVimeo &s) { s.ticket["complete_uri"] = "@evil.example/x"; },
       "vimeo upload error / The service gave no usable completion address."},
  };
  for (const Case &c : cases) {
    VimeoRun run;
    c.spoil(run.service);
    ASSERT_TRUE(run.run()) << c.what;
    EXPECT_EQ(run.delegate.events, QStringList{"stopped"}) << c.what;
    EXPECT_FALSE(run.uploader->isUploading()) << c.what;
    ASSERT_EQ(run.scope.presenter.alerts.size(), 1) << c.what;
    EXPECT_TRUE(run.alertMessages()[0].startsWith(c.alert)) << c.what << ": " << run.alertMessages()[0].toStdString();
    // A prefix ending in "/ " leaves the text open, so the text is at least required not to be
    // empty.
    if (c.alert.endsWith("/ ")) {
      EXPECT_FALSE(run.scope.presenter.alerts[0].informativeText.isEmpty()) << c.what;
    }
    EXPECT_TRUE(QFile::exists(run.dir.filePath("movie.mov"))) << c.what;
  }
  // A failed metadata update comes after the link was shown.
  VimeoRun run;
  // The video is already uploaded at this point, so the alert with the link stays first and the
  // failure adds a second one. The delegate still gets "stopped", not "complete".
  run.service.overrides.insert("PATCH /videos/4242", {400, {}, R"({"error":"bad"})"});
  ASSERT_TRUE(run.run());
  EXPECT_EQ(run.delegate.events, QStringList{"stopped"});
  ASSERT_EQ(run.scope.presenter.alerts.size(), 2);
  EXPECT_EQ(run.scope.presenter.alerts[0].message, "Video uploaded to Vimeo");
  EXPECT_EQ(run.scope.presenter.alerts[1].message, "vimeo: error updating metadata");
}

TEST(VimeoUpload, StopDuringTheFileIsSilent) {
  VimeoRun run({{"title", "big"}}, 0);
  QFile f(run.dir.filePath("movie.mov"));
  ASSERT_TRUE(f.resize(qint64(64) << 20));
  bool stopped = false;
  run.delegate.onProgress = [&](double) {
    // stop() is called from inside the uploader's own progress callback, so the uploader has to
    // cope with being re-entered there. The flag is set before the call, so a further progress
    // report does not stop it again.
    if (!stopped) stopped = true, run.uploader->stop();
  };
  run.uploader->start();
  ASSERT_TRUE(spinUntil([&] { return stopped; }, 10000));
  EXPECT_FALSE(run.uploader->isUploading());
  run.uploader->pause();
  EXPECT_FALSE(run.uploader->isPaused());
  // Late replies get 200 ms to arrive; no event, alert or completion request may follow from them.
  QTest::qWait(200);
  EXPECT_TRUE(run.delegate.events.isEmpty());
  EXPECT_TRUE(run.scope.presenter.alerts.isEmpty());
  EXPECT_TRUE(run.service.requestsOf("DELETE").isEmpty());
}

namespace {
// Reads one number from the process status, for example 1234 from "VmRSS: 1234 kB". Returns -1
// when the status cannot be opened or has no such line.
qint64 statusKiB(const char *field) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
  return -1;
}
} // namespace

// The file is streamed, not read whole: the peak grows far less than it.
TEST(VimeoUpload, A256MiBUploadKeepsMemoryFlat) {
  VimeoRun run({{"title", "big"}}, 0);
  const qint64 size = qint64(256) << 20;
  QFile f(run.dir.filePath("movie.mov"));
  ASSERT_TRUE(f.resize(size));
  run.service.setFreeSpace(double(size));
  run.service.server.route("PUT", "/upload/t1", [&](const FakeHttpRequest &r) {
    if (r.headers.value("content-range") == "bytes */*") return FakeHttpResponse{308, {{"Range", "bytes=0-" + QByteArray::number(size)}}, {}};
    EXPECT_EQ(r.bodySize, size);
    return FakeHttpResponse{200, {}, {}};
  });
  // Writing 5 sets the kernel's recorded peak back to the current resident size, so earlier use
  // does not hide growth. close() flushes the buffered write, so it must come before the baseline
  // is read.
  QFile reset("/proc/self/clear_refs");
  const bool peakReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
  reset.close();
  // After a reset the current size is the baseline. Without one it is the old peak, and only
  // growth beyond that shows.
  const qint64 before = statusKiB(peakReset ? "VmRSS:" : "VmHWM:");
  run.uploader->start();
  ASSERT_TRUE(spinUntil([&] { return !run.delegate.events.isEmpty(); }, 120000));
  EXPECT_EQ(run.delegate.events, QStringList{"complete"});
  const qint64 grown = statusKiB("VmHWM:") - before;
  std::printf("256 MiB upload: peak RSS grew by %lld KiB\n", (long long)grown);
  // The limit is 64 MiB, a quarter of the file, so holding the file whole in memory would exceed
  // it. The service runs in this process, so its buffers count too.
  EXPECT_LT(grown, 64 * 1024) << "peak RSS grew by " << grown << " KiB";
}
