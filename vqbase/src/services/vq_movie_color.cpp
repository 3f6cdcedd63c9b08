// Colour profiles of movies: the embedded ICC profile, or a matrix/curve profile
// built from the stream's transfer function, primaries and range.
#include "vq_movie_color.h"

#include "vqbase/vq_movie.h"

#include "vqbase/vq_data.h"

namespace vq_movie {

namespace {

enum transfer_code { kBt709 = 1, kBt2020 = 2, kGamma = 3, kSmpte240 = 4 };

// Writes gamma only when it returns kGamma; otherwise the caller's value stays.
int transfer_of(const color_tags& tags, double* gamma, std::vector<std::string>& warnings) {
  switch (tags.transfer) {
    case AVCOL_TRC_BT709:
      return kBt709;
    case AVCOL_TRC_BT2020_10:
    case AVCOL_TRC_BT2020_12:
      return kBt2020;
    // A 'gama' atom outranks the exponent the tag implies: GAMMA28 with an atom of 2.0 gives 2.0,
    // not 2.8.
    case AVCOL_TRC_GAMMA22:
    case AVCOL_TRC_GAMMA28:
      *gamma = tags.has_gamma_atom ? tags.gamma_atom : tags.transfer == AVCOL_TRC_GAMMA22 ? 2.2 : 2.8;
      return kGamma;
    case AVCOL_TRC_SMPTE240M:
      return kSmpte240;
    // A 'gama' atom alone is enough to choose a pure power curve, without a warning.
    case AVCOL_TRC_UNSPECIFIED:
      if (tags.has_gamma_atom) {
        *gamma = tags.gamma_atom;
        return kGamma;
      }
      warnings.emplace_back("unspecified transfer function");
      return kBt709;
    // PQ and HLG, among others, land here and get the BT.709 curve; a 'gama' atom is not
    // consulted.
    default:
      warnings.emplace_back("unsupported transfer function");
      return kBt709;
  }
}

// Returns a row number of kChromaticities counted from 1. Every path gives 1 to 7, which
// curve_profile needs for its subscript; unknown primaries are treated as BT.709.
int primaries_of(AVColorPrimaries primaries, std::vector<std::string>& warnings) {
  switch (primaries) {
    case AVCOL_PRI_BT709:
      return 1;
    case AVCOL_PRI_BT2020:
      return 2;
    case AVCOL_PRI_SMPTE170M:
    case AVCOL_PRI_SMPTE240M:
      return 3;
    case AVCOL_PRI_SMPTE431:
      return 4;
    case AVCOL_PRI_SMPTE432:
      return 5;
    case AVCOL_PRI_BT470BG:
      return 6;
    case AVCOL_PRI_EBU3213:  // code 22, the P22 phosphors
      return 7;
    case AVCOL_PRI_UNSPECIFIED:
      warnings.emplace_back("unspecified color primaries");
      return 1;
    default:
      warnings.emplace_back("unsupported color primaries");
      return 1;
  }
}

// x, y of red, green, blue and white by primaries code 1..7.
constexpr double kChromaticities[7][8] = {
    {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329},
    {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.329},
    {0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329},
    {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.314, 0.351},
    {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329},
    {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127, 0.329},
    {0.63, 0.34, 0.295, 0.605, 0.15, 0.075, 0.34570292198022834, 0.3585375327567059},
};

// About 2.222, undoing the 0.45 power of the encoding curves.
constexpr double kGammaInverse = 1 / 0.45;

vq_sptr<zi_icc_profile> builtin(int32_t number) {
  return vq_sptr<zi_icc_profile>::borrow(vq_icc_profile_builtin(number));
}

// count selects the form of the ICC parametric curve: 1 is gamma alone, 3 adds a and b, 5 adds a
// linear part with slope and threshold, 7 adds the two offsets.
vq_sptr<zi_icc_profile> curve_profile(int primaries, const double* parameters, uint64_t count) {
  return vq_icc_profile_create_rgb(nullptr, kChromaticities[primaries - 1], parameters, count);
}

// Video-range curves as the seven parametric-curve parameters g, a, b, c, d, e, f:
// gamma, a, b, slope, threshold, 0, offset.
vq_sptr<zi_icc_profile> video_range_profile(int primaries, double a, double b, double threshold, double slope,
                                            double offset) {
  // The curve takes slope before threshold, the reverse of this function's parameters.
  const double p[7] = {kGammaInverse, a, b, slope, threshold, 0.0, offset};
  return curve_profile(primaries, p, 7);
}

vq_sptr<zi_icc_profile> bt709_video_range_profile(int primaries) {
  return curve_profile(primaries, vq_movie_bt709_video_range_curve(), 7);
}

}  // namespace

vq_sptr<zi_icc_profile> color_profile(const color_tags& tags, std::vector<std::string>& warnings) {
  vq_sptr<zi_icc_profile> embedded;
  if (tags.icc && tags.icc_size) embedded = vq_icc_profile_from_data(vq_data_create(tags.icc, tags.icc_size, nullptr));
  double gamma = 1.0;
  // The tags are examined even when an embedded profile will be returned, so their warnings are
  // reported either way.
  const int transfer = transfer_of(tags, &gamma, warnings);
  const int primaries = primaries_of(tags.primaries, warnings);
  if (embedded) return embedded;
  // The negated test also catches NaN, which a plain gamma < 0 would let through.
  if (!(gamma >= 0)) gamma = 1.0;
  // An unspecified range counts as full; only an explicit video-range flag changes the curve.
  const bool full = !is_video_range(tags.range);
  switch (transfer) {
    case kBt709:
      if (!full && primaries == 1) return vq_sptr<zi_icc_profile>::borrow(vq_movie_bt709_video_range_profile());
      if (!full) return bt709_video_range_profile(primaries);
      if (primaries == 1) return builtin(1);
      {
        // Linear below 0.081, a power above it; the parts meet there: 0.081 / 4.5 = 0.018, and
        // ((0.081 + 0.099) / 1.099) ^ 2.222 is about 0.018 too.
        const double p[5] = {kGammaInverse, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        return curve_profile(primaries, p, 5);
      }
    case kBt2020:
      // These are the full-range numbers below, rescaled for codes 16 to 235: the threshold is (16
      // + 0.0811 * 219) / 255 = 0.1324 and the slope (255 / 219) / 4.5 = 0.2588.
      if (!full)
        return video_range_profile(primaries, 1.059204549844297, 0.02387031681015772, 0.13239568627450982,
                                   0.258751902587519, -0.016235413495687467);
      if (primaries == 2) return builtin(4);
      {
        const double p[5] = {kGammaInverse, 0.9096697898662786, 0.09033021013372146, 1 / 4.5, 0.0811};
        return curve_profile(primaries, p, 5);
      }
    case kGamma:
      if (full) return curve_profile(primaries, &gamma, 1);
      {
        // b is -16/255: the offset of 16 code values, scaled with the input.
        const double p[3] = {gamma, 255.0 / 219.0, -16.0 / 255.0};
        return curve_profile(primaries, p, 3);
      }
    default:  // SMPTE 240M
      // Rescaled the same way from the full-range curve below: (16 + 0.0913 * 219) / 255 = 0.1412
      // for the threshold, (255 / 219) / 4 = 0.2911 for the slope.
      if (!full)
        return video_range_profile(primaries, 1.047578552985907, 0.03458447077769357, 0.1411556862745098,
                                   0.2910958904109589, -0.0182648401826484);
      {
        // The factors are 1 / 1.1115 and 0.1115 / 1.1115, with a linear part of slope 1/4 below
        // 0.0913.
        const double p[5] = {kGammaInverse, 0.899685110211426, 0.100314889788574, 0.25, 0.0913};
        return curve_profile(primaries, p, 5);
      }
  }
}

}  // namespace vq_movie
