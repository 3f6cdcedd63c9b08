// BLAKE2b with a 16-byte digest, unkeyed, fed in pieces: the digest of unique
// object descriptors. Gives exactly the bytes of the general digest
// (vq_blake2b with outlen 16) at a fraction of its cost on short inputs, which
// is what descriptors are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// One object makes one digest: construct, call update() any number of times, then final() once,
// which pads the buffer and alters the chaining state.
class vq_blake2b16 {
 public:
  vq_blake2b16() {
    for (int i = 0; i < 8; ++i) h_[i] = kIv[i];
    h_[0] ^= 0x01010000u ^ 16u;  // depth 1, fanout 1, no key, 16-byte digest
  }

  void update(const void* bytes, size_t n) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    if (n == 0) return;
    // Input that just fills the block stays buffered, since more may never come. 130 bytes into an
    // empty object compress the first 128 and leave 2 in block_; 128 bytes compress nothing yet.
    const size_t room = 128 - used_;
    // The last block is held back: it is compressed differently at the end.
    if (n > room) {
      std::memcpy(block_ + used_, in, room);
      in += room, n -= room;
      count(128);
      compress(block_, false);
      used_ = 0;
      // Strictly greater, so at least one byte is left over for final().
      for (; n > 128; in += 128, n -= 128) {
        count(128);
        compress(in, false);
      }
    }
    std::memcpy(block_ + used_, in, n);
    used_ += n;
  }

  void final(uint8_t out[16]) {
    // Counts only the real bytes, before the zero padding. Empty input thus compresses one zero
    // block with a count of 0.
    count(used_);
    std::memset(block_ + used_, 0, 128 - used_);
    compress(block_, true);
    std::memcpy(out, h_, 16);  // the host is little-endian
  }

 private:
  static constexpr uint64_t kIv[8] = {0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull,
                                      0xa54ff53a5f1d36f1ull, 0x510e527fade682d1ull, 0x9b05688c2b3e6c1full,
                                      0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};

  static uint64_t rotr(uint64_t v, int n) { return (v >> n) | (v << (64 - n)); }

  // Adds to the 128-bit byte count held in t_. A low word smaller than n after the addition has
  // wrapped, which carries one into the high word.
  void count(uint64_t n) {
    t_[0] += n;
    if (t_[0] < n) ++t_[1];
  }

  __attribute__((always_inline)) static void mix(uint64_t* v, int a, int b, int c, int d, uint64_t x, uint64_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotr(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 63);
  }

  // Folds one 128-byte block into h_. The count must already include this block, as it is mixed
  // into v[12] and v[13]; last inverts v[14] to mark the final block.
  void compress(const uint8_t* block, bool last) {
    static constexpr uint8_t kSigma[12][16] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
        {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
        {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
        {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
        {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3}};
    uint64_t m[16], v[16];
    // Copied because update() passes pointers straight into the caller's data, which may not be
    // aligned for 64-bit reads.
    std::memcpy(m, block, 128);
    for (int i = 0; i < 8; ++i) v[i] = h_[i], v[i + 8] = kIv[i];
    v[12] ^= t_[0];
    v[13] ^= t_[1];
    if (last) v[14] = ~v[14];
#pragma GCC unroll 12
    for (int r = 0; r < 12; ++r) {
      const uint8_t* s = kSigma[r];
      // Four mixes down the columns of the 4 x 4 state, then four along its diagonals.
      mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
      mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
      mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
      mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
      mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
      mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
      mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
      mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    for (int i = 0; i < 8; ++i) h_[i] ^= v[i] ^ v[i + 8];
  }

  uint64_t h_[8];
  uint64_t t_[2] = {0, 0};
  uint8_t block_[128];
  size_t used_ = 0;
};
