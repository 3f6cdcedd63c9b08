#pragma once
// Turns a drag on the parent bar into editing operations on a model of the
// parent node: at the in handle a ripple of the open timeline's in point on
// the parent track, at the out handle a ripple of its out point, anywhere
// else a slip of its material. The open model's parent range follows each
// step so the bar moves with the mouse; a read-out shows the values; at
// release the parent's new timeline goes to the library as one undo step.

#include "timeline/VQTimelineEditorProtocols.h"
#include "timeline_model/VQSegmentModel.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include "timeline/VQDragInfoView.h"

class VQTimelineParentEditor : public QObject, public VQParentEditing {
  Q_OBJECT
public:
  explicit VQTimelineParentEditor(QObject *parent = nullptr);

  VQTimelineViewControllerProtocol *timelineViewController = nullptr;
  VQTimelineConversion *converter = nullptr;

  bool isEditing() const override { return editing_; }
  qint64 editMode() const override { return editMode_; }
  VQTimelineModelPtr parentModel() const override { return parentModel_; }
  VQTimelineModelPtr model() const { return model_; }
  VQSegmentModelPtr parentSegment() const { return parentSegment_; }
  double startingInPoint = 0, startingOutPoint = 0, startingBgn = 0, startingEnd = 0;
  QPointF editingStartingLocation;
  VQDragInfoView *infoView() const { return infoView_; }

  void beginEditing(const VQTimelineModelPtr &model, const QPointF &windowLocation) override;
  void performEditingWithEvent(const QPointF &windowLocation) override;
  void endEditingWithEvent(const QPointF &windowLocation) override;
  // Places (y up, in the timeline view) and fills the read-out.
  void displayInfoAtPoint(const QPointF &point);
  QPointF locationForInfoView() const;

private:
  bool editing_ = false;
  qint64 editMode_ = 0;
  VQTimelineModelPtr model_, parentModel_;
  VQSegmentModelPtr parentSegment_;
  QPointer<VQDragInfoView> infoView_;
};
