// Opens arbitrary bytes as a movie and decodes its first frame.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_media_file.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_media_setup::leave_out_leak_scans_per_input(argc, argv);
  fuzz_media_setup::one_decoder_thread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_media_file::decode_first_frame(data, size, ".mov");
  return 0;
}
