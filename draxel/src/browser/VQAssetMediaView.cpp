/*
 * Shows one asset as a strip of frames kept fitted to the widget. Setting an asset or resizing
 * leads to generateThumbnails, which works out the size of a frame and how many fit, then queues a
 * load. The frames return through the main queue, where a generation number decides whether they
 * still apply. Painting only lays out the frames at hand, so the earlier pictures stay up until
 * new ones arrive.
 */
#include "browser/VQAssetMediaView.h"

#include "library/VQAssetLoader.h"
#include "kit/VQOperationQueue.h"
#include "library/VQLibrary.h"
#include "theme/VQImage.h"

#include <QFileInfo>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {
// Created on first use and never deleted, so no static destructor tears it down at exit while a
// load may still be running.
VQOperationQueue &stripQueue() {
  static VQOperationQueue *queue = new VQOperationQueue(QStringLiteral("Asset Media Strip"), 2);
  return *queue;
}

// Largest centred rectangle with the shape of size: 1920x1080 in 400x60 gives 106.67x60 at x
// 146.67. Both sides of size must be above zero, since they are divisors.
QRectF fitted(QSizeF size, const QRectF &bounds) {
  const double scale = std::min(bounds.width() / size.width(), bounds.height() / size.height());
  const QSizeF fit(size.width() * scale, size.height() * scale);
  return QRectF(bounds.x() + bounds.width() * 0.5 - fit.width() * 0.5,
                bounds.y() + bounds.height() * 0.5 - fit.height() * 0.5, fit.width(), fit.height());
}
} // namespace

VQAssetMediaView::VQAssetMediaView(QWidget *parent) : QWidget(parent) {
  setMinimumHeight(40);
  const QImage black = blackImage();
  rect_ = fitted(black.size(), QRectF(rect()));
  thumbnails_ = {black};
}

QImage VQAssetMediaView::blackImage() { return VQAssetLoader::loader().getBlackImage(); }

void VQAssetMediaView::setAsset(const std::shared_ptr<VQAsset> &asset) {
  asset_ = asset;
  generateThumbnails(true);
}

void VQAssetMediaView::resizeEvent(QResizeEvent *) { generateThumbnails(false); }

void VQAssetMediaView::generateThumbnails(bool newAsset) {
  const std::shared_ptr<VQAsset> asset = asset_.lock();
  if (!asset) return;
  const QRectF bounds(rect());
  static const QStringList soundExtensions{"mp3", "aif", "wav"};
  if (soundExtensions.contains(QFileInfo(asset->url.path()).suffix().toLower())) {
    // Outdates a frame load still under way for the former asset, which would otherwise replace
    // the waveform.
    ++generation_;
    thumbnails_ = {VQImage::imageNamed(QStringLiteral("audioWFTest")).toImage(QSize(400, 60))};
    rect_ = bounds;
    update();
    return;
  }
  if (asset->width < 1 || asset->height < 1) return;
  // No room: nothing to load (the count would be 0 / 0).
  if (bounds.isEmpty()) return;
  rect_ = fitted(QSizeF(asset->width, asset->height), bounds);
  // The fitted frame fills one axis, so the other tells how many fit: 400 / 106.67 = 3.75, hence 3
  // frames. The cap of 1000 bounds the loads and keeps the cast to int in range.
  const double quotient =
      bounds.width() > rect_.width() ? bounds.width() / rect_.width() : bounds.height() / rect_.height();
  const int count = std::isfinite(quotient) ? int(std::min(quotient, 1000.0)) : 0;
  // After a resize with the same count the loaded frames are reused, and painting scales them to
  // the new rect_.
  if (!newAsset && thumbnails_.size() == count) {
    update();
    return;
  }
  // Frames start at 0 and leave out the end: 12 seconds in 3 frames gives 0, 4 and 8. Without a
  // finite duration they all show time 0.
  const double step = count > 0 && std::isfinite(asset->duration) ? asset->duration / count : 0;
  const quint64 generation = ++generation_;
  ++loadsStarted_;
  const std::shared_ptr<VQLibrary> library = library_.lock();
  const QSize pixels = rect_.size().toSize() * devicePixelRatioF();
  // The view may be deleted during the load, so the worker only passes this pointer on and the
  // main queue tests it.
  QPointer<VQAssetMediaView> self(this);
  stripQueue().addOperation([asset, count, step, library, pixels, self, generation] {
    const QList<QImage> frames = loadImagesFromAsset(asset, count, step, library, pixels);
    VQOperationQueue::mainQueue().addOperation([frames, self, generation] {
      if (self) ++self->loadsFinished_;
      // Only the latest load, made for the asset and count now shown, counts.
      if (!self || self->generation_ != generation) return;
      self->thumbnails_ = frames;
      self->update();
    });
  });
}

QList<QImage> VQAssetMediaView::loadImagesFromAsset(const std::shared_ptr<VQAsset> &asset, int count, double step,
                                                    const std::shared_ptr<VQLibrary> &library, QSize size) {
  QList<QImage> frames;
  double time = 0;
  for (int i = 0; i < count; ++i, time += step)
    frames << VQAssetLoader::loader().thumbnailForAsset(asset, time, library, size);
  return frames;
}

QList<QRectF> VQAssetMediaView::frameRects() const {
  QList<QRectF> rects;
  const QRectF bounds(rect());
  const double fw = rect_.width(), fh = rect_.height();
  const int n = int(thumbnails_.size());
  if (bounds.width() > fw) {
    // Centres the run from a whole pixel: 3 frames of 106.67 in 400 start at 40. While a load is
    // pending the old frames may overrun the bounds, and the start turns negative.
    double x = std::trunc((bounds.width() - n * fw) * 0.5);
    for (int i = 0; i < n; ++i, x += fw) rects << QRectF(x, 0, fw, fh);
  } else {
    // Top to bottom, the first frame on top.
    double y = std::trunc((bounds.height() - n * fh) * 0.5);
    for (int i = 0; i < n; ++i, y += fh) rects << QRectF(0, y, fw, fh);
  }
  return rects;
}

void VQAssetMediaView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), Qt::black);
  const QList<QRectF> rects = frameRects();
  for (int i = 0; i < rects.size(); ++i) p.drawImage(rects[i], thumbnails_[i]);
}
