/*
 * Checks each requested selection against the timeline model, then brings outlines, clip boxes and
 * listeners into line with it. setSelectedSegments settles the handle mode, gets outlines from
 * selectionViewsForSegments, which reuses live ones, and installs them with setSelectionViews,
 * which retires the rest. Without a delegate no outline is made and no box is marked, though the
 * selection itself still changes. Outlines are children of the clip boxes' parent and can vanish
 * with it, so they are held by guarded pointers and read through selectionViews.
 */
#include "timeline_editor/VQSelectionController.h"

#include "clip_view/VQSegmentView.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_model/VQEditingOperations.h"

#include <algorithm>

VQSelectionController::VQSelectionController(QObject *parent)
    : QObject(parent), clock_(&VQDelayedCalls::timers()) {}

VQSelectionController::~VQSelectionController() {
  // The outlines are not children of this controller and would otherwise stay on the lane after
  // it.
  for (const QPointer<VQSelectionView> &view : std::as_const(views_))
    if (view)
      view->deleteLater();
}

QList<VQSelectionView *> VQSelectionController::selectionViews() const {
  QList<VQSelectionView *> live;
  for (const QPointer<VQSelectionView> &view : views_)
    if (view)
      live << view;
  return live;
}

void VQSelectionController::setTimelineModel(const VQTimelineModelPtr &model) {
  if (model == model_)
    return;
  // Set first, because setSelectedSegments filters against it; a null model therefore empties the
  // selection.
  model_ = model;
  VQSegmentList kept;
  for (const VQSegmentModelPtr &segment : selected_)
    if (model_ && model_->containsSegment(segment))
      kept.push_back(segment);
  // The kept list is a part of the old one in the same order, so equal sizes mean nothing was
  // dropped.
  if (kept.size() != selected_.size())
    setSelectedSegments(kept);
}

bool VQSelectionController::transitionOnlyInSegments(const VQSegmentList &segments) {
  return segments.size() == 1 && segments.front() && segments.front()->isTransition();
}

void VQSelectionController::addTransitionHandles(VQSelectionView *view, const VQSegmentModelPtr &segment, int type) {
  view->addHandle(2, segment, VQTimelineEditingOperationTransitionInSolo);
  view->addHandle(4, segment, VQTimelineEditingOperationTransitionOutSolo);
  // Types 0 and 1 get five handles, higher types only the two solo ones. The outline's painting
  // relies on this count to decide whether to draw the cut line.
  if (type < 2) {
    view->addHandle(0, segment, VQTimelineEditingOperationTransitionIn);
    view->addHandle(6, segment, VQTimelineEditingOperationTransitionOut);
    view->addHandle(3, segment, VQTimelineEditingOperationTransitionCut);
  }
}

QList<VQSelectionView *> VQSelectionController::selectionViewsForSegments(const VQSegmentList &segments) {
  QList<VQSelectionView *> result;
  const bool loneTransition = transitionOnlyInSegments(segments);
  for (const VQSegmentModelPtr &segment : segments) {
    VQSegmentView *clip = delegate ? delegate->viewForSegmentModel(segment) : nullptr;
    if (!clip)
      continue;
    const QVariantMap info = segment->transitionInfo();
    const int type = info.value(QStringLiteral("transition-type")).toInt();
    VQSelectionView *view = nullptr;
    // An outline already on the clip box is reused with the handles it has; only a new one is
    // given handles below.
    for (VQSelectionView *live : selectionViews())
      if (live->segmentView() == clip)
        view = live;
    if (!view) {
      view = new VQSelectionView(clip, converter_, this);
      if (arcMode_) {
        view->addHandle(1, segment, VQTimelineEditingOperationRippleIn);
        view->addHandle(5, segment, VQTimelineEditingOperationRippleOut);
      } else if (loneTransition) {
        addTransitionHandles(view, segment, type);
      } else {
        for (auto it = handlesPosition.cbegin(); it != handlesPosition.cend(); ++it)
          view->addHandle(it.value(), segment, it.key());
        view->setHideHandles(clip->showAnimation());
      }
    }
    view->isTransition = loneTransition;
    // The cut point is an offset from the segment's start: 0.5 in a segment that begins at 12
    // gives 12.5.
    view->cutTime = info.isEmpty() ? 0 : info.value(QStringLiteral("cut-point")).toDouble() + segment->bgn();
    result << view;
  }
  return result;
}

