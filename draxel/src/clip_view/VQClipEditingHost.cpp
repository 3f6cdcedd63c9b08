/*
 * Answers what clip views ask of their timeline by passing each call to the tab that holds it. The
 * tab is kept in a guarded pointer, so once it is gone every call falls back to a neutral result:
 * 24 frames a second, an unchanged time, null, false or nothing done. Questions about neighbours
 * go through the tab's current model, and questions about selection through its list of selected
 * segments. Starting an edge trim is the one call that combines steps: it changes the selection
 * first and then looks for the handle the new selection offers.
 */
#include "clip_view/VQClipEditingHost.h"

#include "document/VQDocument.h"
#include "kit/VQDocumentRegistry.h"
#include "timeline_editor/VQSelectionController.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTimelineViewController.h"

#include <algorithm>

// The tab becomes the QObject parent, which ties the host's lifetime to it and lets forTab() find
// it again.
VQTabClipEditingHost::VQTabClipEditingHost(VQTimelineViewController *tab) : QObject(tab), tab_(tab) {}

// Keeps one host per tab without a registry by searching the tab's children. Only direct children
// count, so a host belonging to something nested deeper is not picked up.
VQTabClipEditingHost *VQTabClipEditingHost::forTab(VQTimelineViewController *tab) {
  if (!tab)
    return nullptr;
  if (auto *host = tab->findChild<VQTabClipEditingHost *>(QString(), Qt::FindDirectChildrenOnly))
    return host;
  return new VQTabClipEditingHost(tab);
}

// A missing tab or a rate of zero or less gives 24, so callers can divide by the result.
double VQTabClipEditingHost::fps() const {
  const double rate = tab_ ? tab_->timescale() : 0;
  return rate > 0 ? rate : 24;
}

// Without a tab the frame offset is ignored as well, so nearestTime() then returns its argument
// unsnapped.
double VQTabClipEditingHost::offsetTime(double seconds, qint64 frameOffset) const {
  return tab_ ? tab_->offsetTime(seconds, frameOffset) : seconds;
}

void VQTabClipEditingHost::jumpToTime(double seconds) {
  if (tab_)
    tab_->setPlayhead(seconds);
}

double VQTabClipEditingHost::playhead() const { return tab_ ? tab_->playhead() : 0; }

std::shared_ptr<VQObject> VQTabClipEditingHost::postUpdateToClip(const std::shared_ptr<VQObject> &clip,
                                                                 const std::shared_ptr<VQObject> &graph) {
  return tab_ ? tab_->postUpdateToClip(clip, graph) : nullptr;
}

VQTimelineModelPtr VQTabClipEditingHost::timeline() const { return tab_ ? tab_->representedObject() : nullptr; }

bool VQTabClipEditingHost::editingHandleSelected() const {
  return tab_ && !tab_->selectedSegments().empty() && tab_->selectionController()->isEditingHandle();
}

// The segment must lie on a track of the current model. An empty side is no obstacle: only a
// neighbour that is itself a transition rules it out.
bool VQTabClipEditingHost::canAddTransition(const VQSegmentModelPtr &segment, bool before) const {
  const VQTimelineModelPtr model = timeline();
  if (!model || !segment || segment->isTransition() || segment->isArc() || !model->trackContainingSegment(segment))
    return false;
  const VQSegmentModelPtr neighbour =
      before ? model->previousAdjoiningSegment(segment) : model->nextAdjoiningSegment(segment);
  return !neighbour || !neighbour->isTransition();
}

bool VQTabClipEditingHost::canAddTransitionBeforeSegment(const VQSegmentModelPtr &segment) const {
  return canAddTransition(segment, true);
}

bool VQTabClipEditingHost::canAddTransitionAfterSegment(const VQSegmentModelPtr &segment) const {
  return canAddTransition(segment, false);
}

// False also when the model or the segment is missing, so a false answer alone does not prove that
// a neighbour exists.
bool VQTabClipEditingHost::gapBeforeSegment(const VQSegmentModelPtr &segment) const {
  const VQTimelineModelPtr model = timeline();
  return model && segment && !model->previousAdjoiningSegment(segment);
}

bool VQTabClipEditingHost::gapAfterSegment(const VQSegmentModelPtr &segment) const {
  const VQTimelineModelPtr model = timeline();
  return model && segment && !model->nextAdjoiningSegment(segment);
}

// Compares shared pointers, so it takes the same model object and not an equal one. Null answers
// no, which the two neighbour queries below rely on when nothing adjoins.
bool VQTabClipEditingHost::isSelected(const VQSegmentModelPtr &segment) const {
  if (!tab_ || !segment)
    return false;
  const VQSegmentList &selected = tab_->selectedSegments();
  return std::find(selected.begin(), selected.end(), segment) != selected.end();
}

bool VQTabClipEditingHost::previousSegmentSelected(const VQSegmentModelPtr &segment) const {
  const VQTimelineModelPtr model = timeline();
  return model && segment && isSelected(model->previousAdjoiningSegment(segment));
}

bool VQTabClipEditingHost::nextSegmentSelected(const VQSegmentModelPtr &segment) const {
  const VQTimelineModelPtr model = timeline();
  return model && segment && isSelected(model->nextAdjoiningSegment(segment));
}

void VQTabClipEditingHost::addTransitionAtTime(double seconds, const VQSegmentModelPtr &segment, qint32 type) {
  if (tab_)
    tab_->addTransitionAtTime(seconds, segment, type);
}

VQEdgeTrim VQTabClipEditingHost::beginEdgeTrim(const VQSegmentModelPtr &segment, bool atStart) {
  VQTimelineViewController *tab = tab_;
  if (!tab || !segment || segment->isLocked())
    return {};
  // Selecting comes first because the search below goes through the outlines of the current
  // selection. A locked clip has already returned, with the selection untouched.
  tab->selectSegment(segment, false);
  // The edge's ripple handle: the middle of its side of the outline.
  const int position = atStart ? 1 : 5;
  for (VQSelectionView *outline : tab->selectionController()->selectionViews()) {
    const auto handle = outline->handles().find(position);
    // The handle must belong to this very segment, since an outline may have a handle at the same
    // position for another one.
    if (handle != outline->handles().end() && handle->obj == segment && !outline->hideHandles())
      return {outline, outline->trackingRectForHandle(position).center()};
  }
  // The clip stays selected even though no handle was found.
  return {};
}

// The document is found through the tab's view; when there is none the update is dropped.
void VQTabClipEditingHost::postUpdateToAsset(const QVariantMap &update) {
  if (auto *document = tab_ ? VQDocumentRegistry::documentFor<VQDocument>(tab_->view()) : nullptr)
    document->assetModified(update);
}

void VQTabClipEditingHost::updateSelectionViewHandlesForTransitionSegment(const VQSegmentModelPtr &segment) {
  if (tab_ && segment && segment->isTransition() && isSelected(segment))
    tab_->selectionController()->updateHandlesForSegment(segment);
}

void VQTabClipEditingHost::updateSelectionViewForSegments(const VQSegmentList &segments) {
  if (tab_)
    tab_->updateSelectionViewForSegments(segments);
}
