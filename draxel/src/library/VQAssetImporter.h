#pragma once
// Reads one import's stub assets into full assets, up to four at a time, and
// hands each finished asset to the document as it is done. A full asset keeps
// its stub's handle, so installing it replaces the stub in place.

#include "library/VQLoaderContext.h"
#include "kit/VQOperationQueue.h"
#include "library/VQAsset.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <mutex>

class VQAssetImporter {
public:
  static constexpr int MaxConcurrentJobs = 4;

  VQAssetImporter();
  ~VQAssetImporter();

  void setContext(std::shared_ptr<const VQLoaderContext> context) { context_ = std::move(context); }
  std::shared_ptr<const VQLoaderContext> context() const { return context_; }

  // Schedules one job per stub and returns; isFinished() is set on return.
  void importAssets(const QList<std::shared_ptr<VQAsset>> &stubs);
  // Finishes once every job and every hand-over has run.
  std::shared_ptr<VQOperation> isFinished() const { return isFinished_; }
  // The full assets, in the order their jobs finished.
  QList<std::shared_ptr<VQAsset>> assets() const;

  // On the main queue: the document's update "Import Assets", without undo.
  // Also hands over the failed stub of a file that could not be read. Assets
  // finished while a hand-over waits for the main thread go with it, in one
  // update: a busy window redraws once for them, not once for each file.
  void postAsset(const std::shared_ptr<VQAsset> &asset);
  // The full asset of a stub, or null when its media cannot be described
  // (with why in `reason`).
  static std::shared_ptr<VQAsset> fullAsset(const std::shared_ptr<VQAsset> &stub,
                                            const std::optional<QVariantMap> &metadata, QString *reason = nullptr);

  struct Failure {
    QUrl url;
    QString reason;
  };
  // The stubs that could not be read, in the order their jobs ended.
  QList<Failure> failures() const;

  VQOperationQueue &queue() { return queue_; }

private:
  void runJob(const std::shared_ptr<VQAsset> &stub);
  // Tells the document's views on the main queue; `failure` when a file failed.
  void report(const Failure *failure);

  std::shared_ptr<const VQLoaderContext> context_;
  VQOperationQueue queue_;
  std::shared_ptr<VQOperation> isFinished_;
  mutable std::mutex lock_;
  QList<std::shared_ptr<VQAsset>> assets_;
  // Finished, not yet given to the document; shared with the queued hand-over.
  struct HandOver {
    std::mutex lock;
    QList<std::shared_ptr<VQAsset>> assets;
  };
  std::shared_ptr<HandOver> handOver_ = std::make_shared<HandOver>();
  QList<Failure> failures_;
  int total_ = 0, done_ = 0;
};
