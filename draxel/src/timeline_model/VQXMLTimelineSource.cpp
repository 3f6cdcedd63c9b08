/*
 * Reads a timeline for export straight from a library and a story node, without a timeline model.
 * The constructor follows the node's handle to its asset and takes the timeline, title and
 * timescale from there. Nested timelines are opened the same way from the node's children.
 */
#include "timeline_model/VQXMLTimelineSource.h"

#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"

VQXMLStoryTimeline::VQXMLStoryTimeline(const vq_sptr<zi_library> &library, const vq_sptr<zi_storynode> &node)
    : library_(library), node_(node) {
  vq_sptr<zi_handle> handle = node ? node->_handle() : nullptr;
  vq_sptr<zi_asset> asset = library && handle ? library->_asset(handle) : nullptr;
  // Without an asset the timeline, title and timescale keep their initial values; duration and bgn
  // then answer 0.
  if (!asset) return;
  timeline_ = vq_query<zi_timeline>(asset->_object());
  if (vq_sptr<zi_dict> meta = asset->_meta())
    title_ = VQQString(vq_query<zi_string>(meta->_value_for_key(zi_string::create("name"))));
  vq_sptr<zi_dict> dict = timeline_ ? timeline_->_dict() : nullptr;
  if (dict) timescale_ = VQNumberFromEngine(dict->_value_for_key(zi_timeline::kTimescaleKey()));
}

// The length is measured from the timeline's own start: one running from 5 to 20 lasts 15.
double VQXMLStoryTimeline::duration() const { return timeline_ ? timeline_->_end() - timeline_->_begin() : 0; }
double VQXMLStoryTimeline::bgn() const { return timeline_ ? timeline_->_begin() : 0; }

QString VQXMLStoryTimeline::identityKey() const {
  // The node id gives the same key to separate readers of one node; the address is only the
  // fallback without a node.
  return node_ ? VQQString(node_->_node_id()) : QString::number(quintptr(timeline_.get()));
}

std::shared_ptr<VQXMLTimelineSource> VQXMLStoryTimeline::timelineForHandle(const vq_sptr<zi_handle> &handle) const {
  if (!handle || !library_ || !node_) return nullptr;
  vq_sptr<zi_array> children = node_->_children();
  for (uint64_t i = 0, n = children ? children->_count() : 0; i < n; ++i) {
    vq_sptr<zi_storynode> child = library_->_node(vq_query<zi_string>(children->_element(i)));
    // Handles are compared by value, with 0 for equal; the first matching child is opened with the
    // same library.
    if (child && zi_handle::compare(child->_handle().get(), handle.get()) == 0)
      return std::make_shared<VQXMLStoryTimeline>(library_, child);
  }
  return nullptr;
}
