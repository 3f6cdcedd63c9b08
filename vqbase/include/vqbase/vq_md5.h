// MD5 message digests (RFC 1321), one-shot and streaming.
#pragma once
#include <cstdint>
#include "vqbase/vq_host.h"

// The 16 digest bytes in the standard order.
struct vq_md5_digest { uint8_t bytes[16]; };

struct vq_md5_context {
  uint32_t state[4];
  uint64_t total;     // bytes hashed so far
  uint64_t buffered;  // bytes waiting in block
  uint8_t block[64];
};

extern "C" {
VQ_EXPORT vq_md5_digest vq_md5(const void* bytes, uint64_t length);
// Pads, returns the digest and resets the context; a null context gives zeros.
VQ_EXPORT vq_md5_digest vq_md5_final(vq_md5_context* context);
// 0, or -1 for a null context.
VQ_EXPORT int vq_md5_init(vq_md5_context* context);
// Digest of the text without its terminator; *length receives its length when given.
VQ_EXPORT vq_md5_digest vq_md5_string(const char* text, uint64_t* length);
// 0, or -1 for a null context (or null bytes with a non-zero length).
VQ_EXPORT int vq_md5_update(vq_md5_context* context, const void* bytes, uint64_t length);
}
