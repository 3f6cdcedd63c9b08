// File and web-link icons and their process-wide cache.

#include "theme/VQImageAdditions.h"

#include "theme/VQHttpGet.h"

#include "kit/VQDefaults.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QThreadPool>

namespace VQAdditions {

namespace {
constexpr int kTransferTimeoutMs = 10000;
constexpr qint64 kMaxIconBytes = 1 << 20; // a favicon is a few kilobytes
constexpr int kImageAllocationLimitMB = 64;

struct IconCache {
  QMutex mutex;
  QHash<QString, VQImage> icons;
};
IconCache &iconCache() {
  static IconCache cache; // made once, safely, whoever asks first
  return cache;
}

QString fileKindImage(const QString &path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  const QString name = type.name();
  if (type.inherits(QStringLiteral("inode/directory")))
    return QStringLiteral("FileFolder");
  if (name.startsWith(QLatin1String("video/")))
    return QStringLiteral("FileVideo");
  if (name.startsWith(QLatin1String("audio/")))
    return QStringLiteral("FileAudio");
  if (name.startsWith(QLatin1String("image/")))
    return QStringLiteral("FileImage");
  if (type.inherits(QStringLiteral("text/plain")))
    return QStringLiteral("FileText");
  return QStringLiteral("FileDocument");
}

VQImage fileIcon(const QUrl &url) {
  const VQImage kind = VQImage::imageNamed(fileKindImage(url.toLocalFile()));
  // A bitmap of its own, so the icon does not share the kind image's size.
  return kind.isNull() ? VQImage() : VQImage::fromImage(kind.toImage(), kind.size());
}

QImage decode(const QByteArray &bytes) {
  if (bytes.isEmpty())
    return {};
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kImageAllocationLimitMB);
  return reader.read();
}

VQImage webIcon(const QUrl &url, const QStringList &templates) {
  const QString host = url.host(QUrl::FullyEncoded);
  if (host.isEmpty())
    return {};
  for (const QString &pattern : templates) {
    if (pattern.isEmpty())
      continue;
    const QUrl service(pattern.arg(host));
    if (!service.isValid() || (service.scheme() != QLatin1String("https") && service.scheme() != QLatin1String("http")))
      continue;
    const QImage image = decode(VQHttpGet(service, {kTransferTimeoutMs, 0, kMaxIconBytes}));
    if (!image.isNull())
      return VQImage::fromImage(image);
  }
  return {};
}

VQImage preview(const QUrl &url, const QSizeF &size, bool asIcon, const QStringList &templates) {
  if (url.isEmpty() || !url.isValid())
    return {};
  VQImage image = url.isLocalFile() ? fileIcon(url) : webIcon(url, templates);
  if (image.isNull())
    return {};
  if (asIcon)
    image.setSize(size);
  IconCache &cache = iconCache();
  QMutexLocker lock(&cache.mutex);
  cache.icons.insert(url.toString(QUrl::FullyEncoded), image);
  return image;
}
} // namespace

QStringList faviconServiceTemplates() {
  const VQDefaults &defaults = VQDefaults::standard();
  return {defaults.stringForKey(QStringLiteral("faviconServiceURL")),
          defaults.stringForKey(QStringLiteral("faviconServiceURLAlt"))};
}

VQImage imagePreviewOfFile(const QUrl &url, const QSizeF &size, bool asIcon) {
  const QStringList templates = url.isLocalFile() ? QStringList() : faviconServiceTemplates();
  return preview(url, size, asIcon, templates);
}

VQImage quickIconForFile(const QUrl &url, const VQImage &altImage, const std::function<void()> &handler) {
  if (url.isEmpty() || !url.isValid())
    return {};
  {
    IconCache &cache = iconCache();
    QMutexLocker lock(&cache.mutex);
    if (auto it = cache.icons.constFind(url.toString(QUrl::FullyEncoded)); it != cache.icons.constEnd())
      return *it;
  }
  // The defaults are read here, on the caller's thread, not in the job.
  const QStringList templates = url.isLocalFile() ? QStringList() : faviconServiceTemplates();
  QThreadPool::globalInstance()->start([url, templates, handler] {
    // Only a made icon is news: a failed one is not cached, and telling the
    // caller would have it ask again at once, over and over.
    const VQImage made = preview(url, QSizeF(42, 42), false, templates);
    if (handler && !made.isNull())
      QMetaObject::invokeMethod(QCoreApplication::instance(), handler, Qt::QueuedConnection);
  });
  return altImage;
}

} // namespace VQAdditions
