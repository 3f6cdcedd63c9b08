// Drives File > Export… under an X server: "--export MOVIE DIR" makes a
// project, imports MOVIE, selects it, opens the export window from the File
// menu, chooses DIR/export.mov in the save panel, exports with the File
// pane's settings and saves screen shots of the window, its progress and
// its completion in DIR (a first export is stopped half way, the last one
// ends in the real completion alert), then checks the movie with ffprobe
// (DIR/ffprobe.json).
// "--sigterm-export MOVIE DIR" starts that export and says "export under
// way" on standard output once it is; the SIGTERM its caller then sends
// ends the run as it ends velmora's.
// "--upload MOVIE DIR" shows the signed-in YouTube and Vimeo panes, then
// exports on the YouTube tab and uploads to a slowed scripted service on
// 127.0.0.1, with shots of the upload under way and of its end.
// Exit status 0 when all holds.

#include "driver_checks.h"
#include "fake_http_server.h"

#include "document/VQDocument.h"
#include "export/VQExportFileViewController.h"
#include "export/VQExportServiceViewController.h"
#include "export/VQExportWindowController.h"
#include "export/VQYouTubeUploader.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQLibrary.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQApplication.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQStartup.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "viewer/VQGLSharing.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <unistd.h>

using driver::check;
using driver::spinUntil;

namespace {
void saveScreen(const QString &folder, const char *name) {
  QScreen *screen = QGuiApplication::primaryScreen();
  const QImage shot = screen ? screen->grabWindow(0).toImage() : QImage();
  check(!shot.isNull() && shot.save(QDir(folder).filePath(QString::fromLatin1(name))), name);
}

// ffprobe's view of the movie: its streams' codec names, saved beside it.
QStringList probedCodecs(const QString &movie, const QString &folder) {
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-of", "json", "-show_streams", "-show_format", movie});
  if (!probe.waitForFinished(30000)) return {};
  const QByteArray json = probe.readAllStandardOutput();
  QFile out(QDir(folder).filePath(QStringLiteral("ffprobe.json")));
  if (out.open(QIODevice::WriteOnly)) out.write(json);
  QStringList codecs;
  for (const QJsonValue &stream : QJsonDocument::fromJson(json).object().value("streams").toArray())
    codecs << stream.toObject().value("codec_name").toString();
  return codecs;
}

// Makes a project with MOVIE selected, opens File > Export… and runs
// inWindow inside the export window's own loop. inWindow returns false when
// the program quit (its loops have ended) rather than the scenario.
int exportScenario(VQApplication &app, const QString &movie,
                   const std::function<bool(VQExportWindowController &, VQScriptedPresenter &)> &inWindow) {
  VQScriptedPresenter presenter;
  VQPresenter::setShared(&presenter);
  VQSingleInstance instance;
  VQStartup::Session session(app, {}, instance);
  session.launch();
  VQWelcomeCtrl &welcome = *session.delegate().welcomeCtrl();
  check(spinUntil([&] { return welcome.window()->isVisible(); }), "the welcome window shows at start");
  welcome.chooseButton()->click();
  VQDocument *document = nullptr;
  check(spinUntil([&] { return (document = session.frontEnd().documentAt(0)) && windowControllerOf(*document); }),
        "Create Project makes a project");
  if (!document) return 1;
  VQProjectWindow *projectWindow = windowControllerOf(*document)->projectWindow();
  projectWindow->resize(1500, 900);
  const auto root = [&] { return document->story()->library() ? document->story()->library()->rootNode() : nullptr; };
  document->importAssetsFromURLs({QUrl::fromLocalFile(movie)}, root(), -1, nullptr, std::nullopt);
  VQStoryNodePtr node;
  const QString name = QFileInfo(movie).completeBaseName();
  check(spinUntil([&] { return bool(node = driver::findMovieNode(root(), name)); }), "the movie is imported");
  if (!node) return 1;
  document->selectNodes({node}, nullptr, true, QStringLiteral("selected.storyNode"));
  spinUntil([&] { return driver::importsSettled(*document); });

  VQExportWindowController &exporter = VQExportWindowController::sharedExporter();
  bool programQuit = false;
  // The window runs its own loop: the scenario goes on inside it.
  QTimer::singleShot(0, [&] {
    check(spinUntil([&] { return exporter.window()->isVisible(); }), "File > Export… opens the export window");
    exporter.window()->resize(1100, 760);
    exporter.window()->move(200, 60);
    spinUntil([] { return false; }, 800);
    programQuit = !inWindow(exporter, presenter);
    if (!programQuit) exporter.closePressed();
  });
  QAction *item = projectWindow->menuAction(QStringLiteral("exportSelection:"));
  check(item != nullptr, "the File menu has Export…");
  if (item) item->trigger();
  if (programQuit) {
    VQPresenter::setShared(nullptr);
    std::fflush(nullptr);
    return driver::failures ? 1 : 0;
  }
  // The project holds an unsaved import: leave without the question to save it.
  std::fflush(nullptr);
  _exit(driver::failures ? 1 : 0);
}

// Shoots the first modal alert that shows, then answers it with OK.
void shootAndAnswerAlert(const QString &folder, const char *name, bool *answered) {
  auto *poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, folder, name, answered] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    poll->stop();
    poll->deleteLater();
    QTimer::singleShot(800, box, [box, folder, name, answered] {
      saveScreen(folder, name);
      for (QAbstractButton *button : box->buttons())
        if (button->text() == QLatin1String("OK")) button->click();
      *answered = true;
    });
  });
  poll->start(50);
}

