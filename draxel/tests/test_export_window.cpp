// The export window offscreen: the panes' settings and names, the custom
// size with its locked aspect, the destination check, the enabling of Export
// and Cancel, status lines, progress with the time left, completion, the
// hand-over to an uploader (a recording double), a whole export that uploads
// through the real uploaders to scripted services, uploads that fail, a full
// disk, names refused, and the old movie going to the Trash.

#include "export/VQExportConstants.h"
#include "export/VQExportFacebookViewController.h"
#include "export/VQExportFileViewController.h"
#include "export/VQExportServiceViewController.h"
#include "export/VQExportWindowController.h"
#include "export/VQMovieFileReplacement.h"
#include "export/VQServiceSignIn.h"
#include "export/VQVimeoUploader.h"
#include "export/VQYouTubeUploader.h"

#include "coded_timeline.h"
#include "document_test_support.h"
#include "fake_upload_services.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQLibrary.h"
#include "timeline_model/VQTimelineModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace {
// HOME in a scratch folder, so the videos folder the panes propose is ours;
// made at once, or left for the panes to make.
struct ScratchHome {
  QTemporaryDir dir;
  QByteArray oldHome = qgetenv("HOME");
  QString videos;
  explicit ScratchHome(bool makeVideos = true) {
    qputenv("HOME", dir.path().toLocal8Bit());
    videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    EXPECT_TRUE(videos.startsWith(dir.path())) << videos.toStdString();
    if (makeVideos) QDir().mkpath(videos);
  }
  ~ScratchHome() { qputenv("HOME", oldHome); }
  QString movies(const QString &name = {}) const { return QDir(videos).filePath(name); }
};

void pump() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

void touch(const QString &path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("x");
}

struct Authorization : VQExportAuthorization {
  bool can = true;
  bool canAuthorize() const override { return can; }
};

struct RecordingUploader : VQUploader {
  QString service;
  QUrl file;
  int starts = 0, stops = 0;
  bool uploading = false;
  void start() override { ++starts, uploading = true; }
  void stop() override { ++stops, uploading = false; }
  bool isUploading() const override { return uploading; }
};

// A one-second coded movie, small enough to render at once.
coded_movie::Recipe smallRecipe() {
  coded_movie::Recipe r;
  r.width = 64, r.height = 36, r.fps = 30, r.frames = 30, r.gop = 10, r.bFrames = 0;
  return r;
}

const QStringList kSettingsKeys = {
    "name.valid", "overwrite", "title", "upload", "login", "password", "save", "path", "video",
    "audio", "privacy", "category", "video.size.x", "video.size.y", "video.format.index", "video.framerate",
    "video.codec", "video.quality", "video.bitrate", "audio.channels", "audio.samplerate", "audio.codec",
    "audio.quality", "audio.encoding", "audio.bitrate"};
} // namespace

TEST(ExportWindowPanes, FileSettingsAndNames) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  VQExportFileViewController pane;
  pane.setFrameRate(29.97);
  pane.initTitles("Trailer", "Film-Trailer");
  EXPECT_EQ(pane.fpsLabel()->text(), "29.97 fps");
  // The name given at creation stays until the user changes it.
  EXPECT_EQ(pane.pathLabel()->text(), home.movies("Velmora-Movie.mov"));

  QVariantMap s = pane.getSettings();
  QStringList keys = s.keys();
  QStringList expected = kSettingsKeys;
  keys.sort(), expected.sort();
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(s["name.valid"], true);
  EXPECT_EQ(s["video.codec"], VQVideoCodecType::H264);
  EXPECT_EQ(s["video.size.y"].toDouble(), 1080);
  EXPECT_EQ(s["video.bitrate"].toDouble(), 10e6); // "Better"
  EXPECT_EQ(s["audio.samplerate"].toDouble(), 48000);
  EXPECT_EQ(s["audio.bitrate"].toInt(), 256000);

  struct Case {
    QString typed, file;
  } cases[] = {{"Trailer", "Trailer.mov"}, {"clip.mp4", "clip.mov"}, {"Take 2.5 final", "Take 2.mov"}, {"A.MOV", "A.MOV"}};
  for (const Case &c : cases) {
    pane.nameField()->setText(c.typed);
    s = pane.getSettings();
    EXPECT_EQ(s["name.valid"], true) << c.typed.toStdString();
    EXPECT_EQ(s["title"].toString(), c.typed);
    EXPECT_EQ(s["path"].toString(), home.movies(c.file));
  }
  // An emptied name is refused without a word.
  pane.nameField()->setText("");
  EXPECT_EQ(pane.getSettings()["name.valid"], false);
  EXPECT_EQ(pane.nameField()->text(), "A.MOV");
  EXPECT_TRUE(scope.presenter.alerts.isEmpty());

  // An existing file: Cancel keeps the old name, Replace allows overwriting.
  touch(home.movies("Cut.mov"));
  pane.nameField()->setText("Cut");
  scope.presenter.answerAlertButton(1);
  EXPECT_EQ(pane.getSettings()["name.valid"], false);
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(scope.presenter.alerts[0].message, "\"Cut.mov\" already exists. Do you want to replace it?");
  EXPECT_EQ(scope.presenter.alerts[0].buttons, (QStringList{"Replace", "Cancel"}));
  EXPECT_EQ(scope.presenter.alerts[0].windowTitle, "Export Movie");
  EXPECT_EQ(pane.nameField()->text(), "A.MOV");
  pane.nameField()->setText("Cut");
  scope.presenter.answerAlertButton(0);
  s = pane.getSettings();
  EXPECT_EQ(s["name.valid"], true);
  EXPECT_EQ(s["overwrite"], true);

  // A save panel's "movie.mp4" keeps its extension; the title drops it.
  scope.presenter.answerSavePanel(home.dir.filePath("elsewhere/movie.mp4"));
  pane.pathPressed();
  EXPECT_EQ(scope.presenter.savePanels.last().title, "Location to save movie file");
  s = pane.getSettings();
  EXPECT_EQ(s["path"].toString(), home.dir.filePath("elsewhere/movie.mp4"));
  EXPECT_EQ(s["title"].toString(), "movie");
}

