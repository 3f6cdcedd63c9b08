// Reading text parameter dictionaries: what stringFromParams and the renderer share.
#pragma once
#include <cstdint>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_value.h"

// The value under key converted to the element type (absent or not a value: zeros).
int32_t vq_text_param_int(const zi_dict* params, const vq_sptr<zi_string>& key);
double vq_text_param_double(const zi_dict* params, const vq_sptr<zi_string>& key);
void vq_text_param_doubles(const zi_dict* params, const vq_sptr<zi_string>& key, double* out, unsigned long count);

// True when some style of "styles" has both "outline active" and "fill active" equal to 1.
bool vq_text_has_filled_outline_style(const zi_dict* params);
