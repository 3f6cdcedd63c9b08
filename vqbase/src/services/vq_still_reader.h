// The OpenImageIO side of still images: what a file holds, and its first image
// read into one of the engine's three still layouts.
#pragma once
#include <cstdint>
#include <string>

namespace vq_still {

// Sides above this many pixels are refused: the file is outside data.
inline constexpr uint32_t kMaxSide = 16384;

struct facts {
  bool opened = false;
  uint32_t width = 0, height = 0;  // as stored (not capped)
  uint32_t bits = 8;               // per component, as stored
  bool floating = false;
  bool alpha = false;
  uint32_t orientation = 1;
  std::string icc;   // the embedded ICC profile's bytes
  bool cmyk = false; // stored as CMYK with a CMYK profile: converted to sRGB
  bool lab = false;  // stored as CIELAB (8 or 16 bits): converted to sRGB
  bool converted() const { return cmyk || lab; }
};

facts probe(const std::string& path);

enum class layout { argb8, rgba16, rgba_float };

// Reads image 0 into width x height pixels at block (row_bytes apart), alpha
// premultiplied (opaque without alpha), grey replicated. False, with why, on a
// read error or when the file's data is damaged or cut short (no part of a
// picture is taken for the whole).
bool read_pixels(const std::string& path, const facts& f, layout l, uint8_t* block, uint64_t row_bytes,
                 std::string* why);

}  // namespace vq_still
