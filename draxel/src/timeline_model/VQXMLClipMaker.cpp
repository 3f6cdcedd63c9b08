/*
 * Builds the part of an export record that comes from an asset's kind and effect graph. The node
 * finders pick nodes out of the graph by type, readPin evaluates their pins in a context fixed at
 * time 0, and VQXMLFragments turns the numbers into markup for the chosen dialect. Times, ids,
 * format and timeline stay at their defaults here; VQXMLCollect::timelineResources fills them in
 * afterwards.
 */
#include "timeline_model/VQXMLClipMaker.h"

#include "timeline_model/VQXMLExportContext.h"
#include "timeline_model/VQXMLFragments.h"
#include "library/VQAsset.h"

#include "vqbase/vq_framing.h"
#include "vqbase/vq_text.h"
#include "vqbase/vq_transform.h"
#include "vqtimeline/vq_text_generator.h"

namespace {
// Takes the first pin, in pin order, that answers the query for Node; further nodes of that type
// are ignored. A null graph, a null pin array or no match gives null, so callers test the result.
template <class Node> vq_sptr<Node> firstNode(const vq_sptr<zi_graph> &graph) {
  vq_sptr<zi_array> pins = graph ? graph->_pins() : nullptr;
  if (!pins) return {};
  for (uint64_t i = 0, n = pins->_count(); i < n; ++i)
    if (auto node = vq_query<Node>(pins->_element(i))) return node;
  return {};
}

// count doubles of a pin's value; zeros where it has none.
template <size_t N> void readPin(const vq_sptr<zi_context> &context, const vq_sptr<zi_vpin> &pin, double (&out)[N]) {
  // Callers pass uninitialised arrays, so the zeros must be written before the early return for a
  // missing pin.
  for (double &value : out) value = 0;
  if (!pin) return;
  vq_sptr<zi_value> value = context->_value_of(pin.get());
  zi_value::copy_values(value.get(), vq_type_float64, 0, out, N);
}
} // namespace

vq_sptr<zi_text_generator> textNodeOfGraph(const vq_sptr<zi_graph> &graph) { return firstNode<zi_text_generator>(graph); }
vq_sptr<zi_xform_node> xformNodeOfGraph(const vq_sptr<zi_graph> &graph) { return firstNode<zi_xform_node>(graph); }
vq_sptr<zi_framing_node> framingNodeOfGraph(const vq_sptr<zi_graph> &graph) { return firstNode<zi_framing_node>(graph); }

std::shared_ptr<VQXMLClip> makeXmlClip(VQXMLExportContext &context, const VQAsset &asset,
                                       const vq_sptr<zi_graph> &graph, const vq_sptr<zi_catalog> &library,
                                       QSizeF size, bool fcpx) {
  // Every value is the one at graph time 0, animated or not.
  vq_sptr<zi_context> root = zi_context::create(library, vq_timestamp(0.0), nullptr);
  vq_sptr<zi_context> evaluation = graph ? root->_with_evaluator(graph) : root;

  std::shared_ptr<VQXMLClip> record;
  if (asset.isText()) {
    auto title = VQXMLTextClip::textClipWithName(asset.name);
    // A title whose graph has no text generator keeps an empty xmlString. The counter goes in by
    // reference, so style ids run on from one title to the next.
    if (auto text = textNodeOfGraph(graph))
      title->xmlString = VQXMLFragments::titleXml(stringFromParams(text->params(evaluation)), context.textStyleCounter);
    record = title;
  } else if (asset.isArc()) {
    // The caller stops on null before it asks for a format or an id, so the arc leaves no trace in
    // the resource list.
    return nullptr;
  } else {
    record = VQXMLClip::clipWithName(asset.name);
  }

  // Width over height, so a 1920 by 1080 frame gives about 1.778. The fragments use it to convert
  // horizontal values.
  const double aspect = size.width() / size.height();
  if (auto xform = xformNodeOfGraph(graph)) {
    VQXMLTransformValues values;
    double rotation[1], scale[2], translation[2], pivot[2];
    readPin(evaluation, xform->_rotation_pin(), rotation);
    readPin(evaluation, xform->_scale_pin(), scale);
    readPin(evaluation, xform->_translation_pin(), translation);
    readPin(evaluation, xform->_pivot_pin(), pivot);
    values.rotation = rotation[0];
    std::copy(std::begin(scale), std::end(scale), values.scale);
    std::copy(std::begin(translation), std::end(translation), values.translation);
    std::copy(std::begin(pivot), std::end(pivot), values.pivot);
    // An identity leaves the string empty, which is how the record says untransformed.
    if (!values.isIdentity()) record->transformXmlStr = VQXMLFragments::transformXml(values, aspect, fcpx);
  }
  if (auto framing = framingNodeOfGraph(graph)) {
    double crop[4];
    readPin(evaluation, framing->_crop_pin(), crop);
    // The four crop values are matched to the edges by position, so their order here must follow
    // that of VQXMLCropValues.
    const VQXMLCropValues values{crop[0], crop[1], crop[2], crop[3]};
    if (!values.isEmpty()) record->cropXmlStr = VQXMLFragments::cropXml(values, aspect, fcpx);
  }
  return record;
}
