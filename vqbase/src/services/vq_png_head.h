// A look at a PNG file's chunks before the decoder sees it.
#pragma once
#include <string>

namespace vq_still {

// False for a PNG file with a chunk before its image data that claims more
// bytes than the file holds: libpng would allocate whatever such a length says
// (gigabytes for a few hundred damaged bytes) before finding the file short.
// True for every other file, PNG or not.
bool png_head_is_sound(const std::string& path);

}  // namespace vq_still
