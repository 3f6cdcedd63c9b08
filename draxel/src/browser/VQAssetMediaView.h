#pragma once
// The strip under the asset list: the first selected asset as a filmstrip,
// as many frames as fit side by side (or one above the other), taken at equal
// steps over its duration; a fixed waveform picture for sound files.

#include "library/VQAsset.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <memory>

class VQLibrary;

class VQAssetMediaView : public QWidget {
  Q_OBJECT
public:
  explicit VQAssetMediaView(QWidget *parent = nullptr);

  void setAsset(const std::shared_ptr<VQAsset> &asset);
  std::shared_ptr<VQAsset> asset() const { return asset_.lock(); }
  void setLibrary(const std::shared_ptr<VQLibrary> &library) { library_ = library; }
  std::shared_ptr<VQLibrary> library() const { return library_.lock(); }

  // The frames shown, in time order, and where each is drawn.
  QList<QImage> thumbnails() const { return thumbnails_; }
  QList<QRectF> frameRects() const;
  // Frame loads started (for the views that wait on them).
  int loadsStarted() const { return loadsStarted_; }
  // Frame loads whose frames came back, shown or (when no longer the
  // latest) dropped.
  int loadsFinished() const { return loadsFinished_; }
  // The frames of an asset at step seconds apart, from 0.
  static QList<QImage> loadImagesFromAsset(const std::shared_ptr<VQAsset> &asset, int count, double step,
                                           const std::shared_ptr<VQLibrary> &library, QSize size);
  static QImage blackImage();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void generateThumbnails(bool newAsset);

  QRectF rect_;         // one frame, fitted and centred in the bounds
  QList<QImage> thumbnails_;
  std::weak_ptr<VQLibrary> library_;
  std::weak_ptr<VQAsset> asset_;
  int loadsStarted_ = 0, loadsFinished_ = 0;
  // Identifies the latest load: an older one finishing late is dropped.
  quint64 generation_ = 0;
};
