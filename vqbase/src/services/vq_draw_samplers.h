// The samplers a list of draw items reads through its materials' shaders.
#pragma once
#include <vector>

#include "vqbase/vq_draw.h"
#include "vqbase/vq_sampler.h"

// Each sampler once, in the order the items first name them.
std::vector<vq_sptr<zi_sampler>> vq_draw_item_samplers(const std::vector<vq_draw_item>& items);
