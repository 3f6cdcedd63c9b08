// Effect nodes hand on the value their sample came in when they leave the
// sample's medium as it was: an equal new value would cost an allocation per
// node and frame.
#pragma once
#include "vqbase/vq_effect.h"

// As zi_imgfx_node::sample_with, but carried itself (the value the node's
// sample input gave, sample being its object) when nothing changes.
vq_sptr<zi_value> vq_sample_value_with(const vq_sptr<zi_value>& carried, const vq_sptr<zi_sample>& sample,
                                       const vq_sptr<zi_string>& key, const vq_sptr<zi_object>& medium);
