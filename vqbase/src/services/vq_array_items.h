// Building arrays in place (shared by arrays, dictionaries and maps).
#pragma once
#include <cstdint>

#include "vqbase/vq_array.h"

// A new owned array of n null elements (n > 0); *slots receives its item block,
// which the creator fills with strong references (or leaves null) before
// handing the array out. Null when memory runs out.
vq_sptr<zi_array> vq_array_with_slots(uint64_t n, zi_object*** slots);
