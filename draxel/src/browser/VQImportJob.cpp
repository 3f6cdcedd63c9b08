/*
 * Builds import jobs from file URLs, stash keys or segments, and works out the results of the
 * first two inside an operation rather than at creation. The factories return null for input that
 * cannot make a job, and the list forms leave those out. importOperation() wraps run(), which
 * finds the asset, makes a segment model from it and stores both through setResults(). One mutex
 * guards the results, the timescale and the operation, so getters may be called while the work
 * runs on another thread.
 */
#include "browser/VQImportJob.h"

#include "kit/VQDefaults.h"
#include "kit/VQOperationQueue.h"
#include "timeline_model/VQDropHelpers.h"
#include "timeline_model/VQTimelineModel.h"

#include <QMutexLocker>


namespace {

class URLJob final : public VQImportJob {
public:
  URLJob(const QUrl &url, qint64 sequence) : VQImportJob(sequence), url_(url) {}

private:
  void run() override {
    const std::shared_ptr<VQObject> asset = VQObjectAssetFromURL(url_);
    setResults(asset, VQSegmentModel::newWithAsset(asset), nullptr);
  }
  const QUrl url_;
};

class RefJob final : public VQImportJob {
public:
  RefJob(const QString &ref, const std::shared_ptr<VQObject> &library, qint64 sequence)
      : VQImportJob(sequence), ref_(ref), library_(library) {}

private:
  void run() override {
    const bool firstClip = VQDefaults::standard().boolForKey(QStringLiteral("firstClipIn"));
    const std::shared_ptr<VQObject> node = VQStashedStoryNode(ref_);
    // A timeline is built only when the firstClipIn default is on and the key has a stashed node.
    // If either is missing, or the build gives null, the plain stashed asset is used. The node is
    // stored with the results either way.
    std::shared_ptr<VQObject> asset = firstClip && node ? VQTimelineFromStashedNode(ref_, library_) : nullptr;
    if (!asset)
      asset = VQStashedAsset(ref_);
    setResults(asset, VQSegmentModel::newWithAsset(asset), node);
  }
  const QString ref_;
  const std::shared_ptr<VQObject> library_;
};

// Has its result from construction, so its operation calls the base class's empty run() and
// changes nothing. Its asset stays null.
class SegmentJob final : public VQImportJob {
public:
  SegmentJob(const VQSegmentModelPtr &segment, qint64 sequence) : VQImportJob(sequence) {
    setResults(nullptr, segment, nullptr);
  }
};

} // namespace

VQImportJob::~VQImportJob() = default;

VQImportJob::Ptr VQImportJob::newWithURL(const QUrl &url, qint64 sequence) {
  return url.isLocalFile() ? Ptr(new URLJob(url, sequence)) : nullptr;
}
VQImportJob::Ptr VQImportJob::newWithRef(const QString &ref, const std::shared_ptr<VQObject> &library,
                                         qint64 sequence) {
  return ref.isEmpty() ? nullptr : Ptr(new RefJob(ref, library, sequence));
}
VQImportJob::Ptr VQImportJob::newWithSegment(const VQSegmentModelPtr &segment, qint64 sequence) {
  return segment ? Ptr(new SegmentJob(segment, sequence)) : nullptr;
}

namespace {
// Keeps the input's order but drops refused items, so a job's position need not match its item's.
// The maker is called only during the loop, which lets callers capture their arguments by
// reference.
template <typename List, typename Make> QList<VQImportJob::Ptr> jobsOf(const List &items, Make make) {
  QList<VQImportJob::Ptr> jobs;
  for (const auto &item : items)
    if (VQImportJob::Ptr job = make(item))
      jobs << job;
  return jobs;
}
} // namespace

QList<VQImportJob::Ptr> VQImportJob::newWithURLs(const QList<QUrl> &urls, qint64 sequence) {
  return jobsOf(urls, [&](const QUrl &url) { return newWithURL(url, sequence); });
}
QList<VQImportJob::Ptr> VQImportJob::newWithRefs(const QStringList &refs, const std::shared_ptr<VQObject> &library,
                                                 qint64 sequence) {
  return jobsOf(refs, [&](const QString &ref) { return newWithRef(ref, library, sequence); });
}
QList<VQImportJob::Ptr> VQImportJob::newWithSegments(const QList<VQSegmentModelPtr> &segments, qint64 sequence) {
  return jobsOf(segments, [&](const VQSegmentModelPtr &segment) { return newWithSegment(segment, sequence); });
}

double VQImportJob::timescale() const {
  QMutexLocker hold(&lock_);
  return timescale_;
}
void VQImportJob::setTimescale(double rate) {
  QMutexLocker hold(&lock_);
  timescale_ = rate;
}
std::shared_ptr<VQObject> VQImportJob::asset() const {
  QMutexLocker hold(&lock_);
  return asset_;
}
VQSegmentModelPtr VQImportJob::segment() const {
  QMutexLocker hold(&lock_);
  return segment_;
}
std::shared_ptr<VQObject> VQImportJob::storynode() const {
  QMutexLocker hold(&lock_);
  return storynode_;
}

void VQImportJob::setResults(const std::shared_ptr<VQObject> &asset, const VQSegmentModelPtr &segment,
                             const std::shared_ptr<VQObject> &storynode) {
  // The three results change under one hold of the lock, but each getter locks anew, so a reader
  // can count on a matching set only once the operation has finished.
  QMutexLocker hold(&lock_);
  asset_ = asset;
  segment_ = segment;
  storynode_ = storynode;
}

std::shared_ptr<VQOperation> VQImportJob::importOperation() {
  // The lock spans the test and the creation, so two threads asking at once get the same
  // operation. run() takes this lock too, through setResults(), so it must not be called from
  // here.
  QMutexLocker hold(&lock_);
  if (!operation_) {
    // The operation keeps its job alive until it has run.
    operation_ = VQOperation::create([job = shared_from_this()] { job->run(); }, QStringLiteral("Import Job"));
  }
  return operation_;
}