void VQSelectionController::setSelectionViews(const QList<VQSelectionView *> &views) {
  const QList<VQSelectionView *> current = selectionViews();
  // The second test catches outlines that died with their lane: with three entries and one dead,
  // the live list has two, and the stored list is rebuilt even if the live ones match.
  if (views == current && current.size() == views_.size())
    return;
  for (VQSelectionView *old : current)
    if (!views.contains(old)) {
      // Deletion waits for the event loop, so the outline and its read-out, which lives in another
      // widget, are hidden at once.
      old->hideInfo();
      old->hide();
      old->deleteLater();
    }
  for (VQSelectionView *view : views) {
    // Comes before show(), since a change of parent hides a widget in Qt.
    view->followSegmentView();
    view->show();
  }
  views_.clear();
  for (VQSelectionView *view : views)
    views_ << view;
}

void VQSelectionController::refreshSelectionViewsIfNeeded() { setSelectionViews(selectionViewsForSegments(selected_)); }

void VQSelectionController::setSelectedSegments(const VQSegmentList &segments) {
  VQSegmentList kept;
  for (const VQSegmentModelPtr &segment : segments)
    if (segment && model_ && model_->containsSegment(segment))
      kept.push_back(segment);
  if (kept == selected_) {
    refreshSelectionViewsIfNeeded();
    return;
  }
  const bool arc = kept.size() == 1 && kept.front()->isArc();
  if (arc != arcMode_) {
    // Outlines carry the handles of the mode they were made in.
    arcMode_ = arc;
    // With the list emptied, the next call finds no outline to reuse and makes new ones.
    setSelectionViews({});
  }
  setSelectionViews(selectionViewsForSegments(kept));
  if (delegate) {
    // Needs the old selection, so selected_ is replaced only after both loops, yet before the
    // signal, so that listeners read the new one.
    for (const VQSegmentModelPtr &segment : selected_)
      if (std::find(kept.begin(), kept.end(), segment) == kept.end())
        if (VQSegmentView *clip = delegate->viewForSegmentModel(segment))
          clip->setSelected(false);
    for (const VQSegmentModelPtr &segment : kept)
      if (VQSegmentView *clip = delegate->viewForSegmentModel(segment))
        clip->setSelected(true);
  }
  selected_ = kept;
  emit selectedSegmentsChanged();
  // Works from selected_, so if a listener changed the selection during the signal, the outlines
  // follow that later choice.
  refreshSelectionViewsIfNeeded();
}

void VQSelectionController::updateSelectionViewForSegments(const VQSegmentList &segments) {
  for (const VQSegmentModelPtr &segment : segments) {
    // Only selected clips have outlines to refresh.
    const bool selected = std::find(selected_.begin(), selected_.end(), segment) != selected_.end();
    for (VQSelectionView *view : selected ? selectionViewsForSegments({segment}) : QList<VQSelectionView *>{}) {
      view->setHideHandles(segment->isLocked());
      view->update();
    }
    updateHandlesForSegment(segment);
  }
}

void VQSelectionController::updateHandlesForSegment(const VQSegmentModelPtr &segment) {
  const QVariantMap info = segment ? segment->transitionInfo() : QVariantMap{};
  if (info.isEmpty() || !delegate)
    return;
  VQSegmentView *clip = delegate->viewForSegmentModel(segment);
  for (VQSelectionView *view : selectionViews())
    if (view->segmentView() == clip && clip) {
      // The type decides between two and five handles, so the set is rebuilt rather than added to.
      // The clip test above keeps a missing box from matching an outline that has lost its own.
      view->removeAllHandles();
      addTransitionHandles(view, segment, info.value(QStringLiteral("transition-type")).toInt());
    }
}

VQSelectionView *VQSelectionController::viewWithSelectedHandle() const {
  for (VQSelectionView *view : selectionViews())
    if (view->selectedHandle())
      return view;
  return nullptr;
}

bool VQSelectionController::isEditingHandle() const {
  const VQSelectionView *view = viewWithSelectedHandle();
  // A handle can stay selected after its drag ends, so a selected handle alone does not mean
  // editing.
  return view && view->isEditing();
}
