#pragma once
// One clip's record for the interchange export, with the fragments read from
// its effect graph at graph time 0: the transform, the crop and, for a title,
// its text and styles.

#include "timeline_model/VQXMLClip.h"

#include "vqbase/vq_graph.h"

class VQAsset;
class zi_framing_node;
class zi_text_generator;
class zi_xform_node;

vq_sptr<zi_text_generator> textNodeOfGraph(const vq_sptr<zi_graph> &graph);
vq_sptr<zi_xform_node> xformNodeOfGraph(const vq_sptr<zi_graph> &graph);
vq_sptr<zi_framing_node> framingNodeOfGraph(const vq_sptr<zi_graph> &graph);

// None for a story arc, which no document shows. size is the export frame.
std::shared_ptr<VQXMLClip> makeXmlClip(VQXMLExportContext &context, const VQAsset &asset,
                                       const vq_sptr<zi_graph> &graph, const vq_sptr<zi_catalog> &library,
                                       QSizeF size, bool fcpx);
