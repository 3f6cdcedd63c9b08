// Timecode text typed by the user: the parser must take any bytes at any rate,
// and whatever it reads must format and read back without trouble.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "vqbase/vq_timecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first eight bytes, when present, choose the rate; the rest is the text.
  double rate = 25.0;
  if (size >= 8) {
    std::memcpy(&rate, data, 8);
    data += 8, size -= 8;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  char buf[64];
  for (double r : {rate, 30000.0 / 1001.0, 60000.0 / 1001.0, 24.0, 48000.0}) {
    double t = 0;
    if (vq_timecode_parse(text.c_str(), &t, r) != 0) continue;
    vq_timecode_format(buf, sizeof buf, t, r);
    double again = 0;
    vq_timecode_parse(buf, &again, r);
    vq_time_from_bcd_timecode(vq_time_to_bcd_timecode(t, r), r);
  }
  return 0;
}