TEST(ExportWindowPanes, FileQualityCodecsAndCustomSizes) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  VQExportFileViewController pane;
  pane.setFrameRate(25);
  // "Auto" leaves the preset's rate; "Custom" takes the field in Mbit/s.
  pane.videoQualityPopUp()->setCurrentIndex(4);
  EXPECT_EQ(pane.getVideoQuality(), "Auto");
  EXPECT_EQ(pane.getSettings()["video.bitrate"].toDouble(), 0);
  pane.videoQualityPopUp()->setCurrentIndex(5);
  pane.videoQualityChanged();
  EXPECT_TRUE(pane.videoBitRateTextField()->isEnabled());
  pane.videoBitRateTextField()->setText("8.0");
  EXPECT_EQ(pane.getSettings()["video.bitrate"].toDouble(), 8e6);
  // ProRes has no bit rate; back to H.264 the custom value returns.
  pane.videoCodecPopUp()->setCurrentIndex(2);
  pane.videoCodecChanged(pane.videoCodecPopUp());
  EXPECT_EQ(pane.basicVideoCodecPopUp()->currentIndex(), 2);
  EXPECT_TRUE(pane.videoBitRateTextField()->text().isEmpty());
  EXPECT_FALSE(pane.videoBitRateTextField()->isEnabled());
  pane.videoCodecPopUp()->setCurrentIndex(0);
  pane.videoCodecChanged(pane.videoCodecPopUp());
  EXPECT_EQ(pane.videoBitRateTextField()->text().toDouble(), 8.0);

  // "Custom 1000 x 562" from the project: both choosers show it.
  pane.setFormatNameStr("Custom 1000 x 562");
  pane.setAudioChannels(1);
  pane.viewWillAppear();
  EXPECT_EQ(pane.getVideoResolution(), QSizeF(1000, 562));
  EXPECT_EQ(pane.basicFormatCtrl()->getFormat(), "Custom 1000 x 562");
  EXPECT_EQ(pane.getSettings()["audio.channels"], 1);
  EXPECT_EQ(pane.basicAudioChannelsPopUp()->currentText(), "Mono");

  // Locked aspect: 1000 x 500, then width 1440 gives 720 in both choosers.
  VQVideoFormatCtrl *advanced = pane.videoFormatCtrl();
  advanced->setFormat("Custom 1000 x 500");
  pane.formatChanged(advanced->videoFormatPopUp());
  EXPECT_TRUE(pane.lockAspectButton()->isEnabled());
  EXPECT_EQ(pane.imageAspectRatioPopUp()->currentIndex(), 4); // 2:1 is none of the four
  pane.lockAspectButton()->setChecked(true);
  advanced->customWidthTextField()->setText("1440");
  pane.customFormatChanged(advanced->customWidthTextField());
  EXPECT_EQ(advanced->customHeightTextField()->text(), "720");
  EXPECT_EQ(pane.basicFormatCtrl()->customHeightTextField()->text(), "720");
  EXPECT_EQ(pane.getVideoResolution(), QSizeF(1440, 720));
  // Unlocked, 1280 x 720 is a preset: the aspect controls go off.
  pane.lockAspectButton()->setChecked(false);
  advanced->customWidthTextField()->setText("1280");
  pane.customFormatChanged(advanced->customWidthTextField());
  EXPECT_EQ(pane.basicFormatCtrl()->getFormat(), "Large (720p - HD)");
  EXPECT_FALSE(pane.imageAspectRatioPopUp()->isEnabled());

  // The audio reset returns to 48 kHz and the default bit rate.
  pane.audioSampleRatePopUp()->setCurrentIndex(0);
  pane.audioBitRatePopUp()->setCurrentIndex(0);
  pane.resetPressed(pane.audioResetButton());
  EXPECT_EQ(pane.audioSampleRatePopUp()->currentIndex(), 2);
  EXPECT_EQ(pane.audioBitRatePopUp()->currentText(), "256");
}

TEST(ExportWindowPanes, ServicePanes) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  VQExportVimeoViewController vimeo;
  vimeo.initTitles("Scene 4.mov", "Show-Scene 4");
  EXPECT_EQ(vimeo.shortTitle(), "Scene 4-Vimeo.mov");
  EXPECT_EQ(vimeo.longTitle(), "Show-Scene 4-Vimeo");
  vimeo.privacyPopUp()->setCurrentIndex(2);
  vimeo.audioChannelsPopUp()->setCurrentIndex(1);
  vimeo.videoFormatPopUp()->setCurrentIndex(3);
  vimeo.resolutionChanged(vimeo.videoFormatPopUp());
  QVariantMap s = vimeo.getSettings();
  EXPECT_EQ(s["privacy"], "password");
  EXPECT_EQ(s["password"], "");
  EXPECT_EQ(s["audio.channels"], 2);
  EXPECT_EQ(s["video.size.x"].toDouble(), 640);
  EXPECT_EQ(s["video.size.y"].toDouble(), 360);
  EXPECT_EQ(vimeo.videoFormatLabel()->text(), "640 x 360 pixels");
  EXPECT_EQ(s["audio.encoding"], "VBR");

  VQExportYouTubeViewController youTube;
  youTube.setFrameRate(60);
  youTube.videoFormatPopUp()->setCurrentIndex(2);
  youTube.videoQualityPopUp()->setCurrentIndex(0);
  s = youTube.getSettings();
  EXPECT_FALSE(s.contains("login"));
  EXPECT_EQ(s["category"], "Film & Animation");
  EXPECT_EQ(s["audio.bitrate"], 256000);
  EXPECT_EQ(s["video.codec"], VQVideoCodecType::H264);
  EXPECT_EQ(s["video.bitrate"].toDouble(), 20e6); // the 1080 preset, "Best"

  VQExportFacebookViewController facebook;
  EXPECT_EQ(facebook.getSettings()["path"].toString(), home.movies("Facebook-Movie.mov"));
  facebook.initTitles("Trailer", "Film-Trailer");
  s = facebook.getSettings();
  EXPECT_EQ(s["path"].toString(), home.movies("Trailer-Facebook.mov"));
  EXPECT_EQ(s["video.framerate"].toDouble(), 30.0);
  EXPECT_EQ(s["audio.samplerate"], 44100);
  EXPECT_EQ(s["audio.encoding"], "CBR");
  EXPECT_FALSE(s.contains("name.valid"));
  int signIns = 0;
  facebook.signInButton()->click();
  facebook.setSignInBlock([&] { ++signIns; });
  facebook.signInButton()->click();
  EXPECT_EQ(signIns, 1);
}

