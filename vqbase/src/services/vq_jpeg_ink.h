// The ink values of CMYK JPEGs, which the still reader's library only hands
// back already turned into RGB.
#pragma once
#include <cstdint>
#include <string>

namespace vq_still {

// Reads width x height CMYK pixels (4 bytes each, 0 = no ink, whatever the
// file's Adobe inversion) into ink. False, with why, when the file is not such
// a JPEG of that size or its data is damaged or cut short.
bool read_jpeg_ink(const std::string& path, uint32_t width, uint32_t height, uint8_t* ink, std::string* why);

}  // namespace vq_still
