// The graph an on-screen control edits and the chain of transforms from its
// space to the view: its own transform and framing nodes, those of the
// assets nested inside it, then the container's.
#include "viewer/VQOSC.h"
#include "viewer/VQOSCGraph.h"
#include "viewer/VQViewerBase.h"

#include "library/VQObject.h"

#include "vqbase/vq_dict.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"

#include <unordered_set>

namespace {
// Follows nested assets from a graph, applying each level's transform; a
// graph met before ends the walk (a timeline that contains itself).
QTransform nestedTransform(const VQOSC &control, vq_sptr<zi_graph> graph, const vq_sptr<zi_context> &context,
                           bool includeFirst) {
  QTransform t;
  // Holds each graph the walk has met, by address, so a nested asset that leads back to one of
  // them stops the loop instead of running forever.
  std::unordered_set<const zi_graph *> seen;
  // The starting graph is marked as met though its transform is left out, so an asset nested in it
  // that leads back to it ends the walk too.
  if (!includeFirst && graph) {
    seen.insert(graph.get());
    graph = nestedAssetGraph(graph, context);
  }
  while (graph && seen.insert(graph.get()).second) {
    // Qt sends a point through the left operand first, so outer levels act before the ones nested
    // in them. For A holding B holding A again, starting with A included, the result is A's
    // transform times B's.
    t = t * control.graphTransform(graph);
    graph = nestedAssetGraph(graph, context);
  }
  return t;
}
} // namespace

// Tries the object as a graph, then as a timeline, then as a pin wrapped in a new graph. The owner
// is cleared first, so it is set only when the graph came from a timeline.
void VQOSC::takeGraph(const std::shared_ptr<VQObject> &object) {
  const vq_sptr<zi_object> base = object ? object->base() : nullptr;
  graph_ = vq_query<zi_graph>(base);
  graphOwner_ = nullptr;
  if (!graph_ && base) {
    if (const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(base)) {
      graph_ = timeline->_graph();
      graphOwner_ = timeline;
    } else if (const vq_sptr<zi_pin> pin = vq_query<zi_pin>(base)) {
      graph_ = zi_mgraph::create(pin)->_graph();
    }
  }
  // Reached with no object, with one of another kind, and when a timeline or pin gave no graph.
  if (!graph_) graph_ = zi_asset_loader::default_graph();
}

void VQOSC::updateGraph(const std::shared_ptr<VQObject> &object) { takeGraph(object); }

vq_sptr<zi_context> VQOSC::engineContext() const { return context_ ? vq_query<zi_context>(context_->base()) : nullptr; }

// A missing node, graph or context gives the identity, which drops out of the products built from
// it.
QTransform VQOSC::xformTransform(const vq_sptr<zi_xform_node> &node, const vq_sptr<zi_graph> &graph) const {
  const vq_sptr<zi_context> c = engineContext();
  if (!node || !graph || !c) return {};
  return affineTransformFromMatrix(node->_transform(c->_with_evaluator(graph)));
}

QTransform VQOSC::framingTransform(const vq_sptr<zi_framing_node> &node, const vq_sptr<zi_graph> &graph) const {
  const vq_sptr<zi_context> c = engineContext();
  if (!node || !graph || !c) return {};
  const QSizeF format = viewer() ? viewer()->format() : QSizeF(16, 9);
  // A format of no height counts as square, which avoids dividing by zero.
  const double a = format.height() > 0 ? format.width() / format.height() : 1.0;
  // Origin then size, two units high and centred on zero: 1920 by 1080 gives a = 1.778 and the
  // rectangle -1.778, -1, 3.556, 2.
  const double rect[4] = {-a, -1, 2 * a, 2};
  const vq_sptr<zi_value> value = zi_value::create(vq_type_float64, rect, 4);
  const vq_sptr<zi_dict> dict = zi_dict::create(&zi_framing_node::kSrcRectKey(), &value, nullptr);
  return affineTransformFromMatrix(node->_transform(c->_with_evaluator(graph)->_with_dict(dict)));
}

QTransform VQOSC::graphTransform(const vq_sptr<zi_graph> &graph) const {
  // The order matters: points pass through the xform node first, then the framing node.
  return xformTransform(findXformNode(graph, 0), graph) * framingTransform(findFramingNode(graph, 0), graph);
}

// Covers only the levels nested below graph_; its own nodes are left out here.
QTransform VQOSC::assetTransform() const { return nestedTransform(*this, graph_, engineContext(), false); }

QTransform VQOSC::containerTransform() const {
  const std::shared_ptr<VQObject> container = delegate_ ? delegate_->containerGraph() : nullptr;
  if (!container) return {};
  return graphTransform(vq_query<zi_graph>(container->base()));
}

QTransform VQOSC::clipTransform(const vq_sptr<zi_clip> &clip) const {
  if (!clip) return {};
  // Unlike assetTransform, the clip's own graph counts as the first level.
  return nestedTransform(*this, clip->_graph(), engineContext(), true);
}
