// The QuickTime writer: codecs, tags, time scales, durations and sound
// sample counts, read back with libavformat; failures and cancelling.

#include "export/VQExportConstants.h"
#include "export/VQMovieWriter.h"
#include "export_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

namespace {
// Which encoders exist depends on how libavcodec was built, so the tests ask first and skip what
// is absent.
bool hasEncoder(const char *name) { return avcodec_find_encoder_by_name(name) != nullptr; }

// Whatever is not named falls through to prores_ks. That serves both ProRes types, but an unknown
// codec name would get it too.
const char *encoderOf(const QString &codec) {
  if (codec == VQVideoCodecType::H264) return "libx264";
  if (codec == VQVideoCodecType::HEVC) return "libx265";
  if (codec == QLatin1String("MP3")) return "libmp3lame";
  if (codec == QLatin1String("AAC")) return "aac";
  if (codec == QLatin1String("Apple Lossless")) return "alac";
  if (codec == QLatin1String("LPCM")) return "pcm_f32le";
  return "prores_ks";
}

// Frame duration and time scale come from the same rate and so agree: 29.97 gives 1001/30000 and a
// scale of 30000. ProRes gets a bit rate of 0, since it takes no target.
VQMovieVideoFormat videoFormat(const QString &codec, double rate, int width = 64, int height = 36) {
  VQMovieVideoFormat f;
  f.codec = codec;
  f.width = width, f.height = height;
  f.bitRate = codec == VQVideoCodecType::H264 || codec == VQVideoCodecType::HEVC ? 1e6 : 0;
  VQExportConstants::frameDurationForFrameRate(rate, f.frameNum, f.frameDen);
  f.timeScale = VQExportConstants::timeScaleForFrameRate(rate);
  return f;
}

// Sound needs the picture's frame duration as well, because appendAudio() places each chunk by
// frame index.
VQMovieAudioFormat audioFormat(const QString &codec, double rate, int channels = 2) {
  VQMovieAudioFormat f;
  f.codec = codec;
  f.sampleRate = 48000;
  f.channels = channels;
  f.bitRate = 128000;
  f.encoding = QStringLiteral("ABR");
  VQExportConstants::frameDurationForFrameRate(rate, f.frameNum, f.frameDen);
  return f;
}

// A bottom-up ARGB picture that changes with the frame.
std::vector<uint8_t> picture(int width, int height, int64_t index) {
  // The cast comes before the multiplication, so the byte count is computed in size_t and not in
  // int.
  std::vector<uint8_t> argb(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Byte 0 is a full alpha. The index shifts two of the colour bytes, which wrap at 256, so
      // consecutive frames differ and the encoder has something to encode.
      uint8_t *p = &argb[(size_t(y) * width + x) * 4];
      p[0] = 255, p[1] = uint8_t(x * 4 + index), p[2] = uint8_t(y * 6), p[3] = uint8_t(128 + index);
    }
  return argb;
}

// What the engine hands per frame: llrint(rate / fps) stereo frames of a tone.
std::vector<float> chunk(int64_t frames) {
  // Left and right are interleaved and equal. Each chunk starts again at phase 0, which is enough
  // here because the tests count samples and do not listen to them.
  std::vector<float> s(size_t(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) s[size_t(2 * i)] = s[size_t(2 * i + 1)] = float(0.25 * std::sin(i * 0.05));
  return s;
}

// Linux lists each thread of a process as an entry in this folder, so the number of entries is the
// number of live threads.
long threadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return long(std::distance(begin(tasks), end(tasks)));
}

// Used as the tolerance for sample counts, since a codec working in whole frames may pad the end.
// LPCM has no such frame and shares the default of 1024 with AAC.
int encoderFrameSize(const QString &codec) {
  if (codec == QLatin1String("MP3")) return 1152;
  if (codec == QLatin1String("Apple Lossless")) return 4096;
  return 1024;
}
} // namespace

