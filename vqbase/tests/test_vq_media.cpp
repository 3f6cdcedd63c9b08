/*
 * Turns path strings into frame sequences, and describes media files while checking which results
 * are shared and which are read again. The path tests compare parsed fields and the file names
 * chosen for a frame or a time. The description tests install test loaders first and follow a
 * global count of openings to tell a shared description from a new one. The replacement tests
 * write real files, read them while damaged, overwrite them in place and read again. Their order
 * matters: the damaged file has to be read before the good bytes arrive, or no stale result could
 * show up.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <clocale>
#include <string>

#include "media_test_loaders.h"
#include "movie_fixtures.h"
#include "movie_test_helpers.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"

namespace {

vq_sptr<zi_string> text(const std::string& s) { return zi_string::create(s.c_str()); }
// A null string reads as "(null)", which keeps a missing value apart from an empty one such as the
// extension of "/x/noext".
std::string str(const vq_sptr<zi_string>& s) { return s ? s->_characters() : "(null)"; }

vq_sptr<zi_media_path> media_path(const std::string& path) { return vq_media_path_create(text(path)); }

TEST(MediaPath, ParsesSequencesAndPlainPaths) {
  // Expected results for one path. A plain path is expected to have frames 0 to 0, no padding and
  // the default rate of 24.
  struct Case {
    const char* path;
    uint32_t sequence;
    int64_t first, last;
    uint8_t digits;
    double rate;
    const char* prefix;
    const char* suffix;
    const char* extension;
    const char* name;
  };
  // 23.976 in a path is taken as the exact fraction, about 23.976024; keeping the written number
  // would fail the comparison below. Other rates, such as 30 or 50, stay as written.
  const double ntsc = 24000.0 / 1001.0;
  // Swapped bounds are put in order, so [20:10] gives 10 to 20. Padding is counted when the first
  // number has leading zeros, up to 16 digits, and the last frame stops at INT32_MAX. A single
  // number as in a[7] makes a sequence holding just frame 0. The name drops one trailing
  // underscore but keeps a trailing space.
  const Case cases[] = {
      {"/a/b/shot_[0001:0240@23.976].exr", 1, 1, 240, 4, ntsc, "/a/b/shot_", ".exr", "exr", "shot"},
      {"/s/f_[20:10].png", 1, 10, 20, 0, 24, "/s/f_", ".png", "png", "f"},
      {"/s/f_[0:9].png", 1, 0, 9, 0, 24, "/s/f_", ".png", "png", "f"},
      {"/s/z_[000000000000000000001:9].exr", 1, 1, 9, 16, 24, "/s/z_", ".exr", "exr", "z"},
      {"/s/r_[1:10@30].dpx", 1, 1, 10, 0, 30, "/s/r_", ".dpx", "dpx", "r"},
      {"/s/r_[1:10@0].dpx", 1, 1, 10, 0, 24, "/s/r_", ".dpx", "dpx", "r"},
      {"/s/big_[1:99999999999].exr", 1, 1, INT32_MAX, 0, 24, "/s/big_", ".exr", "exr", "big"},
      {"/x/a[7].png", 1, 0, 0, 0, 24, "/x/a", ".png", "png", "a"},
      {"/x/[draft]/b[1:3]_v2.png", 1, 1, 3, 0, 24, "/x/[draft]/b", "_v2.png", "png", "b"},
      {"/x/clip.mov", 0, 0, 0, 0, 24, "/x/clip", ".mov", "mov", "clip"},
      {"/x/take_", 0, 0, 0, 0, 24, "/x/take_", "", "", "take"},
      {"/x/noext", 0, 0, 0, 0, 24, "/x/noext", "", "", "noext"},
      {"/x/a[12.png", 0, 0, 0, 0, 24, "/x/a[12", ".png", "png", "a[12"},
      // Brackets and dots outside the last component, or not holding frame numbers, are names.
      {"/Shots [2020]/still.png", 0, 0, 0, 0, 24, "/Shots [2020]/still", ".png", "png", "still"},
      {"/x/notes [v2].txt", 0, 0, 0, 0, 24, "/x/notes [v2]", ".txt", "txt", "notes [v2]"},
      // The last bracket group holds the frames; signs make negative frames; a rate
      // that is not a number above 0 leaves 24.
      {"/p/My Shot [v2] [0010:0020@50].exr", 1, 10, 20, 4, 50, "/p/My Shot [v2] ", ".exr", "exr", "My Shot [v2] "},
      {"/s/n_[-10:-2].exr", 1, -10, -2, 0, 24, "/s/n_", ".exr", "exr", "n"},
      {"/s/n_[-0005:0005].exr", 1, -5, 5, 4, 24, "/s/n_", ".exr", "exr", "n"},
      {"/x/r_[1:10@fast].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@-5].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@inf].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@infinity].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@nan].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@1e-320].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@1e400].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@0.000999].exr", 1, 1, 10, 0, 24, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:10@0.001].exr", 1, 1, 10, 0, 0.001, "/x/r_", ".exr", "exr", "r"},
      {"/x/r_[1:x].exr", 0, 0, 0, 0, 24, "/x/r_[1:x]", ".exr", "exr", "r_[1:x]"},
      {"/x/[0001:0002] notes [v2].txt", 0, 0, 0, 0, 24, "/x/[0001:0002] notes [v2]", ".txt", "txt",
       "[0001:0002] notes [v2]"},
      {"/media/take.2/readme", 0, 0, 0, 0, 24, "/media/take.2/readme", "", "", "readme"},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_media_path> p = media_path(c.path);
    // Stops at the first path that gives no object, since the lines below dereference it.
    ASSERT_TRUE(p) << c.path;
    EXPECT_EQ(p->_is_sequence(), c.sequence) << c.path;
    EXPECT_EQ(p->_first_frame(), c.first) << c.path;
    EXPECT_EQ(p->_last_frame(), c.last) << c.path;
    EXPECT_EQ(p->_digits(), c.digits) << c.path;
    EXPECT_DOUBLE_EQ(p->_rate(), c.rate) << c.path;
    EXPECT_EQ(str(p->_prefix()), c.prefix) << c.path;
    EXPECT_EQ(str(p->_suffix()), c.suffix) << c.path;
    EXPECT_EQ(str(p->_extension()), c.extension) << c.path;
    EXPECT_EQ(str(p->_name()), c.name) << c.path;
    EXPECT_EQ(str(p->_path()), c.path);
    EXPECT_DOUBLE_EQ(p->_start_time(), double(c.first) / c.rate) << c.path;
    // The last frame is shown for a full frame time, hence the + 1: [1:10@30] runs from 1/30 to
    // 11/30 seconds. A plain path lasts from 0 to 1/24.
    EXPECT_DOUBLE_EQ(p->_end_time(), double(c.last + 1) / c.rate) << c.path;
  }
}

TEST(MediaPath, FramesMapToFileNames) {
  const vq_sptr<zi_media_path> shot = media_path("/a/b/shot_[0001:0240@23.976].exr");
  // Frame 0 lies before the first frame, 1, and is clamped to it, just as 1000 is clamped to 240.
  // Numbers are padded to the four digits of the pattern.
  EXPECT_EQ(str(shot->_path_for_frame(0)), "/a/b/shot_0001.exr");
  EXPECT_EQ(str(shot->_path_for_frame(17)), "/a/b/shot_0017.exr");
  EXPECT_EQ(str(shot->_path_for_frame(1000)), "/a/b/shot_0240.exr");
  // Time multiplied by rate is 10 up to rounding; plain truncation of a product just below 10
  // would choose frame 9.
  EXPECT_EQ(str(shot->_path_at_time(10 * 1001.0 / 24000.0)), "/a/b/shot_0010.exr");
  // The lowest 64-bit value must be clamped without arithmetic that could overflow.
  EXPECT_EQ(str(shot->_path_for_frame(INT64_MIN)), "/a/b/shot_0001.exr");
  // Times beyond the 64-bit frame range clamp to the nearest end.
  EXPECT_EQ(str(shot->_path_at_time(1e300)), "/a/b/shot_0240.exr");
  EXPECT_EQ(str(shot->_path_at_time(-1e300)), "/a/b/shot_0001.exr");
  // NaN selects the first frame. Converting it to an integer is undefined in C++, so it has to be
  // caught before any cast.
  EXPECT_EQ(str(shot->_path_at_time(std::nan(""))), "/a/b/shot_0001.exr");
  // 0.3 seconds at 50 frames per second is frame 15, counted from time 0 and not from the first
  // frame, 10.
  EXPECT_EQ(str(media_path("/p/My Shot [v2] [0010:0020@50].exr")->_path_at_time(0.3)), "/p/My Shot [v2] 0015.exr");
  EXPECT_EQ(str(media_path("/s/n_[-10:-2].exr")->_path_for_frame(-7)), "/s/n_-7.exr");

  EXPECT_EQ(str(media_path("/s/f_[0:9].png")->_path_for_frame(5)), "/s/f_5.png");
  // Without leading zeros in the pattern the number takes the width it needs, so frame 10 has two
  // digits although the sequence starts at 8.
  EXPECT_EQ(str(media_path("/s/f_[8:12].png")->_path_for_frame(10)), "/s/f_10.png");
  const vq_sptr<zi_media_path> single = media_path("/x/a[7].png");
  // The 7 in the brackets is not used as a frame number: each request is clamped to the one frame,
  // 0.
  for (int64_t frame : {-5, 0, 7, 100}) EXPECT_EQ(str(single->_path_for_frame(frame)), "/x/a0.png");

  const vq_sptr<zi_media_path> plain = media_path("/x/clip.mov");
  // A plain path hands back its own path object, not an equal copy, whatever frame or time is
  // asked for.
  EXPECT_EQ(plain->_path_for_frame(42).get(), plain->_path().get());
  EXPECT_EQ(plain->_path_at_time(3.0).get(), plain->_path().get());
}

TEST(MediaPath, RatesReadTheSameUnderADecimalCommaLocale) {
  // Copied at once, because the next setlocale call may reuse the returned buffer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // Parsed while the comma is the decimal sign; a parser that follows the locale would stop at the
  // point and read 12.
  const double rate = media_path("/l/de_[1:2@12.5].exr")->_rate();
  // Restored before the check, so a failure cannot leave the German locale to later tests.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(rate, 12.5);
}

TEST(MediaPath, OnePerPathWhileItLives) {
  // Both references are held during the comparison, so equal addresses mean one shared object and
  // not memory used again.
  const vq_sptr<zi_media_path> a = media_path("/u/one.mov"), b = media_path("/u/one.mov");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), media_path("/u/two.mov").get());
  EXPECT_EQ(vq_media_path_create({}), nullptr);
  EXPECT_EQ(vq_media_info_create({}), nullptr);
}

// Installs the test loaders before each of its tests, so install has to tolerate being called
// repeatedly in one process.
class MediaDescription : public testing::Test {
 protected:
  void SetUp() override { media_test_loaders::install(); }
};

TEST_F(MediaDescription, MovieWithSoundMergesBothStreamsVideoWinning) {
  const vq_sptr<zi_media> media = vq_media_info_create(text("/m/scene.vqm"));
  ASSERT_TRUE(media);
  EXPECT_EQ(str(media->_name()), "scene");
  const vq_sptr<zi_dict> info = media->_info();
  ASSERT_TRUE(info);
  const vq_sptr<zi_event> opened = media->_event();
  // Once the description has been returned nothing may still be loading: the event is either
  // absent or no longer pending.
  EXPECT_TRUE(!opened || !opened->_pending());
  EXPECT_TRUE(info->value_as<zi_value>(MediaVideoDimensionsKey()));
  // This entry comes from the sound stream, which fills in what the video description lacks. Where
  // both have a key, such as the time range, the video's value stays.
  EXPECT_EQ(info->value_as<zi_value>(MediaAudioTimeScaleKey())->element_as<double>(0), 48000.0);
  const vq_sptr<zi_value> range = info->value_as<zi_value>(MediaTimeRangeKey());
  EXPECT_EQ(range->element_as<double>(0), 0.1);  // the video stream's range
  // The types still name video alone although sound entries were merged in, because this key too
  // is the video stream's.
  EXPECT_EQ(str(info->value_as<zi_string>(MediaTypesKey())), "video");
  EXPECT_EQ(str(info->value_as<zi_string>(media_test_loaders::kLoaderClassKey())), "vq_test_video_loader");
}

TEST_F(MediaDescription, AudioOnlyAndUnreadableFiles) {
  const vq_sptr<zi_dict> audio = vq_media_info_create(text("/m/voice.vqa"))->_info();
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->value_as<zi_value>(MediaTimeRangeKey())->element_as<double>(1), 2.0);
  EXPECT_EQ(str(audio->value_as<zi_string>(MediaAudioCodecKey())), "lpcm");
  // A sound-only description carries no types entry, so readers of this key must expect null.
  EXPECT_EQ(audio->_value_for_key(MediaTypesKey()), nullptr);

  const vq_sptr<zi_media> unknown = vq_media_info_create(text("/m/notes.unknown"));
  ASSERT_TRUE(unknown);
  // With no loader for the extension the media object still exists and knows its name, but it has
  // no description.
  EXPECT_EQ(unknown->_info(), nullptr);
  EXPECT_EQ(str(unknown->_name()), "notes");

  const vq_sptr<zi_dict> broken = vq_media_info_create(text("/m/broken.vqv"))->_info();
  // A file that a loader accepts but cannot decode does get a description, with the reason under
  // the error key.
  ASSERT_TRUE(broken);
  EXPECT_EQ(str(broken->value_as<zi_string>(MediaErrorKey())), "cannot decode");
}

TEST_F(MediaDescription, SharedWhileAliveAndReopenedAfterwards) {
  const vq_sptr<zi_string> path = text("/m/shared.vqv");
  // The counter is shared by all tests in the process, so the checks below use differences from
  // this starting value.
  const int opens = media_test_loaders::opens.load();
  vq_sptr<zi_media> first = vq_media_info_create(path);
  ASSERT_TRUE(first->_info());
  EXPECT_EQ(vq_media_info_create(path).get(), first.get());
  EXPECT_EQ(media_test_loaders::opens.load(), opens + 1);

  // Drops the last reference held here. The check afterwards uses the opening count and not the
  // address, since a new object may be placed where the old one was.
  first.reset();
  const vq_sptr<zi_media> second = vq_media_info_create(path);
  ASSERT_TRUE(second->_info());
  EXPECT_EQ(media_test_loaders::opens.load(), opens + 2);  // the file was opened again
}

}  // namespace

// Media the engine keeps open after their users let go (decoders, probed
// audio files, descriptions still held) answer again only for the same file:
// one put in another's place is read anew, even with the same modification
// time, and a forgotten path is read anew even when nothing tells the files apart.
namespace {

using media_fixtures::read_file;
using movie_fixtures::make;
using movie_fixtures::scratch_dir;
using movie_test::open_frame;
using movie_test::string_of;

// What describing the file at path says went wrong; empty when nothing did.
std::string error_reading(const std::string& path) {
  // The local references end on return, so the next call for the same path has to ask for the
  // description again.
  const vq_sptr<zi_media> media = vq_media_info_create(text(path));
  const vq_sptr<zi_dict> info = media ? media->_info() : nullptr;
  if (!info) return "no description";
  if (info->_value_for_key(MediaErrorKey())) return string_of(info, MediaErrorKey());
  // A description with neither an error nor a time range also counts as a failure, so an empty
  // result means real content was read.
  return info->_value_for_key(MediaTimeRangeKey()) ? "" : "no time range";
}

// Writes bytes over the file where it is (its inode stays) and gives it back
// its modification time.
bool overwrite_keeping_time(const std::string& path, const std::string& bytes) {
  // The times have to be taken before the file is opened, because truncating it changes the
  // modification time.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return false;
  // Without O_CREAT a missing file is an error, and O_TRUNC empties the existing inode instead of
  // making another.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  // Set after the write, which would otherwise move the modification time again.
  const bool timed = ::futimens(fd, times) == 0;
  // close stands first in the condition so that the descriptor is released even when the write or
  // the time change failed.
  return ::close(fd) == 0 && written && timed;
}

std::string junk(size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += "no media here, only words where a header would be. ";
  // The loop overshoots by up to one phrase; the cut makes the size exact, which the same-size
  // test relies on.
  return bytes.substr(0, size);
}

TEST(MediaReplaced, AFileReadBeforeItWasReplacedIsReadAnew) {
  scratch_dir dir;
  // The finished files are taken into memory, so their bytes can later be written over a damaged
  // file at another path.
  const std::string movie = read_file(make(dir, "good.mov", {"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=24", "-t", "0.5"}));
  const std::string sound = read_file(make(dir, "good.wav", {"-f", "lavfi", "-i", "sine=duration=0.5"}));
  const std::string still = read_file(make(dir, "good.png", {"-f", "lavfi", "-i", "testsrc2=size=32x24", "-frames:v", "1"}));
  ASSERT_FALSE(movie.empty() || sound.empty() || still.empty());
  for (const auto& [name, good] : {std::pair{"movie.mov", movie}, {"sound.wav", sound}, {"still.png", still}}) {
    const std::string path = dir.file(name);
    media_fixtures::write_file(path, junk(3000));
    // Reading the damaged file first is essential: it leaves a failed result behind that the
    // second reading must not repeat.
    EXPECT_NE(error_reading(path), "") << name;
    // The decoders of the damaged file stay open; the file is replaced under them.
    ASSERT_TRUE(overwrite_keeping_time(path, good)) << name;
    // vq_media_forget is not called here, so the replacement has to be noticed without help,
    // although the modification time is unchanged.
    EXPECT_EQ(error_reading(path), "") << name;
  }
}

TEST(MediaReplaced, AForgottenPathIsReadAnewAndWhatIsInUseGoesOn) {
  scratch_dir dir;
  const std::string movie = read_file(make(dir, "good.mov", {"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=24", "-t", "0.5"}));
  ASSERT_FALSE(movie.empty());
  const std::string path = dir.file("same_size.mov");
  // Junk of exactly the movie's length, so that the size cannot reveal the replacement either.
  media_fixtures::write_file(path, junk(movie.size()));
  // Held to the end of the test, so the failed frame is still alive when the path is forgotten and
  // opened again.
  const vq_sptr<zi_pbo> held = open_frame(path);
  EXPECT_EQ(string_of(held->_info(), MediaErrorKey()), "unable to initialize movie");
  // Same inode, size and modification time: only forgetting tells.
  ASSERT_TRUE(overwrite_keeping_time(path, movie));
  vq_media_forget(text(path));
  EXPECT_EQ(error_reading(path), "");
  const vq_sptr<zi_pbo> fresh = open_frame(path);
  // Since held is still alive, a different address proves that a new frame object was made.
  EXPECT_NE(fresh.get(), held.get());
  EXPECT_NE(fresh->_buffer().data, nullptr);
  EXPECT_EQ(string_of(held->_info(), MediaErrorKey()), "unable to initialize movie") << "the one held goes on";
}

}  // namespace
