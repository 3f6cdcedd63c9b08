// Recognising played frames the viewer's draw can finish: one movie picture
// as it is, or a composite still to encode into the video's colours.
#include "viewer/VQPlainMovieFrame.h"

#include "kit/VQVideoEncoding.h"

#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_movie.h"

#include <cmath>

namespace {
uint32_t unsignedField(const vq_sptr<zi_dict> &d, const vq_sptr<zi_string> &key) {
  const vq_sptr<zi_value> v = d ? d->value_as<zi_value>(key) : nullptr;
  return v && v->_count() ? v->element_as<uint32_t>(0) : 0;
}

bool sameRect(const vq_rectd &a, const vq_rectd &b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The source of an operation that is only the conversion into the video's
// colours: no colour or placement change, no crop.
vq_sptr<zi_image> encodedSource(const vq_sptr<zi_image> &video) {
  const vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(video);
  if (!ops) return {};
  if (ops->_dst_profile().get() != VQVideoProfile()) return {};
  if (!vq_matrix_is_identity(ops->_color_transform(), 4)) return {};
  if (!vq_matrix_is_identity(ops->_xform(), 4)) return {};
  const vq_sptr<zi_image> source = ops->_source();
  if (!source) return {};
  const vq_crop_info *crop = ops->_crop_info();
  if (!sameRect(crop->rect, source->_viewport())) return {};
  for (int i = 0; i < 4; ++i)
    if (crop->inside[i] != 1 || crop->outside[i] != 0) return {};
  return source;
}
} // namespace

vq_sptr<zi_image> VQCompositeBeforeEncoding(const vq_sptr<zi_image> &video) {
  const vq_sptr<zi_image> source = encodedSource(video);
  if (!source || vq_query<zi_image_from_pbo>(source)) return {};
  // Drawn in the operation's place: upright (drawings report their storage,
  // bottom row first, which drawing in place does not use), filling the
  // frame, already in the working space (no colours of its own).
  const uint32_t orientation = vq_query<zi_image_ops>(video)->source_orientation();
  if (orientation > 1 && orientation != 4) return {};
  const vq_sptr<zi_dict> d = source->_description();
  if (d && (d->value_as<zi_icc_profile>(MediaVideoProfileKey()) || unsignedField(d, MediaVideoSurfaceBackedKey())))
    return {};
  if (!sameRect(source->_viewport(), vq_image_viewport_from_size(source->_size()))) return {};
  return source;
}

namespace {
vq_sptr<zi_pbo> plainPlanes(const vq_sptr<zi_image_from_pbo> &source, vq_v2u target, vq_ycbcr::planes *out) {
  if (!source) return {};
  // Upright pixels whose colours the video's profile leaves as they are, but for the range.
  const vq_sptr<zi_dict> d = source->_description();
  if (unsignedField(d, MediaVideoOrientationKey()) > 1 || unsignedField(d, MediaVideoSurfaceBackedKey())) return {};
  const vq_sptr<zi_icc_profile> profile = d ? d->value_as<zi_icc_profile>(MediaVideoProfileKey()) : nullptr;
  const bool videoRange = profile && profile.get() == vq_movie_bt709_video_range_profile();
  if (!videoRange && (!profile || profile.get() != VQVideoProfile())) return {};
  // The picture fills the frame: its whole extent at the frame's aspect.
  const vq_v2u size = source->_size();
  if (!size.width || !size.height || !target.width || !target.height) return {};
  if (!sameRect(source->_viewport(), vq_image_viewport_from_size(size))) return {};
  if (std::abs(double(size.width) * target.height - double(target.width) * size.height) > 0.5) return {};
  const vq_sptr<zi_pbo> buffer = source->_pbo();
  auto *planar = dynamic_cast<vq_ycbcr::source *>(buffer.get());
  vq_ycbcr::planes planes;
  if (!planar || !planar->ycbcr_planes(&planes)) return {};
  if (planes.width != size.width || planes.height != size.height) return {};
  // Kept at video range, the picture's profile expands it and the video's
  // leaves the rest as it was: converted at full range at once.
  const bool kept = planes.range[0] != 0 || planes.range[1] != 1;
  if (kept != videoRange) return {};
  planes.range[0] = 0;
  planes.range[1] = 1;
  *out = planes;
  return buffer;
}
} // namespace

vq_sptr<zi_pbo> VQPlainMoviePlanes(const vq_sptr<zi_image> &video, vq_v2u target, vq_ycbcr::planes *out) {
  return plainPlanes(vq_query<zi_image_from_pbo>(encodedSource(video)), target, out);
}

vq_sptr<zi_pbo> VQPlainMovieUnder(const vq_sptr<zi_image> &composite, vq_v2u target, vq_ycbcr::planes *out,
                                  vq_sptr<zi_image> *under) {
  // Laid over one another, not summed; the first unweighted, over nothing and
  // covering the blend.
  const vq_sptr<zi_image_blend> blend = vq_query<zi_image_blend>(composite);
  if (!blend || blend->_sum()) return {};
  const vq_sptr<zi_array> layers = blend->_weighted_images();
  if (!layers || layers->_count() < 2) return {};
  const vq_sptr<zi_image_from_pbo> bottom = vq_query<zi_image_from_pbo>(layers->_element(0));
  if (!bottom || !sameRect(bottom->_viewport(), blend->_viewport())) return {};
  vq_sptr<zi_pbo> buffer = plainPlanes(bottom, target, out);
  if (buffer) *under = bottom;
  return buffer;
}