// The File pane: a stopped export, then one that completes with the real
// alert, and the movie read back.
void fileExport(VQExportWindowController &exporter, VQScriptedPresenter &presenter, const QString &folder) {
  const QString output = QDir(folder).filePath(QStringLiteral("export.mov"));
  QFile::remove(output);
  saveScreen(folder, "export_window.png");
  presenter.answerSavePanel(output);
  exporter.fileCtrl()->pathPressed();
  QProgressBar *bar = exporter.progress(VQExportWindowController::File);
  exporter.exportButton()->click();
  check(spinUntil([&] { return bar->isVisible() && bar->value() >= 20; }), "the first export runs");
  exporter.stopButton(VQExportWindowController::File)->click();
  spinUntil([] { return false; }, 800);
  saveScreen(folder, "export_stopped.png");
  check(exporter.status().value(0) == QLatin1String("File export stopped"), "Stop leaves \"File export stopped\"");
  check(!QFileInfo::exists(output), "a stopped export leaves no movie");

  // The completion alert as the user sees it.
  bool answered = false;
  VQPresenter::setShared(nullptr);
  shootAndAnswerAlert(folder, "export_done_alert.png", &answered);
  exporter.exportButton()->click();
  check(spinUntil([&] { return bar->isVisible() && bar->value() > 0; }), "progress shows");
  spinUntil([&] { return bar->value() >= 30; });
  saveScreen(folder, "export_progress.png");
  check(spinUntil([&] { return answered; }, 300000), "the export completes with its alert");
  VQPresenter::setShared(&presenter);
  spinUntil([] { return false; }, 800);
  saveScreen(folder, "export_done.png");
  check(exporter.status().value(0) == QLatin1String("File export complete"), "the line says the export is complete");
  const QStringList codecs = probedCodecs(output, folder);
  check(codecs.contains("h264") && codecs.contains("aac"), "ffprobe reads an H.264 and AAC movie");
}

// An export under way, then nothing until the program quits.
bool exportUntilQuit(VQExportWindowController &exporter, VQScriptedPresenter &presenter, const QString &folder) {
  presenter.answerSavePanel(QDir(folder).filePath(QStringLiteral("export.mov")));
  exporter.fileCtrl()->pathPressed();
  QProgressBar *bar = exporter.progress(VQExportWindowController::File);
  exporter.exportButton()->click();
  check(spinUntil([&] { return bar->isVisible() && bar->value() >= 5; }, 300000), "the export runs");
  std::puts(driver::failures ? "export did not start" : "export under way");
  std::fflush(stdout);
  QEventLoop untilQuit;
  untilQuit.exec();
  return false;
}

// A resumable-upload service that takes a quarter of a second per chunk,
// so the upload can be seen under way.
void slowYouTube(FakeHttpServer &server) {
  const QUrl session = server.url(QStringLiteral("/session"));
  server.route("POST", "/upload", [session](const FakeHttpRequest &) {
    return FakeHttpResponse{200, {{"Location", session.toEncoded()}}, {}};
  });
  server.route("PUT", "/session", [](const FakeHttpRequest &r) {
    QThread::msleep(250);
    const QByteArray range = r.headers.value("content-range"); // "bytes a-b/total"
    const QByteArray last = range.mid(6).split('/').first().split('-').last();
    if (last.toLongLong() + 1 == range.split('/').last().toLongLong()) return FakeHttpResponse{200, {}, R"({"id":"v1"})"};
    return FakeHttpResponse{308, {{"Range", "bytes=0-" + last}}, {}};
  });
}

