// The stretch of this timeline that its parent's timeline uses, and the
// repair of the parent's segment after this timeline was edited.
#include "timeline_model/VQTimelineModel.h"

#include "timeline_model/VQEditFrames.h"
#include "timeline_model/VQEditingOperations.h"

std::shared_ptr<VQObject> VQTimelineModel::parentNodeObj() const {
  if (!node_ || !lib_)
    return nullptr;
  vq_sptr<zi_string> parentId = node_->_parent_id();
  vq_sptr<zi_storynode> parent = parentId ? lib_->_node(parentId) : nullptr;
  return parent ? VQObject::newWithObject(parent) : nullptr;
}

VQTimelineModelPtr VQTimelineModel::updateParentInOut() {
  if (!lib_)
    return nullptr;
  const std::shared_ptr<VQObject> parentObject = parentNodeObj();
  vq_sptr<zi_storynode> parent = parentObject ? vq_query<zi_storynode>(parentObject->base()) : nullptr;
  vq_sptr<zi_handle> parentHandle = parent ? parent->_handle() : nullptr;
  vq_sptr<zi_asset> parentAsset = parentHandle ? lib_->_asset(parentHandle) : nullptr;
  vq_sptr<zi_timeline> parentTimeline = parentAsset ? vq_query<zi_timeline>(parentAsset->_object()) : nullptr;
  if (!parentTimeline)
    return nullptr;
  vq_sptr<zi_handle> handle = node_ ? node_->_handle() : nullptr;
  vq_sptr<zi_array> clips = handle ? zi_timeline::find_clips(parentTimeline, handle) : nullptr;
  vq_sptr<zi_clip> clip = clips && clips->_count() > 0 ? vq_query<zi_clip>(clips->_element(0)) : nullptr;
  if (!clip)
    return nullptr;

  VQTimelineModelPtr parentModel = newWithNode(parentObject, libraryObject());
  if (!parentModel)
    return nullptr;
  if (parentModel->timescale() == 0)
    parentModel->setTimescale(timescale_);
  VQSegmentModelPtr segment = parentModel->segmentForClip(VQObject::newWithObject(clip));
  if (!segment) // the parent model and the stored parent timeline disagree
    return nullptr;

  const double b = bgn(), e = end(), d = e - b;
  const double l = segment->srcOut() - segment->srcIn();
  if (!(l > d)) {
    double shift = b - segment->srcIn() > 0 ? b - segment->srcIn() : 0;
    shift += e - segment->srcOut() < 0 ? e - segment->srcOut() : 0;
    if (shift == 0)
      return nullptr;
    parentModel->performEditingOperation(
        VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationSlip, segment, segment->srcIn() + shift));
    return parentModel;
  }
  if (d == 0)
    return nullptr;
  // The ripple reads its media limit and source out from the committed
  // source in, not from B: it runs without the media check, and the source
  // range is set again from B afterwards, B to B + D in whole frames of the
  // parent.
  const bool check = parentModel->checkMediaTimerange();
  parentModel->setCheckMediaTimerange(false);
  parentModel->performEditingOperation(
      VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleOut, segment, segment->bgn() + d));
  parentModel->setCheckMediaTimerange(check);
  VQTrackModelPtr track = parentModel->trackContainingSegment(segment);
  const double r = track ? track->timescale() : parentModel->timescale();
  const int64_t in = VQEditFrame(b, r);
  segment->setSrcInSample(in, r);
  segment->setSrcOutSample(VQSatAdd(in, VQEditFrame(segment->end(), r) - VQEditFrame(segment->bgn(), r)), r);
  return parentModel;
}
