// Movie frames: random access (8-bit and 16-bit) and the playback stream,
// checked against ffmpeg's own decode of the same frames.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <random>
#include <fstream>
#include <thread>

#include "coded_movie.h"
#include "movie_fixtures.h"
#include "movie_test_helpers.h"
#include "open_descriptors.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_movie.h"

namespace {

using namespace movie_test;
using movie_fixtures::make;
using movie_fixtures::scratch_dir;

struct reference {
  std::string frames;  // ffmpeg's decode, packed
  uint64_t frame_bytes;
  const uint8_t* frame(size_t i) const { return reinterpret_cast<const uint8_t*>(frames.data()) + i * frame_bytes; }
  size_t count() const { return frame_bytes ? frames.size() / frame_bytes : 0; }
};

reference reference_of(const std::string& path, const char* pix_fmt, uint32_t w, uint32_t h) {
  const uint64_t bpp = std::string(pix_fmt) == "rgba64be" ? 8 : 4;
  return {movie_fixtures::ffmpeg_frames(path, pix_fmt), bpp * w * h};
}

// The reference frame closest to b.
size_t closest(const vq_pixbuf& b, const reference& r, bool sixteen) {
  size_t best = 0;
  double best_difference = INFINITY;
  for (size_t i = 0; i < r.count(); ++i) {
    const double d = mean_difference(b, r.frame(i), sixteen);
    if (d < best_difference) best = i, best_difference = d;
  }
  return best;
}

// ffmpeg's straight RGBA64 (big-endian) as premultiplied A, R, G, B, for comparison.
std::string premultiplied_argb64(const uint8_t* rgba, size_t pixels) {
  std::string out(pixels * 8, '\0');
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t v[4];
    for (int c = 0; c < 4; ++c) v[c] = uint32_t(rgba[8 * i + 2 * c]) << 8 | rgba[8 * i + 2 * c + 1];
    const uint32_t argb[4] = {v[3], (v[0] * v[3] + 32767) / 65535, (v[1] * v[3] + 32767) / 65535,
                              (v[2] * v[3] + 32767) / 65535};
    for (int c = 0; c < 4; ++c) {
      out[8 * i + 2 * c] = char(argb[c] >> 8);
      out[8 * i + 2 * c + 1] = char(argb[c]);
    }
  }
  return out;
}

