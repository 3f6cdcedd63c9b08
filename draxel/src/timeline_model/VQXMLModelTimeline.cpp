/*
 * Lets the export read a timeline through a VQTimelineModel that is either borrowed or kept alive
 * here. The heading values and engine objects are fetched from the model at each call, so nothing
 * is cached. Nested timelines are found among the children of the model's story node, and each
 * match gets a reader with a model of its own.
 */
#include "timeline_model/VQXMLModelTimeline.h"

#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQTimelineModel.h"

VQXMLModelTimeline::VQXMLModelTimeline(VQTimelineModel &model) : model_(&model) {}

// model_ is declared after owned_, so it takes its pointer from the filled member; the parameter
// has been moved from by then.
VQXMLModelTimeline::VQXMLModelTimeline(std::shared_ptr<VQTimelineModel> model)
    : owned_(std::move(model)), model_(owned_.get()) {}

vq_sptr<zi_timeline> VQXMLModelTimeline::timelineObject() const { return model_->base(); }
vq_sptr<zi_library> VQXMLModelTimeline::libraryObject() const { return model_->library(); }
QString VQXMLModelTimeline::title() const { return model_->title(); }
double VQXMLModelTimeline::timescale() const { return model_->timescale(); }
double VQXMLModelTimeline::duration() const { return model_->duration(); }
double VQXMLModelTimeline::bgn() const { return model_->bgn(); }

QString VQXMLModelTimeline::identityKey() const {
  vq_sptr<zi_storynode> node = model_->node();
  // Without a node the timeline object's address is the key, so it identifies the timeline only
  // while that object lives.
  return node ? VQStringOf(node->_node_id()) : QString::number(quintptr(model_->_timeline().get()));
}

std::shared_ptr<VQXMLTimelineSource> VQXMLModelTimeline::timelineForHandle(const vq_sptr<zi_handle> &handle) const {
  vq_sptr<zi_library> library = model_->library();
  vq_sptr<zi_storynode> node = model_->node();
  if (!handle || !library || !node)
    return nullptr;
  vq_sptr<zi_array> children = node->_children();
  for (uint64_t i = 0, n = children ? children->_count() : 0; i < n; ++i) {
    vq_sptr<zi_string> id = vq_query<zi_string>(children->_element(i));
    vq_sptr<zi_storynode> child = id ? library->_node(id) : nullptr;
    // A comparison result of 0 means equal handles; the first matching child wins.
    if (child && zi_handle::compare(child->_handle().get(), handle.get()) == 0)
      return std::make_shared<VQXMLModelTimeline>(
          VQTimelineModel::newWithNode(VQObject::newWithObject(child), VQObject::newWithObject(library)));
  }
  return nullptr;
}
