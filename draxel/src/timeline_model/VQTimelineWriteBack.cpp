// What an edit changed, as new engine objects for the document to install:
// the timeline's asset, the arc assets re-ranged on the palette, and the
// story nodes of a drop. The library itself is never touched here.
#include "timeline_model/VQTimelineModel.h"

#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_dict_builder.h"

#include <QtDebug>

VQObjectArray VQTimelineModel::libraryUpdate() {
  vq_sptr<zi_timeline> timeline = base();
  // An asset without object would remove the timeline from the library.
  if (!timeline || !handle_)
    return {};
  return {VQObject::newWithObject(zi_asset::create(handle_, meta_, timeline))};
}

VQObjectArray VQTimelineModel::paletteUpdate() {
  VQObjectArray changed;
  for (const VQSegmentModelPtr &segment : palette_) {
    vq_sptr<zi_segment> built = segment->base();
    vq_sptr<zi_clip> clip = built ? built->_clip() : nullptr;
    vq_sptr<zi_handle> handle = clip ? clip->_handle() : nullptr;
    vq_sptr<zi_asset> asset = lib_ && handle ? lib_->_asset(handle) : nullptr;
    if (!asset) // nothing to re-range; an asset made up here would be a removal
      continue;
    vq_sptr<zi_dict> meta = asset->_meta();
    const double s = VQDoubleForKey(meta, VQKey("start"));
    const double e = VQDoubleForKey(meta, VQKey("end"));
    if (segment->srcIn() == s && segment->srcOut() == e)
      continue;
    vq_sptr<zi_dict> range =
        vq_dict_of({{VQKey("start"), VQDoubleValue(segment->srcIn())}, {VQKey("end"), VQDoubleValue(segment->srcOut())}});
    vq_sptr<zi_dict> merged = meta ? meta->_merge(range) : range;
    changed.push_back(VQObject::newWithObject(zi_asset::create(asset->_handle(), merged, asset->_object())));
  }
  return changed;
}

VQObjectArray VQTimelineModel::nodeUpdate(const VQObjectArray &assets) {
  VQObjectArray result;
  vq_sptr<zi_storynode> node = node_;
  vq_sptr<zi_library> library = lib_;
  if (!node || !library)
    return result;
  vq_sptr<zi_string> id = node->_node_id();
  for (const auto &object : assets) {
    vq_sptr<zi_asset> asset = object ? vq_query<zi_asset>(object->base()) : nullptr;
    if (!asset)
      continue;
    vq_sptr<zi_handle> handle = asset->_handle();
    bool represented = false;
    vq_sptr<zi_array> children = node->_children();
    for (uint64_t i = 0, n = children ? children->_count() : 0; i < n && !represented; ++i) {
      vq_sptr<zi_string> childId = vq_query<zi_string>(children->_element(i));
      vq_sptr<zi_storynode> child = childId ? library->_node(childId) : nullptr;
      represented = child && zi_handle::compare(child->_handle().get(), handle.get()) == 0;
    }
    if (represented)
      continue;
    vq_sptr<zi_storynode> made = zi_storynode::create(id, handle);
    if (!made)
      continue;
    if (vq_sptr<zi_storynode> grown = node->_add_child(made->_node_id()))
      node = grown;
    result.push_back(VQObject::newWithObject(made));
  }
  if (!result.empty()) {
    auto changedNode = VQObject::newWithObject(node);
    result.push_back(changedNode);
    setNodeObject(changedNode);
  }
  return result;
}