TEST(MovieFrames, EightBitAndPreciseFramesMatchFfmpeg) {
  scratch_dir dir;
  const std::vector<std::string> paths = movie_fixtures::make_each(
      dir, {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=64x48:rate=24,hue=H=n*0.4"},
      {{"h264.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
       {"prores.mov", {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}}});
  ASSERT_EQ(paths.size(), 2u);
  const reference argb = reference_of(paths[0], "argb", 64, 48);
  ASSERT_EQ(argb.count(), 24u);
  for (size_t k : {0, 10, 23, 5}) {
    const vq_sptr<zi_pbo> frame = open_frame(paths[0], {.time = k / 24.0});
    const vq_pixbuf b = frame->_buffer();
    ASSERT_NE(b.data, nullptr) << k;
    EXPECT_EQ(b.format, vq_pixel_format(vq_type_uint8, 2, 0));
    EXPECT_EQ(b.row_bytes % 16, 0u);
    EXPECT_LT(mean_difference(b, argb.frame(k), false), 2.0) << k;
    EXPECT_EQ(closest(b, argb, false), k);
    EXPECT_EQ(b.data[0], 255);  // opaque
  }

  const reference rgba64 = reference_of(paths[1], "rgba64be", 64, 48);
  ASSERT_EQ(rgba64.count(), 24u);
  const vq_sptr<zi_pbo> precise = open_frame(paths[1], {.time = 7 / 24.0, .precise = 1});
  const vq_pixbuf b = precise->_buffer();
  ASSERT_NE(b.data, nullptr);
  EXPECT_EQ(b.format, vq_pixel_format(vq_type_uint16, 2, 1));
  const std::string expected = premultiplied_argb64(rgba64.frame(7), 64 * 48);
  EXPECT_LT(mean_difference(b, reinterpret_cast<const uint8_t*>(expected.data()), true), 2.0 * 257);
  // Ten bits survive: most components are not an 8-bit value widened.
  size_t deep = 0;
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x)
      for (int c = 1; c < 4; ++c) deep += b.data[y * b.row_bytes + x * 8 + c * 2] != b.data[y * b.row_bytes + x * 8 + c * 2 + 1];
  EXPECT_GT(deep, size_t(b.width) * b.height);
}

// Every frame that comes back empty says why in its information.
TEST(MovieFrames, EmptyFramesCarryTheirReason) {
  scratch_dir dir;
  const std::vector<std::string> paths = movie_fixtures::make_each(
      dir, {"-f", "lavfi", "-t", "8", "-i", "testsrc2=size=64x48:rate=24"},
      {{"cut.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}},
       {"avcc.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-t", "0.5"}},
       {"mdat.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-t", "0.5"}},
       {"scale.mov", {"-c:v", "mpeg4", "-t", "0.5"}}});
  ASSERT_EQ(paths.size(), 4u);
  // The data of the cut movie ends about two thirds through: the index still
  // lists every frame, the file holds only the first ones.
  std::string cut = media_fixtures::read_file(paths[0]);
  cut.resize(cut.size() * 2 / 3);
  media_fixtures::write_file(paths[0], cut);
  ASSERT_TRUE(movie_fixtures::zero_atom(paths[1], "avcC"));
  ASSERT_TRUE(movie_fixtures::zero_atom(paths[2], "mdat"));
  ASSERT_TRUE(movie_fixtures::patch_media_time_scale(paths[3], 0));

  const vq_sptr<zi_pbo> early = open_frame(paths[0], {.time = 10 / 24.0});
  EXPECT_NE(early->_buffer().data, nullptr) << "frames before the cut decode";
  EXPECT_EQ(string_of(early->_info(), MediaErrorKey()), "(null)");
  for (uint32_t precise : {0u, 1u}) {
    const vq_sptr<zi_pbo> late = open_frame(paths[0], {.time = 180 / 24.0, .precise = precise});
    EXPECT_EQ(late->_buffer().data, nullptr) << "not an earlier frame in its place";
    EXPECT_NE(string_of(late->_info(), MediaErrorKey()).find("data ends before this frame"), std::string::npos)
        << string_of(late->_info(), MediaErrorKey());
  }

  const vq_sptr<zi_pbo> zero_scale = open_frame(paths[3], {.time = 0.2});
  EXPECT_EQ(zero_scale->_buffer().data, nullptr);
  EXPECT_EQ(string_of(zero_scale->_info(), MediaErrorKey()), "invalid time scale");

  for (const std::string& damaged : {paths[1], paths[2]}) {
    const vq_sptr<zi_pbo> frame = open_frame(damaged, {.time = 0.2});
    EXPECT_EQ(frame->_buffer().data, nullptr) << damaged;
    EXPECT_NE(string_of(frame->_info(), MediaErrorKey()), "(null)") << damaged;
  }
}

TEST(MovieFrames, AlphaIsPremultiplied) {
  scratch_dir dir;
  const std::string path = make(dir, "alpha.mov",
                                {"-f", "lavfi", "-t", "0.2", "-i", "testsrc2=size=32x24:rate=24,format=rgba,colorchannelmixer=aa=0.5",
                                 "-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"});
  ASSERT_FALSE(path.empty());
  const reference rgba64 = reference_of(path, "rgba64be", 32, 24);
  for (uint32_t precise : {0u, 1u}) {
    const vq_sptr<zi_pbo> held = open_frame(path, {.time = 0, .precise = precise});
    const vq_pixbuf b = held->_buffer();
    ASSERT_NE(b.data, nullptr);
    const std::string expected = premultiplied_argb64(rgba64.frame(0), 32 * 24);
    if (precise) {
      EXPECT_LT(mean_difference(b, reinterpret_cast<const uint8_t*>(expected.data()), true), 2.0 * 257);
      continue;
    }
    const reference straight = reference_of(path, "argb", 32, 24);
    std::string eight(straight.frame(0), straight.frame(0) + 32 * 24 * 4);
    for (size_t i = 0; i < eight.size(); i += 4)
      for (size_t c = 1; c < 4; ++c) eight[i + c] = char((uint8_t(eight[i + c]) * uint8_t(eight[i]) + 127) / 255);
    EXPECT_LT(mean_difference(b, reinterpret_cast<const uint8_t*>(eight.data()), false), 2.0);
    for (uint32_t i = 0; i < b.width; ++i) {
      const uint8_t* p = b.data + i * 4;
      EXPECT_NEAR(p[0], 128, 1);
      EXPECT_LE(std::max({p[1], p[2], p[3]}), p[0]);
    }
  }
}

