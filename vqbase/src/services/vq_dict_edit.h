// Dictionary edits inside the engine that skip building a one-entry dictionary
// to merge: effect nodes replace one medium of a sample on every frame.
#pragma once
#include "vqbase/vq_dict.h"

// dict with the value under key replaced, sharing dict's keys; dict itself
// when the value is already there; null when dict has no such key (or no memory).
vq_sptr<zi_dict> vq_dict_replacing(const zi_dict* dict, const zi_string* key, zi_object* value);

// The entries of a dictionary made by the engine, borrowed (valid while dict
// lives): sorted, unique keys and their values, without counting references.
// False for a dictionary of another class.
struct vq_dict_entries {
  zi_object* const* keys = nullptr;
  zi_object* const* values = nullptr;
  uint64_t count = 0;
};
bool vq_dict_borrow_entries(const zi_dict* dict, vq_dict_entries* out);
// Asks the cache for the arrays behind those entries without waiting for them
// (a walk fetching ahead); nothing for a dictionary of another class.
void vq_dict_prefetch_entries(const zi_dict* dict);

// A dictionary over keys, an array of strings with characters in strictly
// increasing order (not checked: the caller has), and values of the same
// count, taken over; null when the counts differ or are zero.
vq_sptr<zi_dict> vq_dict_over_keys(const vq_sptr<zi_array>& keys, vq_sptr<zi_array> values);
