// Element conversion and element order of typed values, shared by every storage class.
#pragma once
#include <cstdint>

#include "vqbase/vq_value.h"

// Converts n elements of type st at src into type dt at dst (both known element
// types). Reference targets from reference sources are assigned (retain new,
// release old); every other reference target is set to null without releasing.
void vq_convert_elements(vq_type st, const void* src, vq_type dt, void* dst, uint64_t n);

// -1, 0 or 1: a against b by the typed-value order (b may be null).
int32_t vq_compare_values(const zi_value* a, const zi_value* b);

// The copy-out shared by all storage classes: value's elements [first, first + n)
// converted to dt, zero past the value's end; nothing for a non-type, null dst or n = 0.
int32_t vq_copy_out(const zi_value* value, vq_type dt, uint64_t first, void* dst, uint64_t n);
