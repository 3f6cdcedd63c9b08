/*
 * Shows the assets whose media is missing in a two-row-state table, asks the library to find their
 * files under a chosen folder, and passes what it found to the document. The caller supplies the
 * document, the library and the missing list before the window is of use. A search leaves the
 * missing list as it is and records its hits beside it, in the found list and a map from old path
 * to new path; the table and the two count labels are then drawn from all three. A repeated search
 * covers just the assets still without a hit.
 */
#include "browser/VQReconnectAssetsCtrl.h"

#include "kit/VQPresenter.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "theme/VQColorAdditions.h"

#include "vqbase/vq_asset.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kMissingName = QStringLiteral("Assets with Missing Media");
const QString kFoundName = QStringLiteral("Found Media");

// Gives, for example, "Found Media: 2". The name is filled in first, so a name containing a
// percent placeholder would swallow the count.
QString countText(const QString &name, qsizetype count) { return QStringLiteral("%1: %2").arg(name).arg(count); }
} // namespace

VQReconnectAssetsCtrl &VQReconnectAssetsCtrl::missingAssetReconnector() {
  // Created on the first call and never deleted, so no widget destructor runs during static
  // teardown, after the application object has gone.
  static VQReconnectAssetsCtrl *shared = new VQReconnectAssetsCtrl;
  return *shared;
}

VQReconnectAssetsCtrl::VQReconnectAssetsCtrl() : QWidget(nullptr, Qt::Window) {
  setWindowTitle(tr("Reconnect Media"));
  assetTable_ = new QTreeWidget(this);
  assetTable_->setColumnCount(2);
  assetTable_->setHeaderLabels({tr("Name"), tr("Path")});
  assetTable_->setRootIsDecorated(false);
  assetTable_->header()->setStretchLastSection(true);
  missingLabel_ = new QLabel(countText(kMissingName, 0), this);
  reconnectedLabel_ = new QLabel(countText(kFoundName, 0), this);
  reconnectedLabel_->hide();
  // QDir::path() drops a trailing slash, so one is added to show that the field holds a folder.
  pathField_ = new QLineEdit(QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)).path() + '/', this);
  pathButton_ = new QPushButton(tr("Choose…"), this);
  reconnectButton_ = new QPushButton(tr("Reconnect"), this);
  closeButton_ = new QPushButton(tr("Close"), this);
  connect(pathButton_, &QPushButton::clicked, this, &VQReconnectAssetsCtrl::pathButtonPressed);
  connect(reconnectButton_, &QPushButton::clicked, this, &VQReconnectAssetsCtrl::reconnectPressed);
  connect(closeButton_, &QPushButton::clicked, this, &VQReconnectAssetsCtrl::closeWindow);

  auto *labels = new QHBoxLayout;
  labels->addWidget(missingLabel_);
  labels->addStretch();
  labels->addWidget(reconnectedLabel_);
  auto *path = new QHBoxLayout;
  path->addWidget(pathField_, 1);
  path->addWidget(pathButton_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(closeButton_);
  buttons->addWidget(reconnectButton_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(labels);
  layout->addWidget(assetTable_, 1);
  layout->addLayout(path);
  layout->addLayout(buttons);
  resize(640, 400);
}

// The interface pointer is raw and does not notice deletion; the guarded object pointer beside it
// does. Both must refer to the same document, since reconnectPressed tests the second before it
// uses the first.
void VQReconnectAssetsCtrl::setDocument(VQDocumentProtocol *document, QObject *documentObject) {
  document_ = document;
  documentObject_ = documentObject;
}

void VQReconnectAssetsCtrl::setMissingAssets(const QList<std::shared_ptr<VQAsset>> &assets) {
  missing_ = assets;
  found_.clear();
  foundPaths_.clear();
  reloadTable();
}

void VQReconnectAssetsCtrl::showWindow() {
  setWindowTitle(tr("Reconnect Media"));
  // A window already on screen keeps its table and labels as they are.
  if (isVisible()) return;
  reloadTable();
  updateLabels();
  reconnectButton_->setEnabled(true);
  closeButton_->setEnabled(true);
  show();
  // Shown as the project window opens: come up above it once it is mapped.
  QTimer::singleShot(0, this, [this] {
    raise();
    activateWindow();
  });
}

void VQReconnectAssetsCtrl::pathButtonPressed() {
  VQOpenPanel panel;
  panel.title = tr("Find Media");
  panel.message = tr("Locate folder to search for missing media");
  panel.directory = pathField_->text();
  panel.canChooseFiles = true;
  panel.canChooseDirectories = true;
  const QStringList chosen = VQPresenter::shared().runOpenPanel(panel, this);
  // Only the first chosen path is used, and a cancelled panel returns nothing and leaves the field
  // alone.
  if (!chosen.isEmpty() && chosen.first() != pathField_->text()) pathField_->setText(chosen.first());
}

void VQReconnectAssetsCtrl::reconnectPressed() {
  // The locked pointer keeps the library alive until the search is over.
  const std::shared_ptr<VQLibrary> library = library_.lock();
  const QString folder = pathField_->text().trimmed();
  if (!library || folder.isEmpty()) return;
  QList<std::shared_ptr<VQAsset>> waiting;
  // Found assets are recognised by object identity, so the list must keep the same shared pointers
  // between searches.
  for (const auto &asset : missing_)
    if (!found_.contains(asset)) waiting << asset;
  const QList<std::shared_ptr<VQAsset>> reconnected = library->reconnectAssets(waiting, QUrl::fromLocalFile(folder));
  QVariantList submitted;
  for (const auto &asset : reconnected) {
    for (const auto &missing : waiting) {
      // Results are matched to the waiting assets by handle, not by position, because the library
      // may return fewer assets than it was given. The new path is stored under the old one, which
      // is how reloadTable looks it up.
      if (zi_handle::compare(missing->handle().get(), asset->handle().get()) != 0) continue;
      found_ << missing;
      foundPaths_.insert(missing->url.path(), asset->url.path());
      submitted << VQVariantFromObject(asset);
    }
  }
  reloadTable();
  updateLabels();
  // One undoable change that marks the project edited.
  if (!submitted.isEmpty() && document_ && documentObject_)
    document_->updateAssets({{QStringLiteral("AssetList"), submitted},
                             {QStringLiteral("title"), QStringLiteral("Reconnect Media")},
                             {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                             {QStringLiteral("updateMedia"), true}});
}

void VQReconnectAssetsCtrl::reloadTable() {
  assetTable_->clear();
  const QColor normal = VQAdditionsQuestionable::normalGrey();
  for (const auto &asset : missing_) {
    const bool found = found_.contains(asset);
    // A found row shows its new path and turns dark grey; the others keep the path that no longer
    // resolves.
    const QString path = found ? foundPaths_.value(asset->url.path()) : asset->url.path();
    auto *row = new QTreeWidgetItem(QStringList{asset->name, path});
    for (int column = 0; column < 2; ++column) row->setForeground(column, found ? QColor(Qt::darkGray) : normal);
    assetTable_->addTopLevelItem(row);
  }
}

void VQReconnectAssetsCtrl::updateLabels() {
  // The missing list never shrinks here, so the remainder is a difference: 5 missing with 2 found
  // shows 3 and 2.
  missingLabel_->setText(countText(kMissingName, missing_.size() - found_.size()));
  reconnectedLabel_->setText(countText(kFoundName, found_.size()));
  reconnectedLabel_->setVisible(!found_.isEmpty());
}
