/*
 * Keeps the palette's segments, their controllers, the lane's clip boxes and the strip's selection
 * in step. A new list enters through setPaletteModel, which reuses the controllers of segments
 * that stay, trims the selection, hands the boxes to the lane and lays it out. The controllers and
 * the selection share one converter, whose change signal leads back to layoutLane. Clicks on boxes
 * arrive as delegate calls and clicks on the bare lane through the event filter; both end in the
 * selection controller, which in turn asks this object for a segment's box.
 */
#include "timeline_editor/VQPaletteViewController.h"

#include "clip_view/VQSegmentViewController.h"
#include "library/VQObject.h"
#include "timeline_editor/VQSelectionEdits.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_model/VQEditingOperations.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

VQPaletteViewController::VQPaletteViewController(VQTimelineViewController *tab, QWidget *parent)
    : QObject(tab), tab_(tab) {
  scroll_ = new QScrollArea(parent);
  scroll_->setFrameShape(QFrame::NoFrame);
  // layoutLane sets the lane's size; a resizable widget would have its size managed by the scroll
  // area instead.
  scroll_->setWidgetResizable(false);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFixedHeight(int(VQTrackView::defaultHeight) + 16);
  lane_ = new VQTrackView;
  scroll_->setWidget(lane_);
  lane_->installEventFilter(this);
  converter_ = VQTimeToScreenConverter::newWithScale(tab ? tab->scaleX() : 50, 0, tab ? tab->timescale() : 0, lane_, this);
  // The selection has no timeline model yet, and until it is given one it drops every segment
  // offered to it.
  selection_ = new VQSelectionController(this);
  selection_->delegate = this;
  selection_->setConverter(converter_);
  // VQSelectionView puts position 1 at the middle of the left edge, 5 at the middle of the right
  // edge and 7 at the middle of the top edge. Handles are copied from this map when an outline is
  // made, so a later change reaches only new outlines.
  selection_->handlesPosition = {{VQTimelineEditingOperationRippleIn, 1},
                                 {VQTimelineEditingOperationRippleOut, 5},
                                 {VQTimelineEditingOperationSlip, 7}};
  connect(converter_, &VQTimeToScreenConverter::converterDidChange, this, [this] { layoutLane(); });
  setPaletteHidden(true);
}

VQPaletteViewController::~VQPaletteViewController() = default;

void VQPaletteViewController::setPaletteHidden(bool hidden) {
  hidden_ = hidden;
  scroll_->setHidden(hidden);
}

double VQPaletteViewController::scaleX() const { return converter_->scale(); }

void VQPaletteViewController::setScaleX(double scale) {
  // The constructor passed on the tab's timescale of that moment, so it is read again here, ahead
  // of the scale.
  if (tab_)
    converter_->setTimescale(tab_->timescale());
  converter_->setScale(scale);
}

void VQPaletteViewController::setLibraryObject(const std::shared_ptr<VQObject> &library) {
  // Two library objects with the same base count as equal: the segments and libraryObject() then
  // keep the earlier one.
  if (library == library_ || (library && library_ && library->base() == library_->base()))
    return;
  library_ = library;
  for (VQSegmentViewController *controller : std::as_const(controllers_))
    controller->segment()->setLibrary(library);
}

QList<VQSegmentViewController *>
VQPaletteViewController::segmentViewControllersFromPaletteModel(const VQSegmentList &palette) {
  // Each match is taken out of this list, so a segment listed twice gets two controllers. Going
  // from A, B to B, C reuses B's controller, makes one for C and leaves A's here to be deleted.
  QList<VQSegmentViewController *> unused = controllers_;
  QList<VQSegmentViewController *> result;
  for (const VQSegmentModelPtr &segment : palette) {
    const auto it = std::find_if(unused.begin(), unused.end(),
                                 [&](VQSegmentViewController *c) { return c->segment() == segment; });
    if (it != unused.end()) {
      result << *it;
      unused.erase(it);
      continue;
    }
    auto *controller = new VQSegmentViewController(segment, this);
    controller->setConverter(converter_);
    result << controller;
  }
  // The lane lets go of their boxes first.
  for (VQSegmentViewController *controller : std::as_const(unused))
    controller->deleteLater();
  return result;
}

