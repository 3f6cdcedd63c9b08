// Dictionary edits inside the engine that skip building a one-entry dictionary
// to merge: effect nodes replace one medium of a sample on every frame.
#pragma once
#include "vqbase/vq_dict.h"

// dict with the value under key replaced, sharing dict's keys; dict itself
// when the value is already there; null when dict has no such key (or no memory).
vq_sptr<zi_dict> vq_dict_replacing(const zi_dict* dict, const zi_string* key, zi_object* value);
