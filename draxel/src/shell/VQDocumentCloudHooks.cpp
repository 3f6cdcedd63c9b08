/*
 * Sends the project tree to a cloud assistant as JSON and brings downloaded files back into the
 * project through the callbacks in project_. On the way out, nodes become nested maps, then
 * indented JSON, then a call on the assistant. On the way back, the import window is filled from
 * the assistant's items, downloadItems fetches the chosen ones, and importDownloaded hands each
 * file to its node. button_ follows along, waiting when media arrives and idle once nothing is
 * left to import. The import window and the project callbacks are optional and are tested before
 * use.
 */
#include "shell/VQDocumentCloudHooks.h"

#include "browser/ZAModule.h"
#include "kit/VQDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {
const QString kIconWaiting = QStringLiteral("Icon-iCloud-N");
const QString kIconIdle = QStringLiteral("Icon-iCloud-D");

// Levels whose children go into the exported tree, matched exactly; a node of another level is
// written as a leaf even when it has children.
bool listsChildren(const QString &level) {
  static const QStringList levels{QStringLiteral("Project"), QStringLiteral("Show"),  QStringLiteral("Scene"),
                                  QStringLiteral("Shot"),    QStringLiteral("Group"), QStringLiteral("Story Group")};
  return levels.contains(level);
}

// Whether the file really lies inside the folder, links resolved: the item's
// path comes from the companion and must not reach other files of the user.
bool liesInside(const QString &file, const QString &folder) {
  // The canonical path is empty for something that does not exist, so a missing file or folder is
  // refused below.
  const QString canonicalFile = QFileInfo(file).canonicalFilePath();
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  if (canonicalFile.isEmpty() || canonicalFolder.isEmpty())
    return false;
  // The added slash stops a sibling with the same prefix: for folder /a/dl, the file /a/dl2/x
  // begins with "/a/dl" but not with "/a/dl/".
  return canonicalFile.startsWith(QDir(canonicalFolder).path() + QLatin1Char('/'));
}
} // namespace

namespace {
// The module's news reaches the hooks.
class HooksModuleDelegate : public ZAModuleDelegate {
public:
  explicit HooksModuleDelegate(VQDocumentCloudHooks *hooks) : hooks_(hooks) {}
  void mediaWasAddedToProject() override { hooks_->mediaWasAddedToProject(); }

private:
  VQDocumentCloudHooks *hooks_;
};
} // namespace

VQDocumentCloudHooks::VQDocumentCloudHooks(Project project) : project_(std::move(project)) {}

// Defined here, where the delegate class is complete, because the header only forward-declares it
// and unique_ptr needs the full type to delete it.
VQDocumentCloudHooks::~VQDocumentCloudHooks() = default;

std::unique_ptr<VQCloudAssistant> VQDocumentCloudHooks::makeCloudAssistant() {
  // The delegate is made once and reused; the module receives only a raw pointer, so the hooks
  // keep ownership.
  if (!moduleDelegate_) moduleDelegate_ = std::make_unique<HooksModuleDelegate>(this);
  const QString name = project_.displayName ? project_.displayName() : QString();
  return std::make_unique<ZAModule>(
      moduleDelegate_.get(), name, [this](bool success, const QVariantList &items) { assistantReady(success, items); },
      VQDefaults::standard());
}

void VQDocumentCloudHooks::startCloudExchange() {
  // An assistant already present is kept, not replaced.
  if (!shouldSyncWithCloud() || assistant_) return;
  assistant_ = makeCloudAssistant();
  syncProjectToCloud();
}

void VQDocumentCloudHooks::syncProjectToCloud() {
  if (!shouldSyncWithCloud())
    return;
  // No assistant can be made while the switch is off; one handed in publishes.
  if (assistant_)
    assistant_->updateProjectFromJSONData(projectTreeData());
}

