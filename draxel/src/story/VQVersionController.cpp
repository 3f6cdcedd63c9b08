/*
 * Connects version controls to a popover list of versions and to the document's library. A click
 * on a registered control fills the popover from the library and preselects the shown version;
 * selecting a row sets the control's version, and the two buttons go through the control's
 * versionCreator. Adding and deleting only post an asset notification. libraryDidChange takes in
 * the library that versionsOf reads and refreshes the list.
 */
#include "story/VQVersionController.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace {
// One entry per document. An entry must leave together with its controller, or instanceForDocument
// would hand out a dangling pointer.
QHash<QObject *, VQVersionController *> &registry() {
  static QHash<QObject *, VQVersionController *> controllers;
  return controllers;
}
} // namespace

VQVersionPopoverViewController::VQVersionPopoverViewController(QWidget *popover)
    : QObject(popover), listView_(new QListView(popover)), model_(new QStringListModel(this)),
      add_(new QPushButton(QStringLiteral("+"), popover)), delete_(new QPushButton(QStringLiteral("-"), popover)) {
  listView_->setModel(model_);
  listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto *layout = new QVBoxLayout(popover);
  layout->addWidget(listView_);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(delete_);
  layout->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, [this] { addVersion(); });
  connect(delete_, &QPushButton::clicked, this, [this] { deleteVersion(); });
  // Must follow setModel, which gives the view a new selection model; a connection made earlier
  // would miss its changes.
  connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { tableViewSelectionDidChange(); });
}

void VQVersionPopoverViewController::setVersions(const QStringList &versions) {
  versions_ = versions;
  model_->setStringList(versions);
}