TEST(ExportWindowController, ControlsDestinationsAndProgress) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  VQExportWindowController window;
  window.setModalLoopEnabled(false);
  window.showWindow({{"title", "Trailer"}, {"longtitle", "Film-Trailer"}, {"duration", "00:00:10:00"},
                     {"video.framerate", 25.0}, {"audio.channels", 2}, {"video.format.name", "Large (720p - HD)"}});
  EXPECT_EQ(window.window()->windowTitle(), "Export Trailer");
  EXPECT_EQ(window.durationLabel()->text(), "00:00:10:00");
  for (auto t : {VQExportWindowController::File, VQExportWindowController::Vimeo})
    EXPECT_FALSE(window.progress(t)->isVisibleTo(window.window()));

  // Export by destination and sign-in; Cancel only while something runs.
  auto auth = std::make_shared<Authorization>();
  const struct {
    VQExportWindowController::Target target;
    bool signedIn, exportEnabled;
  } table[] = {
      {VQExportWindowController::File, false, true},      {VQExportWindowController::Vimeo, false, false},
      {VQExportWindowController::Vimeo, true, true},      {VQExportWindowController::YouTube, false, false},
      {VQExportWindowController::YouTube, true, true},    {VQExportWindowController::Facebook, true, false},
  };
  for (const auto &row : table) {
    window.setAuthorization(VQExportWindowController::Vimeo, row.signedIn ? auth : nullptr);
    window.setAuthorization(VQExportWindowController::YouTube, row.signedIn ? auth : nullptr);
    window.selectTarget(row.target);
    EXPECT_EQ(window.exportButton()->isEnabled(), row.exportEnabled) << row.target << " " << row.signedIn;
    EXPECT_FALSE(window.cancelButton()->isEnabled());
    EXPECT_TRUE(window.targetButton(row.target)->isChecked());
  }

  // Destination checks: a folder, then an existing file the user keeps.
  QVariantMap settings{{"name.valid", true}, {"overwrite", true}, {"path", home.movies()}};
  int handled = 0;
  window.exportWithSettings(settings, [&] { ++handled; });
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(scope.presenter.alerts[0].message, "Invalid export destination. Please select a file, not a directory.");
  touch(home.movies("old.mov"));
  settings["path"] = home.movies("old.mov");
  settings["overwrite"] = false;
  scope.presenter.answerAlertButton(1);
  window.exportWithSettings(settings, [&] { ++handled; });
  EXPECT_EQ(scope.presenter.alerts.last().message, "Export destination already exists");
  EXPECT_EQ(scope.presenter.alerts.last().buttons, (QStringList{"Overwrite", "Cancel"}));
  EXPECT_EQ(handled, 0);
  scope.presenter.answerAlertButton(0);
  window.exportWithSettings(settings, [&] { ++handled; });
  EXPECT_EQ(handled, 1);
  settings["path"] = home.dir.filePath("no/such/folder/a.mov");
  window.exportWithSettings(settings, [&] { ++handled; });
  EXPECT_EQ(scope.presenter.alerts.last().message, "Can't write to export destination");
  settings["name.valid"] = false;
  const int alerts = int(scope.presenter.alerts.size());
  window.exportWithSettings(settings, [&] { ++handled; });
  EXPECT_EQ(int(scope.presenter.alerts.size()), alerts);
  EXPECT_EQ(handled, 1);
  // The old movie is still there: nothing is emptied before rendering.
  EXPECT_EQ(QFileInfo(home.movies("old.mov")).size(), 1);

  // Status lines: three, then four once Facebook has one.
  pump();
  EXPECT_EQ(window.status().size(), 3);
  window.updateStatus("Facebook upload failed", VQExportWindowController::Facebook);
  pump();
  EXPECT_EQ(window.statusLabel()->text(), "\n\n\nFacebook upload failed");

  // The time left appears after two seconds, on the injected clock.
  double now = 100;
  window.setClock([&] { return now; });
  window.selectTarget(VQExportWindowController::File);
  window.window()->show();
  window.progress(VQExportWindowController::File)->show();
  window.updateProgressIndicator(window.progress(VQExportWindowController::File), 0, 100);
  pump();
  EXPECT_EQ(window.progressText(0), "0%");
  now = 100.0 + 8.7;
  EXPECT_EQ(window.progressText(42), "42%, 0:12 left");

  // Completion of a file export: the line, the alert and "View Movie".
  scope.presenter.answerAlertButton(0);
  window.finishFileExport({{"path", home.movies("done.mov")}});
  pump();
  EXPECT_EQ(window.status()[0], "File export complete");
  EXPECT_EQ(scope.presenter.alerts.last().message, "File export complete");
  EXPECT_EQ(scope.presenter.alerts.last().buttons, (QStringList{"View Movie", "OK"}));
  ASSERT_FALSE(scope.presenter.openedUrls.isEmpty());
  EXPECT_EQ(scope.presenter.openedUrls.last(), QUrl::fromLocalFile(home.movies("done.mov")));
  EXPECT_FALSE(window.progress(VQExportWindowController::File)->isVisibleTo(window.window()));
  EXPECT_EQ(window.progressLabel()->text(), "0%");
}

