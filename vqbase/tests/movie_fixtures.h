// Movie and still fixtures made at test time (the ffmpeg program, libavformat,
// OpenImageIO, LittleCMS), and ffmpeg's own decodes to compare frames with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media_fixtures.h"

namespace movie_fixtures {

using media_fixtures::scratch_dir;

// ffmpeg with args ending in the output file name dir/name; the path, or empty on failure.
std::string make(const scratch_dir& dir, const std::string& name, std::vector<std::string> args);

// One ffmpeg run writing several movies from the same input: each output's
// options, then its name. The paths, or an empty list on failure.
struct output {
  std::string name;
  std::vector<std::string> options;
};
std::vector<std::string> make_each(const scratch_dir& dir, const std::vector<std::string>& input,
                                   const std::vector<output>& outputs);

// Sets a, b, c, d (16.16) of the first video track's header matrix in place.
bool patch_track_matrix(const std::string& path, double a, double b, double c, double d);

// Gives every sample of the first video track the duration delta (in its time scale).
bool patch_sample_durations(const std::string& path, uint32_t delta);

// Sets the stored time scale of the first video track's media header.
bool patch_media_time_scale(const std::string& path, uint32_t scale);

// Zeroes the body of the first atom of that type (found by its type bytes).
bool zero_atom(const std::string& path, const char* type);

// Copies a movie's streams into out, the video stream carrying icc as its profile.
bool remux_with_icc(const std::string& in, const std::string& out, const std::string& icc);

// Every frame of the first video stream as ffmpeg decodes it (timestamps kept
// as stored), in pix_fmt ("argb", "rgba64be"), one frame after another.
std::string ffmpeg_frames(const std::string& path, const char* pix_fmt);
// Presentation times in seconds of the first video stream's frames, ascending.
std::vector<double> frame_times(const std::string& path);

// A minimal CMYK profile for CMYK stills: ink to Lab through the naive RGB
// (1 - c)(1 - k), raised to gamma (1 keeps it naive; others move far from it).
std::string cmyk_profile(double gamma = 1.0);

// A CMYK JPEG of width x height pixels of one ink value (c, m, y, k in 0..255),
// stored the Adobe way (255 - ink, with the Adobe marker), carrying icc.
bool write_cmyk_jpeg(const std::string& path, int width, int height, const uint8_t ink[4], const std::string& icc);

// Stills through OpenImageIO: width x height x channels values of type
// ("uint8", "uint16", "half", "float"), given as 0..1 floats, with optional
// attributes: "Orientation" (int), "ICCProfile" (bytes), "tiff:ColorSpace".
// A lab still is a TIFF whose first three values are stored as CIELAB (the
// values are the raw encoding: a and b as two's complement).
struct still {
  int width, height, channels;
  std::string type;
  std::vector<float> values;
  int orientation = 0;
  std::string icc;
  bool cmyk = false;
  bool lab = false;
};
bool write_still(const std::string& path, const still& s);

}  // namespace movie_fixtures
