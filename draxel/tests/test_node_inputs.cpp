// Setting one input of a node inside a graph: a constant feed becomes a new
// constant, an animated feed gains or changes the keyframe at the time, and
// the graph given is left as it was.

#include "library/VQAssetGraphs.h"
#include "nodes/VQNode.h"
#include "timeline_model/VQTransitionNodes.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqtimeline/vq_transition.h"

#include <gtest/gtest.h>

namespace {

vq_sptr<zi_value> f64(double v) { return zi_value::create(vq_type_float64, &v, 1); }
vq_sptr<zi_value> i32(int v) { return zi_value::create(vq_type_int32, &v, 1); }

vq_sptr<zi_graph> dissolve(double cut) {
  return VQCreateTransitionGraph(nullptr, nullptr,
                                 vq_dict_of({{zi_transition::kTransitionTypeKey(), i32(0)},
                                             {zi_transition::kCutPointKey(), f64(cut)}}));
}

double cutAt(const vq_sptr<zi_graph> &graph, double time) {
  vq_sptr<zi_context> context = zi_context::create(nullptr, time, nullptr)->_with_evaluator(graph);
  vq_sptr<zi_transition> node = firstTransitionNode(graph);
  vq_sptr<zi_value> value = context->_value_of(node->cut_point_pin().get());
  return value ? value->element_as<double>(0) : -1;
}

} // namespace

TEST(NodeInputs, AConstantInputTakesTheValueInANewGraph) {
  vq_sptr<zi_graph> graph = dissolve(0.5);
  vq_sptr<zi_transition> node = firstTransitionNode(graph);
  vq_sptr<zi_context> context = zi_context::create(nullptr, 2.0, nullptr)->_with_evaluator(graph);
  vq_sptr<zi_graph> changed =
      VQNode::updateGraph(graph, node, zi_transition::kCutPointKey(), f64(0.25), context);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed.get(), graph.get());
  EXPECT_DOUBLE_EQ(cutAt(changed, 0), 0.25);
  EXPECT_DOUBLE_EQ(cutAt(changed, 9), 0.25); // constant at every time
  EXPECT_DOUBLE_EQ(cutAt(graph, 0), 0.5);    // the old graph is unchanged
  EXPECT_FALSE(setNodeInputValue(graph, node, zi_string::create("no-such-input"), f64(1), context));
}

TEST(NodeInputs, AnAnimatedFeedGetsAKeyframeAtTheTime) {
  vq_sptr<zi_graph> graph = dissolve(0.5);
  vq_sptr<zi_transition> node = firstTransitionNode(graph);
  // Feed the cut point from an animated pin with one key at time 0.
  vq_sptr<zi_context> atZero = zi_context::create(nullptr, 0.0, nullptr);
  vq_sptr<zi_animpin> animated = zi_animpin::create(zi_string::create("cut-point"), atZero, f64(0.5), nullptr);
  vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph);
  editing->_connect(animated, node->cut_point_pin());
  graph = editing->_graph();

  vq_sptr<zi_context> atTwo = zi_context::create(nullptr, 2.0, nullptr)->_with_evaluator(graph);
  vq_sptr<zi_graph> changed = setNodeInputValue(graph, node, zi_transition::kCutPointKey(), f64(1.5), atTwo);
  ASSERT_TRUE(changed);
  vq_sptr<zi_animpin> fed = vq_query<zi_animpin>(changed->_source_of(node->cut_point_pin()));
  ASSERT_TRUE(fed);
  EXPECT_EQ(fed->_keyframes()->_count(), 2u);
  EXPECT_DOUBLE_EQ(cutAt(changed, 0), 0.5);
  EXPECT_DOUBLE_EQ(cutAt(changed, 2), 1.5);

  vq_sptr<zi_graph> again = setNodeInputValue(changed, node, zi_transition::kCutPointKey(), f64(1.0), atTwo);
  EXPECT_EQ(vq_query<zi_animpin>(again->_source_of(node->cut_point_pin()))->_keyframes()->_count(), 2u);
  EXPECT_DOUBLE_EQ(cutAt(again, 2), 1.0);
}
