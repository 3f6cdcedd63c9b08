// Feeds arbitrary bytes to the ICC profile reader, then writes what it read
// back out and reads that again.
#include <cstddef>
#include <cstdint>

#include "vqbase/vq_icc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vq_sptr<zi_icc_profile> profile = vq_icc_profile_from_data(vq_data_create(data, size, nullptr));
  if (!profile || !profile->_valid()) return 0;
  zi_array* tags = profile->_tags();
  for (uint64_t i = 0; i < tags->_count(); ++i) {
    auto tag = vq_query<zi_icc_tag>(tags->_items()[i]);
    profile->_tag(tag->_signature());
  }
  vq_sptr<zi_icc_profile> again = vq_icc_profile_from_tags(vq_sptr<zi_array>::borrow(tags));
  if (again) again->_valid();
  return 0;
}
