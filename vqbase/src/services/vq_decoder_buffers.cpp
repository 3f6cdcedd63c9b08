#include "vq_decoder_buffers.h"

#include <climits>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "vqbase/vq_pixel_pool.h"

namespace vq_movie {

namespace {

// Wide enough for every SIMD path FFmpeg has; the decoders also read up to
// 16 bytes past a plane.
constexpr uint64_t kAlign = 64;
constexpr uint64_t kTailPadding = 16 + kAlign - 1;

// A pool block carries its own size ahead of the plane, so the buffer's free
// callback can give it back whole.
struct block_header {
  uint64_t size;
};
constexpr uint64_t kHeaderRoom = kAlign;  // keeps the plane aligned after the header
static_assert(sizeof(block_header) <= kHeaderRoom);

void give_back(void* opaque, uint8_t*) {
  auto* block = static_cast<uint8_t*>(opaque);
  block_header header;
  std::memcpy(&header, block, sizeof header);
  vq_pixel_pool::give(block, header.size);
}

AVBufferRef* pooled_plane(uint64_t plane_bytes) {
  const uint64_t size = kHeaderRoom + plane_bytes + kTailPadding + kAlign;
  uint8_t* block = vq_pixel_pool::take(size);
  if (!block) return nullptr;
  const block_header header{size};
  std::memcpy(block, &header, sizeof header);
  const uintptr_t after_header = reinterpret_cast<uintptr_t>(block) + kHeaderRoom;
  auto* plane = reinterpret_cast<uint8_t*>((after_header + kAlign - 1) & ~uintptr_t(kAlign - 1));
  AVBufferRef* buffer = av_buffer_create(plane, int(plane_bytes + kTailPadding), give_back, block, 0);
  if (!buffer) vq_pixel_pool::give(block, size);
  return buffer;
}

bool pooled_format(const AVCodecContext* context, const AVFrame* frame) {
  if (context->codec_type != AVMEDIA_TYPE_VIDEO || context->hw_frames_ctx) return false;
  if (frame->width <= 0 || frame->height <= 0) return false;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  return descriptor && !(descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM));
}

// Line sizes as FFmpeg lays them out itself: the width is widened until every
// plane's line meets the codec's alignment (planes are never aligned alone,
// which would break 4:2:2 layouts whose chroma lines are half the luma's).
bool fill_layout(AVCodecContext* context, const AVFrame* frame, int linesize[4], size_t plane_bytes[4]) {
  int width = frame->width, height = frame->height;
  int alignment[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(context, &width, &height, alignment);
  const auto format = AVPixelFormat(frame->format);
  for (;;) {
    if (av_image_fill_linesizes(linesize, format, width) < 0) return false;
    int unaligned = 0;
    for (int i = 0; i < 4; ++i) unaligned |= alignment[i] ? linesize[i] % alignment[i] : 0;
    if (!unaligned) break;
    width += width & ~(width - 1);
    if (width <= 0 || width > INT_MAX / 16) return false;
  }
  ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
  return av_image_fill_plane_sizes(plane_bytes, format, height, strides) >= 0;
}

void release_planes(AVFrame* frame) {
  for (int i = 0; i < 4; ++i) {
    av_buffer_unref(&frame->buf[i]);
    frame->data[i] = nullptr;
    frame->linesize[i] = 0;
  }
}

}  // namespace

int pooled_get_buffer2(AVCodecContext* context, AVFrame* frame, int flags) {
  if (!pooled_format(context, frame)) return avcodec_default_get_buffer2(context, frame, flags);
  int linesize[4] = {};
  size_t plane_bytes[4] = {};
  if (!fill_layout(context, frame, linesize, plane_bytes)) return avcodec_default_get_buffer2(context, frame, flags);
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    frame->data[i] = nullptr;
    frame->linesize[i] = 0;
  }
  for (int i = 0; i < 4 && plane_bytes[i]; ++i) {
    if (plane_bytes[i] > size_t(INT_MAX) - kTailPadding || !(frame->buf[i] = pooled_plane(plane_bytes[i]))) {
      release_planes(frame);
      return AVERROR(ENOMEM);
    }
    frame->data[i] = frame->buf[i]->data;
    frame->linesize[i] = linesize[i];
  }
  frame->extended_data = frame->data;
  return 0;
}

void use_pooled_buffers(AVCodecContext* context) {
  if (context && context->codec && (context->codec->capabilities & AV_CODEC_CAP_DR1))
    context->get_buffer2 = pooled_get_buffer2;
}

}  // namespace vq_movie