// The service panes signed in, then a YouTube export that uploads.
void uploadExport(VQExportWindowController &exporter, VQScriptedPresenter &presenter, const QString &folder) {
  FakeHttpServerThread service(slowYouTube);
  qputenv("VELMORA_YOUTUBE_API_URL", service.url(QStringLiteral("/upload")).toEncoded());
  qputenv("VELMORA_YOUTUBE_WATCH_URL", "https://video.example");
  const auto signedIn = [](const QString &name) {
    auto auth = std::make_shared<VQServiceAuthorization>();
    auth->service = name;
    auth->accessToken = QStringLiteral("tok");
    return auth;
  };
  exporter.vimeoPressed();
  exporter.storeAuthorization(signedIn(QStringLiteral("Vimeo")), QStringLiteral("Vimeo"), QStringLiteral("Ann"));
  spinUntil([] { return false; }, 500);
  saveScreen(folder, "export_vimeo.png");
  exporter.youtubePressed();
  exporter.storeAuthorization(signedIn(QStringLiteral("YouTube")), QStringLiteral("YouTube"));
  VQExportYouTubeViewController *pane = exporter.youTubeCtrl();
  pane->uploadButton()->setChecked(true);
  pane->videoFormatPopUp()->setCurrentIndex(5); // 640 x 360
  pane->resolutionChanged(pane->videoFormatPopUp());
  const QString output = QDir(folder).filePath(QStringLiteral("upload.mov"));
  QFile::remove(output);
  presenter.answerSavePanel(output);
  pane->pathPressed();
  spinUntil([] { return false; }, 500);
  saveScreen(folder, "export_youtube.png");
  // Small chunks, so the slowed service shows the bar moving.
  exporter.setUploaderFactory([](const QString &, const QUrl &file, const std::shared_ptr<VQExportAuthorization> &auth,
                                 QWidget *window) -> std::shared_ptr<VQUploader> {
    auto uploader = std::make_shared<VQYouTubeUploader>(file, std::dynamic_pointer_cast<VQServiceAuthorization>(auth), window);
    uploader->setChunkSize(64 << 10);
    return uploader;
  });
  exporter.exportButton()->click();
  QProgressBar *bar = exporter.progress(VQExportWindowController::YouTube);
  check(spinUntil([&] { return bar->value() > 60 && bar->value() < 90; }, 120000), "the upload fills the second half of the bar");
  saveScreen(folder, "export_uploading.png");
  check(spinUntil([&] { return exporter.status().value(2) == QLatin1String("YouTube upload complete"); }, 300000),
        "the upload completes");
  spinUntil([] { return false; }, 800);
  saveScreen(folder, "export_uploaded.png");
  check(!presenter.alerts.isEmpty() && presenter.alerts.last().message == QLatin1String("Video uploaded to YouTube"),
        "the closing alert offers the video");
}
} // namespace

int main(int argc, char **argv) {
  VQStartup::prepareEnvironment();
  VQApplication app(argc, argv);
  VQGLSharing::shareWithEngine();
  VQStartup::nameApplication();
  const QStringList arguments = app.arguments();
  const QString folder = arguments.value(3);
  if (arguments.value(1) == QLatin1String("--export") && arguments.size() == 4)
    return exportScenario(app, arguments.value(2), [&](VQExportWindowController &exporter, VQScriptedPresenter &presenter) {
      fileExport(exporter, presenter, folder);
      return true;
    });
  if (arguments.value(1) == QLatin1String("--sigterm-export") && arguments.size() == 4) {
    // The scenario's session has ended on its return, as velmora's does.
    const int status = exportScenario(app, arguments.value(2), [&](VQExportWindowController &exporter, VQScriptedPresenter &presenter) {
      return exportUntilQuit(exporter, presenter, folder);
    });
    VQStartup::finishRun();
    return status;
  }
  if (arguments.value(1) == QLatin1String("--upload") && arguments.size() == 4)
    return exportScenario(app, arguments.value(2), [&](VQExportWindowController &exporter, VQScriptedPresenter &presenter) {
      uploadExport(exporter, presenter, folder);
      return true;
    });
  std::fprintf(stderr, "usage: %s --export|--upload|--sigterm-export MOVIE DIR\n", argv[0]);
  return 2;
}
