// Media brought into the project in two phases: stubs from the drop or the
// chosen files are inserted at once, then read in full on the import queue,
// each full asset replacing its stub as it arrives.

#include "library/VQAssetLoader.h"
#include "library/VQLoaderContext.h"
#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQIdleMemory.h"
#include "kit/VQDragInfo.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include <QPointer>

namespace {
VQObjectList objectsOf(const QList<std::shared_ptr<VQAsset>> &assets) {
  VQObjectList objects;
  for (const auto &asset : assets) objects << asset;
  return objects;
}
} // namespace

// Chains three steps: the import queue makes the stubs, the main queue inserts them into the
// library, and the import queue then reads the full assets and hands them back to the main queue.
// The document is touched only in the main queue steps.
void VQDocument::runImport(const std::function<QList<std::shared_ptr<VQAsset>>()> &makeStubs,
                           const std::shared_ptr<VQLoaderContext> &context, const VQStoryNodePtr &target,
                           const VQStoryNodePtr &folder, qint64 index, QObject *view) {
  // Cells shared by the phases, each written once before its readers start.
  auto stubs = std::make_shared<QList<std::shared_ptr<VQAsset>>>();
  // Stays at -1 until phase 1 has logged the stubs; phase 2 uses it to match the full assets to
  // this import.
  auto importId = std::make_shared<qint64>(-1);
  // The document or view may be destroyed while work is queued. These pointers then become null,
  // and the steps that need the document return early.
  QPointer<VQDocument> self(this);
  QPointer<QObject> sender(view);
  // Remembered separately because the guarded pointer also reads null once the view is gone. An
  // import that began with a view keeps its "sender" key, even if the value is null by then.
  const bool hasSender = view != nullptr;

  auto phase1 = VQOperation::create([self, stubs, importId, target, folder, index, sender, hasSender] {
    if (!self) return;
    *importId = self->importLog().addPartialAssets(*stubs);
    const auto library = self->story()->library();
    VQObjectList inserted = library ? library->insertAssets(objectsOf(*stubs), target, index) : VQObjectList();
    // A media folder gets the same stubs as a second insertion, and the objects from both go into
    // one update.
    if (folder && library) inserted += library->insertAssets(objectsOf(*stubs), folder, index);
    QVariantList list;
    for (const auto &object : inserted) list << VQVariantFromObject(object);
    QVariantMap update{{QStringLiteral("AssetList"), list},
                       {QStringLiteral("title"), QStringLiteral("Import Assets")},
                       {QStringLiteral("redraw"), true},
                       {QStringLiteral("updateMedia"), true}};
    if (hasSender) update.insert(QStringLiteral("sender"), QVariant::fromValue(sender.data()));
    self->updateAssets(update);
  }, QStringLiteral("import phase 1"));

  auto phase2 = VQOperation::create([self, stubs, importId, context] {
    const auto full = VQAssetLoader::loader().readAssets(*stubs, context);
    VQOperationQueue::mainQueue().addOperation([self, full, importId] {
      if (!self) return;
      self->importLog().updateWithFullAssets(full, *importId);
      // The last import's readers and pictures are idle now.
      if (self->importLog().importId() == -1) VQReleaseIdleMemorySoon();
    });
  }, QStringLiteral("import phase 2"));
  // Must be set before phase 2 is queued. The first queued operation only hands phase 1 to the
  // main queue and finishes, so without the dependency phase 2 could start before the stubs are
  // logged and have an id.
  phase2->addDependency(phase1);

  importQueue_.addOperation([makeStubs, stubs, phase1] {
    *stubs = makeStubs();
    // Phase 1 is queued from inside this operation, after the stubs are stored, so it cannot see
    // an empty cell.
    VQOperationQueue::mainQueue().addOperation(phase1);
  });
  importQueue_.addOperation(phase2);
}

void VQDocument::importAssets(const VQDragInfo &drag, const VQStoryNodePtr &given, qint64 index, QObject *view) {
  auto context = std::make_shared<VQLoaderContext>();
  context->setDoc(this);
  context->setSender(view);
  const VQStoryNodePtr folder = given && given->isMediaFolder() ? given : nullptr;
  const auto library = story_->library();
  // Stubs aimed at a media container go to the library's root node instead; any other node is used
  // as given. A media folder is also passed on separately, so it receives its own insertion.
  const VQStoryNodePtr target = given && given->isMediaContainer() && library ? library->rootNode() : given;
  runImport([drag, context] { return VQAssetLoader::loader().assetsFromDraggingInfo(drag, *context); }, context, target,
            folder, index, view);
}

void VQDocument::importAssetsFromURLs(const QList<QUrl> &urls, const VQStoryNodePtr &given, qint64 index, QObject *view,
                                      const std::optional<QVariantMap> &meta) {
  auto context = std::make_shared<VQLoaderContext>();
  context->setDoc(this);
  context->setSender(view);
  context->setMetadata(meta);
  const auto library = story_->library();
  const VQStoryNodePtr target = given && given->isMediaContainer() && library ? library->rootNode() : given;
  runImport(
      [urls] {
        // Stubs from all the files are gathered into one list in URL order, so they form a single
        // import with one id.
        QList<std::shared_ptr<VQAsset>> stubs;
        for (const QUrl &url : urls) stubs += VQAssetLoader::loader().assetsAtURL(url);
        return stubs;
      },
      context, target, nullptr, index, view);
}

void VQDocument::importMedia(QObject *sender) {
  if (VQDocumentWindows *shown = windows()) shown->chooseMediaToImport(sender);
}
