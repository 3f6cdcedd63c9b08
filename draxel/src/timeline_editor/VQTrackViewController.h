#pragma once
// One track row: the lane with a clip box per segment (boxes reused by
// segment identity), the header with the track's name, disable and lock
// buttons, collapse and resize, and razor clicks.

#include "clip_view/VQSegmentViewController.h"
#include "kit/VQViewController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_model/VQTrackModel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class VQTimeToScreenConverter;
class VQTimelineControllerDelegate;
class VQSegmentViewDelegate;

class VQTrackViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQTrackViewController(const VQTrackModelPtr &track, QObject *parent = nullptr);
  ~VQTrackViewController() override;

  VQTrackModelPtr track() const { return track_; }
  VQTrackView *trackView() const { return lane_; }
  VQTrackHeaderView *headerView() const { return header_; }
  void setDelegate(VQTimelineControllerDelegate *delegate, VQSegmentViewDelegate *segmentDelegate);
  // The row follows the converter for its boxes: one connection, and a
  // zoom places only the boxes in sight.
  void setConverter(VQTimeToScreenConverter *converter);
  void setName(const QString &name);

  const QList<VQSegmentViewController *> &segmentControllers() const { return segments_; }
  VQSegmentViewController *controllerForSegment(const VQSegmentModelPtr &segment) const;

  bool razorEnabled = false;
  void toggleCollapseState();
  void disablePressed(bool on);
  void lockPressed(bool on);
  void verifyTimescale();
  // Every box of the row follows its segment; one layout of the lane.
  void updateSegmentViewConstraints();
  // Only the boxes whose segment changed since the row last looked follow
  // it: an edit step on a long row moves a part of its boxes.
  void updateChangedSegmentViews();
  // Offsets the boxes that begin at or right of x (lane coordinates).
  void shiftSegmentViewsAfter(double x, double offset);

  QVariantMap encodeUIState() const;
  void restoreUIState(const QVariantMap &state);

  // Razor click, double-click and header gestures; the lane's and the
  // header's events come here.
  bool eventFilter(QObject *watched, QEvent *event) override;

signals:
  // The row's height changed: the timeline view lays the rows out again.
  void rowHeightChanged();

private:
  void updateSegments();
  void updateButtons();
  void handleLaneRelease(QMouseEvent *event);
  void beginResize(QMouseEvent *event);
  // Hands a gesture that began on a box the lane draws to the box's widget;
  // false for the lane's own gestures.
  bool forwardToPlainBox(QMouseEvent *event);

  VQTrackModelPtr track_;
  QPointer<VQTrackView> lane_;
  QPointer<VQTrackHeaderView> header_;
  QLabel *name_ = nullptr;
  QToolButton *disable_ = nullptr;
  QToolButton *lock_ = nullptr;
  QToolButton *collapse_ = nullptr;
  QList<VQSegmentViewController *> segments_;
  // What each box of segments_ last showed of its segment, in the same order.
  struct ShownSegment {
    struct Times {
      double bgn = 0, end = 0, srcIn = 0, srcOut = 0;
      bool operator==(const Times &) const = default;
    } times;
    struct Look {
      std::shared_ptr<VQObject> clip;
      QString title;
      bool locked = false, disabled = false, muted = false;
      // Follows from the clip: kept to spare asking the engine every step.
      bool transition = false;
      // Compared in place: a step looks at every box of the row.
      bool isShownBy(const VQSegmentModel &segment) const;
    } look;
  };
  static ShownSegment::Times shownTimes(const VQSegmentModel &segment);
  static ShownSegment::Look shownLook(const VQSegmentModel &segment);
  std::vector<ShownSegment> shown_;
  // segments_ by their segment: drags look boxes up at every pointer move.
  QHash<const VQSegmentModel *, VQSegmentViewController *> bySegment_;
  VQTimelineControllerDelegate *delegate_ = nullptr;
  VQSegmentViewDelegate *segmentDelegate_ = nullptr;
  QPointer<VQTimeToScreenConverter> converter_;
  QMetaObject::Connection converterLink_;
  VQObservationToken segmentsToken_;
  QPointer<VQSegmentView> pressedPlainBox_;
  // Resize by the header's bottom edge: press, move, release.
  bool resizing_ = false;
  double resizeStartY_ = 0, resizeStartHeight_ = 0;
};
