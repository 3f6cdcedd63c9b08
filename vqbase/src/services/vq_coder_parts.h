// The three halves of the archive coder behind zi_coder's entry points.
#pragma once
#include "vqbase/vq_coder.h"

namespace vq_archive {
vq_sptr<zi_data> encode(const vq_sptr<zi_object>& object);
// refused, when given, tells a damaged archive from one whose root is absent.
// report, when given, gets what the reading met (zi_coder_report).
vq_sptr<zi_object> decode(const vq_sptr<zi_data>& data, bool* refused = nullptr, zi_coder_report* report = nullptr);
int dump(const vq_sptr<zi_data>& data);
}  // namespace vq_archive