// Runs 4 video codecs with 4 sound codecs at 3 rates, 48 movies of 12 frames, and reads each one
// back.
TEST(MovieWriterTracks, CodecByRateTable) {
  QTemporaryDir dir;
  const QStringList videos = {VQVideoCodecType::H264, VQVideoCodecType::HEVC, VQVideoCodecType::ProRes422,
                              VQVideoCodecType::ProRes4444};
  const QStringList audios = {"AAC", "Apple Lossless", "MP3", "LPCM"};
  const struct {
    double rate;
    int timeScale;
    int frameTicks;
  } rates[] = {{25, 2500, 100}, {29.97, 30000, 1001}, {59.94, 60000, 1001}};
  constexpr int kFrames = 12;
  for (const QString &video : videos)
    for (const QString &audio : audios)
      for (const auto &r : rates) {
        const std::string what = video.toStdString() + "+" + audio.toStdString() + "@" + std::to_string(r.rate);
        // A missing encoder skips its combination with a log line, so the rest of the table still
        // runs.
        if (!hasEncoder(encoderOf(video)) || !hasEncoder(encoderOf(audio))) {
          GTEST_LOG_(INFO) << "skipped, no encoder: " << what;
          continue;
        }
        // The extension does not matter: always a QuickTime movie.
        const QString path = dir.filePath(QStringLiteral("movie-%1.mp4").arg(QString::fromStdString(what).replace('+', '_')));
        {
          // The writer lives in its own block and is gone before the movie is probed.
          VQMovieWriter writer(path);
          ASSERT_TRUE(writer.addVideo(videoFormat(video, r.rate))) << what << writer.errorText().toStdString();
          ASSERT_TRUE(writer.addAudio(audioFormat(audio, r.rate))) << what << writer.errorText().toStdString();
          ASSERT_TRUE(writer.start()) << what << writer.errorText().toStdString();
          // Rounded to whole samples: 1920 at 25, 1602 at 29.97 (1601.6) and 801 at 59.94 (800.8).
          const int64_t perFrame = std::llrint(48000.0 / r.rate);
          for (int64_t i = 0; i < kFrames; ++i) {
            const std::vector<uint8_t> argb = picture(64, 36, i);
            ASSERT_TRUE(writer.appendVideo({argb.data(), 64, 36, 64 * 4, VQPixelType::ARGB, true}, i)) << what;
            const std::vector<float> sound = chunk(perFrame);
            ASSERT_TRUE(writer.appendAudio(sound.data(), perFrame, 2, i)) << what;
          }
          ASSERT_TRUE(writer.finish()) << what << writer.errorText().toStdString();
        }
        const VQMovieProbe p = VQProbeMovie(path);
        ASSERT_EQ(p.error, "") << what;
        EXPECT_NE(p.formatName.find("mov"), std::string::npos) << what;
        EXPECT_EQ(QString::fromStdString(p.videoTag), video) << what; // the codec type is the tag
        EXPECT_EQ(p.videoTimeBaseNum, 1) << what;
        EXPECT_EQ(p.videoTimeBaseDen, r.timeScale) << what;
        EXPECT_EQ(p.videoFrames, kFrames) << what;
        EXPECT_NEAR(p.videoSeconds, kFrames * r.frameTicks / double(r.timeScale), 1e-6) << what;
        EXPECT_EQ(p.colorPrimaries, AVCOL_PRI_BT709) << what;
        EXPECT_EQ(p.colorTrc, AVCOL_TRC_BT709) << what;
        EXPECT_EQ(p.colorSpace, AVCOL_SPC_BT709) << what;
        EXPECT_EQ(p.channels, 2) << what;
        // The length follows the picture, not the sum of the chunks. At 29.97 the picture lasts 12
        // × 1001/30000 = 0.4004 s, or 19219 samples, while the chunks add up to 19224.
        const double expected = std::round(kFrames * r.frameTicks / double(r.timeScale) * 48000);
        EXPECT_NEAR(double(p.audioSamples), expected, encoderFrameSize(audio)) << what;
      }
}

