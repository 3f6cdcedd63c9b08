/*
 * Creates the centre bar with its controller and turns button clicks into actions. A pane toggle
 * becomes a show or hide command for the window, the sparse toggle writes the shared switch, and
 * the update button opens the download address. Update information comes from a replaceable source
 * that runs on a pool thread, and its answer is posted back to the main thread before any widget
 * is touched. updateInfo_ keeps the last answer for the button press.
 */
#include "shell/VQCenterBarViewController.h"

#include "document/VQUpdateChecker.h"
#include "kit/VQPresenter.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQUICommonObject.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace {
// One source shared by every controller, made on first use. It starts empty, which means no check
// is run.
std::function<VQUpdateInfo()> &updateInfoSource() {
  static std::function<VQUpdateInfo()> source;
  return source;
}

// A free function has no tr(), so the translation context is named in full to match the class.
QString upToDateTip(const QString &release) {
  return QCoreApplication::translate("VQCenterBarViewController", "Velmora %1 is up to date").arg(release);
}
} // namespace

// Set this before createController(): viewDidLoad() copies the source once, and a later change
// does not reach a controller already made.
void VQCenterBarViewController::setUpdateInfoSource(std::function<VQUpdateInfo()> source) {
  updateInfoSource() = std::move(source);
}

VQUpdateInfo VQCenterBarViewController::checkedUpdateInfo() {
  return {VQUpdateChecker::releaseVersionString(), VQUpdateChecker::newBuildAvailable(),
          VQUpdateChecker::latestBuildURL()};
}

VQCenterBarViewController::VQCenterBarViewController(QObject *parent) : QObject(parent) {}

VQCenterBarViewController *VQCenterBarViewController::createController(QWidget *parentView) {
  auto *controller = new VQCenterBarViewController;
  controller->centerBar_ = new VQCenterBarView(parentView);
  // The bar owns its controller, so deleting the bar, or the parent view above it, removes both.
  controller->setParent(controller->centerBar_);
  VQCenterBarView *bar = controller->centerBar_;
  // Passes the button itself as the sender and drops the checked value of clicked(). With the
  // controller as context, the connection ends when the controller goes.
  auto wire = [controller](VQPlatformButton *button, void (VQCenterBarViewController::*action)(QObject *)) {
    QObject::connect(button, &QAbstractButton::clicked, controller, [controller, button, action] {
      (controller->*action)(button);
    });
  };
  wire(bar->screenplayPaneToggle(), &VQCenterBarViewController::screenplayPaneAction);
  wire(bar->libraryPaneToggle(), &VQCenterBarViewController::libraryPaneAction);
  wire(bar->inspectorPaneToggle(), &VQCenterBarViewController::inspectorPaneAction);
  wire(bar->viewerPaneToggle(), &VQCenterBarViewController::viewerPaneAction);
  wire(bar->timelinePaneToggle(), &VQCenterBarViewController::timelinePaneAction);
  wire(bar->sparseViewToggle(), &VQCenterBarViewController::sparseViewAction);
  wire(bar->updateVelmoraButton(), &VQCenterBarViewController::updateVelmoraPressed);

  // As loaded: register, set the toggle from the switch, apply it next turn.
  VQUICommonObject::attachCenterBarViewController(controller);
  // Off stands for sparse. This must come before the delayed sparseViewAction(), which reads the
  // toggle and writes the switch: a stored true gives Off, and Off gives true again, so the stored
  // value survives.
  bar->sparseViewToggle()->setState(VQUICommonObject::isSparse() ? VQPlatformButton::Off : VQPlatformButton::On);
  QPointer<VQCenterBarViewController> guarded(controller);
  QTimer::singleShot(0, controller, [guarded] {
    if (guarded)
      guarded->sparseViewAction(guarded);
  });
  // Needs centerBar_ to be set, since it updates the button straight away.
  controller->viewDidLoad();
  return controller;
}

VQPlatformButton *VQCenterBarViewController::sparseViewToggle() const { return centerBar_->sparseViewToggle(); }
VQPlatformButton *VQCenterBarViewController::updateVelmoraButton() const {
  return centerBar_->updateVelmoraButton();
}

void VQCenterBarViewController::viewDidLoad() {
  // Empty information falls back to the application's own version and a disabled button.
  showUpdateInfo({});
  std::function<VQUpdateInfo()> source = updateInfoSource();
  if (!source)
    return;
  // The site may be slow or unreachable: the window shows at once as up to
  // date, and the button follows when the answer is in.
  QThreadPool::globalInstance()->start([source = std::move(source), guarded = QPointer(this)]() mutable {
    // Runs on a pool thread, so a source must not touch widgets. The guarded pointer is merely
    // carried through here and tested later on the main thread.
    VQUpdateInfo info = source();
    // Posted to the application object and not to the controller, which may have been deleted
    // while the source was waiting.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guarded = std::move(guarded), info = std::move(info)] {
          // Null when the bar was closed during the check; the answer is then dropped.
          if (guarded)
            guarded->showUpdateInfo(info);
        },
        Qt::QueuedConnection);
  });
}