TEST(MovieFrames, VideoRangeStaysForCurveProfiles) {
  scratch_dir dir;
  const std::vector<std::string> paths = movie_fixtures::make_each(
      dir, {"-f", "lavfi", "-t", "0.1", "-i", "color=c=white:size=32x24:rate=24"},
      {{"tv.mov", {"-c:v", "libx264", "-color_trc", "bt709", "-color_primaries", "bt709", "-color_range", "tv"}},
       {"pc.mov", {"-vf", "scale=out_range=full", "-c:v", "libx264", "-color_trc", "bt709", "-color_primaries", "bt709", "-color_range", "pc"}},
       {"plain.mov", {"-c:v", "mpeg4"}}});
  ASSERT_EQ(paths.size(), 3u);
  const int expected[3] = {235, 255, 255};
  for (int i = 0; i < 3; ++i) {
    for (uint32_t precise : {0u, 1u}) {
      const vq_sptr<zi_pbo> held = open_frame(paths[size_t(i)], {.time = 0, .precise = precise});
    const vq_pixbuf b = held->_buffer();
      ASSERT_NE(b.data, nullptr);
      const int red = precise ? b.data[2] : b.data[1];
      EXPECT_NEAR(red, expected[i], 2) << paths[size_t(i)] << " precise " << precise;
    }
  }
}

// A movie with one key frame and B-frames, and one with irregular frame
// times kept as they are, both `seconds` long.
std::vector<std::string> long_gop_and_irregular_movies(const scratch_dir& dir, const char* seconds) {
  return movie_fixtures::make_each(
      dir, {"-f", "lavfi", "-t", seconds, "-i", "testsrc2=size=64x48:rate=24,hue=H=n*0.4"},
      {{"gop.mov", {"-c:v", "libx264", "-g", "250", "-bf", "3"}},
       {"vfr.mov",
        {"-vf", "select='not(eq(mod(n\\,5)\\,2))*not(eq(mod(n\\,7)\\,3))'", "-fps_mode", "passthrough", "-c:v", "libx264"}}});
}

TEST(MovieFrames, RandomSeeksGiveTheSequentialFrame) {
  scratch_dir dir;
  const std::vector<std::string> paths = long_gop_and_irregular_movies(dir, "6");
  ASSERT_EQ(paths.size(), 2u);
  std::mt19937 random(15);
  for (const std::string& path : paths) {
    const reference r = reference_of(path, "argb", 64, 48);
    const std::vector<double> times = movie_fixtures::frame_times(path);
    ASSERT_EQ(times.size(), r.count());
    const double ts = number_of(info_of(path), MediaVideoTimeScaleKey());
    for (int i = 0; i < 14; ++i) {
      const double t = std::uniform_real_distribution<double>(0, 6)(random);
      const double tq = std::min(std::llrint(t * ts), std::llrint(std::floor(times.back() * ts))) / ts;
      const size_t expected = size_t(std::upper_bound(times.begin(), times.end(), tq + 1e-9) - times.begin()) - 1;
      if (expected + 1 < times.size() && times[expected + 1] - tq < 1e-6) continue;  // too close to call
      const vq_sptr<zi_pbo> held = open_frame(path, {.time = t});
    const vq_pixbuf b = held->_buffer();
      ASSERT_NE(b.data, nullptr);
      EXPECT_EQ(closest(b, r, false), expected) << path << " at " << t;
      EXPECT_LT(mean_difference(b, r.frame(expected), false), 2.0);
    }
  }
}

