#pragma once
// Holds the clip view of one segment, keeps it over the segment's time range
// at the tab's zoom and feeds it its picture and waveform tiles.

#include "clip_view/VQSegmentThumbnails.h"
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
  VQSegmentThumbnails *thumbnails() const { return thumbnails_; }
  void setConverter(VQTimeToScreenConverter *converter);
  void setDelegate(VQSegmentViewDelegate *delegate);
  // Begin x and width from the segment's times; title and flags from the model.
  void updateViewConstraints();
  // The box's title, flags and numbers, leaving its placing to the lane.
  void updateConstraintNumbers();
  void hideAnimationControls();
  // Tiles are laid out again for the new size (track resized, collapsed, expanded).
  void invalidateThumbnails();
  // The tiles take the aspect of the project's picture format of the view's
  // window; a change lays them out again.
  void updateThumbnailAspectRatio();
  QVariantMap encodeUIState() const;
  void restoreUIState(const QVariantMap &state);

private:
  void converterDidChange();

  VQSegmentModelPtr segment_;
  QPointer<VQSegmentView> view_;
  VQSegmentThumbnails *thumbnails_;
  QPointer<VQTimeToScreenConverter> converter_;
  QMetaObject::Connection converterLink_;
  double lastScale_ = 0;
  QPointer<QWidget> formatWindow_; // the window whose format the tiles follow
};
