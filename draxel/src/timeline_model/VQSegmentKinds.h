#pragma once
// Segment models of clips without media of their own (text, transitions),
// the two segments meeting at a cut, and an editing record made in code.

#include "timeline_model/VQSegmentModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <mutex>

class VQTextSegment : public VQSegmentModel {
public:
  explicit VQTextSegment(const vq_sptr<zi_segment> &segment = {}) : VQSegmentModel(segment) {}
  // A text clip titled "Text" of the default still length (frames at 29.97),
  // 10 s when that length is 0; placed at track time 0.
  static std::shared_ptr<VQTextSegment> textSegmentWithAsset(const std::shared_ptr<VQObject> &asset);
  VQSegmentModelPtr copy() const override;
};

class VQTransition : public VQSegmentModel {
public:
  explicit VQTransition(const vq_sptr<zi_segment> &segment = {}) : VQSegmentModel(segment) {}
  // A transition clip of length end - start at track time 0, titled by the
  // asset's "name" ("Transition" without one).
  static std::shared_ptr<VQTransition> transitionWithAsset(const std::shared_ptr<VQObject> &asset, double start,
                                                           double end);
  VQSegmentModelPtr copy() const override;
};

// `first` ends at the cut, `second` begins there; either may be null.
struct VQSegmentPair {
  VQSegmentModelPtr first;
  VQSegmentModelPtr second;
};

// What the timeline model reads of an editing operation: its name, the
// segment model it edits, the target value in seconds, the view driving the
// gesture and the step counter of the gesture.
class VQTimelineEditingInfo {
public:
  virtual ~VQTimelineEditingInfo() = default;
  virtual QString editingOperationName() const = 0;
  virtual std::shared_ptr<VQObservable> editingOperationArgument() const = 0;
  virtual double editingOperationValue() const = 0;
  virtual QObject *editingOperationView() const = 0;
  virtual qint32 editingOperationCount() const = 0;
};

// An editing record made in code. Its accessors are safe from any thread.
class VQTimelineEditingInfoObj : public VQTimelineEditingInfo {
public:
  static std::shared_ptr<VQTimelineEditingInfoObj> newWithName(const QString &name,
                                                               const std::shared_ptr<VQObservable> &arg,
                                                               double value);

  QString editingOperationName() const override;
  std::shared_ptr<VQObservable> editingOperationArgument() const override;
  double editingOperationValue() const override;
  QObject *editingOperationView() const override;
  qint32 editingOperationCount() const override;

  void setEditingOperationName(const QString &name);
  void setEditingOperationArgument(const std::shared_ptr<VQObservable> &arg);
  void setEditingOperationValue(double value);
  void setEditingOperationView(QObject *view);
  void setEditingOperationCount(qint32 count);

private:
  mutable std::mutex lock_;
  qint32 count_ = 0;
  QString name_;
  std::shared_ptr<VQObservable> argument_;
  double value_ = 0;
  QPointer<QObject> view_;
};