TEST(ExportWindowController, HandOverToAnUploader) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  VQExportWindowController window;
  window.setModalLoopEnabled(false);
  window.showWindow({{"title", "Trailer"}, {"longtitle", "Film-Trailer"}, {"video.framerate", 25.0}});
  std::shared_ptr<RecordingUploader> made;
  window.setUploaderFactory([&](const QString &service, const QUrl &file, const std::shared_ptr<VQExportAuthorization> &,
                                QWidget *) {
    made = std::make_shared<RecordingUploader>();
    made->service = service;
    made->file = file;
    return made;
  });
  const QString movie = home.movies("up.mov");
  const QVariantMap settings{{"path", movie}, {"upload", 1}, {"title", "up"}};

  // No file, then no sign-in: alerts, no uploader.
  window.uploadToYouTube(settings);
  EXPECT_EQ(scope.presenter.alerts.last().message, "Movie file not found");
  touch(movie);
  window.uploadToYouTube(settings);
  EXPECT_EQ(scope.presenter.alerts.last().message, "Login Required");
  EXPECT_EQ(scope.presenter.alerts.last().informativeText, "Please sign in to YouTube before exporting");
  EXPECT_FALSE(made);

  // Signed in: one uploader with the settings, the bar from 50 to 100.
  auto auth = std::make_shared<Authorization>();
  window.setAuthorization(VQExportWindowController::YouTube, auth);
  window.selectTarget(VQExportWindowController::YouTube);
  window.window()->show();
  window.progress(VQExportWindowController::YouTube)->show();
  window.uploadToYouTube(settings);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->service, "YouTube");
  EXPECT_EQ(made->file, QUrl::fromLocalFile(movie));
  EXPECT_EQ(made->metadata(), settings);
  EXPECT_EQ(made->starts, 1);
  EXPECT_EQ(made->delegate(), &window);
  window.uploadToYouTube(settings); // one uploader per service
  EXPECT_EQ(made->starts, 1);
  window.updateProgress(0, 1000, "YouTube");
  pump();
  EXPECT_EQ(window.progress(VQExportWindowController::YouTube)->value(), 50);
  EXPECT_EQ(window.status()[2], "YouTube upload: 0%");
  window.updateProgress(1000, 1000, "YouTube");
  pump();
  EXPECT_EQ(window.progress(VQExportWindowController::YouTube)->value(), 100);
  window.uploadComplete(made.get());
  pump();
  EXPECT_EQ(window.status()[2], "YouTube upload complete");
  EXPECT_FALSE(window.uploader(VQExportWindowController::YouTube));
  // A late report from the released uploader changes nothing.
  window.uploadStopped(made.get());
  pump();
  EXPECT_EQ(window.status()[2], "YouTube upload complete");
}

// The whole road to a service: Export on the YouTube or Vimeo tab renders a
// coded timeline, hands the movie to the real uploader, which sends it to a
// scripted service on 127.0.0.1; rendering fills the first half of the bar,
// the upload the second, and the run ends with the link and
// "<service> upload complete".
TEST(ExportWindowUploads, ExportOnAServiceTabRendersThenUploads) {
  using Target = VQExportWindowController::Target;
  struct Row {
    Target target;
    QString service, linkTitle;
    int smallestFormat;
  } rows[] = {{Target::YouTube, "YouTube", "Video uploaded to YouTube", 6},
              {Target::Vimeo, "Vimeo", "Video uploaded to Vimeo", 3}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.service.toStdString());
    ScratchHome home;
    ScriptedPresenterScope scope;
    FakeYouTube youTube;
    FakeVimeo vimeo;
    CodedTimeline coded(smallRecipe());
    ASSERT_EQ(coded.error, "");
    const std::shared_ptr<VQLibrary> library = VQLibrary::libraryWithLibrary(coded.library, nullptr);
    const VQTimelineModelPtr timeline = VQTimelineModel::initWithTimeline(coded.timeline);

    VQExportWindowController window;
    window.setModalLoopEnabled(false);
    window.setSelection({});
    window.setLibrary(library);
    window.setTimeline(timeline);
    window.showWindow({{"title", "Trailer"}, {"longtitle", "Film-Trailer"}, {"duration", "00:00:01:00"},
                       {"video.framerate", 30.0}, {"audio.channels", 2}});
    auto auth = std::make_shared<VQServiceAuthorization>();
    auth->service = row.service;
    auth->accessToken = "tok";
    window.setAuthorization(row.target, auth);
    window.selectTarget(row.target);
    VQExportServiceViewController *pane = row.target == Target::YouTube
                                              ? static_cast<VQExportServiceViewController *>(window.youTubeCtrl())
                                              : window.vimeoCtrl();
    pane->uploadButton()->setChecked(true);
    pane->videoFormatPopUp()->setCurrentIndex(row.smallestFormat);
    pane->resolutionChanged(pane->videoFormatPopUp());
    const QString movie = pane->getSettings().value("path").toString();

    QList<int> bar;
    QObject::connect(window.progress(row.target), &QProgressBar::valueChanged, [&](int v) { bar << v; });
    ASSERT_TRUE(window.exportButton()->isEnabled());
    window.exportButton()->click();
    EXPECT_FALSE(window.exportButton()->isEnabled());
    const int line = row.target == Target::YouTube ? 2 : 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.status().value(line) == row.service + " upload complete"; }, 120000))
        << window.status().join(" | ").toStdString();
    QTest::qWait(50);

    // The movie stays on disk and reached the service whole.
    QFile written(movie);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_GT(bytes.size(), 1000);
    EXPECT_EQ(row.target == Target::YouTube ? youTube.received : vimeo.held, bytes);

    // Rendering fills the first half of the bar, the upload the second.
    const int uploadStart = int(bar.indexOf(50));
    ASSERT_GE(uploadStart, 0) << "bar: " << ::testing::PrintToString(std::vector<int>(bar.begin(), bar.end()));
    for (int i = 0; i < uploadStart; ++i) EXPECT_LE(bar[i], 50);
    EXPECT_EQ(bar.last(), 100);
    EXPECT_FALSE(window.progress(row.target)->isVisibleTo(window.window()));

    ASSERT_FALSE(scope.presenter.alerts.isEmpty());
    const VQAlert &link = scope.presenter.alerts.last();
    EXPECT_EQ(link.message, row.linkTitle);
    EXPECT_EQ(link.buttons, (QStringList{"View on " + row.service, "View File", "OK"}));
    EXPECT_FALSE(window.uploader(row.target));
    EXPECT_TRUE(window.exportButton()->isEnabled());
  }
}

