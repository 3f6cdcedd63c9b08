#pragma once
// What a clip view's keyframe edits ask of the timeline they sit in: its
// frame grid, its playhead, the live preview of an edited clip graph and the
// model whose edit a gesture concludes.

#include "clip_view/VQSegmentEdgeView.h"
#include "library/VQObject.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model/VQTrackModel.h"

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

  // ---- transitions at a clip's edges; without a tab every answer is no ----
  // Not for transitions or story arcs, nor beside a transition on that side.
  virtual bool canAddTransitionBeforeSegment(const VQSegmentModelPtr &) const { return false; }
  virtual bool canAddTransitionAfterSegment(const VQSegmentModelPtr &) const { return false; }
  // No clip adjoins on that side.
  virtual bool gapBeforeSegment(const VQSegmentModelPtr &) const { return false; }
  virtual bool gapAfterSegment(const VQSegmentModelPtr &) const { return false; }
  // The clip adjoining on that side is selected.
  virtual bool previousSegmentSelected(const VQSegmentModelPtr &) const { return false; }
  virtual bool nextSegmentSelected(const VQSegmentModelPtr &) const { return false; }
  virtual void addTransitionAtTime(double, const VQSegmentModelPtr &, qint32) {}
  // A drag begun on a clip's edge trims it: the clip alone becomes the
  // selection, and its outline takes the drag at that edge's trim handle.
  virtual VQEdgeTrim beginEdgeTrim(const VQSegmentModelPtr &, bool /*atStart*/) { return {}; }
  // A changed asset (a timeline, a story arc) for the document to install.
  virtual void postUpdateToAsset(const QVariantMap &) {}
  // The clips' lock changed: their handles and curve buttons follow.
  virtual void updateSelectionViewForSegments(const VQSegmentList &) {}
  // A transition's kind or span changed: its selection handles follow.
  virtual void updateSelectionViewHandlesForTransitionSegment(const VQSegmentModelPtr &) {}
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
  bool editingHandleSelected() const override;
  bool canAddTransitionBeforeSegment(const VQSegmentModelPtr &segment) const override;
  bool canAddTransitionAfterSegment(const VQSegmentModelPtr &segment) const override;
  bool gapBeforeSegment(const VQSegmentModelPtr &segment) const override;
  bool gapAfterSegment(const VQSegmentModelPtr &segment) const override;
  bool previousSegmentSelected(const VQSegmentModelPtr &segment) const override;
  bool nextSegmentSelected(const VQSegmentModelPtr &segment) const override;
  void addTransitionAtTime(double seconds, const VQSegmentModelPtr &segment, qint32 type) override;
  VQEdgeTrim beginEdgeTrim(const VQSegmentModelPtr &segment, bool atStart) override;
  void postUpdateToAsset(const QVariantMap &update) override;
  void updateSelectionViewHandlesForTransitionSegment(const VQSegmentModelPtr &segment) override;
  void updateSelectionViewForSegments(const VQSegmentList &segments) override;

private:
  bool canAddTransition(const VQSegmentModelPtr &segment, bool before) const;
  bool isSelected(const VQSegmentModelPtr &segment) const;

  explicit VQTabClipEditingHost(VQTimelineViewController *tab);
  QPointer<VQTimelineViewController> tab_;
};
