/*
 * Reads the media behind stub assets on the document's import queue and puts the full assets into
 * its import log. A retry first swaps the failed assets for loading stubs in the library, then
 * hands those to the plain stub read. The result comes back through the main queue, and the import
 * id ties it to the stubs logged at the start.
 */
#include "document/VQImportRetry.h"

#include "library/VQAssetLoader.h"
#include "library/VQLoaderContext.h"
#include "document/VQDocument.h"
#include "document/VQIdleMemory.h"
#include "kit/VQOperationQueue.h"
#include "library/VQImportFailure.h"
#include "library/VQEngineBridge.h"
#include "library/VQImportLog.h"
#include "library/VQMediaAssets.h"

#include "vqbase/vq_media.h"

#include <QPointer>

void VQReadStubs(VQDocument &doc, const QList<std::shared_ptr<VQAsset>> &stubs) {
  if (stubs.isEmpty()) return;
  const qint64 importId = doc.importLog().addPartialAssets(stubs);
  auto context = std::make_shared<VQLoaderContext>();
  context->setDoc(&doc);
  // Turns null if the document is destroyed while the files are read; the result is then dropped.
  QPointer<VQDocument> self(&doc);
  doc.importQueue().addOperation([self, stubs, importId, context] {
    const QList<std::shared_ptr<VQAsset>> full = VQAssetLoader::loader().readAssets(stubs, context);
    VQOperationQueue::mainQueue().addOperation([self, full, importId] {
      if (!self) return;
      self->importLog().updateWithFullAssets(full, importId);
      if (self->importLog().importId() == -1) VQReleaseIdleMemorySoon();
    });
  });
}

void VQRetryImports(VQDocument &doc, const QList<std::shared_ptr<VQAsset>> &assets) {
  QList<std::shared_ptr<VQAsset>> stubs;
  QVariantList waiting;
  for (const auto &asset : assets) {
    if (!VQIsFailedImport(asset)) continue;
    // The file may have been replaced keeping its size and times: what the
    // media layer keeps of the failed read must not answer again.
    if (asset->url.isLocalFile()) vq_media_forget(VQEngineString(VQMediaPathText(asset->url)));
    const auto stub = VQAsset::assetWithAsset(VQStubAssetWithImportState(asset->asset(), 1, QString()));
    stubs << stub;
    waiting << QVariant::fromValue(stub);
  }
  if (stubs.isEmpty()) return;
  // The library must hold the stubs before VQReadStubs() runs, as that inserts nothing.
  doc.updateAssets({{QStringLiteral("AssetList"), waiting},
                    {QStringLiteral("title"), QStringLiteral("Import Assets")},
                    {QStringLiteral("redraw"), true},
                    {QStringLiteral("undo"), false}});
  VQReadStubs(doc, stubs);
}
