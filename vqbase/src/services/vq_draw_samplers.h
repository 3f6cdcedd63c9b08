// Draw items and what drawing them takes.
#pragma once
#include <vector>

#include "vqbase/vq_draw.h"
#include "vqbase/vq_sampler.h"

// Each sampler once, in the order the items first name them.
std::vector<vq_sptr<zi_sampler>> vq_draw_item_samplers(const std::vector<vq_draw_item>& items);

// Whether every item blends with what lies below it (drawn first, one that
// does not would lie under a sum drawn in place, not over it), and there are
// layers: a lone picture may be drawn at 8 bits, where the sum would round apart.
bool vq_draw_items_laid_over(const std::vector<vq_draw_item>& items);
