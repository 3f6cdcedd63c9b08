// MD5 against the RFC 1321 test suite and messages around the padding
// boundaries, through every form: one-shot, text and streaming.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vqbase/vq_md5.h"

namespace {
// Each snprintf writes two digits and a terminator that the next one overwrites; the last
// terminator lands in out[32], hence 33 bytes.
std::string hex(const vq_md5_digest& d) {
  char out[33];
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", d.bytes[i]);
  return out;
}

// Streams the message in pieces of `step` bytes.
std::string streamed(const std::vector<uint8_t>& m, size_t step) {
  vq_md5_context c;
  EXPECT_EQ(vq_md5_init(&c), 0);
  // The minimum shortens the last piece: 65 bytes in steps of 64 go in as 64 and 1. An empty
  // message makes no update call at all.
  for (size_t at = 0; at < m.size(); at += step)
    EXPECT_EQ(vq_md5_update(&c, m.data() + at, std::min(step, m.size() - at)), 0);
  return hex(vq_md5_final(&c));
}

void expect_every_form(const std::vector<uint8_t>& m, const std::string& digest) {
  EXPECT_EQ(hex(vq_md5(m.data(), m.size())), digest);
  // Unaligned input.
  std::vector<uint8_t> shifted(m.size() + 1);
  // The copy starts one byte into the buffer, so the hash cannot count on word-aligned input.
  std::copy(m.begin(), m.end(), shifted.begin() + 1);
  EXPECT_EQ(hex(vq_md5(shifted.data() + 1, m.size())), digest);
  // MD5 works on 64-byte blocks: these steps stay below a block, match it, or go past it, so
  // pieces both join and split blocks.
  for (size_t step : {1, 3, 55, 64, 100}) EXPECT_EQ(streamed(m, step), digest) << "in pieces of " << step;
}

TEST(VqMd5, Rfc1321TestSuite) {
  struct Case { const char* text; const char* digest; } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    expect_every_form(std::vector<uint8_t>(text.begin(), text.end()), c.digest);
    // Starting from 99 shows that the length is written even for the empty text, where it must
    // become 0.
    uint64_t length = 99;
    EXPECT_EQ(hex(vq_md5_string(c.text, &length)), c.digest);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(hex(vq_md5_string(c.text, nullptr)), c.digest);
  }
}

TEST(VqMd5, LengthsAroundThePaddingBoundaries) {
  // Padding needs one marker byte and eight length bytes: 55 + 1 + 8 fills one block exactly,
  // while 56 spills into a second. 119 and 120 repeat this one block later.
  struct Case { size_t length; const char* digest; } cases[] = {
      {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
      {63, "a62f6d59e837867693f042f5b8f5a236"},  {64, "7160b8fb5e9e4023d549c3971fbaeead"},
      {65, "70bd662e7aefbda85a0f7244167b7897"},  {119, "e84905d4214f4d1ca56c2cdcc152b143"},
      {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"}, {128, "10b2da1a82f16d99a81a7203fe9f02cb"},
      {1000, "10046f077f2082ac19676b8079f1cb1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> m(c.length);
    // The cast wraps at 256: i = 36 gives 255 and i = 37 gives 262 - 256 = 6.
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i * 7 + 3);
    expect_every_form(m, c.digest);
  }
}

TEST(VqMd5, FinalResetsTheContextAndNullArgumentsAreRefused) {
  vq_md5_context c;
  ASSERT_EQ(vq_md5_init(&c), 0);
  ASSERT_EQ(vq_md5_update(&c, "abc", 3), 0);
  EXPECT_EQ(hex(vq_md5_final(&c)), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(vq_md5_final(&c)), "d41d8cd98f00b204e9800998ecf8427e");  // started over

  EXPECT_EQ(vq_md5_init(nullptr), -1);
  EXPECT_EQ(vq_md5_update(nullptr, "abc", 3), -1);
  // Null data is refused here because the length is 3; with length 0 it is accepted further down.
  EXPECT_EQ(vq_md5_update(&c, nullptr, 3), -1);
  // A digest is returned by value and has no room for an error code, so a null context shows as
  // sixteen zero bytes.
  EXPECT_EQ(hex(vq_md5_final(nullptr)), std::string(32, '0'));

  // A zero-length update leaves the context untouched, whatever the pointer.
  vq_md5_context before;
  // No new init is needed after final. Two pending bytes make the snapshot differ from a fresh
  // context, so an update that reset it would be noticed.
  ASSERT_EQ(vq_md5_update(&c, "xy", 2), 0);
  before = c;
  EXPECT_EQ(vq_md5_update(&c, nullptr, 0), 0);
  EXPECT_EQ(vq_md5_update(&c, "z", 0), 0);
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
  EXPECT_EQ(hex(vq_md5(nullptr, 0)), "d41d8cd98f00b204e9800998ecf8427e");
}
}  // namespace