namespace {
// The export window over a coded timeline, File tab, in a custom size.
struct FileExportWindow {
  CodedTimeline coded;
  std::shared_ptr<VQLibrary> library;
  VQTimelineModelPtr timeline;
  VQExportWindowController window;
  FileExportWindow(const coded_movie::Recipe &recipe, const QString &format) : coded(recipe) {
    EXPECT_EQ(coded.error, "");
    library = VQLibrary::libraryWithLibrary(coded.library, nullptr);
    timeline = VQTimelineModel::initWithTimeline(coded.timeline);
    window.setModalLoopEnabled(false);
    window.setSelection({});
    window.setLibrary(library);
    window.setTimeline(timeline);
    window.showWindow({{"title", "Trailer"}, {"longtitle", "Film-Trailer"}, {"duration", "00:00:01:00"},
                       {"video.framerate", double(recipe.fps)}, {"audio.channels", 2}, {"video.format.name", format}});
    window.selectTarget(VQExportWindowController::File);
  }
  QString line() const { return window.status().value(VQExportWindowController::File); }
};
} // namespace

// A new user has no videos folder: the File pane makes it, proposes it, and
// the first export lands there and ends with the information icon.
TEST(ExportWindowFile, FirstExportWithoutAVideosFolder) {
  ScratchHome home(false);
  ASSERT_FALSE(QFileInfo::exists(home.movies()));
  ScriptedPresenterScope scope;
  FileExportWindow run(smallRecipe(), "Custom 64 x 36");
  const QString movie = run.window.fileCtrl()->getSettings().value("path").toString();
  EXPECT_EQ(QFileInfo(movie).absolutePath(), home.movies());
  EXPECT_TRUE(QFileInfo(home.movies()).isWritable());

  scope.presenter.answerAlertButton(1);
  QTest::mouseClick(run.window.exportButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.line() == "File export complete"; }, 120000)) << run.line().toStdString();
  EXPECT_TRUE(QFileInfo(movie).size() > 0);
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(scope.presenter.alerts[0].message, "File export complete");
  EXPECT_EQ(scope.presenter.alerts[0].style, VQAlert::Style::Informational);
}

// Stop in the middle of rendering: the line says so, and progress the queue
// posted before it stopped does not take the line back.
TEST(ExportWindowFile, StopLeavesAStoppedLine) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  coded_movie::Recipe long_ = smallRecipe();
  long_.frames = 900;
  FileExportWindow run(long_, "Large (720p - HD)");
  QTest::mouseClick(run.window.exportButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.line().startsWith("File Rendering: ") && run.line() != "File Rendering: 0%"; },
                              120000));
  QPushButton *stop = run.window.stopButton(VQExportWindowController::File);
  ASSERT_TRUE(stop->isVisibleTo(run.window.window()));
  QTest::mouseClick(stop, Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_EQ(run.line(), "File export stopped");
  EXPECT_TRUE(run.window.statusLabel()->text().startsWith("File export stopped"));
  EXPECT_FALSE(stop->isVisibleTo(run.window.window()));
  EXPECT_FALSE(QFileInfo::exists(run.window.fileCtrl()->getSettings().value("path").toString()));
  EXPECT_TRUE(scope.presenter.alerts.isEmpty());
}

TEST(ExportWindowController, TheFacebookTabSaysItIsNotAvailableAndOffersNothing) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  VQExportWindowController window;
  window.setModalLoopEnabled(false);
  window.showWindow({{"title", "Trailer"}, {"longtitle", "Film-Trailer"}, {"duration", "00:00:10:00"},
                     {"video.framerate", 25.0}, {"audio.channels", 2}, {"video.format.name", "Large (720p - HD)"}});
  auto *tabs = window.window()->findChild<QTabWidget *>();
  ASSERT_TRUE(tabs);
  const int facebook = tabs->indexOf(window.facebookCtrl()->view());
  ASSERT_GE(facebook, 0);
  QTest::mouseClick(window.targetButton(VQExportWindowController::Facebook), Qt::LeftButton);
  ASSERT_EQ(tabs->currentIndex(), facebook);

  QWidget *pane = window.facebookCtrl()->view();
  auto *note = pane->findChild<QLabel *>("unavailableNote");
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains("not available"));
  for (QWidget *control : pane->findChildren<QWidget *>())
    if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QComboBox *>(control))
      EXPECT_FALSE(control->isVisible()) << control->metaObject()->className();
  EXPECT_FALSE(window.facebookCtrl()->signInButton()->isVisible());
  EXPECT_FALSE(window.exportButton()->isEnabled());
  window.window()->hide();
}

