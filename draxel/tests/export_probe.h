#pragma once
// Reading written movies back with libavformat and libavcodec: what the
// export tests check of a movie, and its decoded pictures' luma.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VQMovieProbe {
  std::string error; // empty when the movie was read
  std::string formatName;
  // Video.
  bool hasVideo = false;
  std::string videoTag;
  std::string pixelFormat; // as the decoder gives it
  int videoTimeBaseNum = 0, videoTimeBaseDen = 0;
  int64_t videoFrames = 0;   // decoded
  double videoSeconds = 0;   // the stream's duration
  int width = 0, height = 0;
  int colorPrimaries = 0, colorTrc = 0, colorSpace = 0;
  // Sound.
  bool hasAudio = false;
  std::string audioCodec;
  int sampleRate = 0, channels = 0;
  int64_t audioSamples = 0; // decoded
  float audioPeak = 0;       // the largest magnitude of float sound; 0 for other formats
};

// Reads the movie; onLuma (when given) sees each decoded picture's luma
// plane, in presentation order, with its frame number.
VQMovieProbe VQProbeMovie(const QString &path,
                          const std::function<void(int64_t, const uint8_t *, int, int, int)> &onLuma = {});
