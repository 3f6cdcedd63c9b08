/*
 * Keeps one process-wide object that remembers the bars by role and the sparse-view switch. Attach
 * calls fill the roles and the getters hand back the current widget, or null when nothing was
 * attached or it was destroyed. Changing the switch and telling the bars are two separate steps:
 * assignSparseView stores the value, triggerTrackingAreaViews queues the bars' own slot. The tool
 * tip helper at the end shares no state with the rest.
 */
#include "ui/VQUICommonObject.h"

#include "kit/VQDefaults.h"
#include "theme/VQPlatformButton.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QTimer>
#include <QtDebug>

namespace {
const QString kSparseViewKey = QStringLiteral("sparseView");

// A null view is reported and the slot keeps what it held, so a role cannot be cleared by
// attaching null. The method name only serves the warning.
void attach(QPointer<QWidget> &slot, QWidget *view, const char *method) {
  if (!view) {
    qWarning().noquote() << QStringLiteral("%1 - passed view is nil!").arg(QLatin1String(method));
    return;
  }
  slot = view;
}

// The slot is found by name at run time, so a bar must declare an invokable
// sparseViewAction(QObject *). Renaming it in a bar still compiles, but the call then fails with
// no more than a Qt warning.
void scheduleSparseAction(QWidget *bar) {
  // A bar whose view is not built (or has gone) has nothing to update.
  if (!bar)
    return;
  QPointer<QWidget> guarded(bar);
  // With the bar as context, Qt drops the call if the bar dies before the event loop gets to it.
  QTimer::singleShot(0, bar, [guarded] {
    if (guarded)
      QMetaObject::invokeMethod(guarded, "sparseViewAction", Qt::DirectConnection, Q_ARG(QObject *, nullptr));
  });
}
} // namespace

// The stored default is read just once, here; later changes to the switch have to come through
// assignSparseView to be seen by isSparse.
VQUICommonObject::VQUICommonObject() : sparseView_(VQDefaults::standard().boolForKey(kSparseViewKey)) {}

VQUICommonObject &VQUICommonObject::initVQUICommonObject() {
  static VQUICommonObject *shared = new VQUICommonObject; // lives for the run
  return *shared;
}

bool VQUICommonObject::isSparse() { return initVQUICommonObject().sparseView_; }

// Writes both the default, for the next run, and the member that isSparse reads. The bars are not
// notified from here.
void VQUICommonObject::assignSparseView(bool sparse) {
  VQUICommonObject &shared = initVQUICommonObject();
  VQDefaults::standard().setBool(kSparseViewKey, sparse);
  shared.sparseView_ = sparse;
}

void VQUICommonObject::triggerTrackingAreaViews() {
  VQUICommonObject &shared = initVQUICommonObject();
  scheduleSparseAction(shared.centerBarView_);
  scheduleSparseAction(shared.transportView_);
  scheduleSparseAction(shared.viewerLowerLHSView_);
  scheduleSparseAction(shared.timelineUpperRHSView_);
  scheduleSparseAction(shared.viewerLowerRHSView_);
}

void VQUICommonObject::attachCenterBarView(QWidget *view) {
  attach(initVQUICommonObject().centerBarView_, view, "attachCenterBarView");
}
void VQUICommonObject::attachTransportView(QWidget *view) {
  attach(initVQUICommonObject().transportView_, view, "attachTransportView");
}
void VQUICommonObject::attachViewerLowerLHSView(QWidget *view) {
  attach(initVQUICommonObject().viewerLowerLHSView_, view, "attachViewerLowerLHSView");
}
void VQUICommonObject::attachViewerLowerRHSView(QWidget *view) {
  attach(initVQUICommonObject().viewerLowerRHSView_, view, "attachViewerLowerRHSView");
}
void VQUICommonObject::attachTimelineUpperRHSiconsView(QWidget *view) {
  attach(initVQUICommonObject().timelineUpperRHSView_, view, "attachTimelineUpperRHSiconsView");
}
void VQUICommonObject::attachCenterBarViewController(QObject *controller) {
  if (!controller) {
    qWarning().noquote() << QStringLiteral("attachCenterBarViewController - passed view is nil!");
    return;
  }
  initVQUICommonObject().centerBarViewController_ = controller;
}

QWidget *VQUICommonObject::getTheCenterBarView() { return initVQUICommonObject().centerBarView_; }
QWidget *VQUICommonObject::getTheTransportView() { return initVQUICommonObject().transportView_; }
QWidget *VQUICommonObject::getViewerLowerLHSView() { return initVQUICommonObject().viewerLowerLHSView_; }
QWidget *VQUICommonObject::getViewerLowerRHSView() { return initVQUICommonObject().viewerLowerRHSView_; }
QWidget *VQUICommonObject::getTimelineUpperRHSView() { return initVQUICommonObject().timelineUpperRHSView_; }
QObject *VQUICommonObject::getCenterBarViewController() { return initVQUICommonObject().centerBarViewController_; }

namespace VQToolTips {

void updateToggleButton(QAbstractButton *button, const QString &onString, const QString &offString) {
  if (!button) {
    qWarning().noquote() << QStringLiteral("VQToolTips: Bailing. nil button.");
    return;
  }
  int state = button->isChecked() ? VQPlatformButton::On : VQPlatformButton::Off;
  // A VQPlatformButton can be mixed, which isChecked() cannot express, so its own state replaces
  // the one derived above. Neither branch below matches a mixed state, and the tip stays.
  if (auto *platform = qobject_cast<VQPlatformButton *>(button))
    state = platform->state();
  if (state == VQPlatformButton::On)
    button->setToolTip(onString);
  else if (state == VQPlatformButton::Off)
    button->setToolTip(offString);
}

} // namespace VQToolTips
