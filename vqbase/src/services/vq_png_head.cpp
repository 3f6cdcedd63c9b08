// Checks the chunk lengths of a PNG file up to its image data, and the CRCs of
// all its chunks.
#include "services/vq_png_head.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vq_still {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t big_endian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The CRC-32 of PNG chunks (polynomial 0xedb88320), continued from crc.
uint32_t png_crc(uint32_t crc, const uint8_t* bytes, size_t count) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
  return crc;
}

}  // namespace

bool png_head_is_sound(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return true;  // the decoder reports what is wrong with opening it
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || std::memcmp(signature, kSignature, 8) != 0) return true;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return true;
  const long size = std::ftell(file.get());
  if (size < 0) return true;
  uint64_t at = 8;
  uint8_t header[8];  // length, type
  while (std::fseek(file.get(), long(at), SEEK_SET) == 0 && std::fread(header, 1, 8, file.get()) == 8) {
    if (std::memcmp(header + 4, "IDAT", 4) == 0) return true;
    const uint64_t end = at + 12 + big_endian(header);  // header, data, CRC
    if (end > uint64_t(size)) return false;
    at = end;
  }
  return true;  // short of a chunk header: the decoder reports the truncation
}

std::string png_chunk_damage(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return {};
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || std::memcmp(signature, kSignature, 8) != 0) return {};
  std::vector<uint8_t> block(1 << 16);
  uint8_t header[8];  // length, type
  while (std::fread(header, 1, 8, file.get()) == 8) {
    uint64_t left = big_endian(header);
    uint32_t crc = png_crc(0xffffffffu, header + 4, 4);
    while (left > 0) {
      const size_t want = size_t(std::min<uint64_t>(left, block.size()));
      if (std::fread(block.data(), 1, want, file.get()) != want) return {};  // cut short: the decoder says so
      crc = png_crc(crc, block.data(), want);
      left -= want;
    }
    uint8_t stored[4];
    if (std::fread(stored, 1, 4, file.get()) != 4) return {};
    if (std::memcmp(header + 4, "IEND", 4) == 0) break;
    // Critical chunks (upper-case first letter) make the picture; libpng
    // passes over a damaged ancillary one.
    const bool critical = header[4] >= 'A' && header[4] <= 'Z';
    if (critical && (crc ^ 0xffffffffu) != big_endian(stored))
      return std::string(reinterpret_cast<const char*>(header + 4), 4) + ": CRC error";
  }
  return {};
}

}  // namespace vq_still
