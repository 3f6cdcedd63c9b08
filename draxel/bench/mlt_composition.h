#pragma once
// The export composition (export_composition.h) built from the same source
// files as a tractor of MLT tracks and rendered by MLT's avformat consumer:
// the peer figure of the movie export benchmark.

#include <cstdint>
#include <string>

struct ExportComposition;

// The encoders and their settings, by FFmpeg's names.
struct MltMovieSettings {
  std::string videoCodec, pixelFormat, videoProfile;
  int64_t videoBitRate = 0; // 0: the codec's own (ProRes)
  int gop = 0;
  int threads = 0;   // the encoder's frame threads; 0: its own choice
  int lookahead = 0; // frames the encoder looks ahead; 0: its own choice
  std::string audioCodec;
  int64_t audioBitRate = 0; // 0: uncompressed
};

// Loads MLT's modules, once per process (a start-up cost, left out of the
// timed renders); false when they do not load.
bool loadMlt();

// Renders the composition at 1080p 29.97 with stereo 48 kHz sound into
// output; an error text, empty on success.
std::string renderWithMlt(const ExportComposition &composition, const MltMovieSettings &settings,
                          const std::string &output);
