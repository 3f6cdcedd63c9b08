// Feeds arbitrary bytes to the archive reader, writes what it read back out
// and reads that again; also walks the bytes with the text dump. The dump's
// text goes to standard error with everything else, so sanitizer reports stay
// visible (scripts/run-fuzzers.sh quietens them with -close_fd_mask=2, which
// keeps the fuzzer's and the sanitizers' own reports).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vqbase/vq_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const vq_sptr<zi_data> data = vq_data_create(bytes, size, nullptr);
  zi_coder::verify_encoding(data);
  const vq_sptr<zi_object> object = zi_coder::decode_object(data);
  if (!object) return 0;
  const vq_sptr<zi_data> again = zi_coder::encode_object(object);
  if (again) zi_coder::decode_object(again);
  return 0;
}
