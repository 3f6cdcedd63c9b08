// Drop helpers that need a whole timeline model.
#include "timeline_model/VQDropHelpers.h"
#include "timeline_model/VQTimelineModel.h"

// Turns a stashed node into an asset that carries a built timeline: handle and metadata come from
// the library's asset, the timeline from a model of the node. Returns null at the first step that
// yields nothing.
std::shared_ptr<VQObject> VQTimelineFromStashedNode(const QString &key, const std::shared_ptr<VQObject> &library) {
  std::shared_ptr<VQObject> nodeObject = VQStashedStoryNode(key);
  vq_sptr<zi_storynode> node = nodeObject ? vq_query<zi_storynode>(nodeObject->base()) : nullptr;
  if (!node)
    return nullptr;
  vq_sptr<zi_library> lib = library ? vq_query<zi_library>(library->base()) : nullptr;
  vq_sptr<zi_handle> handle = node->_handle();
  vq_sptr<zi_asset> asset = lib && handle ? lib->_asset(handle) : nullptr;
  if (!asset || !vq_query<zi_timeline>(asset->_object()))
    return nullptr;
  VQTimelineModelPtr model = VQTimelineModel::newWithNode(nodeObject, library);
  // Has to come before base(), so that the timeline is built with a nonzero rate; 30000/1001 is
  // about 29.97 frames per second.
  if (model->timescale() == 0)
    model->setTimescale(30000.0 / 1001.0);
  vq_sptr<zi_timeline> timeline = model->base();
  if (!timeline)
    return nullptr;
  return VQObject::newWithObject(zi_asset::create(asset->_handle(), asset->_meta(), timeline));
}

// Handles are compared by value, and the first match in track order, then segment order, wins when
// several segments share the handle.
VQSegmentModelPtr VQSegmentsWithHandle(const VQTimelineModelPtr &model, const std::shared_ptr<VQObject> &node) {
  vq_sptr<zi_storynode> storyNode = node ? vq_query<zi_storynode>(node->base()) : nullptr;
  if (!model || !storyNode)
    return nullptr;
  const std::shared_ptr<VQObject> handle = VQObject::newWithObject(storyNode->_handle());
  for (const VQTrackModelPtr &track : model->tracks())
    for (const VQSegmentModelPtr &segment : track->segments())
      if (segment->handleObject()->isEqual(handle))
        return segment;
  return nullptr;
}