namespace {
// A service's fault as an upload through the window meets it.
struct UploadFault {
  const char *what;
  VQExportWindowController::Target target;
  std::function<void(FakeYouTube &, FakeVimeo &)> spoil;
  QString alertTitle, alertText; // the text: a part of it
};

// Bytes of the movie that reached a service in PUTs.
qint64 bytesPut(const FakeHttpServer &server) {
  qint64 sum = 0;
  for (const FakeHttpRequest &r : server.requests) sum += r.method == "PUT" ? r.bodySize : 0;
  return sum;
}

// Freed memory is overwritten at once, so an uploader used after the window
// let it go reads garbage and crashes rather than passing by luck.
struct PerturbedFrees {
  PerturbedFrees() { mallopt(M_PERTURB, 165); }
  ~PerturbedFrees() { mallopt(M_PERTURB, 0); }
};
} // namespace

// Every way an upload fails ends the same way in the window: the service's
// line says "upload failed", the alert names what happened, the uploader is
// let go (it outlives its own call into the window) and Export is ready.
// Timeouts and resend delays are short here; the defaults are 60 s and 1 s.
TEST(ExportWindowUploads, AFailedUploadEndsInTheWindowWithAnAlert) {
  using Target = VQExportWindowController::Target;
  const UploadFault faults[] = {
      {"a session that keeps nothing", Target::YouTube,
       [](FakeYouTube &y, FakeVimeo &) {
         y.server.route("PUT", "/session", [](const FakeHttpRequest &) { return FakeHttpResponse{308, {}, {}}; });
       },
       "YouTube upload failed", "The service kept"},
      {"an insert never answered", Target::YouTube,
       [](FakeYouTube &y, FakeVimeo &) {
         y.server.route("POST", "/upload", [](const FakeHttpRequest &) { return FakeHttpResponse::none(); });
       },
       "YouTube upload failed", "The service sent nothing for 0.2 seconds."},
      {"a PUT never answered", Target::YouTube,
       [](FakeYouTube &y, FakeVimeo &) {
         y.server.route("PUT", "/session", [](const FakeHttpRequest &) { return FakeHttpResponse::none(); });
       },
       "YouTube upload failed", "The service sent nothing for 0.2 seconds."},
      {"1 KB kept per PUT", Target::YouTube,
       [](FakeYouTube &y, FakeVimeo &) {
         y.server.route("PUT", "/session", [&y](const FakeHttpRequest &r) {
           y.received += r.body.left(1024);
           return FakeHttpResponse{308, {{"Range", "bytes=0-" + QByteArray::number(y.received.size() - 1)}}, {}};
         });
       },
       "YouTube upload failed", "The service kept only"},
      {"a final answer that is not JSON", Target::YouTube,
       [](FakeYouTube &y, FakeVimeo &) {
         y.server.route("PUT", "/session", [](const FakeHttpRequest &) { return FakeHttpResponse{200, {}, "<html>OK</html>"}; });
       },
       "YouTube upload failed", "The service answered 200 with \u201c<html>OK</html>\u201d. No video id came back."},
      {"a ticket never answered", Target::Vimeo,
       [](FakeYouTube &, FakeVimeo &v) {
         v.server.route("POST", "/me/videos", [](const FakeHttpRequest &) { return FakeHttpResponse::none(); });
       },
       "vimeo upload error", "The service sent nothing for 0.2 seconds."},
      {"a file PUT and its check never answered", Target::Vimeo,
       [](FakeYouTube &, FakeVimeo &v) {
         v.server.route("PUT", "/upload/t1", [](const FakeHttpRequest &) { return FakeHttpResponse::none(); });
       },
       "vimeo upload error", "The service sent nothing for 0.2 seconds."},
      {"a Vimeo that keeps nothing", Target::Vimeo,
       [](FakeYouTube &, FakeVimeo &v) {
         v.server.route("PUT", "/upload/t1", [](const FakeHttpRequest &r) {
           return r.headers.value("content-range") == "bytes */*" ? FakeHttpResponse{308, {}, {}} : FakeHttpResponse{200, {}, {}};
         });
       },
       "vimeo upload error", "The service kept only 0 of"},
  };
  const PerturbedFrees perturbed;
  for (const UploadFault &fault : faults) {
    SCOPED_TRACE(fault.what);
    ScratchHome home;
    ScriptedPresenterScope scope;
    FakeYouTube youTube;
    FakeVimeo vimeo;
    fault.spoil(youTube, vimeo);
    CodedTimeline coded(smallRecipe());
    ASSERT_EQ(coded.error, "");
    const std::shared_ptr<VQLibrary> library = VQLibrary::libraryWithLibrary(coded.library, nullptr);
    const VQTimelineModelPtr timeline = VQTimelineModel::initWithTimeline(coded.timeline);

    VQExportWindowController window;
    window.setModalLoopEnabled(false);
    window.setSelection({});
    window.setLibrary(library);
    window.setTimeline(timeline);
    window.showWindow({{"title", "Trailer"}, {"longtitle", "Film-Trailer"}, {"duration", "00:00:01:00"},
                       {"video.framerate", 30.0}, {"audio.channels", 2}});
    // The real uploaders, with a short transfer timeout and resend delay.
    window.setUploaderFactory([](const QString &service, const QUrl &file, const std::shared_ptr<VQExportAuthorization> &auth,
                                 QWidget *w) -> std::shared_ptr<VQUploader> {
      const auto signIn = std::dynamic_pointer_cast<VQServiceAuthorization>(auth);
      std::shared_ptr<VQUploader> made;
      if (service == "YouTube") {
        auto youTubeUploader = std::make_shared<VQYouTubeUploader>(file, signIn, w);
        youTubeUploader->setRetryDelay(5);
        made = youTubeUploader;
      } else {
        made = std::make_shared<VQVimeoUploader>(file, signIn, w);
      }
      made->setTransferTimeout(200);
      return made;
    });
    auto auth = std::make_shared<VQServiceAuthorization>();
    auth->service = fault.target == Target::YouTube ? "YouTube" : "Vimeo";
    auth->accessToken = "tok";
    window.setAuthorization(fault.target, auth);
    QTest::mouseClick(window.targetButton(fault.target), Qt::LeftButton);
    VQExportServiceViewController *pane = fault.target == Target::YouTube
                                              ? static_cast<VQExportServiceViewController *>(window.youTubeCtrl())
                                              : window.vimeoCtrl();
    pane->uploadButton()->setChecked(true);
    pane->videoFormatPopUp()->setCurrentIndex(fault.target == Target::YouTube ? 6 : 3);
    pane->resolutionChanged(pane->videoFormatPopUp());
    const QString movie = pane->getSettings().value("path").toString();

    QTest::mouseClick(window.exportButton(), Qt::LeftButton);
    const int line = fault.target == Target::YouTube ? 2 : 1;
    const QString failed = auth->service + " upload failed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.status().value(line) == failed; }, 120000))
        << window.status().join(" | ").toStdString();
    QTest::qWait(300); // what a freed uploader would still do, and late replies

    ASSERT_FALSE(scope.presenter.alerts.isEmpty());
    const VQAlert &alert = scope.presenter.alerts.last();
    EXPECT_EQ(alert.message, fault.alertTitle);
    EXPECT_TRUE(alert.informativeText.contains(fault.alertText)) << alert.informativeText.toStdString();
    for (const VQAlert &a : scope.presenter.alerts) EXPECT_FALSE(a.message.startsWith("Video uploaded"));
    EXPECT_EQ(window.status().value(line), failed);
    EXPECT_FALSE(window.uploader(fault.target));
    EXPECT_TRUE(window.exportButton()->isEnabled());
    EXPECT_FALSE(window.stopButton(fault.target)->isVisibleTo(window.window()));
    // Resends never carry more than twice the movie; the movie stays on disk.
    const qint64 size = QFileInfo(movie).size();
    EXPECT_GT(size, 4096);
    EXPECT_LE(bytesPut(fault.target == Target::YouTube ? youTube.server : vimeo.server), 2 * size);
  }
}

