// The loader's pictures of files and assets: the library's icons, its media
// strip and drag images. Called from the main thread and from the icon
// views' queue at once, so only QImage is used and the cache is locked.

#include "library/VQAssetLoader.h"

#include "browser/VQThumbnailManager.h"
#include "library/VQLibrary.h"
#include "library/VQEngineBridge.h"
#include "library/VQMediaExtensions.h"
#include "theme/VQImage.h"
#include "theme/VQImageAdditions.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_string.h"

#include "browser/VQThumbnailRendering.h"

#include <QMutexLocker>

#include <cmath>
#include <mutex>

namespace {
// Cache limit in kilobytes, 65536 or 64 MB; store must give its costs in the same unit.
constexpr int kCacheKilobytes = 64 << 10;

// Six decimals, so 1.5 becomes 1.500000 and times that round to the same microsecond share a cache
// key.
QString timeText(double time) { return QString::asprintf("%f", time); }

// An empty size adds nothing to the key, which keeps a picture made without a requested size apart
// from the sized ones.
QString sizeText(QSize size) {
  return size.isEmpty() ? QString() : QStringLiteral(" %1x%2").arg(size.width()).arg(size.height());
}

QImage namedImage(const QString &name, QSize size) {
  return VQImage::imageNamed(name).toImage(size.isEmpty() ? QSize(64, 64) : size);
}

// A picture's own size when none is asked for; a bound against huge media.
QSize renderSize(zi_image *image, QSize asked) {
  if (!asked.isEmpty()) return asked;
  const vq_v2u own = vq_image_pixel_size(image);
  // The limit is applied while the values are still unsigned, so the casts to int cannot overflow.
  return QSize(int(std::min<uint32_t>(own.width, 8192)), int(std::min<uint32_t>(own.height, 8192)));
}
} // namespace

VQAssetLoader::VQAssetLoader() : thumbCache_(kCacheKilobytes) {}

QImage VQAssetLoader::getBlackImage() const {
  static QImage black;
  static std::once_flag once;
  // Several threads may ask first at the same time; call_once lets one of them fill the image
  // while the others wait.
  std::call_once(once, [] {
    black = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
  });
  return black;
}

// Returns a null image on a miss. The copy is made under the lock because another thread's insert
// may evict and delete the cached object; the copy keeps the shared pixels alive.
QImage VQAssetLoader::cached(const QString &key) {
  QMutexLocker locker(&cacheLock_);
  const QImage *image = thumbCache_.object(key);
  return image ? *image : QImage();
}

void VQAssetLoader::store(const QString &key, const QImage &image) {
  QMutexLocker locker(&cacheLock_);
  // The cache owns the new image and may delete it at once if it exceeds the whole limit. A
  // 1920x1080 picture at 4 bytes a pixel costs 8100, so eight fit and a ninth evicts older
  // entries. The minimum of 1 stops tiny images from counting as free.
  thumbCache_.insert(key, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() >> 10)));
}

QImage VQAssetLoader::thumbnailFromURL(const QUrl &url, double time, QSize size) {
  const QString key = QStringLiteral("%1 @ %2").arg(url.toString(), timeText(time)) + sizeText(size);
  if (const QImage hit = cached(key); !hit.isNull()) return hit;
  QImage image;
  if (!url.isLocalFile()) {
    image = namedImage(QStringLiteral("Icon-Link-N"), size);
  } else if (VQIsVisualURL(url)) {
    // A movie frame made smaller on the CPU: uploading the whole frame to the GPU costs more.
    if (VQIsMovieURL(url)) image = VQScaledFrameOfMovie(url.toLocalFile(), time, size);
    // Reached by still pictures and by movies whose scaled frame could not be had.
    if (image.isNull()) {
      const vq_sptr<zi_image> picture = vq_image_from_media(VQEngineString(url.toLocalFile()), nullptr, time);
      if (picture) image = VQRenderThumbnail(picture, renderSize(picture.get(), size));
    }
  } else if (VQIsAudioURL(url)) {
    image = namedImage(QStringLiteral("Icon-Audio-N"), size);
  } else {
    image = QImage(url.toLocalFile());
  }
  if (image.isNull()) image = getBlackImage();
  store(key, image);
  return image;
}

QImage VQAssetLoader::thumbnailForAsset(const std::shared_ptr<VQAsset> &asset, double time,
                                        const std::shared_ptr<VQLibrary> &library, QSize size) {
  return _thumbnailForAsset(asset, time, library, size, false);
}

QImage VQAssetLoader::cachedThumbnailForAsset(const std::shared_ptr<VQAsset> &asset, double time,
                                              const std::shared_ptr<VQLibrary> &library, QSize size) {
  return _thumbnailForAsset(asset, time, library, size, true);
}

// Shared body of the two calls above. With cacheOnly a null result means the picture has yet to be
// made, though a missing asset, a sound or a missing pin still gets its fixed picture.
QImage VQAssetLoader::_thumbnailForAsset(const std::shared_ptr<VQAsset> &asset, double time,
                                         const std::shared_ptr<VQLibrary> &library, QSize size, bool cacheOnly) {
  if (!asset) return getBlackImage();
  // Done before the time enters the key and the context, so an undefined time shares the entry for
  // 0.
  if (!std::isfinite(time)) time = 0;
  const QUrl url = asset->url;
  // A story container is rendered through its pin whatever its URL looks like.
  const bool visual = VQIsVisualURL(url) || asset->isStoryContainer();
  QString key;
  std::shared_ptr<VQObject> pin, context;
  if (!visual) {
    if (VQIsAudioURL(url)) return namedImage(QStringLiteral("Icon-Audio-N"), size);
    key = QStringLiteral("file: %1 @ %2").arg(url.toString(), timeText(time)) + sizeText(size);
  } else {
    pin = asset->pinObj();
    if (!pin) return getBlackImage();
    const vq_sptr<zi_library> catalog = library ? library->base() : nullptr;
    context = VQObject::newWithObject(zi_context::create(catalog, time, nullptr));
    // The address of the pin's engine object is part of the key, so two assets with the same path
    // but different pins do not share a picture.
    key = QStringLiteral("%1 @ %2 : %3")
              .arg(url.path(), timeText(time), QString::number(quintptr(pin->base().get()), 16)) +
          sizeText(size);
  }
  // The lookup precedes all rendering, and with cacheOnly the call ends here even on a miss.
  if (const QImage hit = cached(key); !hit.isNull() || cacheOnly) return hit;

  QImage image;
  if (visual) {
    QVariantMap options;
    // Without a requested size no options are passed, which leaves the size to the manager.
    if (!size.isEmpty())
      options = {{VQThumbnailManagerOptionWidth, size.width()}, {VQThumbnailManagerOptionHeight, size.height()}};
    image = VQThumbnailManager::sharedInstance().thumbnailForPin(pin, context, options);
  } else if (url.isLocalFile()) {
    image = VQAdditions::imagePreviewOfFile(url, QSizeF(160, 90), false).toImage(size.isEmpty() ? QSize(160, 90) : size);
    if (image.isNull()) image = QImage(url.toLocalFile());
  } else {
    // Web addresses are never fetched: a link icon stands for them.
    image = namedImage(QStringLiteral("Icon-Link-N"), size);
  }
  // Unlike in thumbnailFromURL, the black image is not stored: the next request tries again, and a
  // cacheOnly call keeps reporting a miss.
  if (image.isNull()) return getBlackImage();
  store(key, image);
  return image;
}
