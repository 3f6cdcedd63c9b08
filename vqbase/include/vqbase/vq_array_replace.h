// Replacing one element of a long array without counting every element again.
#pragma once
#include <cstdint>

#include "vqbase/vq_array.h"

// A new array equal to array but with object (null allowed) at index; the
// array itself when index is past its end. A long array's copy keeps the
// array it shares most items with alive instead of referencing each item,
// so repeated edits of one long list cost a copy of its pointers.
// Null when memory runs out.
VQ_EXPORT vq_sptr<zi_array> vq_array_replacing(const vq_sptr<zi_array>& array, uint64_t index,
                                               const vq_sptr<zi_object>& object);
