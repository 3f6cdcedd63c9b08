// The application delegate: what shows at launch, activation, reopen and
// quit, hand-offs from later starts and quits by signal. The welcome and
// About controllers live for the run: each case starts with them hidden and
// leaves the environment it changed as it found it.
#include "kit/VQDefaults.h"
#include "kit/VQScriptedPresenter.h"
#include "kit_test_support.h"
#include "shell/VQAboutPanelController.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQSignalQuit.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell_test_support.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

bool defaultOf(const char *key) { return VQDefaults::standard().boolForKey(QString::fromLatin1(key)); }

class AppDelegate : public ::testing::Test {
protected:
  void SetUp() override {
    hideSharedWindows();
    runtimeDir_ = qgetenv("XDG_RUNTIME_DIR");
    hadRuntimeDir_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    hideSharedWindows();
    VQPresenter::setShared(nullptr);
    VQDefaults::standard().removeObjectForKey(QStringLiteral("running"));
    if (hadRuntimeDir_)
      qputenv("XDG_RUNTIME_DIR", runtimeDir_);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }

private:
  static void hideSharedWindows() {
    VQWelcomeCtrl::sharedWelcomeCtrl().hide();
    VQAboutPanelController::sharedInstance().hidePanel();
  }
  QByteArray runtimeDir_;
  bool hadRuntimeDir_ = false;
};

TEST_F(AppDelegate, LaunchShowsTheWelcomeWindowAndQuitRecordsIt) {
  ScopedDocuments scoped;
  VQDefaults::standard().setBool(QStringLiteral("NSQuitAlwaysKeepsWindows"), true);
  VQAppDelegate delegate;
  EXPECT_FALSE(defaultOf("NSQuitAlwaysKeepsWindows"));
  EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
  delegate.applicationDidFinishLaunching();
  EXPECT_TRUE(delegate.welcomeCtrl()->isVisible());
  EXPECT_EQ(delegate.welcomeCtrl()->tabView()->currentWidget(), delegate.welcomeCtrl()->nuProjectTab());
  EXPECT_TRUE(defaultOf("running"));

  // Whatever the check box wrote, quitting resets it.
  VQDefaults::standard().setBool(QStringLiteral("NSQuitAlwaysKeepsWindows"), true);
  delegate.quit();
  EXPECT_FALSE(defaultOf("running"));
  EXPECT_FALSE(defaultOf("NSQuitAlwaysKeepsWindows"));
  EXPECT_EQ(scoped.documents.closedForQuit, 1);
}

TEST_F(AppDelegate, ReopenShowsTheWelcomeWindowOnlyWithoutVisibleWindows) {
  ScopedDocuments scoped;
  VQAppDelegate delegate;
  scoped.documents.documents = 1; // activation alone shows nothing
  QWidget project;
  project.show();
  vqTurnEventLoop();
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(VQAppDelegate::hasVisibleWindows()));
  EXPECT_FALSE(delegate.welcomeCtrl()->isVisible());
  project.hide();
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(VQAppDelegate::hasVisibleWindows()));
  EXPECT_TRUE(delegate.welcomeCtrl()->isVisible());
}

TEST_F(AppDelegate, FirstActivationWithoutDocumentsShowsTheWelcomeWindowOnce) {
  ScopedDocuments scoped;
  VQAppDelegate delegate;
  scoped.documents.documents = 1;
  delegate.applicationDidBecomeActive();
  EXPECT_FALSE(delegate.welcomeCtrl()->isVisible());
  EXPECT_TRUE(delegate.firstActivation());
  scoped.documents.documents = 0;
  delegate.applicationDidBecomeActive();
  EXPECT_TRUE(delegate.welcomeCtrl()->isVisible());
  delegate.hideWelcomeWindow();
  delegate.applicationDidBecomeActive();
  EXPECT_FALSE(delegate.welcomeCtrl()->isVisible());
}

TEST_F(AppDelegate, ClosingTheLastProjectWindowBringsBackTheWelcomeWindow) {
  ScopedDocuments scoped;
  VQAppDelegate delegate;
  scoped.documents.documents = 1;
  scoped.documents.visibleWindow = true;
  delegate.projectWindowClosed();
  EXPECT_FALSE(delegate.welcomeCtrl()->isVisible());
  scoped.documents.visibleWindow = false;
  delegate.projectWindowClosed();
  EXPECT_TRUE(delegate.welcomeCtrl()->isVisible());

  // Closing the welcome window with no project open quits.
  scoped.documents.documents = 0;
  delegate.welcomeCtrl()->closeClicked();
  EXPECT_EQ(scoped.documents.closedForQuit, 1);
  EXPECT_FALSE(defaultOf("running"));
}