// A disk that fills up (a file size limit) ends the run in the window: the
// line says what failed, Export is ready and Stop is gone; a destination
// that cannot be written after a finished run does not leave "File export
// complete" standing.
TEST(ExportWindowFile, AFailedExportEndsTheRunInTheWindow) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  coded_movie::Recipe recipe = smallRecipe();
  recipe.frames = 90;
  FileExportWindow run(recipe, "Custom 640 x 360");
  QPushButton *stop = run.window.stopButton(VQExportWindowController::File);
  {
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit saved = limit;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 60000;
    setrlimit(RLIMIT_FSIZE, &limit);
    QTest::mouseClick(run.window.exportButton(), Qt::LeftButton);
    const bool ended = QTest::qWaitFor([&] { return run.line().startsWith("File export failed: "); }, 120000);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    ASSERT_TRUE(ended) << run.line().toStdString();
  }
  QTest::qWait(200); // progress the writer posted before it stopped
  EXPECT_TRUE(run.line().startsWith("File export failed: ")) << run.line().toStdString();
  EXPECT_GT(run.line().size(), QString("File export failed: ").size());
  pump();
  EXPECT_TRUE(run.window.statusLabel()->text().startsWith(run.line()));
  ASSERT_FALSE(scope.presenter.alerts.isEmpty());
  EXPECT_EQ(scope.presenter.alerts.last().message, "Export Failed");
  EXPECT_TRUE(run.window.exportButton()->isEnabled());
  EXPECT_FALSE(stop->isVisibleTo(run.window.window()));
  EXPECT_FALSE(run.window.progress(VQExportWindowController::File)->isVisibleTo(run.window.window()));

  // The next export succeeds, then one into a folder that is gone fails at once.
  scope.presenter.answerAlertButton(1);
  QTest::mouseClick(run.window.exportButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.line() == "File export complete"; }, 120000)) << run.line().toStdString();
  QTemporaryDir gone;
  scope.presenter.answerSavePanel(gone.filePath("elsewhere.mov"));
  QTest::mouseClick(run.window.fileCtrl()->pathButton(), Qt::LeftButton);
  gone.remove();
  QTest::mouseClick(run.window.exportButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(scope.presenter.alerts.last().message, "Can't write to export destination");
  EXPECT_EQ(run.line(), "File export failed: Can't write to export destination");
  EXPECT_TRUE(run.window.exportButton()->isEnabled());
}

