// A look at a PNG file's chunks before the decoder sees it.
#pragma once
#include <string>

namespace vq_still {

// False for a PNG file with a chunk before its image data that claims more
// bytes than the file holds: libpng would allocate whatever such a length says
// (gigabytes for a few hundred damaged bytes) before finding the file short.
// True for every other file, PNG or not.
bool png_head_is_sound(const std::string& path);

// Why a PNG file's picture chunks are damaged ("IDAT: CRC error" for the
// first critical chunk before the end whose CRC does not match its bytes);
// empty for a sound PNG and for any other file. libpng would otherwise print
// the fault on standard error and leave only a bare failure to the reader.
std::string png_chunk_damage(const std::string& path);

}  // namespace vq_still
