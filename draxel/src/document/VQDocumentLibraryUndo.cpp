// The editing hub: every library change is installed here, with a whole
// library snapshot registered for undo at the first event of a gesture.

#include "document/VQActivityLog.h"
#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQIdleMemory.h"
#include "document/VQUpdateEntries.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationNames.h"
#include "library/VQAssetGraphs.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_storynode.h"

#include <vector>

namespace {
const QString kVQObject = QStringLiteral("VQObject");
const QString kAssetList = QStringLiteral("AssetList");
const QString kTitle = QStringLiteral("title");
const QString kUndo = QStringLiteral("undo");
const QString kUpdateType = QStringLiteral("updateType");
const QString kNodes = QStringLiteral("nodes");

struct UpdateKind {
  bool drag = false, click = false, undoAllowed = true;
};
// Undo is allowed unless the update carries an "undo" entry that is false. An update with no type
// is neither a drag nor a click: it registers no undo step but still syncs to the cloud.
UpdateKind kindOf(const QVariantMap &update) {
  const QString type = update.value(kUpdateType).toString();
  return {type == QLatin1String("dragEvent"), type == QLatin1String("clickEvent"),
          !update.contains(kUndo) || update.value(kUndo).toBool()};
}

// A null library, or one without an asset array, counts as zero.
uint64_t undoLibraryAssetCount(const std::shared_ptr<VQObject> &library) {
  const vq_sptr<zi_library> engine = vq_query<zi_library>(library ? library->base() : nullptr);
  const vq_sptr<zi_array> assets = engine ? engine->_assets() : nullptr;
  return assets ? assets->_count() : 0;
}

QVariantList nodeList(const QList<VQStoryNodePtr> &nodes) {
  QVariantList list;
  for (const VQStoryNodePtr &node : nodes) list.append(QVariant::fromValue(node));
  return list;
}
} // namespace

// Takes its input from "VQObject" first and looks at "AssetList" only when that key is absent. A
// single asset goes to _updateAsset; an array or a list is installed here in one replacement.
void VQDocument::updateAssets(const QVariantMap &update) {
  vq_sptr<zi_array> assets, nodes;
  if (update.contains(kVQObject)) {
    const vq_sptr<zi_object> object = VQEngineObjectOfEntry(update.value(kVQObject));
    if (vq_query<zi_asset>(object)) {
      _updateAsset(update);
      return;
    }
    assets = vq_query<zi_array>(object);
  } else if (update.contains(kAssetList)) {
    const QVariantList list = update.value(kAssetList).toList();
    // An empty list ends here, with no undo step, unsaved mark or notification.
    if (list.isEmpty()) return;
    std::vector<vq_sptr<zi_object>> assetList, nodeList;
    for (const QVariant &entry : list) VQCollectUpdateEntry(VQEngineObjectOfEntry(entry), assetList, nodeList);
    assets = vq_array_from(assetList);
    nodes = vq_array_from(nodeList);
  }
  if (!assets && !nodes) return;
  const auto library = story_->library();
  if (!library) return;

  const UpdateKind kind = kindOf(update);
  // Only titled lists are logged: a single asset under "VQObject" never reaches here.
  if (!kind.drag && VQDefaults::standard().boolForKey(QStringLiteral("logActivity")) && update.contains(kTitle))
    VQActivityLog::append(update.value(kTitle).toString());
  // Fetched before the replacement because it serves twice: as the undo snapshot, and as the
  // baseline for telling whether assets were removed.
  const std::shared_ptr<VQObject> previous = currentLibraryObject();
  // Only a click registers a snapshot. The drag updates that follow install their changes without
  // one, so a single undo returns to the state before the gesture.
  if (kind.click && kind.undoAllowed) _postUndo(previous, update.value(kTitle).toString());
  if (assets && update.value(QStringLiteral("relink")).toBool()) assets = VQRefreshAssetsFromMedia(assets);
  const QList<VQStoryNodePtr> changed = library->replaceAssets(assets, nodes);
  if (update.value(QStringLiteral("updateMedia")).toBool()) library->updateMediaBin();
  noteUnsavedChange();

  const std::shared_ptr<VQObject> installed = currentLibraryObject();
  // Deleted media let go of their pictures and decoders.
  if (undoLibraryAssetCount(installed) < undoLibraryAssetCount(previous)) VQReleaseIdleMemorySoon();
  QVariantMap info = update;
  // Listeners receive the whole installed library under this key, in place of whatever the caller
  // passed in.
  info.insert(kVQObject, VQVariantFromObject(installed));
  info.insert(kNodes, nodeList(changed));
  if (VQDocumentWindows *shown = windows()) shown->setViewerCatalog(installed);
  if (!kind.drag) syncProjectToCloud();
  VQNotificationCenter::defaultCenter().post(VQLibraryDidChangeNotification, this, info);
}

