/*
 * Checks the reader that prints a movie's atom tree to stderr, both called directly and run in the
 * background by zi_qff_file. Input is either put together from big-endian sizes and types or taken
 * from one movie written by ffmpeg, whose bytes the with_ helpers rearrange. walk_bytes writes the
 * input to a file, walk_lines captures what the walk prints, and the tests compare line by line. A
 * helper that changes an atom's length must also change the size stored for it and for the atom
 * around it. Only one stderr capture can be open at a time, so each ends before the next begins.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_qff.h"

namespace {

using media_fixtures::scratch_dir;

// Most significant byte first: 20 becomes 00 00 00 14. The braces build the string from four
// characters, so zero bytes are kept.
std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }

// The cast to uint8_t comes first because char may be signed: a byte of 0x80 would otherwise be
// sign-extended over the higher bytes. The caller makes sure that four bytes are there.
uint32_t read_be32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// The stored size includes the 8 bytes of size and type, so a body of 4 bytes gives 12. type must
// be four characters long.
std::string atom(const std::string& type, const std::string& body) { return be32(uint32_t(8 + body.size())) + type + body; }

// Empty text gives no lines, and a newline at the very end adds no empty one, so an empty vector
// means that nothing was printed.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The walk only borrows the descriptor, which is closed here after the capture has ended.
std::vector<std::string> walk_lines(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  testing::internal::CaptureStderr();
  vq_qff_walk(fd);
  const std::string out = testing::internal::GetCapturedStderr();
  close(fd);
  return split_lines(out);
}

// Repeated calls reuse one file name, so write_file must replace the old contents: a short case
// may follow a longer one.
std::vector<std::string> walk_bytes(const scratch_dir& dir, const std::string& bytes) {
  const std::string path = dir.file("atoms.bin");
  media_fixtures::write_file(path, bytes);
  return walk_lines(path);
}

// Position of the first top-level atom of the given type, or npos.
size_t find_top_level(const std::string& file, const std::string& type) {
  for (size_t at = 0; at + 8 <= file.size();) {
    uint64_t size = read_be32(file, at);
    // Compared before the 64-bit size is looked at, since the start of the atom is the same in
    // either form.
    if (file.compare(at + 4, 4, type) == 0) return at;
    // A size of 1 says that the real size follows the type as 64 bits.
    if (size == 1 && at + 16 <= file.size()) size = uint64_t(read_be32(file, at + 8)) << 32 | read_be32(file, at + 12);
    // A size below the 8 header bytes can't lead to a next atom, and 0 would keep the loop at the
    // same place for good.
    if (size < 8) break;
    at += size;
  }
  return std::string::npos;
}

// The muxer leaves an 8-byte 'wide' atom before 'mdat' so that a large movie can
// take a 64-bit size: give the movie that form, as a large recording would have it.
std::string with_wide_mdat(std::string file, uint64_t* mdat_size) {
  const size_t wide = find_top_level(file, "wide");
  EXPECT_NE(wide, std::string::npos);
  // 'wide' takes 8 bytes, so the size of 'mdat' is at wide + 8 and its type at wide + 12.
  EXPECT_EQ(file.compare(wide + 12, 4, "mdat"), 0);
  *mdat_size = read_be32(file, wide + 8) + 8;
  // Sixteen bytes replace sixteen: the 'wide' atom and the old 'mdat' header become one long
  // header. The media data stays at its offset, and the atom now starts 8 bytes earlier, so a size
  // of 1000 becomes 1008.
  file.replace(wide, 16, be32(1) + "mdat" + be64(*mdat_size));
  return file;
}

// Places the metadata the muxer writes under 'udta' directly in 'moov' (the last
// atom), as cameras do; qt_style drops the version and flags word of 'meta'.
std::string with_moov_meta(std::string file, bool qt_style, size_t* meta_size) {
  // The search starts at 'moov' so that the same four letters in the media data are passed over.
  // If there is no 'moov', it starts at npos and finds nothing.
  const size_t udta_meta = file.find("meta", find_top_level(file, "moov"));
  if (udta_meta == std::string::npos) {
    ADD_FAILURE() << "the muxer wrote no metadata";
    return file;
  }
  // find gives the place of the type; the atom begins with its size, 4 bytes before.
  const size_t start = udta_meta - 4;
  std::string body = file.substr(start + 8, read_be32(file, start) - 8);
  if (qt_style) body.erase(0, 4);
  const std::string meta = atom("meta", body);
  *meta_size = meta.size();
  const size_t moov = find_top_level(file, "moov");
  // Appending to the file puts the new atom inside 'moov' only because 'moov' comes last, and only
  // once its size has grown to match: 1000 with a 'meta' of 90 becomes 1090.
  file.replace(moov, 4, be32(uint32_t(read_be32(file, moov) + meta.size())));
  return file + meta;
}

// The ffmpeg-written movie, made once for all tests of this file; empty on failure.
const std::string& movie_bytes() {
  // A function-local static runs the lambda once. A failure is kept too: the empty string is
  // returned from then on, and ffmpeg isn't tried again.
  static const std::string bytes = [] {
    scratch_dir dir;
    const std::string movie = media_fixtures::write_movie(dir, "source.mov", "Velmora", "hello");
    return movie.empty() ? std::string() : media_fixtures::read_file(movie);
  }();
  return bytes;
}

// Index of the line equal to text, or -1.
int line_of(const std::vector<std::string>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == text) return int(i);
  return -1;
}

TEST(AtomReader, PrintsTheTreeOfAMovieWithLargeMdatAndMetadataItems) {
  scratch_dir dir;
  ASSERT_FALSE(movie_bytes().empty()) << "ffmpeg could not write the fixture";
  uint64_t mdat_size = 0;
  size_t meta_size = 0;
  // The first rewrite keeps the file's length, so the second finds 'moov' where the muxer put it.
  const std::string bytes = with_moov_meta(with_wide_mdat(movie_bytes(), &mdat_size), true, &meta_size);
  const auto lines = walk_bytes(dir, bytes);

  const std::string mdat_line = "atom 6d646174 ('mdat') size = " + std::to_string(mdat_size);
  const std::string moov_line = "atom 6d6f6f76 ('moov') size = " + std::to_string(read_be32(bytes, find_top_level(bytes, "moov")));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "atom 66747970 ('ftyp') size = 20");
  EXPECT_EQ(lines[1], mdat_line);  // the 64-bit size, and the atom skipped as a whole
  EXPECT_EQ(lines[2], moov_line);
  // 'mvhd' is read as a container; its version word ends it without child lines.
  EXPECT_EQ(lines[3], "    atom 6d766864 ('mvhd') size = 108");
  // rfind with position 0 looks only at the start of the line, which makes it a prefix test for
  // lines whose size isn't fixed.
  EXPECT_EQ(lines[4].rfind("    atom 7472616b ('trak') size = ", 0), 0u);

  // Indentation follows nesting: moov > trak > mdia > minf.
  for (const char* nested : {"        atom 6d646961 ('mdia') size = ", "            atom 6d696e66 ('minf') size = ",
                             "                atom 7374626c ('stbl') size = "}) {
    bool found = false;
    // Each level adds four spaces, so 'minf', three levels below the top, has twelve.
    for (const auto& line : lines) found = found || line.rfind(nested, 0) == 0;
    EXPECT_TRUE(found) << nested;
  }

  // Metadata: the items are numbered lines, their 'data' atoms one level deeper.
  const int meta = line_of(lines, "    atom 6d657461 ('meta') size = " + std::to_string(meta_size));
  // An ASSERT, because the result is used as an index below and -1 would point outside the list.
  ASSERT_GE(meta, 0);
  // The 'data' sizes follow from the texts given to write_movie: 16 bytes before the text plus the
  // 7 letters of "Velmora" make 23, and the 5 of "hello" make 21. The numbered item around each
  // adds its own 8 bytes, giving 31 and 29.
  const std::vector<std::string> expected = {
      "        atom 68646c72 ('hdlr') size = 33",
      "",  // keys: size depends on the key names the muxer writes
      "",  // ilst
      "            index   1 size = 31",
      "                atom 64617461 ('data') size = 23",
      "            index   2 size = 29",
      "                atom 64617461 ('data') size = 21",
  };
  ASSERT_GE(lines.size(), size_t(meta) + expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    // The empty entries hold the places of 'keys' and 'ilst', which are checked by prefix after
    // the loop.
    if (!expected[i].empty()) {
      EXPECT_EQ(lines[meta + 1 + i], expected[i]);
    }
  }
  EXPECT_EQ(lines[meta + 2].rfind("        atom 6b657973 ('keys') size = ", 0), 0u);
  EXPECT_EQ(lines[meta + 3].rfind("        atom 696c7374 ('ilst') size = ", 0), 0u);
  // The metadata was appended at the end of the file, so its last item also ends the output.
  EXPECT_EQ(lines.back().rfind("                atom 64617461 ('data') size = ", 0), 0u);
}

// Read as a child atom, the version and flags word is a size of 0, which ends the level. The
// 'meta' line is therefore the last one, with no children below it.
TEST(AtomReader, MpegStyleMetaEndsAtItsVersionWord) {
  scratch_dir dir;
  ASSERT_FALSE(movie_bytes().empty());
  size_t meta_size = 0;
  const auto lines = walk_bytes(dir, with_moov_meta(movie_bytes(), false, &meta_size));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "    atom 6d657461 ('meta') size = " + std::to_string(meta_size));
}

TEST(AtomReader, TruncatedLastAtomReportsAndStops) {
  scratch_dir dir;
  ASSERT_FALSE(movie_bytes().empty());
  std::string bytes = movie_bytes();
  const size_t moov = find_top_level(bytes, "moov");
  ASSERT_NE(moov, std::string::npos);
  const uint32_t moov_size = read_be32(bytes, moov);
  // 'moov' is the last atom, so the cut leaves its stored size 10 bytes past the end of the file.
  bytes.resize(bytes.size() - 10);
  const auto lines = walk_bytes(dir, bytes);
  // 'ftyp', 'wide' and 'mdat' print as usual; the error takes the place of the 'moov' line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].rfind("atom 6d646174 ('mdat')", 0), 0u);
  EXPECT_EQ(lines[3], "error: atom 6d6f6f76: invalid atom size (" + std::to_string(moov_size) + ")");
}

TEST(AtomReader, MalformedFilesEndTheWalkQuietlyOrWithOneError) {
  scratch_dir dir;
  std::string nested = atom("free", "");
  // Each round wraps the 8-byte 'free' atom in 8 more bytes, so the outermost 'moov' has 8 + 40 *
  // 8 = 328. The 40 levels must stay above kVqQffMaxDepth for the limit to be met.
  for (int i = 0; i < 40; ++i) nested = atom("moov", nested);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
  };
  // Strings that start with zero bytes are given with their length, since a plain literal would
  // end at the first zero. In the oversized child case the walk goes on at the end of 'moov', 16
  // bytes in, not 100 bytes after the child. The last size, 2 to the power 63, is printed as a
  // signed number, hence the minus sign.
  const Case cases[] = {
      {"empty file", "", {}},
      {"truncated header", std::string("\0\0\0", 3), {}},
      {"size zero ends the level",
       atom("ftyp", "qt  ") + be32(0) + "free" + atom("free", ""),
       {"atom 66747970 ('ftyp') size = 12"}},
      {"truncated 64-bit size", be32(1) + "mdat" + std::string("\0\0\0", 3), {}},
      {"child larger than its container: the outer level goes on",
       atom("moov", be32(100) + "trak") + atom("free", ""),
       {"atom 6d6f6f76 ('moov') size = 16", "error: atom 7472616b: invalid atom size (100)",
        "atom 66726565 ('free') size = 8"}},
      {"64-bit size beyond the file", be32(1) + "mdat" + be64(uint64_t(1) << 63),
       {"error: atom 6d646174: invalid atom size (-9223372036854775808)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(walk_bytes(dir, c.bytes), c.expected) << c.name;

  // Nesting is bounded: a crafted chain of containers stops at the depth limit.
  const auto lines = walk_bytes(dir, nested);
  // One line for each level allowed, then the error.
  ASSERT_EQ(lines.size(), kVqQffMaxDepth + 1);
  // The atom k levels down has 328 - 8 * k bytes. With k = kVqQffMaxDepth - 1 this is the
  // expression used here.
  EXPECT_EQ(lines[kVqQffMaxDepth - 1], std::string(4 * (kVqQffMaxDepth - 1), ' ') + "atom 6d6f6f76 ('moov') size = " +
                                           std::to_string(8 * (41 - kVqQffMaxDepth) + 8));
  EXPECT_EQ(lines.back(), "error: atom 6d6f6f76: nested too deeply");

  // So is the number of atoms: a file of empty atoms stops the walk with one line.
  std::string many;
  for (uint32_t i = 0; i < 3 * kVqQffMaxAtoms; ++i) many += atom("free", "");
  const auto walked = walk_bytes(dir, many);
  ASSERT_EQ(walked.size(), kVqQffMaxAtoms + 1);
  // The limit is spelled out in this text, so a change of kVqQffMaxAtoms has to be made here too.
  EXPECT_EQ(walked.back(), "error: more than 10000 atoms: walk stopped");
}

// The class name travels in the same dictionary as the path. A result that isn't a zi_qff_file is
// expected to come back null, which the callers test.
vq_sptr<zi_qff_file> create_by_name(const std::string& path) {
  return vq_query<zi_qff_file>(zi_class::create_instance(vq_dict_of(
      {{zi_instance::kClassNameKey(), zi_string::create("zi_qff_file")}, {MediaPathKey(), zi_string::create(path.c_str())}})));
}

TEST(AtomReader, CreatedByClassNameWalksOnceInTheBackground) {
  scratch_dir dir;
  ASSERT_FALSE(movie_bytes().empty());
  const std::string movie = dir.file("source.mov");
  media_fixtures::write_file(movie, movie_bytes());
  // The direct walk gives the expected lines, so the test holds whatever sizes ffmpeg writes.
  const auto direct = walk_lines(movie);

  testing::internal::CaptureStderr();
  vq_sptr<zi_qff_file> first = create_by_name(movie);
  ASSERT_TRUE(first);
  const vq_sptr<zi_qff_file> again = create_by_name(movie);  // while the first lives: no second walk
  EXPECT_EQ(again.get(), first.get());
  // The walk runs in the background; ending the capture before its event could lose lines. A
  // second walk by again would show as repeated lines in the comparison.
  vq_event_wait(first->event().get());
  EXPECT_EQ(split_lines(testing::internal::GetCapturedStderr()), direct);

  testing::internal::CaptureStderr();
  const vq_sptr<zi_qff_file> missing = create_by_name(dir.file("missing.mov"));
  // A file that can't be opened still gives an object, and its event still fires, so a waiting
  // caller isn't left hanging.
  ASSERT_TRUE(missing);
  vq_event_wait(missing->event().get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