TEST(MovieFrames, ASinglePictureIsTheFrameRandomAccessShows) {
  scratch_dir dir;
  const std::vector<std::string> paths = long_gop_and_irregular_movies(dir, "3");
  ASSERT_EQ(paths.size(), 2u);
  // Frame times, times between frames (and missing ones), the ends and beyond.
  for (const std::string& path : paths)
    for (const double t : {0.0, 0.01, 1.0, 2 / 24.0, 7 / 24.0 + 0.02, 41 / 24.0, 2.99, 9.0}) {
      const vq_sptr<zi_pbo> single = open_frame(path, {.time = t, .single_picture = 1});
      const vq_sptr<zi_pbo> shared = open_frame(path, {.time = t});
      ASSERT_NE(single, shared) << "a single picture has a decoder of its own";
      const vq_pixbuf a = single->_buffer(), b = shared->_buffer();
      ASSERT_NE(a.data, nullptr) << path << " at " << t;
      ASSERT_NE(b.data, nullptr);
      ASSERT_EQ(a.width * a.height, b.width * b.height);
      bool same = true;
      for (uint32_t y = 0; y < a.height; ++y)
        same &= std::memcmp(a.data + y * a.row_bytes, b.data + y * b.row_bytes, size_t(a.width) * 4) == 0;
      EXPECT_TRUE(same) << path << " at " << t;
    }
}

// Three seconds at 24 fps, 64 x 48, each frame another hue, in one long group
// of pictures with B-frames: a decoder must seek and reorder to find a frame.
std::string make_long_gop_movie(scratch_dir& dir) {
  return make(dir, "gop.mov", {"-f", "lavfi", "-t", "3", "-i", "testsrc2=size=64x48:rate=24,hue=H=n*0.4", "-c:v",
                               "libx264", "-g", "250", "-bf", "3"});
}

TEST(MovieFrames, AnIdleDecoderLeftBehindStillDecodesTheRightFrame) {
  scratch_dir dir;
  const std::string path = make_long_gop_movie(dir);
  ASSERT_FALSE(path.empty());
  const reference r = reference_of(path, "argb", 64, 48);
  ASSERT_EQ(r.count(), 72u);
  ASSERT_NE(open_frame(path, {.time = 40 / 24.0})->_buffer().data, nullptr);
  // More recently used decoders of other files push this idle one out of the warm few: it gives up its codec.
  for (int i = 0; i < 6; ++i) {
    const std::string other = dir.file("other" + std::to_string(i) + ".mov");
    std::filesystem::create_symlink(path, other);
    ASSERT_NE(open_frame(other, {.time = 0})->_buffer().data, nullptr);
  }
  // Just ahead of the last frame served: a decoder that kept going would not seek.
  const vq_sptr<zi_pbo> held = open_frame(path, {.time = 42 / 24.0});
  const vq_pixbuf b = held->_buffer();
  ASSERT_NE(b.data, nullptr);
  EXPECT_EQ(closest(b, r, false), 42u);
  EXPECT_LT(mean_difference(b, r.frame(42), false), 2.0);
}

// What a stopped playback lets go: a frame still held keeps its pixels, and
// the file's next request decodes the right frame again.
TEST(MovieFrames, ReleasingIdleDecodersKeepsHeldFramesAndLaterRequestsRight) {
  scratch_dir dir;
  const std::string path = make_long_gop_movie(dir);
  ASSERT_FALSE(path.empty());
  const reference r = reference_of(path, "argb", 64, 48);
  ASSERT_EQ(r.count(), 72u);
  const vq_sptr<zi_pbo> kept = open_frame(path, {.time = 30 / 24.0});
  ASSERT_NE(kept->_buffer().data, nullptr);
  vq_media_release_idle();
  vq_media_release_idle();  // twice: nothing left to let go
  EXPECT_EQ(closest(kept->_buffer(), r, false), 30u);
  const vq_sptr<zi_pbo> later = open_frame(path, {.time = 31 / 24.0});
  const vq_pixbuf b = later->_buffer();
  ASSERT_NE(b.data, nullptr);
  EXPECT_EQ(closest(b, r, false), 31u);
  EXPECT_LT(mean_difference(b, r.frame(31), false), 2.0);
}