// Single-asset path of updateAssets, with the same order: snapshot, replace, mark unsaved, update
// the viewer, sync, notify.
void VQDocument::_updateAsset(const QVariantMap &update) {
  const std::shared_ptr<VQObject> object = VQObjectFromVariant(update.value(kVQObject));
  const auto library = story_->library();
  if (!object || !library) return;
  const UpdateKind kind = kindOf(update);
  if (kind.click && kind.undoAllowed) _postUndo(currentLibraryObject(), update.value(kTitle).toString());
  const auto changed = library->replaceAsset(object);
  noteUnsavedChange();

  const std::shared_ptr<VQObject> installed = currentLibraryObject();
  QVariantMap info = update;
  info.insert(kVQObject, VQVariantFromObject(installed));
  // The "nodes" key is left out when the library reports no node list, so listeners cannot count
  // on it being there.
  if (changed) info.insert(kNodes, nodeList(*changed));
  // The key that held the asset now carries the library, so the changed asset travels in this
  // list.
  info.insert(kAssetList, QVariantList{VQVariantFromObject(object)});
  if (VQDocumentWindows *shown = windows()) shown->setViewerCatalog(installed);
  if (!kind.drag) syncProjectToCloud();
  VQNotificationCenter::defaultCenter().post(VQLibraryDidChangeNotification, this, info);
}

// Registers a step that puts the given library back. The import id stored with it tells
// _updateLibrary whether the snapshot may hold stubs: -1 means no import was running, and zero or
// more means it has to be repaired.
void VQDocument::_postUndo(const std::shared_ptr<VQObject> &library, const QString &actionName) {
  const QVariantMap record{{QStringLiteral("library"), VQVariantFromObject(library)},
                           {QStringLiteral("importId"), importLog_.importId()}};
  // A snapshot taken mid-import keeps what repairing it needs, and no more;
  // what it alone held goes back to the system once the step is let go.
  undoManager()->registerUndo(this, [this, record, held = importLog_.holdRunning(),
                                     release = VQReleaseFreeBlocksWhenDropped()] { _updateLibrary(record); });
  // A replay keeps the name of the step it replays.
  if (!actionName.isEmpty()) undoManager()->setActionName(actionName);
}

// Serves undo and redo alike, because each run first registers the library it is about to replace.
// After an edit from A to B the step holds A; undoing registers B and installs A, and redoing
// registers A and installs B.
void VQDocument::_updateLibrary(const QVariantMap &record) {
  std::shared_ptr<VQObject> stored = VQObjectFromVariant(record.value(QStringLiteral("library")));
  // A snapshot taken mid-import gets the full assets that have arrived since,
  // of that import and of any other that overlapped it.
  if (record.value(QStringLiteral("importId")).toLongLong() >= 0) stored = importLog_.repairPartialAssets(stored);
  const vq_sptr<zi_library> engine = vq_query<zi_library>(stored ? stored->base() : nullptr);
  // Checked before a new step is registered, so a record without a usable library changes nothing.
  if (!engine) return;
  // Has to come before the installation below; afterwards the current library would already be the
  // restored one and the way back would be lost.
  _postUndo(currentLibraryObject());
  // A snapshot of the same library re-reads only what differs from it.
  const auto library = story_->library();
  // When there is no library, or it declines to take the changes, a new one is built from the
  // snapshot and replaces it.
  if (!library || !library->installChanges(engine)) story_->setLibrary(VQLibrary::libraryWithLibrary(engine, story_));
  noteUnsavedChange();
  const std::shared_ptr<VQObject> installed = currentLibraryObject();
  if (VQDocumentWindows *shown = windows()) shown->setViewerCatalog(installed);
  VQNotificationCenter::defaultCenter().post(
      VQLibraryDidChangeNotification, this,
      {{kVQObject, VQVariantFromObject(installed)}, {kUpdateType, QStringLiteral("undoRedoEvent")}});
}

void VQDocument::syncProjectToCloud() {
  // The hook is optional; with none set, syncing does nothing.
  if (cloudSync_) cloudSync_();
}
