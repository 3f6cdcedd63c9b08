// Decoded frames described as planes for the GPU conversion, with the matrix
// and range the CPU converter would use.
#include <cmath>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "vq_movie_reader.h"

namespace vq_movie {

namespace {

// Describes a decoded frame's planes and the arithmetic that turns their texels into RGB.
// describe_planes checks the pixel format's descriptor, then the frame's pointers and strides, and
// fills a local result that is copied out only once the checks have passed. set_conversion adds
// offsets and a matrix built from luma_weights, which follows matrix_of. The plane pointers still
// refer to the frame's own buffers, so the frame must outlive their use.
constexpr uint64_t kRejected = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                               AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_BE |
                               AV_PIX_FMT_FLAG_FLOAT;

bool same_component(const AVComponentDescriptor& a, const AVComponentDescriptor& b) {
  return a.depth == b.depth && a.shift == b.shift;
}

// Texel values become code values; limited range puts black at 16 and white
// at 235 (chroma 16 to 240) of 255, times 2^(bits - 8).
void set_conversion(const AVFrame* frame, int bits, bool keep_video_range, vq_ycbcr::planes* p) {
  // Needs bits >= 8, which describe_planes ensures. For 10 bits steps is 4: limited-range black is
  // 64, the luma span 876 and the chroma span 896.
  const double steps = double(1 << (bits - 8));
  const bool full = full_range_source(frame);
  const double black = full ? 0 : 16 * steps;
  const double luma_span = full ? (1 << bits) - 1 : 219 * steps;
  const double chroma_span = full ? (1 << bits) - 1 : 224 * steps;
  p->offset[0] = float(black);
  p->offset[1] = p->offset[2] = float(128 * steps);
  double kr, kb;
  luma_weights(frame, &kr, &kb);
  const double kg = 1 - kr - kb;
  // Rows give R, G, B from Y, Cb, Cr. With Kr 0.299 and Kb 0.114, R takes 1.402 Cr and B takes
  // 1.772 Cb.
  const double m[9] = {1, 0, 2 * (1 - kr), 1, -2 * (1 - kb) * kb / kg, -2 * (1 - kr) * kr / kg, 1, 2 * (1 - kb), 0};
  for (int r = 0; r < 3; ++r) {
    p->to_rgb[3 * r] = float(m[3 * r] / luma_span);
    p->to_rgb[3 * r + 1] = float(m[3 * r + 1] / chroma_span);
    p->to_rgb[3 * r + 2] = float(m[3 * r + 2] / chroma_span);
  }
  p->range[0] = keep_video_range ? 16.f / 255 : 0.f;
  p->range[1] = keep_video_range ? 219.f / 255 : 1.f;
}

}  // namespace

void luma_weights(const AVFrame* frame, double* kr, double* kb) {
  switch (matrix_of(frame)) {
    case SWS_CS_ITU709:
      *kr = 0.2126, *kb = 0.0722;
      return;
    case SWS_CS_FCC:
      *kr = 0.30, *kb = 0.11;
      return;
    case SWS_CS_SMPTE240M:
      *kr = 0.212, *kb = 0.087;
      return;
    case SWS_CS_BT2020:
      *kr = 0.2627, *kb = 0.0593;
      return;
    default:
      *kr = 0.299, *kb = 0.114;
      return;
  }
}

bool describe_planes(const AVFrame* frame, bool keep_video_range, vq_ycbcr::planes* out) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return false;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  if (!d || (d->flags & kRejected) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components != 3) return false;
  const AVComponentDescriptor* c = d->comp;
  if (!same_component(c[0], c[1]) || !same_component(c[0], c[2]) || c[0].plane != 0) return false;
  // Shift counts towards the sample size: P010 has depth 10 and shift 6, so it fills 16 bits.
  const int significant = c[0].depth + c[0].shift;
  if (c[0].depth < 8 || significant > 16) return false;
  vq_ycbcr::planes p{};
  p.bytes = significant > 8 ? 2 : 1;
  if (c[0].step != p.bytes || c[0].offset != 0) return false;
  if (c[1].plane == 1 && c[2].plane == 2 && c[1].step == p.bytes && c[2].step == p.bytes) {
    p.count = 3;
  } else if (c[1].plane == 1 && c[2].plane == 1 && c[1].step == 2 * p.bytes && c[2].step == 2 * p.bytes &&
             std::abs(c[1].offset - c[2].offset) == p.bytes) {
    p.count = 2;
    // NV12 stores Cb at offset 0 and Cr at 1, giving false; NV21 swaps them.
    p.cr_first = c[2].offset < c[1].offset;
  } else {
    return false;
  }
  for (int i = 0; i < p.count; ++i) {
    const int texel = (p.count == 2 && i == 1 ? 2 : 1) * p.bytes;
    // Row lengths are kept in whole texels, so bottom-up frames (negative linesize) and strides
    // with a partial texel are refused.
    if (!frame->data[i] || frame->linesize[i] <= 0 || frame->linesize[i] % texel) return false;
    p.data[i] = frame->data[i];
    p.row_texels[i] = frame->linesize[i] / texel;
  }
  p.width = uint32_t(frame->width);
  p.height = uint32_t(frame->height);
  p.shift_x = d->log2_chroma_w;
  p.shift_y = d->log2_chroma_h;
  // Samples in the high bits of 16 (P010) count from the lowest significant one.
  p.scale = float((p.bytes == 2 ? 65535.0 : 255.0) / double(1 << c[0].shift));
  // Takes the depth without the shift, because scale has already divided the shift out.
  set_conversion(frame, c[0].depth, keep_video_range, &p);
  *out = p;
  return true;
}

}  // namespace vq_movie