TEST(MovieFrames, TimesOutsideTheTrackSelectItsEnds) {
  scratch_dir dir;
  const std::string path = make(dir, "a.mov", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=32x24:rate=24", "-c:v", "mpeg4"});
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(open_frame(path, {.time = -3}), open_frame(path, {.time = 0}));
  EXPECT_EQ(open_frame(path, {.time = 1}), open_frame(path, {.time = 23 / 24.0}));
  EXPECT_EQ(open_frame(path, {.time = 50}), open_frame(path, {.time = 23 / 24.0}));
  // Times inside one frame's interval share it.
  EXPECT_EQ(open_frame(path, {.time = 5 / 24.0 + 0.01}), open_frame(path, {.time = 5 / 24.0 - 0.01}));
}

TEST(MovieFrames, EightThreadsAskingOneFrameShareOneDecode) {
  scratch_dir dir;
  const std::string path = make(dir, "a.mov", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=64x48:rate=24,hue=H=n*0.4", "-c:v", "libx264"});
  ASSERT_FALSE(path.empty());
  std::latch start(8);
  std::vector<vq_sptr<zi_pbo>> frames(8);
  std::vector<const uint8_t*> data(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      frames[size_t(i)] = open_frame(path, {.time = 0.5});
      data[size_t(i)] = frames[size_t(i)]->_buffer().data;
    });
  for (auto& t : threads) t.join();
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(frames[size_t(i)], frames[0]);
    EXPECT_EQ(data[size_t(i)], data[0]);
  }
  EXPECT_NE(data[0], nullptr);
}

uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

TEST(MovieFrames, FrameMemoryReturnsAfterABurst) {
#ifdef VQ_SYSTEM_ALLOC
  GTEST_SKIP() << "the system allocator (sanitizer builds) keeps freed memory in quarantine";
#endif
  scratch_dir dir;
  const std::string path = make(dir, "burst.mov", {"-f", "lavfi", "-t", "2", "-i", "testsrc2=size=1920x1080:rate=24",
                                                   "-c:v", "libx264", "-preset", "ultrafast"});
  ASSERT_FALSE(path.empty());
  constexpr int kHeld = 40;
  constexpr uint64_t kFrameBytes = 1920 * 4 * 1080;
  constexpr uint64_t kDecodedPlanesBytes = 1920 * 1088 * 3 / 2;
  ASSERT_NE(open_frame(path)->_buffer().data, nullptr);  // the decoder is open and stays in the ring
  const uint64_t before = resident_bytes();
  for (int round = 0; round < 2; ++round) {
    std::vector<vq_sptr<zi_pbo>> held;
    for (int k = 0; k < kHeld; ++k) {
      held.push_back(open_frame(path, {.time = (k + 1) / 24.0}));
      ASSERT_NE(held.back()->_buffer().data, nullptr);
    }
    EXPECT_GT(resident_bytes(), before + kHeld / 2 * kFrameBytes);
    held.clear();
    // A few frames' blocks stay for reuse, and a few of the decoder's pictures
    // (its planes come from the same blocks); the rest of the burst is given back.
    EXPECT_LT(resident_bytes(), before + 8 * kFrameBytes + 6 * kDecodedPlanesBytes) << "round " << round;
  }
}

// ---------------------------------------------------------------------------
// Playback stream

vq_sptr<zi_object> scheduler(const char* name) { return vq_media_path_create(text(name)); }