// One chunk per frame at 29.97 drifts unless each chunk is evened out: over
// two minutes the sound must end within one encoder frame of the picture.
TEST(MovieWriterTracks, SoundKeepsPaceWithPictureOverTwoMinutes) {
  QTemporaryDir dir;
  for (const QString &codec : {QStringLiteral("AAC"), QStringLiteral("LPCM"), QStringLiteral("Apple Lossless")}) {
    if (!hasEncoder(encoderOf(codec))) continue;
    const QString path = dir.filePath(codec + QStringLiteral(".mov"));
    // Long enough for rounding to show. Each chunk has 0.4 samples too many, so 3597 of them run
    // about 1439 over, more than the 1024 allowed for AAC and LPCM.
    constexpr int64_t kFrames = 3597; // two minutes at 29.97
    {
      VQMovieWriter writer(path);
      // Mono from the engine's stereo chunks.
      ASSERT_TRUE(writer.addAudio(audioFormat(codec, 29.97, 1)));
      ASSERT_TRUE(writer.start());
      const std::vector<float> sound = chunk(1602); // llrint(48000 / 29.97)
      // The chunks stay stereo although the track is mono, so the writer has to mix down and still
      // count 1602 sample frames per call.
      for (int64_t i = 0; i < kFrames; ++i) ASSERT_TRUE(writer.appendAudio(sound.data(), 1602, 2, i));
      ASSERT_TRUE(writer.finish()) << writer.errorText().toStdString();
    }
    const VQMovieProbe p = VQProbeMovie(path);
    ASSERT_EQ(p.error, "");
    EXPECT_FALSE(p.hasVideo);
    EXPECT_EQ(p.channels, 1);
    const double expected = std::round(kFrames * 1001.0 / 30000.0 * 48000.0);
    EXPECT_NEAR(double(p.audioSamples), expected, encoderFrameSize(codec)) << codec.toStdString();
  }
}

TEST(MovieWriterTracks, RefusedSettingsAndFailures) {
  // Receives the reason for a refusal; these checks look at the yes or no alone.
  QString why;
  // Sides outside 2..8192 and unknown codecs are refused before anything is written.
  EXPECT_FALSE(VQMovieWriter::canApplyVideo(videoFormat(VQVideoCodecType::H264, 25, 1, 36), &why));
  // One side is below the range and the other above it, each paired with a valid height, so the
  // width alone causes the refusal.
  EXPECT_FALSE(VQMovieWriter::canApplyVideo(videoFormat(VQVideoCodecType::H264, 25, 9000, 36), &why));
  EXPECT_FALSE(VQMovieWriter::canApplyVideo(videoFormat(QStringLiteral("abcd"), 25), &why));
  EXPECT_FALSE(VQMovieWriter::canApplyAudio(audioFormat(QStringLiteral("Opus"), 25), &why));
  EXPECT_FALSE(VQMovieWriter::canApplyAudio(audioFormat(QStringLiteral("AAC"), 25, 6), &why));

  QTemporaryDir dir;
  // A folder that does not exist: start fails with FFmpeg's reason.
  VQMovieWriter missing(dir.filePath(QStringLiteral("no/such/folder/movie.mov")));
  // Adding a track succeeds even for an impossible path; the trouble shows up at start().
  ASSERT_TRUE(missing.addVideo(videoFormat(VQVideoCodecType::ProRes422, 25)));
  EXPECT_FALSE(missing.start());
  EXPECT_FALSE(missing.errorText().isEmpty());

  // A picture type without a converter fails the append, and cancel leaves no file.
  const QString path = dir.filePath(QStringLiteral("cancelled.mov"));
  {
    VQMovieWriter writer(path);
    ASSERT_TRUE(writer.addVideo(videoFormat(VQVideoCodecType::ProRes422, 25)));
    ASSERT_TRUE(writer.start());
    const std::vector<uint8_t> argb = picture(64, 36, 0);
    EXPECT_FALSE(writer.appendVideo({argb.data(), 64, 36, 64 * 4, 0x62363461 /* b64a */, true}, 0));
    EXPECT_EQ(writer.errorText(), "Unsupported video buffer format");
    // After a failed append the movie cannot be completed, so finish() must refuse as well.
    EXPECT_FALSE(writer.finish());
  }
  EXPECT_FALSE(QFile::exists(path));
}

