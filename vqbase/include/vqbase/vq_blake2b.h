// BLAKE2b digests over libb2, as plain functions callers reach by table
// position. The state is libb2's own; callers only pass its address.
#pragma once
#include <cstddef>
#include <cstdint>
#include "vqbase/vq_host.h"

struct __blake2b_state;

struct vq_blake2b_digest { uint8_t bytes[16]; };

extern "C" {
// One-shot digest of outlen bytes (1 to 64), keyed when keylen > 0; 0 or -1.
VQ_EXPORT int vq_blake2b(uint8_t* out, const void* in, const void* key, size_t outlen, size_t inlen,
                         size_t keylen);
// Starts a state for an unkeyed 16-byte digest; 0, or -1 for a null state.
VQ_EXPORT int vq_blake2b_init(__blake2b_state* state);
// Adds bytes to the state; 0, or -1 for a null state.
VQ_EXPORT int vq_blake2b_update(__blake2b_state* state, const void* bytes, size_t length);
// The 16-byte digest of everything added; zero for a null state.
VQ_EXPORT vq_blake2b_digest vq_blake2b_final(__blake2b_state* state);
}