class Playback : public testing::Test {
 protected:
  void SetUp() override {
    path_ = make(dir_, "play.mov", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=64x48:rate=24,hue=H=n*0.4", "-c:v", "libx264"});
    ASSERT_FALSE(path_.empty());
    reference_ = reference_of(path_, "argb", 64, 48);
    ASSERT_EQ(reference_.count(), 24u);
  }
  void TearDown() override { vq_movie_fail_stream_starts(false); }

  // Frame k as the stream serves it; the request's media and scheduler times agree,
  // so every request goes to the same decoder.
  size_t served(const vq_sptr<zi_object>& s, int k) {
    const vq_sptr<zi_pbo> frame = open_frame(path_, {.time = k / 24.0, .scheduler = s});
    // A player keeps its decoder, and so its stream, between requests.
    if (!decoder_) decoder_ = decoder_of(frame);
    const vq_pixbuf b = frame->_buffer();
    if (!b.data) return SIZE_MAX;
    EXPECT_EQ(b.format, vq_pixel_format(vq_type_uint8, 2, 0));
    return closest(b, reference_, false);
  }

  scratch_dir dir_;
  std::string path_;
  reference reference_;
  vq_sptr<zi_object> decoder_;
};

TEST_F(Playback, ConsecutiveFramesWithoutReports) {
  const vq_sptr<zi_object> s = scheduler("consecutive");
  testing::internal::CaptureStderr();
  for (int k = 3; k < 24; ++k) EXPECT_EQ(served(s, k), size_t(k));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Playback, RepeatsAndEarlierRequests) {
  const vq_sptr<zi_object> s = scheduler("repeats");
  testing::internal::CaptureStderr();
  EXPECT_EQ(served(s, 4), 4u);
  EXPECT_EQ(served(s, 5), 5u);
  // The same time again lies before the new current frame: the previous one, which is frame 5.
  EXPECT_EQ(served(s, 5), 5u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  // Earlier than both held frames: the previous one, reported once.
  EXPECT_EQ(served(s, 1), 5u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: time mismatch: requested 0.0416667, actual 0.208333\n");
}

TEST_F(Playback, ScheduledFramesOfAStreamThatCannotStartCompleteEmpty) {
  vq_movie_fail_stream_starts(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(served(scheduler("broken"), 2), SIZE_MAX);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: frame 0.0833333 failed to decode\n");
}

// Opens of a file counted from the moment of construction.
class open_counter {
 public:
  explicit open_counter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~open_counter() { close(fd_); }
  int opens() const {
    int n = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(fd_, events, sizeof events)) > 0;)
      for (ssize_t at = 0; at < got; at += ssize_t(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len))
        ++n;
    return n;
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

TEST_F(Playback, FramesReleasedOneByOneKeepTheStream) {
  const std::string path = make(dir_, "long.mov", {"-f", "lavfi", "-t", "5", "-i", "testsrc2=size=64x48:rate=24,hue=H=n*0.4",
                                                   "-c:v", "libx264"});
  ASSERT_FALSE(path.empty());
  const reference r = reference_of(path, "argb", 64, 48);
  ASSERT_EQ(r.count(), 120u);
  const open_counter counter(path);
  ASSERT_TRUE(counter.ok());
  const vq_sptr<zi_object> s = scheduler("one-by-one");
  testing::internal::CaptureStderr();
  for (int k = 0; k < 100; ++k) {
    // Nothing is kept between requests: the frame and its decoder are let go each time.
    const vq_pixbuf b = open_frame(path, {.time = k / 24.0, .scheduler = s})->_buffer();
    ASSERT_NE(b.data, nullptr) << k;
    EXPECT_EQ(closest(b, r, false), size_t(k));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_LE(counter.opens(), 2);
}

TEST_F(Playback, ALetGoStreamThatHasPassedTheRequestIsNotFoundAgain) {
  const vq_sptr<zi_object> s = scheduler("backwards");
  testing::internal::CaptureStderr();
  for (int k = 10; k < 14; ++k) EXPECT_EQ(closest(open_frame(path_, {.time = k / 24.0, .scheduler = s})->_buffer(), reference_, false), size_t(k));
  // Nobody holds the decoder, and its stream stands after frame 2: a fresh one serves it.
  EXPECT_EQ(closest(open_frame(path_, {.time = 2 / 24.0, .scheduler = s})->_buffer(), reference_, false), 2u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The picture left on screen when playback stops holds its frame, and the
// frame its decoder: the run's end still closes the stream's file and codec.
TEST_F(Playback, TheEndOfARunLetsItsStreamGoWhileItsFramesAreHeld) {
  const std::string path = make(dir_, "ended.mov", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=64x48:rate=24,hue=H=n*0.4",
                                                    "-c:v", "libx264"});
  ASSERT_FALSE(path.empty());
  const reference r = reference_of(path, "argb", 64, 48);
  const int before = open_descriptors(path);
  const vq_sptr<zi_object> s = scheduler("ended");
  // As the player asks: frames that keep the decoder's planes.
  const auto played = [&](int k) {
    return vq_media_open(vq_dict_of({{MediaPathKey(), text(path)},
                                     {MediaTimeKey(), vq_value_of<double>({k / 24.0})},
                                     {MediaSchedulerKey(), s},
                                     {MediaSchedulerTimeKey(), vq_value_of<double>({k / 24.0})},
                                     {MediaVideoSurfaceBackedKey(), vq_value_of<uint32_t>({1})}}));
  };
  vq_sptr<zi_pbo> shown;
  for (int k = 0; k < 6; ++k) shown = played(k);
  vq_event_wait(shown->_event().get());
  EXPECT_GT(open_descriptors(path), before);
  vq_media_end_schedule(s.get());
  EXPECT_EQ(open_descriptors(path), before);
  // Its planes outlive the codec that decoded them.
  EXPECT_EQ(closest(shown->_buffer(), r, false), 5u);
  // The run is over: what it asks for afterwards comes empty, and says so.
  testing::internal::CaptureStderr();
  EXPECT_EQ(played(6)->_buffer().data, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: frame 0.25 failed to decode\n");
  // Another run plays the file as before.
  const vq_sptr<zi_object> next = scheduler("next");
  EXPECT_EQ(closest(open_frame(path, {.time = 6 / 24.0, .scheduler = next})->_buffer(), r, false), 6u);
  vq_media_end_schedule(next.get());
}

TEST_F(Playback, FramesOfAnIrregularMovieShowTheEarlierSample) {
  // Frames at 0, 0.1, 0.25, 0.3... requested on a 24 fps grid.
  const std::string path = make(dir_, "vfr.mov",
                                {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=64x48:rate=40,hue=H=n*0.4",
                                 "-vf", "select='not(eq(mod(n\\,3)\\,1))'", "-fps_mode", "passthrough", "-c:v", "mpeg4"});
  ASSERT_FALSE(path.empty());
  const std::vector<double> times = movie_fixtures::frame_times(path);
  const reference r = reference_of(path, "argb", 64, 48);
  const double ts = number_of(info_of(path), MediaVideoTimeScaleKey());
  const vq_sptr<zi_object> s = scheduler("irregular");
  testing::internal::CaptureStderr();
  for (int k = 0; k < int(times.back() * ts); ++k) {
    const double tq = k / ts;
    const size_t expected = size_t(std::upper_bound(times.begin(), times.end(), tq + 1e-9) - times.begin()) - 1;
    const vq_sptr<zi_pbo> held = open_frame(path, {.time = tq, .scheduler = s});
    const vq_pixbuf b = held->_buffer();
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(closest(b, r, false), expected) << k;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---------------------------------------------------------------------------
// Movies written with libavcodec whose pictures carry their own index

// The index a frame's picture shows (its green bytes stand for luma: the
// picture is grey, black and white); -1 when it shows none.
int code_of(const vq_pixbuf& b) {
  if (!b.data || b.format != vq_pixel_format(vq_type_uint8, 2, 0)) return -1;
  std::vector<uint8_t> luma(size_t(b.width) * b.height);
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x) luma[size_t(y) * b.width + x] = b.data[y * b.row_bytes + 4 * x + 2];
  return coded_movie::lumaCode(luma.data(), int(b.width), int(b.height), int(b.width));
}

// Whether the grey above the code band and a code block are neutral: no
// component more than a few levels from the others.
bool neutral(const vq_pixbuf& b) {
  for (const uint32_t y : {b.height / 5, b.height / 2}) {
    const uint8_t* p = b.data + y * b.row_bytes + 4 * (b.width / 48);
    if (std::max({p[1], p[2], p[3]}) - std::min({p[1], p[2], p[3]}) > 4) return false;
  }
  return true;
}

struct coded_case {
  const char* name;
  coded_movie::Recipe recipe;
};
void PrintTo(const coded_case& c, std::ostream* out) { *out << c.name; }

class CodedMovieFrames : public testing::TestWithParam<coded_case> {
 protected:
  void SetUp() override {
    path_ = dir_.file(std::string(GetParam().name) + ".mov");
    const std::string error = coded_movie::write(path_, GetParam().recipe);
    ASSERT_EQ(error, "");
    info_ = info_of(path_);
    ASSERT_TRUE(info_);
  }
  // The frames whose times lie inside the track's range.
  int frames() const {
    return int(std::lround(number_of(info_, MediaTimeRangeKey(), 1) * GetParam().recipe.fps));
  }
  double time_of(int k) const { return double(k) / GetParam().recipe.fps; }

  scratch_dir dir_;
  std::string path_;
  vq_sptr<zi_dict> info_;
};

// The writer leaves the last sample without a duration: the rate stays the
// one every other sample states.
TEST_P(CodedMovieFrames, TheFrameRateIsTheSamplesOwn) {
  EXPECT_EQ(number_of(info_, MediaVideoTimeScaleKey()), double(GetParam().recipe.fps));
  EXPECT_GE(frames(), GetParam().recipe.frames - 1);
}

TEST_P(CodedMovieFrames, EachFrameTimeShowsItsOwnPicture) {
  const int n = frames();
  std::vector<int> order(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) order[size_t(k)] = k;
  // Forwards (decoding on), then shuffled (seeks back and forth).
  std::vector<int> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(49));
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  for (const int k : order) {
    const vq_sptr<zi_pbo> held = open_frame(path_, {.time = time_of(k)});
    EXPECT_EQ(code_of(held->_buffer()), k) << "still at frame " << k;
  }
}

TEST_P(CodedMovieFrames, PlaybackShowsEachFrameInNeutralColours) {
  const vq_sptr<zi_object> s = scheduler(GetParam().name);
  vq_sptr<zi_object> decoder;
  testing::internal::CaptureStderr();
  for (int k = 0; k < frames(); ++k) {
    // As the player asks: frames in surface-backed form.
    const vq_sptr<zi_dict> request = vq_dict_of({{MediaPathKey(), text(path_)},
                                                 {MediaTimeKey(), vq_value_of<double>({time_of(k)})},
                                                 {MediaSchedulerKey(), s},
                                                 {MediaSchedulerTimeKey(), vq_value_of<double>({time_of(k)})},
                                                 {MediaVideoSurfaceBackedKey(), vq_value_of<uint32_t>({1})}});
    const vq_sptr<zi_pbo> frame = vq_media_open(request);
    if (!decoder) decoder = decoder_of(frame);
    const vq_pixbuf b = frame->_buffer();
    ASSERT_EQ(code_of(b), k) << "played frame " << k;
    ASSERT_TRUE(neutral(b)) << "played frame " << k;
    // The pixels are memory RGB, and the information says so: drawing must not read them as YCbCr.
    EXPECT_EQ(number_of(frame->_info(), MediaVideoSurfaceBackedKey()), 0.0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Recipes, CodedMovieFrames,
    testing::Values(coded_case{"hd_b_frames", {.width = 1920, .height = 1080, .fps = 25, .frames = 60, .sound = false}},
                    coded_case{"sd_with_sound_no_b_frames",
                               {.width = 640, .height = 360, .fps = 30, .frames = 45, .gop = 10, .sound = true, .bFrames = 0}}),
    [](const testing::TestParamInfo<coded_case>& info) { return std::string(info.param.name); });

}  // namespace
