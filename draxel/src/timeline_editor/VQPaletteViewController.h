#pragma once
// The palette strip of a timeline tab: one lane with the timeline's palette
// segments (clips that belong to the timeline but to none of its tracks),
// laid end to end from time 0 at the tab's zoom. It has its own clip boxes
// and its own selection, whose handles allow only ripple in, ripple out
// and slip. It starts hidden.

#include "clip_view/VQSegmentView.h"
#include "timeline_editor/VQSelectionController.h"
#include "timeline_model/VQSegmentModel.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QScrollArea;
class VQObject;
class VQSegmentViewController;
class VQTimeToScreenConverter;
class VQTimelineViewController;
class VQTrackView;

class VQPaletteViewController : public QObject, public VQSegmentViewDelegate, public VQSelectionControllerDelegate {
  Q_OBJECT
public:
  explicit VQPaletteViewController(VQTimelineViewController *tab, QWidget *parent);
  ~VQPaletteViewController() override;

  QScrollArea *scrollView() const { return scroll_; }
  VQTrackView *lane() const { return lane_; }
  VQTimeToScreenConverter *converter() const { return converter_; }
  VQSelectionController *selectionController() const { return selection_; }

  bool isPaletteHidden() const { return hidden_; }
  void setPaletteHidden(bool hidden);
  const VQSegmentList &paletteModel() const { return palette_; }
  void setPaletteModel(const VQSegmentList &palette);
  std::shared_ptr<VQObject> libraryObject() const { return library_; }
  void setLibraryObject(const std::shared_ptr<VQObject> &library);
  double scaleX() const;
  void setScaleX(double scale);
  const QList<VQSegmentViewController *> &segmentViewControllers() const { return controllers_; }

  VQSegmentView *viewForSegmentModel(const VQSegmentModelPtr &segment) override;
  VQSegmentModelPtr modelForSegmentView(const VQSegmentView *view) const;
  QWidget *infoContainer() override;

  // Command (Ctrl) extends: the segment goes to the end of the selection.
  void selectSegment(const VQSegmentModelPtr &segment, bool extend);
  void deselectSegment(const VQSegmentModelPtr &segment);

  bool shouldSelect(VQSegmentView *) override { return true; }
  bool shouldUnselect(VQSegmentView *) override { return true; }
  void segmentViewDidSelect(VQSegmentView *view) override;
  void segmentViewDidUnselect(VQSegmentView *view) override;

protected:
  // A click on the lane outside every clip clears the selection.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QList<VQSegmentViewController *> segmentViewControllersFromPaletteModel(const VQSegmentList &palette);
  void layoutLane();

  QPointer<VQTimelineViewController> tab_;
  QScrollArea *scroll_ = nullptr;
  VQTrackView *lane_ = nullptr;
  VQTimeToScreenConverter *converter_ = nullptr;
  VQSelectionController *selection_ = nullptr;
  QList<VQSegmentViewController *> controllers_;
  VQSegmentList palette_;
  std::shared_ptr<VQObject> library_;
  bool hidden_ = false;
};
