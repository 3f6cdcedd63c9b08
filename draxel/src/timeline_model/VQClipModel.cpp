/*
 * Makes clip models from wrapped engine objects: both factories query the object for the type they
 * need and end in the constructor, which reads the range once, so later changes to the clip do not
 * show in it.
 */
#include "timeline_model/VQClipModel.h"

#include "timeline_model/VQSegmentModel.h"

VQClipModel::VQClipModel(const vq_sptr<zi_clip> &clip)
    : clipObject_(VQObject::newWithObject(clip)), bgn_(clip ? clip->_begin() : 0.0),
      end_(clip ? clip->_end() : 0.0), clip_(clip) {}

std::shared_ptr<VQClipModel> VQClipModel::newWithClip(const std::shared_ptr<VQObject> &object) {
  return std::make_shared<VQClipModel>(object ? vq_query<zi_clip>(object->base()) : nullptr);
}

std::shared_ptr<VQClipModel> VQClipModel::newWithAsset(const std::shared_ptr<VQObject> &object) {
  return std::make_shared<VQClipModel>(VQClipFromAsset(object ? vq_query<zi_asset>(object->base()) : nullptr));
}
