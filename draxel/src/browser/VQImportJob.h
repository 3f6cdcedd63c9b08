#pragma once
// One job per thing dropped on a timeline: a file, a library item (a key of
// the drag stash) or a dragged segment. Its operation, made once and kept so
// others can depend on it, fills in the asset, the segment model ready to
// insert and, for library items, the story node. The results are read on
// the main thread once the operation has finished; the drop keeps only the
// results of jobs whose sequence number is its own drag's.

#include "library/VQObject.h"
#include "timeline_model/VQSegmentModel.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class VQOperation;

class VQImportJob : public std::enable_shared_from_this<VQImportJob> {
public:
  using Ptr = std::shared_ptr<VQImportJob>;
  virtual ~VQImportJob();

  static Ptr newWithURL(const QUrl &url, qint64 draggingSequenceNumber);
  static Ptr newWithRef(const QString &ref, const std::shared_ptr<VQObject> &library, qint64 draggingSequenceNumber);
  static Ptr newWithSegment(const VQSegmentModelPtr &segment, qint64 draggingSequenceNumber);
  static QList<Ptr> newWithURLs(const QList<QUrl> &urls, qint64 draggingSequenceNumber);
  static QList<Ptr> newWithRefs(const QStringList &refs, const std::shared_ptr<VQObject> &library,
                                qint64 draggingSequenceNumber);
  static QList<Ptr> newWithSegments(const QList<VQSegmentModelPtr> &segments, qint64 draggingSequenceNumber);

  qint64 draggingSequenceNumber() const { return sequence_; }
  // The caller's frame rate; 24 until it sets one.
  double timescale() const;
  void setTimescale(double rate);
  std::shared_ptr<VQObject> asset() const;
  VQSegmentModelPtr segment() const;
  std::shared_ptr<VQObject> storynode() const;
  // Made on first request, then the same one.
  std::shared_ptr<VQOperation> importOperation();

protected:
  explicit VQImportJob(qint64 draggingSequenceNumber) : sequence_(draggingSequenceNumber) {}
  // The work of the operation (nothing for a dragged segment).
  virtual void run() {}
  void setResults(const std::shared_ptr<VQObject> &asset, const VQSegmentModelPtr &segment,
                  const std::shared_ptr<VQObject> &storynode);

private:
  const qint64 sequence_;
  mutable QMutex lock_;
  double timescale_ = 24.0;
  std::shared_ptr<VQObject> asset_, storynode_;
  VQSegmentModelPtr segment_;
  std::shared_ptr<VQOperation> operation_;
};
