#pragma once
// Finding the transition node of a transition clip's graph.

#include "vqbase/vq_graph.h"
#include "vqtimeline/vq_transition.h"

// The first node of the graph's node list that is a transition node; null when
// there is none or no graph.
vq_sptr<zi_transition> firstTransitionNode(const vq_sptr<zi_graph> &graph);
