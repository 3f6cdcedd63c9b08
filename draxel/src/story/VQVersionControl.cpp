/*
 * Keeps a button's label, version string and asset handle in step and announces version changes.
 * Setting the handle reads the version from the engine; setting the version builds a new handle
 * from the old one, once the delegate agrees. Reparenting events move the control from one
 * document's version controller to another's.
 */
#include "story/VQVersionControl.h"

#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "story/VQVersionController.h"

#include <QEvent>

VQVersionControl::VQVersionControl(QWidget *parent) : QPushButton(parent) { awakeFromNib(); }

VQVersionControl::~VQVersionControl() { delegate = nullptr; }

void VQVersionControl::awakeFromNib() {
  setFlat(true);
  setIcon(QIcon());
  setText(QStringLiteral("-"));
}

vq_sptr<zi_handle> VQVersionControl::engineHandle() const {
  return handle_ ? vq_query<zi_handle>(handle_->base()) : nullptr;
}

void VQVersionControl::setHandle(const std::shared_ptr<VQObject> &handle) {
  if (handle_ && handle && handle_->isEqual(handle)) return;
  if (!handle_ && !handle) return;
  handle_ = handle;
  const auto h = engineHandle();
  version_ = h ? VQQString(h->_version()) : QString();
  setText(version_);
}

void VQVersionControl::setVersion(const QString &version) {
  if (version.isEmpty() || version == version_) return;
  if (delegate && !delegate->versionControlShouldSelectVersion(this, version)) return;
  const QString old = version_;
  version_ = version;
  // Replaced before anyone is told, so a delegate or observer that asks for the handle gets the
  // new version.
  if (const auto h = engineHandle()) handle_ = VQObject::newWithObject(zi_handle::create(h, VQEngineString(version)));
  VQNotification note{VQVersionControlSelectedVersionDidChange, this, {}, {{QStringLiteral("new"), version}}};
  // The old key is absent when no version was shown before.
  if (!old.isEmpty()) note.userInfo.insert(QStringLiteral("old"), old);
  if (delegate) delegate->selectedVersionDidChange(note);
  setText(version_);
  VQNotificationCenter::defaultCenter().post(note);
}

QObject *VQVersionControl::windowDocument() const { return VQDocumentRegistry::documentForWidget(this); }

bool VQVersionControl::event(QEvent *event) {
  // Entering a window registers with that window's document; leaving
  // unregisters from the one it leaves.
  if (event->type() == QEvent::ParentAboutToChange) {
    // This event comes before the parent changes, so the lookup still goes through the old parent;
    // ParentChange comes after, when it goes through the new one.
    if (auto *controller = VQVersionController::instanceForDocument(windowDocument()))
      controller->unregisterView(this);
  } else if (event->type() == QEvent::ParentChange) {
    if (auto *controller = VQVersionController::instanceForDocument(windowDocument()))
      controller->registerView(this, handle_);
  }
  return QPushButton::event(event);
}