void VQVersionPopoverViewController::viewWillAppear() {
  model_->setStringList(versions_);
  const int row = versionControl ? int(versions_.indexOf(versionControl->version())) : -1;
  // Resetting the model dropped the selection. Selecting the row runs tableViewSelectionDidChange,
  // which records selectedVersion; its setVersion call returns at once because the control already
  // shows that version.
  if (row >= 0) listView_->selectionModel()->select(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

void VQVersionPopoverViewController::addVersion() {
  if (!versionControl || !versionControl->versionCreator) return;
  // Named by the row count, or the next number that no version has: a taken
  // name would replace that version.
  qsizetype n = versions_.size();
  // With versions 1, 2 and 3 the first try is 3, which is taken, so the name becomes 4. With 0, 1
  // and 2 it is 3 at once.
  QString name = QString::number(n);
  while (versions_.contains(name)) name = QString::number(++n);
  if (versionControl->versionCreator->addVersion(versionControl, name)) versionControl->setVersion(name);
}

void VQVersionPopoverViewController::deleteVersion() {
  if (!versionControl || !versionControl->versionCreator) return;
  if (!versionControl->versionCreator->deleteVersion(versionControl, selectedVersion)) return;
  // The rows have followed the library: the last one is a version that remains.
  if (!versions_.isEmpty()) versionControl->setVersion(versions_.last());
}

void VQVersionPopoverViewController::tableViewSelectionDidChange() {
  const QModelIndexList rows = listView_->selectionModel()->selectedIndexes();
  // A cleared selection also arrives here and must not change the version.
  if (rows.isEmpty() || !versionControl) return;
  const QString name = rows.first().data().toString();
  versionControl->setVersion(name);
  selectedVersion = name;
}

VQVersionController::VQVersionController(QObject *document) : QObject(document) {
  VQNotificationCenter::defaultCenter().addObserver(this, VQLibraryDidChangeNotification, document,
                                                    [this](const VQNotification &n) { libraryDidChange(n.userInfo); });
}

void VQVersionController::addDocument(QObject *document) {
  if (!document || registry().contains(document)) return;
  registry().insert(document, new VQVersionController(document));
  // The controller is a child of the document and is deleted with it, so only the registry entry
  // needs dropping here.
  connect(document, &QObject::destroyed, document, [document] { registry().remove(document); });
}

VQVersionController *VQVersionController::instanceForDocument(QObject *document) {
  return document ? registry().value(document) : nullptr;
}

void VQVersionController::removeDocument(QObject *document) {
  // Taken out before the delete, so no lookup can find a controller that is being destroyed. An
  // unknown document gives null, which delete accepts.
  VQVersionController *controller = registry().take(document);
  delete controller; // its observations go with it
}

bool VQVersionController::registerView(VQVersionControl *control, const std::shared_ptr<VQObject> &handle) {
  if (!control || !handle || !vq_query<zi_handle>(handle->base())) return false;
  // Registering again must not leave two connections, or one click would open the popover twice.
  disconnect(control, &QPushButton::clicked, this, nullptr);
  connect(control, &QPushButton::clicked, this, [this, control] { showPopover(control); });
  // A delegate or creator set by someone else is kept; unregisterView likewise clears only its
  // own.
  if (!control->delegate) control->delegate = this;
  if (!control->versionCreator) control->versionCreator = this;
  return true;
}

void VQVersionController::unregisterView(VQVersionControl *control) {
  if (!control) return;
  if (control->delegate == this) control->delegate = nullptr;
  if (control->versionCreator == this) control->versionCreator = nullptr;
  disconnect(control, &QPushButton::clicked, this, nullptr);
}

QStringList VQVersionController::versionsOf(const vq_sptr<zi_handle> &handle) const {
  QStringList versions;
  // Every asset sharing the handle's unique id, the handle itself stored or not.
  const QString uid = handle ? VQQString(handle->_uid()) : QString();
  // Without a library or a handle the loop does not run and the list is empty.
  const vq_sptr<zi_array> assets = lib && handle ? lib->_assets() : nullptr;
  for (uint64_t i = 0; assets && i < assets->_count(); ++i) {
    const auto asset = vq_query<zi_asset>(assets->_element(i));
    const auto h = asset ? asset->_handle() : nullptr;
    if (!h || VQQString(h->_uid()) != uid) continue;
    const QString version = VQQString(h->_version());
    if (!version.isEmpty()) versions.append(version);
  }
  return versions;
}

void VQVersionController::showPopover(QObject *sender) {
  auto *control = qobject_cast<VQVersionControl *>(sender);
  if (!control) return;
  if (!popover_) {
    popover_ = new QFrame(nullptr, Qt::Popup);
    // Closing the popup only hides it, so the same frame and content serve the next click.
    popover_->setAttribute(Qt::WA_DeleteOnClose, false);
    content_ = new VQVersionPopoverViewController(popover_);
    // The frame has no parent to delete it, so its life is tied to this controller. The content is
    // the frame's child and goes with it.
    connect(this, &QObject::destroyed, popover_.data(), &QObject::deleteLater);
  }
  // Set first, because viewWillAppear looks up the row to select from this control's version.
  content_->versionControl = control;
  content_->setVersions(versionsOf(control->engineHandle()));
  content_->viewWillAppear();
  popover_->adjustSize();
  popover_->move(control->mapToGlobal(QPoint(control->width(), 0))); // to the right
  popover_->show();
}

void VQVersionController::libraryDidChange(const QVariantMap &userInfo) {
  const auto object = VQObjectFromVariant(userInfo.value(QStringLiteral("VQObject")));
  // A notification without a library object clears lib, and the list then becomes empty.
  lib = object ? vq_query<zi_library>(object->base()) : nullptr;
  if (content_ && content_->versionControl) content_->setVersions(versionsOf(content_->versionControl->engineHandle()));
}

void VQVersionController::post(const vq_sptr<zi_asset> &asset) {
  // One undo step per add or delete.
  VQNotificationCenter::defaultCenter().post(
      VQAssetDidChangeNotification, this,
      {{QStringLiteral("VQObject"), VQVariantFromObject(VQObject::newWithObject(asset))},
       {QStringLiteral("updateType"), QStringLiteral("clickEvent")}});
}

bool VQVersionController::addVersion(VQVersionControl *control, const QString &version) {
  const auto h = control ? control->engineHandle() : nullptr;
  const auto a = lib && h ? lib->_asset(h) : nullptr;
  // Nothing to copy: adding would add nothing.
  if (!a) return false;
  // The new asset takes the source's meta and object; its handle is the control's with the new
  // version.
  post(zi_asset::create(zi_handle::create(h, VQEngineString(version)), a->_meta(), a->_object()));
  return true;
}

// The name passed in is not used: the version that goes is the one in the control's own handle.
bool VQVersionController::deleteVersion(VQVersionControl *control, const QString &) {
  const auto h = control ? control->engineHandle() : nullptr;
  if (!h || versionsOf(h).size() <= 1) return false; // the node would lose its asset
  // A deletion is posted as an asset that has the handle but neither meta nor object.
  post(zi_asset::create(h, nullptr, nullptr));
  return true;
}
