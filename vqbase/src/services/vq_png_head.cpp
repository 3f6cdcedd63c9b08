// Checks the chunk lengths of a PNG file up to its image data.
#include "services/vq_png_head.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vq_still {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t big_endian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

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

}  // namespace vq_still
