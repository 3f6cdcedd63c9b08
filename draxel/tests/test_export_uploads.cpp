// The export window's whole road to a service: Export on the YouTube or
// Vimeo tab renders a coded timeline to a movie, hands it to the real
// uploader, which sends it to a scripted service on 127.0.0.1; the bar goes
// from rendering (first half) through the upload to 100, and the run ends
// with the service's link and "<service> upload complete".

#include "export/VQExportServiceViewController.h"
#include "export/VQExportWindowController.h"
#include "export/VQServiceSignIn.h"

#include "coded_timeline.h"
#include "document_test_support.h"
#include "fake_upload_services.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQLibrary.h"
#include "timeline_model/VQTimelineModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// HOME in a scratch folder, so the panes' "~/Movies" is ours.
struct UploadsScratchHome {
  QTemporaryDir dir;
  QByteArray oldHome = qgetenv("HOME");
  UploadsScratchHome() {
    qputenv("HOME", dir.path().toLocal8Bit());
    QDir(dir.path()).mkpath(QStringLiteral("Movies"));
  }
  ~UploadsScratchHome() { qputenv("HOME", oldHome); }
};

coded_movie::Recipe smallRecipe() {
  coded_movie::Recipe r;
  r.width = 64, r.height = 36, r.fps = 30, r.frames = 30, r.gop = 10, r.bFrames = 0;
  return r;
}
} // namespace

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
    UploadsScratchHome home;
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
