/*
 * Thin wrappers over the BLAKE2 library: a one-shot digest with a chosen length and key, and an
 * init, update, final sequence on a state the caller holds, whose digest length is the size of
 * vq_blake2b_digest::bytes.
 */
#include "vqbase/vq_blake2b.h"

#include <blake2.h>

int vq_blake2b(uint8_t* out, const void* in, const void* key, size_t outlen, size_t inlen, size_t keylen) {
  return blake2b(out, in, key, outlen, inlen, keylen);
}

int vq_blake2b_init(__blake2b_state* state) {
  if (state == nullptr) return -1;
  return blake2b_init(state, sizeof(vq_blake2b_digest::bytes));
}

int vq_blake2b_update(__blake2b_state* state, const void* bytes, size_t length) {
  if (state == nullptr) return -1;
  if (length == 0) return 0;
  return blake2b_update(state, static_cast<const uint8_t*>(bytes), length);
}

// A null state gives an all-zero digest, not an error.
vq_blake2b_digest vq_blake2b_final(__blake2b_state* state) {
  vq_blake2b_digest digest{};
  if (state != nullptr) blake2b_final(state, digest.bytes, sizeof(digest.bytes));
  return digest;
}
