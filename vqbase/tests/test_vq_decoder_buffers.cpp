// Decoders drawing their pictures from the engine's frame blocks give the same
// pictures as with FFmpeg's own buffers, at sizes no codec alignment divides,
// for every plane layout the movies use, with frame threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "movie_fixtures.h"
#include "services/vq_decoder_buffers.h"

namespace {

using movie_fixtures::scratch_dir;

// Every frame's visible plane bytes, decoded with the given buffer callback.
std::vector<std::string> decode_all(const std::string& path, bool pooled) {
  // Any failure to open leaves this short or empty, which the frame counts in the test catch.
  std::vector<std::string> pictures;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return pictures;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // With no video stream the codec and then the context stay null, and control falls through to
  // the clean-up, whose calls accept null.
  const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (context && avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0) {
    context->thread_count = 4;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // The callback and the thread settings have to be in place before avcodec_open2, which sets up
    // the frame threads from this context.
    if (pooled) vq_movie::use_pooled_buffers(context);
    if (avcodec_open2(context, codec, nullptr) >= 0) {
      // Takes pictures until the decoder wants more input or has ended; one packet may yield none
      // or several.
      auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
          const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
          std::string picture;
          for (int p = 0; p < 4 && frame->data[p]; ++p) {
            // Only the visible bytes of a row, not linesize, whose padding may differ between the
            // two allocators: 78 luma samples of 10 bits take 156 bytes.
            const int bytes = av_image_get_linesize(AVPixelFormat(frame->format), frame->width, p);
            // Planes 1 and 2 are chroma: 38 rows become 19 in 4:2:0 and stay 38 in 4:2:2. Plane 3,
            // alpha, keeps the full height.
            const int rows = (p == 1 || p == 2) ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
            for (int y = 0; y < rows; ++y)
              picture.append(reinterpret_cast<const char*>(frame->data[p] + ptrdiff_t(y) * frame->linesize[p]), size_t(bytes));
          }
          pictures.push_back(std::move(picture));
          // The bytes are copied by now, so the frame's reference to its buffers can go.
          av_frame_unref(frame);
        }
      };
      while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
      }
      // A null packet starts the flush. Frame threads and B-frames hold pictures back, and without
      // this the last ones would be missing.
      avcodec_send_packet(context, nullptr);
      drain();
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return pictures;
}

TEST(DecoderBuffers, PooledPicturesEqualFfmpegsOwn) {
  scratch_dir dir;
  const std::vector<std::string> paths = movie_fixtures::make_each(
      dir, {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=78x38:rate=24"},
      {{"h264_420.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "6", "-bf", "2"}},
       {"h264_444.mov", {"-c:v", "libx264", "-pix_fmt", "yuv444p", "-vf", "crop=75:37:0:0"}},
       {"prores_422_10.mov", {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}},
       {"prores_4444.mov", {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"}}});
  ASSERT_EQ(paths.size(), 4u);
  for (const std::string& path : paths) {
    const std::vector<std::string> own = decode_all(path, false);
    // One second at 24 frames per second; this also keeps two empty results from passing as equal.
    ASSERT_EQ(own.size(), 24u) << path;
    // Twice: the second decoder draws the blocks the first gave back.
    for (int round = 0; round < 2; ++round) {
      const std::vector<std::string> pooled = decode_all(path, true);
      // Must be an ASSERT, as the loop below indexes pooled by own's size.
      ASSERT_EQ(pooled.size(), own.size()) << path;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole pictures of raw bytes.
      for (size_t i = 0; i < own.size(); ++i) EXPECT_TRUE(pooled[i] == own[i]) << path << " frame " << i;
    }
  }
}

}  // namespace
