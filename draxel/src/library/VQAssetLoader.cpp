/*
 * Turns drags and URLs into lists of assets and has stubs read in full. Dropped addresses are
 * parsed, folders are expanded by filesAtURL and each resulting URL becomes a stub; dropped
 * references instead fetch live assets from the drag stash. Neither path reads media for full
 * assets: that happens in readAssets, which runs an importer and waits for it.
 */
#include "library/VQAssetLoader.h"

#include "library/VQAssetImporter.h"
#include "library/VQLoaderContext.h"
#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"
#include "library/VQMediaAssets.h"
#include "library/VQMediaFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
const QString kPlainText = QStringLiteral("text/plain");

// Every address of a URI list, files and web addresses alike.
QList<QUrl> urlsOfList(const QByteArray &list) {
  QList<QUrl> urls;
  for (QByteArray line : list.split('\n')) {
    // Trimming also removes the carriage return left when lines end in CRLF. Lines starting with
    // "#" are comments in the URI list format.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QUrl url = QUrl::fromEncoded(line);
    if (url.isValid()) urls << url;
  }
  return urls;
}
} // namespace

VQAssetLoader &VQAssetLoader::loader() {
  // Allocated once and never deleted, so the loader stays usable while other static objects are
  // destroyed at exit.
  static VQAssetLoader *const shared = new VQAssetLoader;
  return *shared;
}

QList<QUrl> VQAssetLoader::filesAtURL(const QUrl &url) const {
  if (url.isEmpty()) return {};
  if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) return {url};
  return mediaFilesAtURL(url);
}

VQAssetLoader::Assets VQAssetLoader::assetsFromDraggingInfo(const VQDragInfo &drag, const VQLoaderContext &context) const {
  // A URI list wins over references: when a drag has both formats, the files become new stubs and
  // the stash is not consulted.
  if (drag.hasFormat(kUriList)) return assetsFromPathsInDraggingInfo(drag, context);
  return assetsFromReferencesInDraggingInfo(drag, context);
}

VQAssetLoader::Assets VQAssetLoader::assetsFromPathsInDraggingInfo(const VQDragInfo &drag, const VQLoaderContext &) const {
  QList<QUrl> files;
  for (const QUrl &url : urlsOfList(drag.dataForFormat(kUriList))) files += filesAtURL(url);
  // A drag that names its address only as text.
  if (files.isEmpty()) {
    const QString text = QString::fromUtf8(drag.dataForFormat(kPlainText)).trimmed();
    if (!text.isEmpty()) files += filesAtURL(QUrl(text));
  }
  Assets stubs;
  for (const QUrl &url : files) stubs << VQAsset::assetWithAsset(VQStubAssetFromURL(url));
  return stubs;
}

VQAssetLoader::Assets VQAssetLoader::assetsFromReferencesInDraggingInfo(const VQDragInfo &drag,
                                                                        const VQLoaderContext &) const {
  Assets assets;
  for (const QVariant &entry : VQDragDropStash::stash().entries(drag, VQAssetRefType)) {
    // An entry that is not a map, or has no "VQAsset" in it, yields a null pointer here and is
    // skipped.
    const auto asset = entry.toMap().value(QStringLiteral("VQAsset")).value<std::shared_ptr<VQAsset>>();
    if (asset) assets << asset;
  }
  return assets;
}

VQAssetLoader::Assets VQAssetLoader::assetsAtURL(const QUrl &url) const {
  Assets stubs;
  for (const QUrl &file : filesAtURL(url)) stubs << VQAsset::assetWithAsset(VQStubAssetFromURL(file));
  return stubs;
}

VQAssetLoader::Assets VQAssetLoader::readAssets(const Assets &stubs,
                                                const std::shared_ptr<const VQLoaderContext> &context) const {
  VQAssetImporter importer;
  // The context must be set before importAssets, because the jobs read it as they run.
  importer.setContext(context);
  importer.importAssets(stubs);
  // Jobs hold a plain pointer to this local importer, and assets() is complete only after the last
  // of them. An empty stub list leaves nothing to wait for but the finish operation.
  importer.isFinished()->waitUntilFinished();
  return importer.assets();
}
