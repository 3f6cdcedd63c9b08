// MD5 (RFC 1321). The one-shot forms run the same compression and padding as
// the streaming form over a context on the stack.
#include "vqbase/vq_md5.h"

#include <cstring>

namespace {
// Computes MD5 digests from a whole buffer or from pieces fed through a context. The context
// carries the running state, the total byte count and the bytes still short of a 64-byte block, at
// most 63 between calls. It must be initialised before its first update; finishing pads the
// message, writes out the digest and resets the context for another message.
constexpr uint32_t kStart[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Per-step additive constants floor(abs(sin(i + 1)) * 2^32) and rotations.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie between 1 and 31, since a shift by 32 is undefined; kShift holds 4 to 23.
uint32_t rotate_left(uint32_t x, int n) { return x << n | x >> (32 - n); }

// Words are read byte by byte, so the input needs no alignment.
void compress(uint32_t state[4], const uint8_t* block) {
  uint32_t m[16];
  // The first byte is the lowest: 01 02 03 04 gives 0x04030201 on any host. Widening before the
  // shift keeps the top byte out of a signed int.
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
           uint32_t{block[4 * i + 3]} << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int g;
    // g picks the message word, and each round uses all 16 once in its own order; the second
    // begins 1, 6, 11, 0.
    switch (round) {
      case 0: f = (b & c) | (~b & d), g = i; break;
      case 1: f = (d & b) | (~d & c), g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d, g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d), g = (7 * i) % 16; break;
    }
    uint32_t next = b + rotate_left(a + f + kSine[i] + m[g], kShift[round][i % 4]);
    // The order matters: each variable takes its neighbour's old value before that neighbour is
    // overwritten.
    a = d, d = c, c = b, b = next;
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

void start(vq_md5_context& c) {
  std::memcpy(c.state, kStart, sizeof c.state);
  c.total = 0;
  c.buffered = 0;
}

void absorb(vq_md5_context& c, const uint8_t* in, uint64_t length) {
  c.total += length;
  if (c.buffered > 0) {
    uint64_t take = length < 64 - c.buffered ? length : 64 - c.buffered;
    std::memcpy(c.block + c.buffered, in, take);
    c.buffered += take, in += take, length -= take;
    // Without this return the code below would reset the count and drop the bytes just stored.
    // With 60 buffered and 10 arriving, 4 complete the block and 6 are kept.
    if (c.buffered < 64) return;
    compress(c.state, c.block);
    c.buffered = 0;
  }
  for (; length >= 64; in += 64, length -= 64) compress(c.state, in);
  std::memcpy(c.block, in, length);
  c.buffered = length;
}

// 0x80, zeros up to 56 bytes into the last block (a second block when 56 or
// more are buffered) and the length in bits, little-endian.
vq_md5_digest finish(vq_md5_context& c) {
  // Taken before padding, which must not count towards the length.
  uint64_t bits = c.total * 8;
  c.block[c.buffered++] = 0x80;
  // With 55 bytes buffered the marker makes 56 and the length still fits; with 56 it makes 57 and
  // a second block is needed.
  if (c.buffered > 56) {
    std::memset(c.block + c.buffered, 0, 64 - c.buffered);
    compress(c.state, c.block);
    c.buffered = 0;
  }
  std::memset(c.block + c.buffered, 0, 56 - c.buffered);
  for (int i = 0; i < 8; ++i) c.block[56 + i] = uint8_t(bits >> (8 * i));
  compress(c.state, c.block);
  vq_md5_digest digest;
  for (int i = 0; i < 16; ++i) digest.bytes[i] = uint8_t(c.state[i / 4] >> (8 * (i % 4)));
  // Must follow the digest loop, which reads the state that this resets.
  start(c);
  return digest;
}
}  // namespace

extern "C" {
vq_md5_digest vq_md5(const void* bytes, uint64_t length) {
  // A null buffer with a nonzero length yields an all-zero digest, as there is no status to
  // return.
  if (!bytes && length != 0) return vq_md5_digest{};
  vq_md5_context c;
  start(c);
  if (length != 0) absorb(c, static_cast<const uint8_t*>(bytes), length);
  return finish(c);
}

vq_md5_digest vq_md5_final(vq_md5_context* context) {
  return context ? finish(*context) : vq_md5_digest{};
}

int vq_md5_init(vq_md5_context* context) {
  if (!context) return -1;
  start(*context);
  return 0;
}

vq_md5_digest vq_md5_string(const char* text, uint64_t* length) {
  // A null text counts as empty, so it gives the digest of an empty message and a length of 0.
  uint64_t n = text ? std::strlen(text) : 0;
  if (length) *length = n;
  return vq_md5(text, n);
}

int vq_md5_update(vq_md5_context* context, const void* bytes, uint64_t length) {
  // A rejected call leaves the context unchanged, so the stream can go on.
  if (!context || (!bytes && length != 0)) return -1;
  if (length != 0) absorb(*context, static_cast<const uint8_t*>(bytes), length);
  return 0;
}
}
