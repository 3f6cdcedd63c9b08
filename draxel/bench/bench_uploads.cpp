// Uploads of a 1 GiB movie to a scripted service on 127.0.0.1 (its own
// thread, bodies counted, not hashed): the Vimeo uploader (ticket, one
// streamed PUT, check, completion, metadata) and the YouTube uploader
// (resumable, 8 MiB chunks), against a plain QNetworkAccessManager::put of
// the same QFile. Reported: wall time per upload and how far the peak RSS
// grew during it. VQ_BENCH_UPLOAD_MIB sets another file size.

#include "fake_http_server.h"

#include "export/VQServiceSignIn.h"
#include "export/VQVimeoUploader.h"
#include "export/VQYouTubeUploader.h"
#include "kit/VQScriptedPresenter.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {
QApplication &app() {
  static int argc = 1;
  static char name[] = "bench_uploads";
  static char *argv[] = {name, nullptr};
  static QApplication *instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *instance;
}

qint64 fileSize() {
  const int mib = qEnvironmentVariableIntValue("VQ_BENCH_UPLOAD_MIB");
  return qint64(mib > 0 ? mib : 1024) << 20;
}

// The movie: a sparse file, so every run reads the same bytes from memory.
const QString &moviePath() {
  static QTemporaryDir *dir = new QTemporaryDir;
  static const QString path = [] {
    const QString p = dir->filePath(QStringLiteral("movie.mov"));
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.resize(fileSize());
    return p;
  }();
  return path;
}

// The services' answers, served from a thread of their own.
void scriptServices(FakeHttpServer &server) {
  server.recordsBodies = false;
  const QByteArray size = QByteArray::number(fileSize());
  const QUrl base = server.url(QStringLiteral("/"));
  server.route("PUT", "/plain", [](const FakeHttpRequest &) { return FakeHttpResponse{200, {}, {}}; });
  // Vimeo: ticket, file and check, completion, metadata.
  server.route("POST", "/me/videos", [base](const FakeHttpRequest &) {
    const QJsonObject ticket{{"upload_link_secure", base.resolved(QUrl("/vimeo/t1")).toString()},
                             {"ticket_id", "t1"},
                             {"complete_uri", "/me/videos/t1"},
                             {"user", QJsonObject{{"upload_quota", QJsonObject{{"space", QJsonObject{{"free", 1e15}}}}}}}};
    return FakeHttpResponse{200, {}, QJsonDocument(ticket).toJson()};
  });
  server.route("PUT", "/vimeo/t1", [size](const FakeHttpRequest &r) {
    if (r.headers.value("content-range") == "bytes */*") return FakeHttpResponse{308, {{"Range", "bytes=0-" + size}}, {}};
    return FakeHttpResponse{200, {}, {}};
  });
  server.route("DELETE", "/me/videos/t1", [](const FakeHttpRequest &) {
    return FakeHttpResponse{201, {{"Location", "/videos/1"}}, {}};
  });
  server.route("PATCH", "/videos/1", [](const FakeHttpRequest &) { return FakeHttpResponse{200, {}, "{}"}; });
  // YouTube: the insert opens a session whose chunks are taken as they come.
  server.route("POST", "/youtube", [base](const FakeHttpRequest &) {
    return FakeHttpResponse{200, {{"Location", base.resolved(QUrl("/session")).toEncoded()}}, {}};
  });
  server.route("PUT", "/session", [](const FakeHttpRequest &r) {
    const QByteArray range = r.headers.value("content-range"); // "bytes a-b/total"
    const QByteArray last = range.mid(6).split('/').first().split('-').last();
    if (last.toLongLong() + 1 == range.split('/').last().toLongLong()) return FakeHttpResponse{200, {}, R"({"id":"v1"})"};
    return FakeHttpResponse{308, {{"Range", "bytes=0-" + last}}, {}};
  });
}

FakeHttpServerThread &service() {
  static FakeHttpServerThread *s = new FakeHttpServerThread(scriptServices);
  return *s;
}

qint64 statusKiB(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
  return -1;
}

// Resets the peak, runs one upload to its end, and reports the peak's growth.
void measured(benchmark::State &state, const std::function<void(const std::function<void()> &done)> &upload) {
  app();
  moviePath();
  static VQScriptedPresenter presenter; // the link alerts answer at once
  VQPresenter::setShared(&presenter);
  qint64 grownKiB = 0;
  for (auto _ : state) {
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly)) reset.write("5");
    reset.close();
    const qint64 before = statusKiB("VmRSS:");
    QEventLoop loop;
    upload([&] { loop.quit(); });
    loop.exec();
    grownKiB = std::max(grownKiB, statusKiB("VmHWM:") - before);
  }
  state.counters["peak_rss_growth_MiB"] = double(grownKiB) / 1024.0;
  state.counters["MiB/s"] = benchmark::Counter(double(fileSize() >> 20) * double(state.iterations()), benchmark::Counter::kIsRate);
}

struct DoneDelegate : VQExportUploaderDelegate {
  std::function<void()> done;
  bool failed = false;
  void uploadComplete(VQUploader *) override { done(); }
  void uploadStopped(VQUploader *) override {
    failed = true;
    done();
  }
};

std::shared_ptr<VQServiceAuthorization> authorization() {
  auto auth = std::make_shared<VQServiceAuthorization>();
  auth->accessToken = QStringLiteral("tok");
  return auth;
}
} // namespace

static void BM_PlainPut(benchmark::State &state) {
  QNetworkAccessManager network;
  measured(state, [&](const std::function<void()> &done) {
    auto *file = new QFile(moviePath());
    file->open(QIODevice::ReadOnly);
    QNetworkRequest request(service().url(QStringLiteral("/plain")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("video/mp4"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    QNetworkReply *reply = network.put(request, file);
    QObject::connect(reply, &QNetworkReply::finished, [reply, file, done] {
      reply->deleteLater();
      delete file;
      done();
    });
  });
}

// One upload by a service's own uploader, its API pointed at the scripted service.
template <class Uploader>
void uploadWith(benchmark::State &state, const char *apiVariable, const QString &apiPath) {
  qputenv(apiVariable, service().url(apiPath).toEncoded());
  DoneDelegate delegate;
  std::unique_ptr<Uploader> uploader;
  measured(state, [&](const std::function<void()> &done) {
    delegate.done = done;
    uploader = std::make_unique<Uploader>(QUrl::fromLocalFile(moviePath()), authorization(), nullptr);
    uploader->setMetadata({{"title", "bench"}});
    uploader->setDelegate(&delegate);
    uploader->start();
  });
  if (delegate.failed) state.SkipWithError("the upload failed");
  qunsetenv(apiVariable);
}

static void BM_VimeoUpload(benchmark::State &state) { uploadWith<VQVimeoUploader>(state, "VELMORA_VIMEO_API_URL", QString()); }

// 8 MiB chunks, the uploader's own size.
static void BM_YouTubeUpload8MiB(benchmark::State &state) {
  uploadWith<VQYouTubeUploader>(state, "VELMORA_YOUTUBE_API_URL", QStringLiteral("/youtube"));
}

// The reference runs first and last, so a warming or loaded machine shows.
BENCHMARK(BM_PlainPut)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VimeoUpload)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YouTubeUpload8MiB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPut)->Name("BM_PlainPutAgain")->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