// Typed names: a "/" is refused with a message and the name goes back; a
// name is shown as text, markup and all; the extension is the last
// component's.
TEST(ExportWindowFile, NamesAreFileNamesShownAsText) {
  ScratchHome home;
  ScriptedPresenterScope scope;
  VQExportWindowController window;
  window.setModalLoopEnabled(false);
  window.showWindow({{"title", "Trailer"}, {"longtitle", "Film-Trailer"}, {"video.framerate", 25.0}});
  window.window()->show();
  QTest::mouseClick(window.targetButton(VQExportWindowController::File), Qt::LeftButton);
  VQExportFileViewController *pane = window.fileCtrl();
  QLineEdit *name = pane->nameField();
  // Typed and Return, as the user commits a name.
  QApplication::setActiveWindow(window.window());
  const auto type = [&](const QString &text) {
    QTest::mouseClick(name, Qt::LeftButton);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, text);
    QTest::keyClick(name, Qt::Key_Return);
    pump();
  };
  const QString before = pane->pathLabel()->text();
  for (const QString &typed : {QString("../../escape"), QString("sub/dir.mov"), QString("/")}) {
    const qsizetype alerts = scope.presenter.alerts.size();
    type(typed);
    ASSERT_EQ(scope.presenter.alerts.size(), alerts + 1) << typed.toStdString();
    EXPECT_EQ(scope.presenter.alerts.last().message, "A movie name can't contain \"/\".");
    EXPECT_EQ(name->text(), "Velmora-Movie.mov");
    EXPECT_EQ(pane->pathLabel()->text(), before);
  }
  // Export then goes ahead with the name that stands.
  EXPECT_EQ(window.fileCtrl()->getSettings().value("path").toString(), before);

  // Markup without a closing tag, since "/" is refused.
  type("<b>Bold &amp; cut");
  EXPECT_EQ(pane->pathLabel()->text(), home.movies("<b>Bold &amp; cut.mov"));
  EXPECT_EQ(pane->pathLabel()->textFormat(), Qt::PlainText);

  struct Case {
    QString name, file;
  } cases[] = {{"../../escape", "../../escape.mov"}, {"a.b/c", "a.b/c.mov"}, {"a.b/c.MOV", "a.b/c.MOV"}, {"x.mp4", "x.mov"}};
  for (const Case &c : cases) EXPECT_EQ(VQExportPane::movieFileName(c.name), c.file) << c.name.toStdString();
  window.window()->hide();
}

namespace {
// HOME without ~/.local/share and a working folder of its own, so a Trash
// that went astray would show there.
struct HomeWithoutDataFolder {
  ScratchHome home;
  QTemporaryDir workDir;
  QString oldDir = QDir::currentPath();
  QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
  HomeWithoutDataFolder() {
    qunsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(QFileInfo::exists(home.dir.filePath(".local/share")));
    QDir::setCurrent(workDir.path());
  }
  ~HomeWithoutDataFolder() {
    QDir::setCurrent(oldDir);
    if (!oldDataHome.isNull()) qputenv("XDG_DATA_HOME", oldDataHome);
  }
  QString trash(const QString &path) const { return home.dir.filePath(".local/share/Trash/" + path); }
  QStringList workFiles() const { return QDir(workDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden); }
};

QByteArray contentsOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Replacing a movie on a new account: the old one goes to a Trash made in
// the data folder, with its index entry; nothing lands in the working folder.
TEST(ExportWindowFile, TheReplacedMovieGoesToTheTrashOfANewAccount) {
  HomeWithoutDataFolder account;
  ScriptedPresenterScope scope;
  FileExportWindow run(smallRecipe(), "Custom 64 x 36");
  const QString movie = account.home.movies("Cut.mov");
  QFile old(movie);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("the old cut");
  old.close();

  QLineEdit *name = run.window.fileCtrl()->nameField();
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Cut");
  scope.presenter.answerAlertButton(0); // "Replace"
  QTest::keyClick(name, Qt::Key_Return);
  scope.presenter.answerAlertButton(1); // the completion alert's "OK"
  QTest::mouseClick(run.window.exportButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.line() == "File export complete"; }, 120000)) << run.line().toStdString();

  EXPECT_GT(QFileInfo(movie).size(), 1000);
  EXPECT_EQ(contentsOf(account.trash("files/Cut.mov")), "the old cut");
  const QByteArray info = contentsOf(account.trash("info/Cut.mov.trashinfo"));
  EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(movie, "/") + "\nDeletionDate=")) << info.toStdString();
  EXPECT_EQ(QFileInfo(account.trash("")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  EXPECT_EQ(account.workFiles(), QStringList{});
  EXPECT_EQ(QDir(account.home.movies()).entryList(QDir::Files | QDir::Hidden), QStringList{"Cut.mov"});
}

// Without a usable Trash the old movie waits beside the new one, hidden,
// until the new one is in place; a second replacement keeps both in the
// Trash under distinct names.
TEST(MovieFileReplacement, TheOldMovieGoesToTheTrashOrWaitsBesideIt) {
  HomeWithoutDataFolder account;
  const QString folder = account.home.movies();
  const auto write = [](const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  QString error;
  for (const QByteArray &cut : {QByteArray("first"), QByteArray("second")}) {
    write(folder + "/m.mov", cut);
    write(folder + "/.m.mov.new", "newer");
    ASSERT_TRUE(replaceMovieFile(folder + "/.m.mov.new", folder + "/m.mov", &error)) << error.toStdString();
  }
  EXPECT_EQ(contentsOf(account.trash("files/m.mov")), "first");
  EXPECT_EQ(contentsOf(account.trash("files/m.2.mov")), "second");
  EXPECT_TRUE(QFileInfo::exists(account.trash("info/m.2.mov.trashinfo")));

  // The data folder is a file: no Trash can be made there.
  QDir(account.home.dir.path()).removeRecursively();
  QDir().mkpath(folder);
  QDir().mkpath(account.home.dir.filePath(".local"));
  write(account.home.dir.filePath(".local/share"), "not a folder");
  write(folder + "/m.mov", "third");
  write(folder + "/.m.mov.new", "newest");
  ASSERT_TRUE(replaceMovieFile(folder + "/.m.mov.new", folder + "/m.mov", &error)) << error.toStdString();
  EXPECT_EQ(contentsOf(folder + "/m.mov"), "newest");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"m.mov"});
  EXPECT_EQ(account.workFiles(), QStringList{});

  // A new movie that cannot take the place: the old one is back.
  write(folder + "/m.mov", "kept");
  EXPECT_FALSE(replaceMovieFile(folder + "/.missing", folder + "/m.mov", &error));
  EXPECT_EQ(contentsOf(folder + "/m.mov"), "kept");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"m.mov"});
}
