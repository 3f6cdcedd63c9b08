#pragma once
// The process-wide thumbnail and waveform work: two queues the player
// suspends while it plays, so rendering thumbnails never competes with it.
// Requests come from the main thread and their results go back to it; a
// small cache answers a picture asked for again without rendering it.

#include "kit/VQOperationQueue.h"
#include "library/VQObject.h"

#include "vqbase/vq_image.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

// Request options.
extern const QString VQThumbnailManagerOptionWidth;           // pixels
extern const QString VQThumbnailManagerOptionHeight;          // pixels
extern const QString VQThumbnailManagerOptionAudio;           // present: a waveform
extern const QString VQThumbnailManagerOptionWaveformColor;   // QColor
extern const QString VQThumbnailManagerOptionWaveformBackgroundColor;
extern const QString VQThumbnailManagerOptionsTimerange;      // seconds of sound from the context's time
extern const QString VQThumbnailManagerOptionsPriority;       // VQOperation priority
extern const QString VQThumbnailManagerOptionUserInfo;        // returned unchanged
// Result keys.
extern const QString VQThumbnailManagerResultContext;
extern const QString VQThumbnailManagerResultPin;
extern const QString VQThumbnailManagerResultOptions;
extern const QString VQThumbnailManagerResultImage; // QImage; absent when none was made

class VQThumbnailManager {
public:
  using Callback = std::function<void(const QVariantMap &result)>;

  static VQThumbnailManager &sharedInstance();
  // Both queues at once; no effect when already in that state.
  void suspendOperations();
  void resumeOperations();
  bool isSuspended() const { return thumbnails_.isSuspended(); }
  VQOperationQueue &thumbnailQueue() { return thumbnails_; }
  VQOperationQueue &waveformQueue() { return waveforms_; }
  // Queues a waveform's work ahead of every earlier one still waiting: the
  // latest asked for is what has just come into view.
  void addWaveformOperation(const std::shared_ptr<VQOperation> &operation);

  // The engine picture the pin yields at the context (frames only); null when none.
  vq_sptr<zi_image> imageForPin(const std::shared_ptr<VQObject> &pin, const std::shared_ptr<VQObject> &context) const;
  // The picture (or, with the audio option, the waveform) made on the calling
  // thread; a null image when there is nothing to draw. A frame without both
  // sizes is drawn at its own pixel size. Finished pictures are kept, by what
  // they show and their size, for the next request.
  QImage thumbnailForPin(const std::shared_ptr<VQObject> &pin, const std::shared_ptr<VQObject> &context,
                         const QVariantMap &options);

  // Queues the picture (or, with the audio option, the waveform) of what the
  // pin yields at the context and answers the request's id; the callback runs
  // later on the main thread while the requester lives and the request was
  // not cancelled. An empty id, and no callback, when there is nothing to draw.
  QString thumbnailForPin(const std::shared_ptr<VQObject> &pin, const std::shared_ptr<VQObject> &context,
                          const QVariantMap &options, QObject *requester, Callback callback);
  void cancelThumbnailWithID(const QString &id, QObject *requester);
  void cancelThumbnailsForObject(QObject *requester);
  // Requests of the requester still queued or rendering.
  int pendingCount(QObject *requester) const;
  void clearCache();

private:
  VQThumbnailManager();
  // Cancels every request and waits for what is rendering.
  void drain();
  struct Job;
  void finish(const std::shared_ptr<Job> &job);
  void cache(const QString &key, const QImage &image);
  QImage cached(const QString &key) const;

  VQOperationQueue thumbnails_;
  VQOperationQueue waveforms_;
  mutable QMutex lock_;
  QHash<QObject *, QHash<QString, std::shared_ptr<Job>>> running_;
  QCache<QString, QImage> cache_;
  // Pictures asked for synchronously (the library's icons and strips): few,
  // and asked for again and again.
  QCache<QString, QImage> recent_;
  std::atomic<int> newestWaveform_{0};
};
