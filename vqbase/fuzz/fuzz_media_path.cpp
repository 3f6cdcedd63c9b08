// Parses arbitrary text as a media path and asks it for file names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vqbase/vq_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const vq_sptr<zi_media_path> parsed = vq_media_path_create(zi_string::create(path.c_str()));
  if (!parsed) return 0;
  for (int64_t frame : {INT64_MIN, int64_t(-1), int64_t(0), int64_t(7), INT64_MAX}) parsed->_path_for_frame(frame);
  parsed->_path_at_time(1e300);
  parsed->_path_at_time(-2.5);
  return 0;
}
