#pragma once
// The process-wide asset loader: stub assets from drags and URLs, their full
// reading through an import, and pictures of assets for the library's views.

#include "library/VQAsset.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QStringList>
#include <QUrl>

class VQLibrary;
class VQLoaderContext;
struct VQDragInfo;

class VQAssetLoader {
public:
  static VQAssetLoader &loader();

  using Assets = QList<std::shared_ptr<VQAsset>>;
  // Stubs for dropped URLs; the library's own assets for dropped references.
  Assets assetsFromDraggingInfo(const VQDragInfo &drag, const VQLoaderContext &context) const;
  Assets assetsFromPathsInDraggingInfo(const VQDragInfo &drag, const VQLoaderContext &context) const;
  Assets assetsFromReferencesInDraggingInfo(const VQDragInfo &drag, const VQLoaderContext &context) const;
  // One stub per file of filesAtURL.
  Assets assetsAtURL(const QUrl &url) const;
  // The full assets of the stubs, in the order their reading ended; stubs
  // whose media cannot be read are left out. Blocks until the import is done
  // (each asset has been handed to the context's document by then).
  Assets readAssets(const Assets &stubs, const std::shared_ptr<const VQLoaderContext> &context) const;

  // Pictures of files and assets for the library's views, safe on any thread
  // and never null (the black image when nothing could be drawn). `size` is
  // the pixel size wanted; empty: the picture's own size.
  QImage thumbnailFromURL(const QUrl &url, double time, QSize size = {});
  QImage thumbnailForAsset(const std::shared_ptr<VQAsset> &asset, double time,
                           const std::shared_ptr<VQLibrary> &library, QSize size = {});
  QImage thumbnailForAsset(const std::shared_ptr<VQAsset> &asset, const std::shared_ptr<VQLibrary> &library,
                           QSize size = {}) {
    return thumbnailForAsset(asset, 0, library, size);
  }
  // What thumbnailForAsset would answer from its cache; null when it would
  // have to draw (the audio icon for a sound, black for a picture without media).
  QImage cachedThumbnailForAsset(const std::shared_ptr<VQAsset> &asset, double time,
                                 const std::shared_ptr<VQLibrary> &library, QSize size = {});
  // The picture a drag of the URL carries.
  QImage dragImageFromURL(const QUrl &url) { return thumbnailFromURL(url, 0, QSize(80, 45)); }
  // 16 x 16 black, made once.
  QImage getBlackImage() const;

  // A folder: its media files (mediaFilesAtURL). Any other URL: itself. An
  // empty URL: nothing.
  QList<QUrl> filesAtURL(const QUrl &url) const;

private:
  VQAssetLoader();
  QImage _thumbnailForAsset(const std::shared_ptr<VQAsset> &asset, double time,
                            const std::shared_ptr<VQLibrary> &library, QSize size, bool cacheOnly);
  QImage cached(const QString &key);
  void store(const QString &key, const QImage &image);

  QMutex cacheLock_;
  QCache<QString, QImage> thumbCache_; // cost in KB
};
