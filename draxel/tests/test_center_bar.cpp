// ctest: one process per case
// The sparse-view switch is read once per run, so each case starts in a
// process of its own.
#include "document/VQUpdateChecker.h"
#include "kit/VQDefaults.h"
#include "kit/VQScriptedPresenter.h"
#include "kit_test_support.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "shell/VQCenterBarViewController.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQPlatformButton.h"
#include "theme_test_support.h"
#include "ui/VQUICommonObject.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for the window that would carry out pane commands. It keeps the action strings in
// order of arrival, so a test can compare the whole sequence, repeats included; the sender is
// ignored.
struct RecordingPanes : VQPaneCommands {
  QStringList actions;
  void performPaneCommand(const QString &action, QObject *) override { actions << action; }
};

std::vector<VQPlatformButton *> paneToggles(VQCenterBarView *bar) {
  return {bar->screenplayPaneToggle(), bar->libraryPaneToggle(), bar->inspectorPaneToggle(),
          bar->viewerPaneToggle(), bar->timelinePaneToggle()};
}

// Demands the same state of the whole group: a bar with some toggles shown and some hidden fails
// for either value of `hidden`. So a true result for false means that each toggle is shown, not
// just one.
bool allHidden(VQCenterBarView *bar, bool hidden) {
  for (VQPlatformButton *toggle : paneToggles(bar))
    if (toggle->isHidden() != hidden)
      return false;
  return true;
}

// A bar shown at a fixed size with the event loop turned once, so tests start from a settled
// layout. Only the bar is deleted at the end; the controller pointer is not to be used after that.
struct Host {
  Host() {
    controller = VQCenterBarViewController::createController();
    bar = controller->centerBar();
    bar->resize(900, 34);
    bar->show();
    vqTurnEventLoop();
  }
  ~Host() { delete bar; }
  void moveTo(QPointF point) { QTest::mouseMove(bar, point.toPoint()); }
  VQCenterBarViewController *controller;
  VQCenterBarView *bar;
};

TEST(CenterBar, SparseViewShowsThePaneTogglesOnlyUnderThePointer) {
  // Stored before the host is built, because the bar has to come up sparse: the toggles are
  // checked before the pointer has moved at all.
  VQDefaults::standard().setBool(QStringLiteral("sparseView"), true);
  Host host;
  EXPECT_TRUE(allHidden(host.bar, true));
  // The toggle's state runs opposite to the switch: with sparse view on it reads Off, and its tip
  // names what a click would do.
  EXPECT_EQ(host.controller->sparseViewToggle()->state(), VQPlatformButton::Off);
  EXPECT_EQ(host.controller->sparseViewToggle()->toolTip(), QStringLiteral("Disable Sparse View"));

  const QRectF pane = host.bar->paneTrackingRect();
  const QRectF timecode = host.bar->tcTrackingRect();
  // An empty rectangle would make the pointer moves below meaningless, so the test stops here.
  ASSERT_FALSE(pane.isEmpty());
  host.moveTo(pane.center());
  EXPECT_TRUE(allHidden(host.bar, false));
  // Same height, but 20 points left of the area: leaving it sideways has to hide the toggles
  // again.
  host.moveTo(QPointF(pane.left() - 20, pane.center().y()));
  EXPECT_TRUE(allHidden(host.bar, true));
  // Entering the timecode area does not bring out its two toggles in sparse view, while the labels
  // stay shown.
  host.moveTo(timecode.center());
  EXPECT_TRUE(host.bar->clipTrackToggle()->isHidden());
  EXPECT_TRUE(host.bar->smpteFramesToggle()->isHidden());
  EXPECT_FALSE(host.bar->timecodeLabel()->isHidden());
  EXPECT_FALSE(host.bar->fpsLabel()->isHidden());

  // Areas the bar does not know are logged and change nothing.
  host.bar->mouseEntered(QVariantMap{{"trackingArea", 7}});
  EXPECT_TRUE(allHidden(host.bar, true));
}

