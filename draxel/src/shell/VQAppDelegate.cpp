#include "shell/VQAppDelegate.h"

#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "shell/VQAboutPanelController.h"
#include "shell/VQShellDocuments.h"
#include "shell/VQWelcomeCtrl.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QtDebug>

namespace {
const QString kRunning = QStringLiteral("running");
VQAppDelegate *currentDelegate = nullptr;
} // namespace

VQAppDelegate::VQAppDelegate(QObject *parent) : QObject(parent) {
  currentDelegate = this;
  VQDefaults &defaults = VQDefaults::standard();
  defaults.registerDefaultsFromResource();
  welcomeCtrl_ = &VQWelcomeCtrl::sharedWelcomeCtrl();
  firstActivation_ = true;
  defaults.setBool(VQWelcomeCtrl::kQuitKeepsWindowsKey, false);
  defaults.setBool(QStringLiteral("NSConstraintBasedLayoutVisualizeMutuallyExclusiveConstraints"), false);

  connect(welcomeCtrl_, &VQWelcomeCtrl::windowClosedByUser, this, [this] {
    if (VQShellDocuments::shared().documentCount() == 0)
      quit();
  });
  if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive)
        applicationDidBecomeActive();
    });
    connect(gui, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
  }
}

VQAppDelegate::~VQAppDelegate() {
  if (currentDelegate == this)
    currentDelegate = nullptr;
}

void VQAppDelegate::showInitialWindow() { showWelcomeWindow(); }
void VQAppDelegate::showWelcomeWindow() { welcomeCtrl_->show(); }
void VQAppDelegate::hideWelcomeWindow() { welcomeCtrl_->hide(); }
// The panel lays out its credits as it is made: made when first asked for, not at start.
VQAboutPanelController *VQAppDelegate::aboutPanelCtrl() const { return &VQAboutPanelController::sharedInstance(); }

void VQAppDelegate::orderFrontCustomAboutPanel() { aboutPanelCtrl()->showPanel(); }

void VQAppDelegate::applicationDidFinishLaunching() {
  showInitialWindow();
  VQDefaults::standard().setBool(kRunning, true);
  VQDefaults::standard().synchronize();
}

void VQAppDelegate::applicationDidBecomeActive() {
  if (firstActivation_ && VQShellDocuments::shared().documentCount() == 0) {
    firstActivation_ = false;
    showInitialWindow();
  }
}

bool VQAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (!hasVisibleWindows)
    showInitialWindow();
  return true;
}

void VQAppDelegate::applicationWillTerminate() {
  if (terminated_)
    return;
  terminated_ = true;
  VQDefaults &defaults = VQDefaults::standard();
  defaults.setBool(kRunning, false);
  defaults.setBool(VQWelcomeCtrl::kQuitKeepsWindowsKey, false);
  // A quit before the first window was painted writes what start-up held.
  defaults.releaseWrites();
  defaults.synchronize();
}

bool VQAppDelegate::hasVisibleWindows() {
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget *window : windows)
    if (window->isVisible() && window->windowType() != Qt::ToolTip && window->windowType() != Qt::Popup)
      return true;
  return false;
}

void VQAppDelegate::openArguments(const QStringList &paths) {
  QStringList packages;
  for (const QString &path : paths)
    if (!path.startsWith(QLatin1Char('-')))
      packages << path;
  if (packages.isEmpty()) {
    applicationShouldHandleReopen(hasVisibleWindows());
    return;
  }
  for (const QString &path : packages) {
    QString error;
    if (!VQShellDocuments::shared().openProject(QFileInfo(path).absoluteFilePath(), &error))
      VQPresenter::shared().displayError(tr("The project could not be opened."), error);
  }
}

void VQAppDelegate::projectWindowClosed() {
  if (terminated_)
    return;
  if (!VQShellDocuments::shared().hasVisibleProjectWindow() && !welcomeCtrl_->isVisible())
    showInitialWindow();
}

void VQAppDelegate::quit() {
  // A close asking about an untitled project runs a dialog: a second Quit
  // from its event loop must not close again underneath it.
  if (quitting_ || quitWithoutAsking_)
    return;
  quitting_ = true;
  const bool closed = VQShellDocuments::shared().closeAllForQuit();
  quitting_ = false;
  if (closed)
    leaveEventLoop();
}

bool VQAppDelegate::quitWithoutAsking() {
  // Closing may turn an event loop (a dialog, a wait): a quit reached from
  // there answers what the first one found instead of closing again.
  if (quitWithoutAsking_)
    return keptAtQuit_;
  quitWithoutAsking_ = true;
  keptAtQuit_ = VQShellDocuments::shared().closeAllWithoutAsking();
  if (!keptAtQuit_)
    qWarning("Quitting with projects that could not be saved.");
  leaveEventLoop();
  return keptAtQuit_;
}

void VQAppDelegate::leaveEventLoop() {
  applicationWillTerminate();
  welcomeCtrl_->hide();
  // Every document is closed by now: exit() leaves nested loops too (a modal
  // export window's) and, unlike quit(), asks no window whether it may close.
  QCoreApplication::exit(0);
}

VQAppDelegate *VQAppDelegate::current() { return currentDelegate; }
