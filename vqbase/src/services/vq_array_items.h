// Building arrays from item blocks (shared by arrays, dictionaries and maps).
#pragma once
#include <cstdint>

#include "vqbase/vq_array.h"

// A block for n item pointers from __vq_alloc; null when memory runs out.
zi_object** vq_array_alloc_items(uint64_t n);
// Frees a block from vq_array_alloc_items after releasing its first n items.
void vq_array_free_items(zi_object** items, uint64_t n);
// An owned array taking over items (n strong references or nulls); the items are
// released and freed when the array cannot be made. n must be above 0.
vq_sptr<zi_array> vq_array_adopt_items(zi_object** items, uint64_t n);
