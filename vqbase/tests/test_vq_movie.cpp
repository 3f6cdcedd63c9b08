// Movie descriptions: what opening a real movie file reports.
#include <gtest/gtest.h>

#include "movie_fixtures.h"
#include "movie_test_helpers.h"
#include "vqbase/vq_icc.h"

namespace {

using namespace movie_test;
using movie_fixtures::make;
using movie_fixtures::scratch_dir;

const std::vector<std::string> kTestSource = {"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=24", "-t", "1"};

// The duration follows the input and so limits the output; extra options come after it and apply
// to the output as well. The spec sits at index 3, which another test relies on.
std::vector<std::string> source(const std::string& spec, const std::string& seconds,
                                std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", spec, "-t", seconds};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The returned pointer is borrowed: the temporary reference ends with this statement, so callers
// have to keep info while they use it. A null description gives a null profile.
zi_icc_profile* profile_of(const vq_sptr<zi_dict>& info) {
  return info ? info->value_as<zi_icc_profile>(MediaVideoProfileKey()).get() : nullptr;
}

TEST(MovieDescription, H264MovieWithTimecode) {
  scratch_dir dir;
  const std::string path =
      make(dir, "a.mov", source("testsrc2=size=64x48:rate=24", "1", {"-c:v", "libx264", "-timecode", "01:00:00:00"}));
  // An empty path means the movie could not be made, which ends the test before anything is read
  // from it.
  ASSERT_FALSE(path.empty());
  const vq_sptr<zi_dict> info = info_of(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(string_of(info, MediaPathKey()), path);
  EXPECT_EQ(string_of(info, MediaErrorKey()), "(null)");
  EXPECT_EQ(string_of(info, MediaTypesKey()), "video");
  EXPECT_EQ(string_of(info, MediaVideoCodecKey()), "avc1");
  EXPECT_EQ(number_of(info, MediaVideoDimensionsKey(), 0), 64);
  EXPECT_EQ(number_of(info, MediaVideoDimensionsKey(), 1), 48);
  // Height is scaled to 2, so the half width is 64 / 48 = 4/3: the bounds start at -4/3 and
  // element 2, the width, is 8/3.
  EXPECT_DOUBLE_EQ(number_of(info, MediaVideoBoundsKey(), 0), -64.0 / 48);
  EXPECT_DOUBLE_EQ(number_of(info, MediaVideoBoundsKey(), 2), 2 * 64.0 / 48);
  EXPECT_DOUBLE_EQ(number_of(info, MediaTimeRangeKey(), 0), 0);
  EXPECT_DOUBLE_EQ(number_of(info, MediaTimeRangeKey(), 1), 1);
  EXPECT_DOUBLE_EQ(number_of(info, MediaVideoTimeScaleKey()), 24);
  // One hour at exactly 24 frames per second is 3600 seconds; the NTSC test below shows where
  // timecode and seconds part.
  EXPECT_DOUBLE_EQ(number_of(info, MediaTimecodeStartKey()), 3600);
  EXPECT_EQ(number_of(info, MediaVideoOrientationKey()), 1);
  EXPECT_EQ(number_of(info, MediaVideoComponentsKey()), 3);
  EXPECT_EQ(number_of(info, MediaVideoBitsPerComponentKey()), 8);
  EXPECT_EQ(format_of(info), vq_pixel_format(vq_type_uint8, 2, 0));
  // The same 8-bit movie is reported in a 16-bit format when 1 is passed to info_of, so the format
  // depends on the request as well as on the file.
  EXPECT_EQ(format_of(info_of(path, 1)), vq_pixel_format(vq_type_uint16, 2, 1));
  // No colour tags: both are warned about in order, and BT.709 is assumed.
  EXPECT_EQ(warnings_of(info), (std::vector<std::string>{"unspecified transfer function", "unspecified color primaries"}));
  // Compared by address, so the description must refer to the shared built-in profile and not to
  // an equal copy.
  EXPECT_EQ(profile_of(info), vq_icc_profile_builtin(1));
}

TEST(MovieDescription, CodecsAndTimecodeAtNtscRate) {
  scratch_dir dir;
  struct Case {
    const char* name;
    std::vector<std::string> codec;
    const char* fourcc;
  };
  const Case cases[] = {
      {"hq.mov", {"-c:v", "prores_ks", "-profile:v", "3"}, "apch"},
      {"alpha.mov", {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"}, "ap4h"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> more = c.codec;
    // Timecode counts 30 frames to the second at this rate, so one hour is 3600 * 30 = 108000
    // frames. They play slightly slower than that, which makes the start later than 3600 seconds.
    more.insert(more.end(), {"-timecode", "01:00:00:00"});
    const std::string path = make(dir, c.name, source("testsrc2=size=32x24:rate=30000/1001", "0.2", more));
    ASSERT_FALSE(path.empty()) << c.name;
    const vq_sptr<zi_dict> info = info_of(path);
    EXPECT_EQ(string_of(info, MediaVideoCodecKey()), c.fourcc);
    EXPECT_DOUBLE_EQ(number_of(info, MediaVideoTimeScaleKey()), 30000.0 / 1001);
    // 108000 frames of 1001/30000 seconds.
    EXPECT_NEAR(number_of(info, MediaTimecodeStartKey()), 3603.6, 1e-9) << c.name;
  }
}

TEST(MovieDescription, FrameRatesAreNormalised) {
  scratch_dir dir;
  struct Case {
    const char* rate;
    double timescale;
    bool warned;
  };
  // 23.98 and 29.97 are moved to the nearby fractions over 1001, while 24.5 has none close by and
  // is kept. For 3000000 the product is 3000000000, above the signed 32-bit limit of 2147483647. A
  // refused rate becomes 24 with a warning.
  const Case cases[] = {
      {"2398/100", 24000.0 / 1001, false}, {"2997/100", 30000.0 / 1001, false}, {"25", 25, false},
      {"49/2", 24.5, false},
      // A time base of ceil(rate) x 1000 would not fit 32 bits.
      {"3000000", 24, true},
      // No rate at all: one frame lasting no time.
      {"0", 24, true},
  };
  std::vector<movie_fixtures::output> outputs;
  for (const Case& c : cases) {
    const std::string rate = c.rate;
    // ffmpeg writes neither: the track's time scale is set or a single frame made, then the sample durations patched.
    const bool huge = rate == "3000000", none = rate == "0";
    // The very high rate is written as 1000 frames per second on a 3000000 tick scale, 3000 ticks
    // a frame; patching that to 1 tick gives the wanted rate. The zero rate starts as a single
    // frame at 24.
    outputs.push_back({"r" + std::to_string(outputs.size()) + ".mov",
                       {"-frames:v", none ? "1" : "3", "-r", huge ? "1000" : none ? "24" : c.rate,
                        "-video_track_timescale", huge ? c.rate : "0", "-c:v", "png"}});
  }
  const std::vector<std::string> paths =
      movie_fixtures::make_each(dir, {"-f", "lavfi", "-i", "color=c=red:size=16x16"}, outputs);
  // Checked before the paths are indexed from the end, since a short list would make those
  // positions wrong.
  ASSERT_EQ(paths.size(), std::size(cases));
  // Second to last is the 3000000 case and last the zero case, so a new case belongs before them.
  ASSERT_TRUE(movie_fixtures::patch_sample_durations(paths[paths.size() - 2], 1));
  ASSERT_TRUE(movie_fixtures::patch_sample_durations(paths.back(), 0));
  for (const Case& c : cases) {
    // The loop variable is a reference into the table, so its distance from the start is the
    // case's index; a copy would break this.
    const vq_sptr<zi_dict> info = info_of(paths[size_t(&c - cases)]);
    EXPECT_DOUBLE_EQ(number_of(info, MediaVideoTimeScaleKey()), c.timescale) << c.rate;
    const std::vector<std::string> w = warnings_of(info);
    // Searched for and not compared as a whole list, because other warnings may be present too.
    EXPECT_EQ(std::find(w.begin(), w.end(), "invalid frame rate") != w.end(), c.warned) << c.rate;
  }
}

TEST(MovieDescription, OrientationFromTheTrackMatrix) {
  scratch_dir dir;
  struct Case {
    double a, b, c, d;
    uint32_t orientation;
  };
  // The matrices are two quarter turns, a half turn, a doubling and a mirror image. Scale does not
  // count, so {2, 0, 0, 2} is upright, orientation 1, and the half turn {-1, 0, 0, -1} is 3.
  const Case cases[] = {{0, 1, -1, 0, 8}, {-1, 0, 0, -1, 3}, {0, -1, 1, 0, 6}, {2, 0, 0, 2, 1}, {-1, 0, 0, 1, 2}};
  std::vector<movie_fixtures::output> outputs;
  // One file per case, because the matrix is patched into the file before it is described.
  for (size_t i = 0; i < std::size(cases); ++i) outputs.push_back({"m" + std::to_string(i) + ".mov", {"-c:v", "mpeg4"}});
  const std::vector<std::string> paths =
      movie_fixtures::make_each(dir, {"-f", "lavfi", "-t", "0.2", "-i", "testsrc2=size=32x24:rate=24"}, outputs);
  ASSERT_EQ(paths.size(), std::size(cases));
  for (const Case& c : cases) {
    const std::string& path = paths[size_t(&c - cases)];
    // Patching comes before the first description of the path, so no earlier result for the
    // unturned movie can be reused.
    ASSERT_TRUE(movie_fixtures::patch_track_matrix(path, c.a, c.b, c.c, c.d));
    const vq_sptr<zi_dict> info = info_of(path);
    EXPECT_EQ(number_of(info, MediaVideoOrientationKey()), c.orientation) << c.a << c.b << c.c << c.d;
    // Pixels keep their stored size.
    EXPECT_EQ(number_of(info, MediaVideoDimensionsKey(), 0), 32);
  }
}

TEST(MovieDescription, FrameSizeLimit) {
  scratch_dir dir;
  // The largest accepted width and the first refused one.
  for (int width : {8192, 8193}) {
    // A tiny picture stretched to two rows of the wanted width reaches the limit without large
    // frames.
    const std::string path = make(dir, "w" + std::to_string(width) + ".mov",
                                  {"-f", "lavfi", "-i", "color=c=blue:size=16x2", "-vf",
                                   "scale=" + std::to_string(width) + ":2", "-frames:v", "1", "-c:v", "png"});
    ASSERT_FALSE(path.empty());
    const vq_sptr<zi_dict> info = info_of(path);
    if (width == 8192) {
      EXPECT_EQ(string_of(info, MediaErrorKey()), "(null)");
      EXPECT_EQ(number_of(info, MediaVideoDimensionsKey(), 0), 8192);
    } else {
      EXPECT_EQ(string_of(info, MediaErrorKey()), "invalid frame size");
      // The refused size is not passed on: the width reads as 0 and not as 8193.
      EXPECT_EQ(number_of(info, MediaVideoDimensionsKey(), 0), 0);
      EXPECT_EQ(format_of(info), 0u);  // no decoding
      // The code is four characters long, so the name is filled up with a space.
      EXPECT_EQ(string_of(info, MediaVideoCodecKey()), "png ");  // the rest is described
      // A frame object still comes back for the refused movie, but without pixels, so callers have
      // to check the data pointer.
      EXPECT_EQ(open_frame(path)->_buffer().data, nullptr);
    }
  }
}

TEST(MovieDescription, MediaTypesAndFailures) {
  scratch_dir dir;
  // A single cue lasting half a second, as long as the movies it is put into.
  media_fixtures::write_file(dir.file("subs.srt"), "1\n00:00:00,000 --> 00:00:00,500\nhello\n");
  // Takes the spec back out of the argument list; the command lines below need it among several
  // inputs.
  const std::string video = source("testsrc2=size=32x24:rate=24", "0.5")[3];
  const std::string both = make(dir, "both.mov",
                                {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", "sine=duration=0.5", "-i",
                                 dir.file("subs.srt"), "-t", "0.5", "-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4",
                                 "-c:a", "aac", "-c:s", "mov_text"});
  const std::string text_only = make(dir, "text.mov",
                                     {"-f", "lavfi", "-i", video, "-i", dir.file("subs.srt"), "-t", "0.5", "-map", "0",
                                      "-map", "1", "-c:v", "mpeg4", "-c:s", "mov_text"});
  const std::string sound = make(dir, "sound.mov", {"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "aac"});
  media_fixtures::write_file(dir.file("junk.mov"), "this is not a movie");
  ASSERT_FALSE(both.empty() || text_only.empty() || sound.empty());
  // The types follow a fixed order and not that of the tracks: the file is mapped as video, sound,
  // text, yet audio is listed first.
  EXPECT_EQ(string_of(info_of(both), MediaTypesKey()), "audio, video, text");
  EXPECT_EQ(string_of(info_of(text_only), MediaTypesKey()), "video, text");
  // missing.mov is never written, and it gives the same message as a file that is no movie. A
  // readable file without a video track has a message of its own.
  for (const auto& [path, error] : {std::pair{sound, "no video track"}, std::pair{dir.file("junk.mov"), "unable to initialize movie"},
                                    std::pair{dir.file("missing.mov"), "unable to initialize movie"}}) {
    // Failure is reported through the frame's description and not by a null frame, hence the
    // assertion on the pointer.
    const vq_sptr<zi_pbo> pbo = open_frame(path);
    ASSERT_TRUE(pbo);
    EXPECT_EQ(string_of(pbo->_info(), MediaErrorKey()), error);
    // No types are listed on failure, not even for sound.mov, which does hold an audio track.
    EXPECT_EQ(string_of(pbo->_info(), MediaTypesKey()), "(null)");
    EXPECT_EQ(pbo->_buffer().data, nullptr);
  }
}

}  // namespace

namespace {

// The profile a movie gets from its tags: built-in n, or primaries with a curve.
struct expected_profile {
  // Lets the table state a profile in braces: {1, {}, {}} for a built-in one, or 0 followed by
  // primaries and curve.
  expected_profile(int b, std::vector<double> p, std::vector<double> c) : builtin(b), primaries(p), curve(c) {}
  // 0 means that the profile is made from the two vectors; other values are passed on as the
  // built-in's number.
  int builtin;
  std::vector<double> primaries, curve;
  // Makes the profile on demand and keeps the reference in made, so the returned pointer stays
  // valid as long as this object does.
  zi_icc_profile* get() const {
    if (builtin) return vq_icc_profile_builtin(builtin);
    made = vq_icc_profile_create_rgb(nullptr, primaries.data(), curve.data(), curve.size());
    return made.get();
  }
  // Mutable because the cases are const while get() has to store the profile it made.
  mutable vq_sptr<zi_icc_profile> made;
};

// Chromaticities as x, y pairs for red, green, blue and white. The sets share the white point
// 0.3127, 0.329 except kDciP3, which has 0.314, 0.351.
const std::vector<double> kBt709 = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
const std::vector<double> kBt2020 = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.329};
const std::vector<double> kSmpteC = {0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329};
const std::vector<double> kEbu = {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127, 0.329};
const std::vector<double> kDciP3 = {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.314, 0.351};
// Exponent of the decoding curve, about 2.222, the inverse of the 0.45 used for encoding.
const double kInv = 1 / 0.45;

TEST(MovieDescription, ProfilesFromTransferPrimariesAndRange) {
  scratch_dir dir;
  struct Case {
    const char *trc, *primaries, *range;
    expected_profile profile;
    std::vector<std::string> warnings;
  };
  // Exponent g, then a, b, c, d, e, f: (a * x + b)^g + e from d upwards, c * x + f below. Limited
  // range puts black at 16 and white at 235 of 255, so x first becomes (255 * x - 16) / 219. This
  // gives a = 255 / 219 / 1.099 = 1.0595, c = 255 / 219 / 4.5 = 0.2588 and d = (0.081 * 219 + 16)
  // / 255 = 0.1323.
  const std::vector<double> video709 = {kInv, 1.0594936866640907, 0.023603857387994892, 0.258751902587519,
                                        0.13230980392156863, 0, -0.016235413495687467};
  // Full range is "pc" and limited range "tv"; a missing range is treated as full. Built-in
  // profiles are expected for full-range BT.709 and BT.2020, other combinations get a made one.
  // The smpte240m and smpte170m primaries lead to the same set. Unsupported or missing tags fall
  // back to BT.709 with a warning, while the supported ones add none.
  const Case cases[] = {
      {"bt709", "bt709", nullptr, {1, {}, {}}, {}},
      {"bt709", "bt709", "pc", {1, {}, {}}, {}},
      {"bt709", "bt709", "tv", {0, kBt709, video709}, {}},
      {"bt709", "bt470bg", "pc", {0, kEbu, {kInv, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}}, {}},
      {"bt709", "smpte431", "pc", {0, kDciP3, {kInv, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}}, {}},
      {"bt2020-10", "bt2020", "pc", {4, {}, {}}, {}},
      {"bt2020-10", "bt2020", "tv",
       {0, kBt2020,
        {kInv, 1.059204549844297, 0.02387031681015772, 0.258751902587519, 0.13239568627450982, 0,
         -0.016235413495687467}},
       {}},
      {"smpte240m", "smpte240m", "pc",
       {0, kSmpteC, {kInv, 0.899685110211426, 0.100314889788574, 0.25, 0.0913}}, {}},
      {"smpte240m", "smpte170m", "tv",
       {0, kSmpteC,
        {kInv, 1.047578552985907, 0.03458447077769357, 0.2910958904109589, 0.1411556862745098, 0,
         -0.0182648401826484}},
       {}},
      {"gamma22", "bt709", "pc", {0, kBt709, {2.2}}, {}},
      {"gamma28", "bt709", "tv", {0, kBt709, {2.8, 255.0 / 219, -16.0 / 255}}, {}},
      {"linear", "film", "pc", {1, {}, {}}, {"unsupported transfer function", "unsupported color primaries"}},
      {nullptr, "bt709", "pc", {1, {}, {}}, {"unspecified transfer function"}},
  };
  std::vector<movie_fixtures::output> outputs;
  for (const Case& c : cases) {
    // MPEG-4 part 2 states no range at all; H.264 always does once colours are described.
    std::vector<std::string> o = {"-c:v", c.range ? "libx264" : "mpeg4", "-movflags", "+write_colr+write_gama"};
    // A missing tag leaves the option out altogether, so the movie states nothing instead of an
    // explicit "unknown".
    if (c.trc) o.insert(o.end(), {"-color_trc", c.trc});
    o.insert(o.end(), {"-color_primaries", c.primaries});
    if (c.range) o.insert(o.end(), {"-color_range", c.range});
    outputs.push_back({"p" + std::to_string(outputs.size()) + ".mov", o});
  }
  const std::vector<std::string> paths = movie_fixtures::make_each(dir, {"-f", "lavfi", "-t", "0.1", "-i", "testsrc2=size=32x24:rate=24"}, outputs);
  // Cases and paths are matched by index below, so their numbers have to agree.
  ASSERT_EQ(paths.size(), std::size(cases));
  for (const Case& c : cases) {
    const std::string label = std::string(c.trc ? c.trc : "-") + "/" + c.primaries + "/" + (c.range ? c.range : "-");
    const vq_sptr<zi_dict> info = info_of(paths[size_t(&c - cases)]);
    // Addresses are compared, which relies on equal primaries and curves giving one shared
    // profile. The expected one is made here while info still holds the movie's own, so both are
    // alive at the same time.
    EXPECT_EQ(profile_of(info), c.profile.get()) << label;
    // The whole list is compared, so an extra warning or another order fails as well.
    EXPECT_EQ(warnings_of(info), c.warnings) << label;
  }
}

TEST(MovieDescription, EmbeddedProfileWinsAndPrimariesAreStillChecked) {
  scratch_dir dir;
  // The film primaries are not supported while the transfer function is, so exactly one of the two
  // tags should be warned about.
  const std::string plain = make(dir, "plain.mov",
                                 source("testsrc2=size=32x24:rate=24", "0.2",
                                        {"-c:v", "libx264", "-color_trc", "bt709", "-color_primaries", "film"}));
  // Read from the system's colour profiles; the test fails at the next line on a machine where
  // this yields nothing.
  const std::string icc = media_fixtures::read_file("/usr/share/color/icc/colord/sRGB.icc");
  ASSERT_FALSE(plain.empty() || icc.empty());
  const std::string tagged = dir.file("tagged.mov");
  // Writes a second file with the profile embedded and leaves the colour tags in place, so both
  // sources of colour are present.
  ASSERT_TRUE(movie_fixtures::remux_with_icc(plain, tagged, icc));
  const vq_sptr<zi_dict> info = info_of(tagged);
  zi_icc_profile* profile = profile_of(info);
  // Checked before the dereference below; info stays in scope because the pointer does not own the
  // profile.
  ASSERT_NE(profile, nullptr);
  // The explicit length keeps zero bytes inside the profile in the comparison, where a plain C
  // string would end at the first one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(profile->_data()->_bytes()), profile->_data()->_length()), icc);
  // The embedded profile replaces the one derived from the tags but does not silence the check of
  // the primaries.
  EXPECT_EQ(warnings_of(info), std::vector<std::string>{"unsupported color primaries"});
}

}  // namespace
