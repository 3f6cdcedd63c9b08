// Audio files written at test time with the ffmpeg program from a known signal,
// and reading their samples back through the media layer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "vqbase/vq_pbo.h"

namespace audio_fixtures {

// The source signal: frames x channels 16-bit samples. Channel c of frame i is
// a sawtooth offset by c, so every position and channel can be told apart.
std::vector<int16_t> signal(int64_t frames, int channels);

// Encodes signal(frames, channels) at rate into dir/name with the given ffmpeg
// output arguments (codec and options); the path, or empty on failure.
std::string write(const media_fixtures::scratch_dir& dir, const std::string& name, int rate, int channels,
                  int64_t frames, const std::vector<std::string>& codec_args);

// The media buffer of (start, duration) seconds of path's audio at rate.
vq_sptr<zi_pbo> open_range(const std::string& path, double start, double duration, double rate);
// Its stereo float frames (waits); empty without data.
std::vector<float> read_range(const std::string& path, double start, double duration, double rate);
// The audio information of path (waits for the opening), through a request at rate.
vq_sptr<zi_dict> info_of(const std::string& path, double rate);

}  // namespace audio_fixtures
