#pragma once
// Holds the clip box of one segment and keeps it over the segment's time
// range at the tab's zoom.

#include "clip_view/VQSegmentView.h"
#include "kit/VQViewController.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_model/VQSegmentModel.h"

#include <QPointer>
#include <QVariantMap>


class VQSegmentViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQSegmentViewController(const VQSegmentModelPtr &segment, QObject *parent = nullptr);
  ~VQSegmentViewController() override;

  VQSegmentModelPtr segment() const { return segment_; }
  VQSegmentView *segmentView() const { return view_; }
  void setConverter(VQTimeToScreenConverter *converter);
  void setDelegate(VQSegmentViewDelegate *delegate);
  // Begin x and width from the segment's times; title and flags from the model.
  void updateViewConstraints();
  // The box's title, flags and numbers, leaving its placing to the lane.
  void updateConstraintNumbers();
  void hideAnimationControls();
  QVariantMap encodeUIState() const;
  void restoreUIState(const QVariantMap &state);

private:
  VQSegmentModelPtr segment_;
  QPointer<VQSegmentView> view_;
  QPointer<VQTimeToScreenConverter> converter_;
  QMetaObject::Connection converterLink_;
};
