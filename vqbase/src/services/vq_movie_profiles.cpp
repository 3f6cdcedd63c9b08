// The profile most movies share, kept in the engine so that drawers can
// recognise it without loading the movie module.
#include "vqbase/vq_icc.h"
#include "vqbase/vq_movie.h"

const double* vq_movie_bt709_video_range_curve() {
  // Gamma 1/0.45; the curve of 16 to 235 code values, scaled with the input.
  static const double curve[7] = {1 / 0.45, 1.0594936866640907, 0.023603857387994892, 0.258751902587519,
                                  0.13230980392156863, 0.0, -0.016235413495687467};
  return curve;
}

zi_icc_profile* vq_movie_bt709_video_range_profile() {
  static const double bt709[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  static zi_icc_profile* const shared =
      vq_icc_profile_create_rgb(nullptr, bt709, vq_movie_bt709_video_range_curve(), 7).detach();
  return shared;
}