// Recurses depth first. A null node gives an empty map, and "children" is left out when there are
// none, so a Scene with two Shots has a list of two maps while an empty Scene has no such key.
QVariantMap VQDocumentCloudHooks::projectTree(const VQStoryNodePtr &node) {
  QVariantMap tree;
  if (!node)
    return tree;
  tree.insert(QStringLiteral("name"), node->name());
  tree.insert(QStringLiteral("level"), node->level());
  tree.insert(QStringLiteral("rating"), node->rating());
  tree.insert(QStringLiteral("notes"), node->notes());
  if (listsChildren(node->level())) {
    QVariantList children;
    for (const VQStoryNodePtr &child : node->children())
      children << projectTree(child);
    if (!children.isEmpty())
      tree.insert(QStringLiteral("children"), children);
  }
  return tree;
}

QByteArray VQDocumentCloudHooks::projectTreeData() const {
  const QJsonObject object = QJsonObject::fromVariantMap(projectTree(project_.rootNode ? project_.rootNode() : nullptr));
  // Only a missing root leads here, since a real node at least has its "name" key.
  if (object.isEmpty()) {
    qWarning().noquote() << QStringLiteral("Error: %1").arg(QStringLiteral("no project tree"));
    return {};
  }
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

void VQDocumentCloudHooks::syncProjectFromCloud() {
  if (!importWindow_)
    return;
  // Without an assistant the window opens with an empty list.
  importWindow_->setItemsForImport(assistant_ ? assistant_->itemsToImport() : QVariantList());
  importWindow_->showWindow();
}

void VQDocumentCloudHooks::downloadItems(const QVariantList &items, const QUrl &folder) {
  if (!assistant_)
    return;
  // The folder is copied into the callback for the containment check on each file. Progress is
  // hidden on failure too, so the window does not stay busy.
  assistant_->downloadItems(items, folder, [this, folder](bool success, const QVariantList &downloaded) {
    if (success)
      importDownloaded(downloaded, folder);
    if (importWindow_)
      importWindow_->hideProgress();
  });
}

void VQDocumentCloudHooks::importDownloaded(const QVariantList &downloaded, const QUrl &folder) {
  for (const QVariant &entry : downloaded) {
    const QVariantMap item = entry.toMap();
    VQStoryNodePtr node =
        project_.nodeAtPath ? project_.nodeAtPath(item.value(QStringLiteral("projPath")).toString()) : nullptr;
    // The assistant has already removed the item from the cloud: one whose
    // node is gone lands in the root rather than being lost.
    if (!node && project_.rootNode) node = project_.rootNode();
    const QString localPath = item.value(QStringLiteral("localFilePath")).toString();
    if (!node || localPath.isEmpty())
      continue;
    if (!liesInside(localPath, folder.toLocalFile())) {
      qWarning().noquote() << "Cloud item skipped: its file is outside the download folder:" << localPath;
      continue;
    }
    const QVariantMap meta{{QStringLiteral("rating"), item.value(QStringLiteral("rating")).toString()},
                           {QStringLiteral("notes"), item.value(QStringLiteral("notes"))}};
    if (project_.importFiles)
      project_.importFiles({QUrl::fromLocalFile(localPath)}, node, meta);
    if (importWindow_)
      importWindow_->hideItem(item);
  }
  // Asks the assistant what still waits, not how many files were just handled: if 3 of 5 items
  // remain, the button and the window stay as they are.
  if (assistant_->itemsToImport().isEmpty()) {
    button_ = {false, kIconIdle};
    if (importWindow_)
      importWindow_->closeWindow();
  }
}

void VQDocumentCloudHooks::removeSyncItems(const QVariantList &items) {
  if (assistant_)
    assistant_->removeItemsFromCloud(items);
}

void VQDocumentCloudHooks::mediaWasAddedToProject() {
  button_ = {true, kIconWaiting};
  // syncProjectFromCloud also shows the window, so without the visibility test new media would
  // open it unasked.
  if (importWindow_ && importWindow_->isVisible())
    syncProjectFromCloud();
}

// A failed start leaves the button as it was, which is disabled by default.
void VQDocumentCloudHooks::assistantReady(bool success, const QVariantList &itemsWaiting) {
  if (!success)
    return;
  button_ = {true, itemsWaiting.isEmpty() ? kIconIdle : kIconWaiting};
}