TEST_F(AppDelegate, ASecondStartHandsItsArgumentsToTheFirst) {
  ScopedDocuments scoped;
  VQScriptedPresenter presenter;
  VQPresenter::setShared(&presenter);
  VQAppDelegate delegate;
  QTemporaryDir runtime;
  const QString name = QStringLiteral("velmora-test.socket");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  VQSingleInstance first(name);
  ASSERT_TRUE(first.listen());
  QObject::connect(&first, &VQSingleInstance::argumentsReceived, &delegate, &VQAppDelegate::openArguments);

  // The later start blocks while it hands off, as a real second process does.
  auto secondStart = [&](const QStringList &arguments) {
    bool handed = false;
    std::atomic<bool> done{false};
    std::thread start([&] {
      handed = VQSingleInstance(name).handOff(arguments) == VQSingleInstance::HandOff::Delivered;
      done = true;
    });
    spinUntil([&] { return done.load(); });
    start.join();
    vqTurnEventLoop();
    return handed;
  };
  EXPECT_TRUE(secondStart({}));
  EXPECT_TRUE(delegate.welcomeCtrl()->isVisible()) << "no path: a reopen";
  EXPECT_TRUE(scoped.documents.opened.isEmpty());

  const QString package = runtime.filePath(QStringLiteral("B.vqproj"));
  EXPECT_TRUE(secondStart({package}));
  EXPECT_EQ(scoped.documents.opened, QStringList{package});

  // With no first instance, the hand-off fails and the start goes on.
  EXPECT_EQ(VQSingleInstance(QStringLiteral("nobody.socket")).handOff({}, 200), VQSingleInstance::HandOff::NoListener);
  VQPresenter::setShared(nullptr);
}

TEST_F(AppDelegate, QuitEndsOnlyOnceEveryProjectHasClosed) {
  ScopedDocuments scoped;
  VQAppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  // A project the user keeps open (Cancel, or a failed save): everything stays.
  scoped.documents.refuseQuit = true;
  scoped.documents.documents = 1;
  delegate.quit();
  EXPECT_EQ(scoped.documents.closedForQuit, 1);
  EXPECT_TRUE(defaultOf("running"));
  EXPECT_TRUE(delegate.welcomeCtrl()->isVisible());
  // Everything closes: the quit is recorded and the welcome window stays away.
  scoped.documents.refuseQuit = false;
  delegate.quit();
  EXPECT_EQ(scoped.documents.closedForQuit, 2);
  EXPECT_FALSE(defaultOf("running"));
  EXPECT_FALSE(delegate.welcomeCtrl()->isVisible());
  scoped.documents.documents = 0;
  delegate.projectWindowClosed();
  EXPECT_FALSE(delegate.welcomeCtrl()->isVisible()) << "no welcome window after Quit";
  EXPECT_EQ(VQAppDelegate::current(), &delegate);
}

TEST_F(AppDelegate, AQuitBySignalClosesWithoutAsking) {
  ScopedDocuments scoped;
  VQAppDelegate delegate;
  scoped.documents.refuseQuit = true; // what asking would have kept open
  delegate.quitWithoutAsking();
  EXPECT_EQ(scoped.documents.closedForQuit, 0);
  EXPECT_EQ(scoped.documents.closedWithoutAsking, 1);
  EXPECT_FALSE(defaultOf("running"));
}

TEST_F(AppDelegate, TerminationSignalsBecomeOneQuit) {
  for (const int quitSignal : {SIGTERM, SIGINT}) {
    VQSignalQuit quitter;
    int quits = 0;
    QObject::connect(&quitter, &VQSignalQuit::quitRequested, [&] { ++quits; });
    ::raise(quitSignal);
    EXPECT_TRUE(spinUntil([&] { return quits == 1; })) << quitSignal;
    // A second signal, read while the quit runs, starts no second quit; its
    // byte is waiting on the socket, so a turn of the event loop would read it.
    ::raise(SIGTERM);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1) << quitSignal;
  }
  ::alarm(0); // the signals' watchdog is not what this test runs
}

} // namespace
