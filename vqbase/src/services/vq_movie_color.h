// The colour profile of a movie's picture, chosen from its colour tags.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "vqbase/vq_icc.h"

namespace vq_movie {

struct color_tags {
  const uint8_t* icc = nullptr;  // an embedded ICC profile ('colr' 'prof'), or null
  uint64_t icc_size = 0;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  bool has_gamma_atom = false;  // a 'gama' atom in the sample description
  double gamma_atom = 0;
};

// The embedded profile, else one made from the transfer function, primaries and
// range; null when neither gives one. Problems with the tags are appended to
// warnings, the transfer function's before the primaries'.
vq_sptr<zi_icc_profile> color_profile(const color_tags& tags, std::vector<std::string>& warnings);

// True when the picture's code values are flagged as video range (16..235).
inline bool is_video_range(AVColorRange range) { return range == AVCOL_RANGE_MPEG; }

}  // namespace vq_movie
