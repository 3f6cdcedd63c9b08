#pragma once
// A QuickTime movie written with FFmpeg: one video and one sound track,
// encoded as they are appended and muxed under one lock, so the two streams
// may be fed from two threads. Every FFmpeg call is checked; the first
// failure is kept as errorText and every later call answers false.

#include <QString>

#include <cstdint>
#include <memory>

struct VQMovieVideoFormat {
  QString codec; // a VQVideoCodecType
  int width = 0, height = 0;
  double bitRate = 0; // average bits per second; 0: the encoder's own
  QString profile;
  double keyFrameSeconds = 2;
  int64_t frameNum = 1, frameDen = 30; // one frame's duration in seconds
  int timeScale = 3000;                // of the track and the movie
};

struct VQMovieAudioFormat {
  QString codec; // "LPCM", "AAC", "MP3" or "Apple Lossless"
  int sampleRate = 48000;
  int channels = 2;
  int bitRate = 0;
  QString encoding; // "ABR", "CBR", "VBR"
  // Sound arrives one chunk per video frame of this duration.
  int64_t frameNum = 1, frameDen = 30;
};

// Pixel types of pictures handed to appendVideo: the four-character codes
// of the platform's buffers (32 is 8-bit ARGB).
namespace VQPixelType {
constexpr uint32_t ARGB = 32;
constexpr uint32_t RGB24 = 24;
constexpr uint32_t RGBA = 0x52474241;
constexpr uint32_t BGRA = 0x42475241;
constexpr uint32_t L008 = 0x4C303038;
} // namespace VQPixelType

// A picture in memory, top row first unless bottomUp.
struct VQMovieFrame {
  const uint8_t *data = nullptr;
  int width = 0, height = 0;
  int64_t rowBytes = 0;
  uint32_t pixelType = VQPixelType::ARGB;
  bool bottomUp = false;
};

class VQMovieWriter {
public:
  explicit VQMovieWriter(const QString &path);
  ~VQMovieWriter(); // an unfinished movie is cancelled
  VQMovieWriter(const VQMovieWriter &) = delete;
  VQMovieWriter &operator=(const VQMovieWriter &) = delete;

  // Whether the encoder opens with these settings (a trial, nothing kept).
  static bool canApplyVideo(const VQMovieVideoFormat &format, QString *error = nullptr);
  static bool canApplyAudio(const VQMovieAudioFormat &format, QString *error = nullptr);

  bool addVideo(const VQMovieVideoFormat &format);
  bool addAudio(const VQMovieAudioFormat &format);
  // Whether a track was added; false again once the writer is finished or
  // cancelled, when its encoders are freed.
  bool hasVideo() const;
  bool hasAudio() const;

  // Opens the file and writes the header.
  bool start();
  // Frame `index` (0, 1, ...) of the movie.
  bool appendVideo(const VQMovieFrame &frame, int64_t index);
  // Sound chunk `index`: interleaved 32-bit floats of inputChannels channels
  // at the sample rate. It is padded with silence or trimmed so that the
  // sound after it lasts exactly as long as index + 1 frames, to the sample.
  bool appendAudio(const float *samples, int64_t frames, int inputChannels, int64_t index);
  // Drains the encoders and writes the index; false when anything failed.
  // Either way the encoders are freed.
  bool finish();
  // Closes and deletes the file, and frees the encoders.
  void cancel();

  QString errorText() const;
  QString path() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
