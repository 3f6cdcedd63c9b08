// Opens arbitrary bytes as a still image (by the extension its first byte picks)
// and decodes it.
#include <cstddef>
#include <cstdint>

#include "fuzz_media_file.h"

// libpng reports a damaged file by a long jump through OpenImageIO's reader,
// which skips the destructor of the string holding its message: a small leak
// that is the libraries', not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >::_M_assign\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_media_setup::leave_out_leak_scans_per_input(argc, argv);
  fuzz_media_setup::lean_still_library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {".png", ".jpg", ".tif", ".exr", ".tga", ".sgi", ".psd", ".jp2"};
  if (size == 0) return 0;
  fuzz_media_file::decode_first_frame(data + 1, size - 1, kExtensions[data[0] % 8]);
  return 0;
}