TEST(CenterBar, TheToggleStoresTheSwitchAndPaneTogglesDriveTheWindow) {
  Host host;
  // Declared after the host and therefore destroyed before it. Setting the commands back to null
  // near the end also keeps the controller from holding a pointer to a dead object.
  RecordingPanes panes;
  host.controller->setPaneCommands(&panes);
  EXPECT_TRUE(allHidden(host.bar, false));
  // Without sparse view the areas change nothing.
  host.moveTo(host.bar->paneTrackingRect().center());
  host.moveTo(QPointF(2, 2));
  EXPECT_TRUE(allHidden(host.bar, false));

  host.controller->sparseViewToggle()->click();
  // Turned before anything is read, so that work the click may have posted is done by then.
  vqTurnEventLoop();
  EXPECT_TRUE(VQDefaults::standard().boolForKey(QStringLiteral("sparseView")));
  EXPECT_TRUE(allHidden(host.bar, true));
  host.controller->sparseViewToggle()->click();
  vqTurnEventLoop();
  EXPECT_FALSE(VQDefaults::standard().boolForKey(QStringLiteral("sparseView")));
  EXPECT_TRUE(allHidden(host.bar, false));
  EXPECT_EQ(host.controller->sparseViewToggle()->toolTip(), QStringLiteral("Enable Sparse View"));

  host.bar->libraryPaneToggle()->click();
  // The library pane starts out shown, so the first click hides it and the tip then offers the way
  // back.
  EXPECT_EQ(panes.actions, QStringList{"hideLibrary:"});
  EXPECT_EQ(host.bar->libraryPaneToggle()->toolTip(), QStringLiteral("Show Library"));
  host.bar->libraryPaneToggle()->click();
  host.bar->viewerPaneToggle()->click();
  host.bar->screenplayPaneToggle()->click();
  // The second library click reverses the first. The viewer starts shown and so sends a hide,
  // while the screenplay toggle starts off and sends a show.
  EXPECT_EQ(panes.actions, (QStringList{"hideLibrary:", "showLibrary:", "hidePlayer:", "showScreenplayEditor:"}));
  EXPECT_EQ(host.bar->viewerPaneToggle()->toolTip(), QStringLiteral("Show Viewer"));

  // With no window commands only the tip follows.
  host.controller->setPaneCommands(nullptr);
  host.bar->inspectorPaneToggle()->click();
  EXPECT_EQ(host.bar->inspectorPaneToggle()->toolTip(), QStringLiteral("Show Inspector"));
}

TEST(CenterBar, ClosingTheScreenplayWindowTurnsItsToggleOff) {
  Host host;
  host.bar->screenplayPaneToggle()->click();
  ASSERT_EQ(host.bar->screenplayPaneToggle()->state(), VQPlatformButton::On);
  // This editor is never handed to the host, so the toggle has to learn of the closing without a
  // direct link between the two.
  VQScreenplayEditorWindowController editor;
  editor.showWindow();
  vqTurnEventLoop();
  editor.window()->close();
  vqTurnEventLoop();
  EXPECT_EQ(host.bar->screenplayPaneToggle()->state(), VQPlatformButton::Off);
}

TEST(CenterBar, DrawsItsBackgroundColour) {
  Host host;
  const QImage image = host.bar->grab().toImage();
  // Calling rgb() on both sides leaves alpha out of the comparison. The sample point comes from
  // the image's own width, which may differ from the widget's on a scaled display.
  EXPECT_EQ(image.pixelColor(image.width() / 2, 1).rgb(), VQAdditionsQuestionable::VQCenterBarBG().rgb());
}

// The bar asks for the update facts off the main thread; wait for the answer
// and for its hand-back to be delivered.
void settleUpdateCheck() {
  // The order matters: delivering events first could find nothing posted yet. This wait has no
  // timeout, so a source still blocked on a semaphore would hang the test here.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::sendPostedEvents();
}

