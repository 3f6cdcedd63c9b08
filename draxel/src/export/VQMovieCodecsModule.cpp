// The entry point of the movie encoders' module.
#include "export/VQFFmpegMovieEncoder.h"

namespace {
VQMovieEncoder *createEncoder(const QString &path) { return new VQFFmpegMovieEncoder(path); }
const VQMovieCodecs kCodecs{&createEncoder, &VQFFmpegMovieEncoder::canApplyVideo, &VQFFmpegMovieEncoder::canApplyAudio};
} // namespace

extern "C" __attribute__((visibility("default"))) const VQMovieCodecs *vq_movie_codecs() { return &kCodecs; }