// A disk that fills up: the file size limit makes writes fail after N bytes.
TEST(MovieWriterTracks, WriteFailureIsReportedAndLeavesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("full.mov"));
  // The size limit applies to the whole process, so the old values are kept and put back at the
  // end.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write itself fails and the writer can report it.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Lowers the soft limit and leaves the hard one alone, so the process may raise it again
  // afterwards.
  small.rlim_cur = 200000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool appended = true, finished = true;
  QString error;
  {
    VQMovieWriter writer(path);
    // EXPECT and not ASSERT inside this block: an ASSERT would return from the test with the
    // lowered limit still in force.
    EXPECT_TRUE(writer.addVideo(videoFormat(VQVideoCodecType::ProRes4444, 25, 320, 180)));
    EXPECT_TRUE(writer.start());
    // Stops at the first refused picture. Encoding and file buffers can delay the error until
    // finish(), so the test accepts a failure in either place.
    for (int64_t i = 0; i < 60 && appended; ++i) {
      const std::vector<uint8_t> argb = picture(320, 180, i);
      appended = writer.appendVideo({argb.data(), 320, 180, 320 * 4, VQPixelType::ARGB, true}, i);
    }
    finished = writer.finish();
    // Copied out because the writer is destroyed at the end of the block.
    error = writer.errorText();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(appended && finished);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(path));
}

// The encoders' threads and buffers go once a movie is finished or cancelled,
// not when the writer goes: an owner keeps its last writer between exports.
TEST(MovieWriterTracks, FinishedOrCancelledWriterKeepsNoEncoder) {
  QTemporaryDir dir;
  for (const bool finished : {true, false}) {
    // Counted before the writer exists, so threads left behind by its encoders would show as a
    // surplus.
    const long before = threadCount();
    VQMovieWriter writer(dir.filePath(finished ? QStringLiteral("finished.mov") : QStringLiteral("cancelled.mov")));
    ASSERT_TRUE(writer.addVideo(videoFormat(VQVideoCodecType::H264, 25, 640, 360)));
    ASSERT_TRUE(writer.addAudio(audioFormat(QStringLiteral("AAC"), 25)));
    ASSERT_TRUE(writer.start());
    const std::vector<uint8_t> argb = picture(640, 360, 0);
    // 48000 / 25 is exactly 1920 samples per frame, so no rounding is involved here.
    const std::vector<float> sound = chunk(1920);
    for (int64_t i = 0; i < 5; ++i) {
      ASSERT_TRUE(writer.appendVideo({argb.data(), 640, 360, 640 * 4, VQPixelType::ARGB, true}, i));
      ASSERT_TRUE(writer.appendAudio(sound.data(), 1920, 2, i));
    }
    if (finished) EXPECT_TRUE(writer.finish()) << writer.errorText().toStdString();
    else writer.cancel();
    // The writer is still in scope, so its threads must have ended through finish() or cancel()
    // and not through its destructor. The check allows fewer threads than before, as others may
    // have ended meanwhile.
    EXPECT_LE(threadCount(), before) << (finished ? "finished" : "cancelled");
    // Both ways release the encoders, but only a finished movie leaves its file behind.
    EXPECT_EQ(QFileInfo::exists(writer.path()), finished);
  }
}
