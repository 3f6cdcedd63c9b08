// Inspection of a notification centre's slot tables, for tests.
#pragma once
#include "vqbase/vq_dispatch.h"

// How many slot levels the table of name has made so far (0 when the name has no table).
VQ_EXPORT int vq_dispatch_level_count(zi_dispatch* centre, const vq_sptr<zi_string>& name);
