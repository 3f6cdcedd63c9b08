#pragma once
// What a movie encoder takes and offers. The encoders live in a module of
// their own (FFmpeg and the codecs it brings), loaded when the first movie is
// written, so that starting the program does not load them.

#include <QString>

#include <cstdint>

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

class VQMovieEncoder {
public:
  virtual ~VQMovieEncoder() = default;
  virtual bool addVideo(const VQMovieVideoFormat &format) = 0;
  virtual bool addAudio(const VQMovieAudioFormat &format) = 0;
  virtual bool hasVideo() const = 0;
  virtual bool hasAudio() const = 0;
  virtual bool start() = 0;
  virtual bool appendVideo(const VQMovieFrame &frame, int64_t index) = 0;
  virtual bool appendAudio(const float *samples, int64_t frames, int inputChannels, int64_t index) = 0;
  virtual bool finish() = 0;
  virtual void cancel() = 0;
  virtual QString errorText() const = 0;
};

// The module's entry points, found by name once it is loaded.
struct VQMovieCodecs {
  VQMovieEncoder *(*create)(const QString &path);
  bool (*canApplyVideo)(const VQMovieVideoFormat &format, QString *error);
  bool (*canApplyAudio)(const VQMovieAudioFormat &format, QString *error);
};
#define VQ_MOVIE_CODECS_SYMBOL "vq_movie_codecs"
extern "C" const VQMovieCodecs *vq_movie_codecs();
