// Feeds arbitrary bytes to the archive reader, writes what it read back out
// and reads that again; also walks the bytes with the text dump (silenced).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vqbase/vq_coder.h"

namespace {

// The dump writes to standard error: send it to /dev/null while it runs.
int dump_silently(const vq_sptr<zi_data>& data) {
  static const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(null_fd, STDERR_FILENO);
  const int result = zi_coder::verify_encoding(data);
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const vq_sptr<zi_data> data = vq_data_create(bytes, size, nullptr);
  dump_silently(data);
  const vq_sptr<zi_object> object = zi_coder::decode_object(data);
  if (!object) return 0;
  const vq_sptr<zi_data> again = zi_coder::encode_object(object);
  if (again) zi_coder::decode_object(again);
  return 0;
}