void VQPaletteViewController::setPaletteModel(const VQSegmentList &palette) {
  if (palette == palette_)
    return;
  palette_ = palette;
  // Replaced before the selection is trimmed, because the selection controller looks up boxes
  // through viewForSegmentModel, which searches this list.
  controllers_ = segmentViewControllersFromPaletteModel(palette);
  for (VQSegmentViewController *controller : std::as_const(controllers_)) {
    controller->setDelegate(this);
    controller->segment()->setLibrary(library_);
  }
  VQSegmentList kept;
  for (const VQSegmentModelPtr &segment : selection_->selectedSegments())
    if (std::find(palette.begin(), palette.end(), segment) != palette.end())
      kept.push_back(segment);
  selection_->setSelectedSegments(kept);
  lane_->setBoxes(controllers_);
  layoutLane();
}

void VQPaletteViewController::layoutLane() {
  // A duration that is not finite counts as 0, so 2, infinity and 3 add up to 5 and the width can
  // still be turned into an int.
  double total = 0;
  for (const VQSegmentModelPtr &segment : palette_)
    total += std::isfinite(segment->duration()) ? segment->duration() : 0;
  const double width = std::max(0.0, converter_->durationToLength(total));
  // At least as wide as the strip shows, so a click beside the clips lands on the lane.
  lane_->resize(std::max(int(std::ceil(width)), scroll_->viewport()->width()), int(lane_->rowHeight()));
  lane_->setMinimumWidth(int(std::ceil(width)));
  for (VQSegmentViewController *controller : std::as_const(controllers_))
    controller->updateConstraintNumbers();
  lane_->layoutSegmentViews();
  lane_->update();
}

VQSegmentView *VQPaletteViewController::viewForSegmentModel(const VQSegmentModelPtr &segment) {
  for (VQSegmentViewController *controller : std::as_const(controllers_))
    if (controller->segment() == segment)
      return controller->segmentView();
  return nullptr;
}

VQSegmentModelPtr VQPaletteViewController::modelForSegmentView(const VQSegmentView *view) const {
  for (VQSegmentViewController *controller : controllers_)
    if (controller->liveView() == view)
      return controller->segment();
  return nullptr;
}

QWidget *VQPaletteViewController::infoContainer() { return tab_ ? tab_->infoContainer() : scroll_; }

void VQPaletteViewController::selectSegment(const VQSegmentModelPtr &segment, bool extend) {
  selection_->setSelectedSegments(extend ? VQSelectionAppending(selection_->selectedSegments(), segment)
                                         : VQSegmentList{segment});
}

void VQPaletteViewController::deselectSegment(const VQSegmentModelPtr &segment) {
  // A null or unselected segment gives no list, and the selection is left untouched.
  if (const auto rest = VQSelectionWithout(selection_->selectedSegments(), segment))
    selection_->setSelectedSegments(*rest);
}

void VQPaletteViewController::segmentViewDidSelect(VQSegmentView *view) {
  if (const VQSegmentModelPtr segment = modelForSegmentView(view))
    selectSegment(segment, QApplication::keyboardModifiers() & Qt::ControlModifier);
  lane_->reorderSegmentViews();
}

void VQPaletteViewController::segmentViewDidUnselect(VQSegmentView *view) {
  const VQSegmentModelPtr segment = modelForSegmentView(view);
  if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
    deselectSegment(segment);
    return;
  }
  // With A, B and C selected, a plain click on B leaves only B, while a Ctrl click leaves A and C.
  // A lone selected clip stays selected on a plain click.
  if (segment && selection_->selectedSegments().size() >= 2)
    selectSegment(segment, false);
  lane_->reorderSegmentViews();
}

bool VQPaletteViewController::eventFilter(QObject *watched, QEvent *event) {
  // The release of any mouse button counts, and the event still goes on to the lane.
  if (watched == lane_ && event->type() == QEvent::MouseButtonRelease)
    selection_->setSelectedSegments({});
  return QObject::eventFilter(watched, event);
}