TEST(CenterBar, UpdateButtonFollowsTheUpdateCheck) {
  VQScriptedPresenter presenter;
  VQPresenter::setShared(&presenter);
  QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
  {
    // No update source is set yet, so this shows the button at rest, with the version given to the
    // application above.
    Host current;
    VQPlatformButton *button = current.controller->updateVelmoraButton();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->state(), VQPlatformButton::Off);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Velmora 1.2 is up to date"));
  }
  // The answer waits until the test has seen the window without it.
  auto answerMayCome = std::make_shared<QSemaphore>();
  // Set before the next host is built, since the bar asks as it starts. The lambda holds its own
  // share of the semaphore, which keeps it alive for the worker thread.
  VQCenterBarViewController::setUpdateInfoSource([answerMayCome] {
    answerMayCome->acquire();
    return VQUpdateInfo{"1.2", "1.3", QUrl("http://127.0.0.1:9/download")};
  });
  Host newer;
  VQPlatformButton *button = newer.controller->updateVelmoraButton();
  // Cannot race with the answer: the semaphore starts at zero, so the source stays blocked until
  // the release below.
  EXPECT_FALSE(button->isEnabled()) << "the window shows before the answer is in";
  answerMayCome->release();
  settleUpdateCheck();
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->state(), VQPlatformButton::On);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Update available: Velmora 1.3"));
  button->click();
  EXPECT_EQ(presenter.openedUrls, QList<QUrl>{QUrl("http://127.0.0.1:9/download")});
  // The click uses up the offer: the button returns to its resting state although the version is
  // still 1.2.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->state(), VQPlatformButton::Off);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Velmora 1.2 is up to date"));
  // Source and presenter are shared by the whole process, and the presenter is a local of this
  // test, so both are reset before it goes away.
  VQCenterBarViewController::setUpdateInfoSource({});
  VQPresenter::setShared(nullptr);
}

// The program's bar asks a site of the test's own (once per run, hence one
// process per case) through the real update check.
struct UpdateSite {
  explicit UpdateSite(const QByteArray &answer) {
    // The site address has to be stored before the check URL is asked for on the next line, so
    // that the request goes to the local server.
    VQDefaults::standard().setString(QStringLiteral("siteAddress"), server.url(QStringLiteral("/")));
    // Without scheme and authority the path and query remain, which is the key under which the
    // server files its answer and counts requests.
    checkPath = VQUpdateChecker::checkURL().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    server.setAnswer(checkPath, {200, answer});
    VQPresenter::setShared(&presenter);
    VQCenterBarViewController::setUpdateInfoSource(&VQCenterBarViewController::checkedUpdateInfo);
  }
  // Takes back what the constructor set for the whole process. Tests declare the site before their
  // hosts, so the hosts are destroyed first, while the presenter still exists.
  ~UpdateSite() {
    VQCenterBarViewController::setUpdateInfoSource({});
    VQPresenter::setShared(nullptr);
    VQDefaults::standard().removeObjectForKey(QStringLiteral("siteAddress"));
  }
  LocalHttpServer server;
  QString checkPath;
  VQScriptedPresenter presenter;
};

TEST(CenterBar, UpdateButtonOffersANewerBuildTheSiteAnnounces) {
  UpdateSite site(R"({"status":0,"newest":"999.0"})");
  {
    Host host;
    settleUpdateCheck();
    VQPlatformButton *button = host.controller->updateVelmoraButton();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->state(), VQPlatformButton::On);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Update available: Velmora 999.0"));
    button->click();
    // Stops the test on an empty list, where first() would not be valid.
    ASSERT_EQ(site.presenter.openedUrls.size(), 1);
    const QUrl page = site.presenter.openedUrls.first();
    // The page is compared without its query; the version is then read from the query in decoded
    // form, so escaping plays no part.
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), site.server.url(QStringLiteral("/scripts/app/update_build.php")));
    EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("app_version"), QUrl::FullyDecoded),
              VQUpdateChecker::releaseVersionString());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Velmora %1 is up to date").arg(VQUpdateChecker::releaseVersionString()));
  }
  // A second project window takes the answer already known.
  Host second;
  settleUpdateCheck();
  // The click in the first window used up only that window's offer. The request count of one shows
  // that the answer was kept and not fetched again.
  EXPECT_TRUE(second.controller->updateVelmoraButton()->isEnabled());
  EXPECT_EQ(site.server.requestsFor(site.checkPath), 1);
}

TEST(CenterBar, UpdateButtonStaysOffWhenTheSiteHasNothingNewer) {
  // The announced version is the same as in the test above; only the status differs, so the number
  // alone must not bring an offer.
  UpdateSite site(R"({"status":1,"newest":"999.0"})");
  Host host;
  settleUpdateCheck();
  VQPlatformButton *button = host.controller->updateVelmoraButton();
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->state(), VQPlatformButton::Off);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Velmora %1 is up to date").arg(VQUpdateChecker::releaseVersionString()));
  // Proves that the site was asked, so the button is off because of the answer and not because no
  // check ran.
  EXPECT_EQ(site.server.requestsFor(site.checkPath), 1);
}

} // namespace