// A newerVersion decides everything: "2.1" enables the button, sets it On and names Velmora 2.1 in
// the tooltip, while an empty one disables it, sets it Off and reports the release as up to date.
void VQCenterBarViewController::showUpdateInfo(VQUpdateInfo info) {
  updateInfo_ = std::move(info);
  if (updateInfo_.releaseVersion.isEmpty())
    updateInfo_.releaseVersion = QCoreApplication::applicationVersion();
  VQPlatformButton *button = updateVelmoraButton();
  const bool newer = !updateInfo_.newerVersion.isEmpty();
  button->setEnabled(newer);
  button->setState(newer ? VQPlatformButton::On : VQPlatformButton::Off);
  button->setToolTip(newer ? tr("Update available: Velmora %1").arg(updateInfo_.newerVersion)
                           : upToDateTip(updateInfo_.releaseVersion));
}

void VQCenterBarViewController::sparseViewAction(QObject *) {
  const bool sparse = sparseViewToggle()->state() == VQPlatformButton::Off;
  // The switch is written before the views are triggered, because the bar works out its visibility
  // from the switch.
  VQUICommonObject::assignSparseView(sparse);
  VQUICommonObject::triggerTrackingAreaViews();
  VQToolTips::updateToggleButton(sparseViewToggle(), tr("Enable Sparse View"), tr("Disable Sparse View"));
}

// An assigned receiver wins; otherwise the window holding the bar is used if it implements
// VQPaneCommands. The window is looked up at each call, as the bar may be placed in another one
// later. Null means nobody takes the commands.
VQPaneCommands *VQCenterBarViewController::paneCommands() const {
  if (paneCommands_)
    return paneCommands_;
  return centerBar_ ? dynamic_cast<VQPaneCommands *>(centerBar_->window()) : nullptr;
}

// The state after the click is the wish: for pane "Library", On sends "showLibrary:" and Off sends
// "hideLibrary:", with the toggle as sender. Any other state sends nothing. The tooltip is
// refreshed even when there is no receiver.
void VQCenterBarViewController::paneAction(VQPlatformButton *toggle, const QString &pane, const QString &onTip,
                                           const QString &offTip) {
  const int state = toggle->state();
  if (VQPaneCommands *commands = paneCommands()) {
    if (state == VQPlatformButton::On)
      commands->performPaneCommand(QStringLiteral("show%1:").arg(pane), toggle);
    else if (state == VQPlatformButton::Off)
      commands->performPaneCommand(QStringLiteral("hide%1:").arg(pane), toggle);
  }
  VQToolTips::updateToggleButton(toggle, onTip, offTip);
}

void VQCenterBarViewController::screenplayPaneAction(QObject *) {
  paneAction(centerBar_->screenplayPaneToggle(), QStringLiteral("ScreenplayEditor"), tr("Hide Screenplay"),
             tr("Show Screenplay"));
}
void VQCenterBarViewController::libraryPaneAction(QObject *) {
  paneAction(centerBar_->libraryPaneToggle(), QStringLiteral("Library"), tr("Hide Library"), tr("Show Library"));
}
void VQCenterBarViewController::inspectorPaneAction(QObject *) {
  paneAction(centerBar_->inspectorPaneToggle(), QStringLiteral("Inspector"), tr("Hide Inspector"),
             tr("Show Inspector"));
}
void VQCenterBarViewController::viewerPaneAction(QObject *) {
  // The command name differs from the label: this toggle sends "showPlayer:" or "hidePlayer:".
  paneAction(centerBar_->viewerPaneToggle(), QStringLiteral("Player"), tr("Hide Viewer"), tr("Show Viewer"));
}
void VQCenterBarViewController::timelinePaneAction(QObject *) {
  paneAction(centerBar_->timelinePaneToggle(), QStringLiteral("Timeline"), tr("Hide Timeline"),
             tr("Show Timeline"));
}

void VQCenterBarViewController::updateVelmoraPressed(QObject *) {
  VQPlatformButton *button = updateVelmoraButton();
  // The button takes one press for each answer: it stays disabled until showUpdateInfo() reports a
  // newer version again.
  button->setEnabled(false);
  button->setToolTip(upToDateTip(updateInfo_.releaseVersion));
  button->setState(VQPlatformButton::Off);
  // The address is empty until a source has supplied one, and an invalid address opens nothing.
  if (updateInfo_.downloadUrl.isValid())
    VQPresenter::shared().openUrl(updateInfo_.downloadUrl);
}
