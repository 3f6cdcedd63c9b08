#pragma once
// What a clip view's keyframe edits ask of the timeline they sit in: its
// frame grid, its playhead, the live preview of an edited clip graph and the
// model whose edit a gesture concludes.

#include "library/VQObject.h"
#include "timeline_model/VQTimelineModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class VQTimelineViewController;

class VQClipEditingHost {
public:
  virtual ~VQClipEditingHost() = default;
  virtual double fps() const = 0;
  // The time of the frame n frames from the one at or after t.
  virtual double offsetTime(double seconds, qint64 frameOffset) const = 0;
  double nearestTime(double seconds) const { return offsetTime(seconds, 0); }
  virtual void jumpToTime(double seconds) = 0;
  virtual double playhead() const = 0;
  // The clip with its graph replaced, shown in the viewer; the library takes
  // it when the gesture ends.
  virtual std::shared_ptr<VQObject> postUpdateToClip(const std::shared_ptr<VQObject> &clip,
                                                     const std::shared_ptr<VQObject> &graph) = 0;
  virtual VQTimelineModelPtr timeline() const = 0;
  // A trim handle of the selection is being dragged.
  virtual bool editingHandleSelected() const { return false; }
};

// The host of the clips of a timeline tab, one per tab, living with it.
class VQTabClipEditingHost : public QObject, public VQClipEditingHost {
  Q_OBJECT
public:
  static VQTabClipEditingHost *forTab(VQTimelineViewController *tab);
  double fps() const override;
  double offsetTime(double seconds, qint64 frameOffset) const override;
  void jumpToTime(double seconds) override;
  double playhead() const override;
  std::shared_ptr<VQObject> postUpdateToClip(const std::shared_ptr<VQObject> &clip,
                                             const std::shared_ptr<VQObject> &graph) override;
  VQTimelineModelPtr timeline() const override;

private:
  explicit VQTabClipEditingHost(VQTimelineViewController *tab);
  QPointer<VQTimelineViewController> tab_;
};
