// ICC profiles: reading, writing, built-in and named profiles, checked against
// LittleCMS as the reference reader.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <lcms2_plugin.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "vqbase/vq_icc.h"
#include "vqbase/vq_md5.h"

namespace {

using bytes = std::vector<uint8_t>;

// Named profiles are looked up in a folder of our own, set before the first look-up.
const std::string& resource_dir() {
  // A function-local static is initialised once, on the first call, even with several threads
  // calling. The environment variable is therefore set before any caller has the path in hand.
  static const std::string dir = [] {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/vq_icc_test_XXXXXX";
    std::string made = mkdtemp(pattern);
    std::filesystem::create_directories(made + "/profiles");
    setenv("VQ_RESOURCE_DIR", made.c_str(), 1);
    return made;
  }();
  // This static must stay below dir. Exit handlers and static destructors run in reverse order of
  // registration, so the removal registered here runs while the path string is still alive. The
  // handler calls resource_dir() again only to fetch that existing path.
  static const bool cleaned_at_exit = std::atexit([] { std::filesystem::remove_all(resource_dir()); }) == 0;
  (void)cleaned_at_exit;
  return dir;
}
// The folder's test binary runs each source's cases in a process of its own:
// only the process running these cases takes the folder (other sources read
// the engine's own resources).
bool runs_these_cases() {
  // When the variable is unset, the answer is true, so a binary started directly also gets the
  // temporary folder.
  const char* source = std::getenv("VQ_TEST_SOURCE");
  return !source || std::string(source) == "test_vq_icc";
}
// This is a namespace-scope variable so that its initialiser runs before main and hence before any
// test. The && stops before resource_dir() when another source's cases run, which leaves
// VQ_RESOURCE_DIR untouched for them.
[[maybe_unused]] const bool resources_set_early = runs_these_cases() && !resource_dir().empty();

// Appends big-endian, highest byte first: 0x01020304 becomes 01 02 03 04. The shift counter is
// signed because the loop ends when it drops to -8.
void put32(bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void put16(bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
// Reads four big-endian bytes, the inverse of put32. There is no length check, so the caller must
// know that four bytes are there.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Tag bytes: type signature, reserved word, then the body.
bytes tag_bytes(const char (&type)[5], const bytes& body) {
  bytes b;
  // These two words take eight bytes, so body byte 0 is tag byte 8. Offsets inside lut and mluc
  // tags count from the type signature, not from the body.
  put32(b, vq_icc_sig(type));
  put32(b, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// One table entry for raw_profile. An entry either brings its own data or points back at an
// earlier entry, in which case its data is not written.
struct raw_tag {
  uint32_t signature;
  bytes data;
  // This is an index into the same list and must name an entry before this one, because
  // raw_profile looks it up among the entries already placed.
  int same_offset_as = -1;  // share an earlier tag's offset
  int size_change = 0;      // added to the table size when sharing
};

// A minimal profile around hand-made tags (ID left zero).
bytes raw_profile(const std::vector<raw_tag>& tags) {
  bytes out(128, 0);
  put32(out, uint32_t(tags.size()));
  size_t table = out.size();
  // Room for the whole table is reserved before any data goes in, so the current size of the
  // output is the next tag's offset. With one tag the table fills bytes 132 to 143 and the data
  // starts at 144.
  out.resize(table + 12 * tags.size());
  std::vector<std::pair<uint32_t, uint32_t>> placed;
  for (size_t i = 0; i < tags.size(); ++i) {
    uint32_t offset, size;
    if (tags[i].same_offset_as >= 0) {
      offset = placed[tags[i].same_offset_as].first;
      // A negative change works through unsigned wrap-around: a 14-byte curve with a change of -2
      // gets a table size of 12.
      size = placed[tags[i].same_offset_as].second + tags[i].size_change;
    } else {
      offset = uint32_t(out.size());
      // The size is taken before padding, so the table holds the true length: a 14-byte tag is
      // listed as 14 although 16 bytes are written.
      size = uint32_t(tags[i].data.size());
      out.insert(out.end(), tags[i].data.begin(), tags[i].data.end());
      while (out.size() % 4) out.push_back(0);
    }
    placed.emplace_back(offset, size);
    bytes entry;
    put32(entry, tags[i].signature);
    put32(entry, offset);
    put32(entry, size);
    // The entry is placed by index from a fresh begin(), since the data insertion above may have
    // moved the buffer.
    std::copy(entry.begin(), entry.end(), out.begin() + table + 12 * i);
  }
  bytes size;
  // The header's size field covers the whole profile, so it can be filled in only after the last
  // tag has been appended.
  put32(size, uint32_t(out.size()));
  std::copy(size.begin(), size.end(), out.begin());
  bytes magic;
  put32(magic, vq_icc_sig("acsp"));
  // Bytes 36 to 39 must hold this signature. Without it the reader refuses the profile, as the "no
  // acsp" row below checks.
  std::copy(magic.begin(), magic.end(), out.begin() + 36);
  return out;
}

vq_sptr<zi_icc_profile> profile_of(const bytes& b) {
  return vq_icc_profile_from_data(vq_data_create(b.data(), b.size(), nullptr));
}

bytes bytes_of(zi_icc_profile* p) {
  // The bytes are copied into a vector, so the result stays usable after the profile is gone.
  // Callers rely on this when they pass a temporary profile.
  zi_data* d = p->_data();
  return bytes(d->_bytes(), d->_bytes() + d->_length());
}

zi_object* value_of(zi_icc_profile* p, const char (&signature)[5]) {
  // Both an absent tag and a tag without an element end in null. Tests that must tell the two
  // apart ask _tag() and _element() themselves.
  zi_icc_tag* tag = p->_tag(vq_icc_sig(signature));
  return tag && tag->_element() ? tag->_element()->_type_value() : nullptr;
}

template <class T = float>
std::vector<T> numbers(zi_object* value) {
  // An object that is no zi_value gives an empty vector instead of a crash. The lut test uses this
  // to compare a missing CLUT with an empty list.
  auto v = vq_query<zi_value>(value);
  std::vector<T> out(v ? v->_count() : 0);
  // The copy is asked for in type T and not in the stored type, so 8-bit and 16-bit integers can
  // be compared as uint32_t, and curve values as float.
  if (v) v->_copy_values(vq_type_of<T>::value, 0, out.data(), out.size());
  return out;
}

std::string text(zi_object* value) {
  auto s = vq_query<zi_string>(value);
  // The marker makes a failed lookup show up as an ordinary string mismatch, and keeps it distinct
  // from a present but empty string.
  return s ? s->_characters() : "<none>";
}

vq_sptr<zi_string> str(const char* s) { return zi_string::create(s); }

template <class T>
vq_sptr<zi_value> value(std::initializer_list<T> v) {
  // The element type follows from the braces: {1.0, 2.0} gives doubles. Integer tags therefore
  // name their type explicitly, as in value<uint16_t>.
  return zi_value::create(vq_type_of<T>::value, std::data(v), v.size());
}

// Wraps one object in a one-element object value, the form in which "data" and lut elements carry
// their content. The tests take it out again with numbers<vq_sptr<zi_object>>(...).at(0).
vq_sptr<zi_object> object_value(const vq_sptr<zi_object>& o) { return zi_value::create(vq_type_objects, &o, 1); }

vq_sptr<zi_array> array(std::initializer_list<zi_object*> items) {
  return zi_array::create(std::data(items), items.size());
}

vq_sptr<zi_dict> dict(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  // These vectors own the strings while k and v hold plain pointers for the create call. The
  // pointers refer to the strings themselves and not to vector slots, so growth of the vectors
  // does not disturb them.
  std::vector<vq_sptr<zi_string>> keys, values;
  std::vector<zi_string*> k;
  std::vector<zi_object*> v;
  for (auto [key, val] : pairs) {
    keys.push_back(str(key));
    values.push_back(str(val));
    k.push_back(keys.back().get());
    v.push_back(values.back().get());
  }
  return zi_dict::create(k.data(), v.data(), k.size());
}

// Raw "mluc" body: records of (language, country, UTF-16BE bytes).
bytes mluc_body(const std::vector<std::tuple<const char*, const char*, bytes>>& records) {
  bytes b;
  put32(b, uint32_t(records.size()));
  // The record size is fixed at 12 bytes: two letters of language, two of country, then a 32-bit
  // length and a 32-bit offset.
  put32(b, 12);
  // The first string follows the eight-byte type prefix, the eight bytes of count and record size,
  // and the records. With two records it starts at 16 + 24 = 40, counted from the start of the
  // tag.
  uint32_t offset = 16 + 12 * uint32_t(records.size());
  bytes strings;
  for (auto& [lang, country, utf16] : records) {
    // Exactly two characters are read from each code, so "\0\0" can stand for a record without a
    // country.
    b.push_back(lang[0]);
    b.push_back(lang[1]);
    b.push_back(country[0]);
    b.push_back(country[1]);
    put32(b, uint32_t(utf16.size()));
    // The string's offset is taken before its bytes are appended, so it points at the string's own
    // start.
    put32(b, offset + uint32_t(strings.size()));
    strings.insert(strings.end(), utf16.begin(), utf16.end());
  }
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

// The profile ID by LittleCMS's MD5: flags, rendering intent and ID taken as zero.
bytes lcms_profile_id(bytes b) {
  // The parameter is a copy, so clearing the three fields leaves the caller's profile as it was.
  std::fill(b.begin() + 44, b.begin() + 48, 0);
  std::fill(b.begin() + 64, b.begin() + 68, 0);
  std::fill(b.begin() + 84, b.begin() + 100, 0);
  cmsHANDLE md5 = cmsMD5alloc(nullptr);
  cmsMD5add(md5, b.data(), cmsUInt32Number(b.size()));
  cmsProfileID id;
  // Finishing also frees the MD5 handle, so there is no separate release call.
  cmsMD5finish(&id, md5);
  return bytes(id.ID8, id.ID8 + 16);
}

// ---- reading

TEST(IccRead, ProfileIdIsComputedAndAMismatchIsReportedOnce) {
  // raw_profile leaves the ID zero, which means no ID was stored. The silence checked below shows
  // that zero is not treated as a mismatch.
  bytes plain = raw_profile({{vq_icc_sig("rXYZ"), tag_bytes("XYZ ", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}});
  bytes expected = lcms_profile_id(plain);
  ASSERT_EQ(expected.size(), 16u);

  testing::internal::CaptureStderr();
  auto zero_id = profile_of(plain);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(zero_id->_valid());

  // With the right ID stored: no message either.
  bytes with_id = plain;
  // The profile ID takes header bytes 84 to 99. It is left out of its own digest, so storing it
  // does not change the digest.
  std::copy(expected.begin(), expected.end(), with_id.begin() + 84);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(profile_of(with_id)->_valid());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // One byte of a tag changed: reported once, reading goes on.
  bytes changed = with_id;
  // The XYZ tag is 20 bytes long and needs no padding, so the last byte of the profile really is
  // tag data, the low byte of Z.
  changed.back() ^= 0x40;
  testing::internal::CaptureStderr();
  auto p = profile_of(changed);
  // Comparing the entire captured text, not just searching it, is what proves the message appears
  // a single time.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: incorrect profile ID\n");
  EXPECT_TRUE(p->_valid());
}

TEST(IccRead, TagsAtOneOffsetShareTheirElementOnlyWithTheSameSize) {
  bytes curve = tag_bytes("curv", {0, 0, 0, 1, 0x02, 0x33});
  // The second entry names entry 0 as its source, so both table entries hold the same offset and
  // the same size of 14.
  auto shared = profile_of(raw_profile({{vq_icc_sig("rTRC"), curve}, {vq_icc_sig("gTRC"), {}, 0}}));
  ASSERT_TRUE(shared->_valid());
  // This compares pointers: the two tags must return one element object and not two equal ones.
  EXPECT_EQ(shared->_tag(vq_icc_sig("rTRC"))->_element(), shared->_tag(vq_icc_sig("gTRC"))->_element());

  auto mismatched = profile_of(raw_profile({{vq_icc_sig("rTRC"), curve}, {vq_icc_sig("gTRC"), {}, 0, -2}}));
  // Same offset, but sizes 14 and 12. The whole profile is refused, so even the well-formed first
  // tag cannot be reached.
  EXPECT_FALSE(mismatched->_valid());
  EXPECT_EQ(mismatched->_tag(vq_icc_sig("rTRC")), nullptr);
  EXPECT_EQ(mismatched->_tags(), nullptr);
}

TEST(IccRead, CurveReadings) {
  // The body is a 16-bit function type, a 16-bit reserved word, then signed 16.16 numbers. The
  // first, 0x26666, is 157286 / 65536, about 2.4.
  bytes para3;
  put16(para3, 3);
  put16(para3, 0);
  for (int32_t p : {0x26666, 0xF2A7, 0x0D59, 0x13D0, 0x0A5B}) put32(para3, uint32_t(p));
  bytes para9 = {0, 9, 0, 0, 0, 1, 0, 0};
  struct row {
    const char* name;
    bytes tag;
    // The values are compared exactly. The single-entry curve 0x0233 is 563 / 256 = 2.19921875,
    // which a float holds without rounding.
    std::vector<float> expected;
  } rows[] = {
      {"curv without entries is the identity", tag_bytes("curv", {0, 0, 0, 0}), {1.0f}},
      {"curv with one entry is a u8Fixed8 gamma", tag_bytes("curv", {0, 0, 0, 1, 0x02, 0x33}), {2.19921875f}},
      {"curv with entries scales by 65535", tag_bytes("curv", {0, 0, 0, 2, 0, 0, 0xff, 0xff}), {0.0f, 1.0f}},
      {"para of function type 3 has five parameters", tag_bytes("para", para3),
       {float(0x26666 / 65536.0), float(0xF2A7 / 65536.0), float(0x0D59 / 65536.0), float(0x13D0 / 65536.0),
        float(0x0A5B / 65536.0)}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto p = profile_of(raw_profile({{vq_icc_sig("rTRC"), r.tag}}));
    ASSERT_TRUE(p->_valid());
    EXPECT_EQ(numbers(value_of(p.get(), "rTRC")), r.expected);
  }
  // An unknown function type gives a tag without element, not an invalid profile.
  auto unknown = profile_of(raw_profile({{vq_icc_sig("rTRC"), tag_bytes("para", para9)}}));
  ASSERT_TRUE(unknown->_valid());
  EXPECT_EQ(unknown->_tag(vq_icc_sig("rTRC"))->_element(), nullptr);

  // Function type 3 is written back as function type 3.
  auto read = profile_of(raw_profile({{vq_icc_sig("rTRC"), tag_bytes("para", para3)}}));
  zi_icc_tag* tag = read->_tag(vq_icc_sig("rTRC"));
  // The tag comes from the read profile, which must stay alive until the new one has been written.
  auto written = vq_icc_profile_from_tags(array({tag}));
  bytes out = bytes_of(written.get());
  // With a single tag the table entry starts at byte 132: signature, then the offset at +4 and the
  // size at +8.
  uint32_t offset = get32(&out[132 + 4]);
  EXPECT_EQ(get32(&out[offset]), vq_icc_sig("para"));
  EXPECT_EQ(out[offset + 8] << 8 | out[offset + 9], 3);
  // Eight bytes of type prefix, four of function type and reserved word, and five numbers of four
  // bytes make 32.
  EXPECT_EQ(get32(&out[132 + 8]), 12u + 5 * 4);
}

TEST(IccRead, MlucKeysAndStrictUtf16) {
  bytes hello = {0, 'H', 0, 'i'};
  bytes emoji = {0xD8, 0x3D, 0xDE, 0x00};  // U+1F600 as a surrogate pair
  // A low half with no high half before it. Together with the next string, which ends on a high
  // half, this covers both ways a surrogate pair can be broken.
  bytes lone_low = {0xDC, 0x00, 0, 'x'};
  bytes lone_high = {0, 'x', 0xD8, 0x3D};
  auto p = profile_of(raw_profile({{vq_icc_sig("desc"),
                                    tag_bytes("mluc", mluc_body({{"en", "US", hello},
                                                                 {"fr", "FR", emoji},
                                                                 {"de", "DE", lone_low},
                                                                 {"it", "IT", lone_high}}))}}));
  ASSERT_TRUE(p->_valid());
  auto d = vq_query<zi_dict>(value_of(p.get(), "desc"));
  ASSERT_TRUE(d);
  // Records with broken UTF-16 are left out one by one. The two good ones remain and the profile
  // stays valid.
  EXPECT_EQ(d->_count(), 2u);
  EXPECT_EQ(text(d->_value_for_key(str("en_US")).get()), "Hi");
  EXPECT_EQ(text(d->_value_for_key(str("fr_FR")).get()), "\xF0\x9F\x98\x80");

  // No record with a string: the tag has no element.
  auto none = profile_of(raw_profile({{vq_icc_sig("desc"), tag_bytes("mluc", mluc_body({{"de", "DE", lone_low}}))}}));
  ASSERT_TRUE(none->_valid());
  EXPECT_EQ(none->_tag(vq_icc_sig("desc"))->_element(), nullptr);
}

// An "mAB " tag with one input and one output: A curve, CLUT, B curve.
bytes lut_ab(uint8_t precision, bool with_clut, uint8_t grid = 2) {
  // An identity curve of exactly 12 bytes, already a multiple of four, so the offsets below need
  // no padding terms.
  bytes curve = tag_bytes("curv", {0, 0, 0, 0});
  bytes b = {1, 1, 0, 0};  // one input, one output channel
  // Offsets count from the tag start: 8 bytes of prefix, 4 of channel counts and 5 offsets of 4
  // bytes give 32. The CLUT block takes 24 bytes (16 grid counts, precision, 3 padding bytes, 4
  // bytes of entries), so the A curve sits at 68 with a CLUT and at 44 without.
  uint32_t b_offset = 32, clut_offset = with_clut ? 32 + 12 : 0, a_offset = 32 + 12 + (with_clut ? 24 : 0);
  // The order is B curves, matrix, M curves, CLUT, A curves. An offset of 0 means the part is
  // absent.
  for (uint32_t o : {b_offset, 0u, 0u, clut_offset, a_offset}) put32(b, o);
  b.insert(b.end(), curve.begin(), curve.end());
  if (with_clut) {
    bytes grid_points(16, 0);
    grid_points[0] = grid;
    b.insert(b.end(), grid_points.begin(), grid_points.end());
    b.push_back(precision);
    b.insert(b.end(), 3, 0);
    // Both branches write four bytes, either two 16-bit entries or two 8-bit entries plus padding,
    // so the A curve's offset holds for either precision.
    if (precision == 2) put16(b, 0), put16(b, 0xffff);
    else b.insert(b.end(), {0, 255, 0, 0});
  }
  b.insert(b.end(), curve.begin(), curve.end());
  return tag_bytes("mAB ", b);
}

TEST(IccRead, LutClutOffsetsAndPrecision) {
  struct row {
    const char* name;
    bytes tag;
    // The value starts with all 16 grid counts, here 2 and fifteen zeros, followed by the entries
    // scaled to 0..1. The 8-bit and 16-bit tables therefore give the same 18 numbers.
    std::vector<float> clut;  // empty: no CLUT
    const char* message;
  } rows[] = {
      {"no CLUT offset", lut_ab(2, false), {}, ""},
      {"16-bit entries", lut_ab(2, true), {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, ""},
      {"8-bit entries", lut_ab(1, true), {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, ""},
      {"unknown precision", lut_ab(3, true), {}, "vq_icc_read_clut: unexpected parameter value\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStderr();
    auto p = profile_of(raw_profile({{vq_icc_sig("A2B0"), r.tag}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message);
    ASSERT_TRUE(p->_valid());
    // The element's value is a one-element object list, and the lut is its first item.
    auto lut = vq_query<zi_icc_lutAB>(numbers<vq_sptr<zi_object>>(value_of(p.get(), "A2B0")).at(0));
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->_a_count(), 1);
    EXPECT_EQ(lut->_b_count(), 1);
    ASSERT_TRUE(lut->_b_curves());
    ASSERT_TRUE(lut->_a_curves());
    EXPECT_EQ(lut->_a_curves()->_count(), 1u);
    // An unknown precision drops only the CLUT: the curves checked above are still there and the
    // profile is valid.
    EXPECT_EQ(numbers(lut->_clut().get()), r.clut);
    // The same object must also answer to the general lut interface, not just to the A-to-B one.
    EXPECT_TRUE(vq_query<zi_icc_lut>(lut));
  }
}

TEST(IccRead, MalformedBytesGiveAnInvalidProfile) {
  bytes good = raw_profile({{vq_icc_sig("rXYZ"), tag_bytes("XYZ ", bytes(12, 0))}});
  // Each edited row starts from a fresh copy of the good profile with a single field changed. For
  // example, the tag's offset is 0x90, and setting byte 138 to 0x10 makes it 0x1090, far beyond
  // the 164 bytes present.
  auto with = [&](auto change) {
    bytes b = good;
    change(b);
    return b;
  };
  bytes huge_clut = lut_ab(2, true);
  huge_clut[8] = 15;  // fifteen inputs
  // Fifteen grid counts of 255 multiply to more than 64 bits can hold, so the reader has to catch
  // the overflow and not merely compare a finished product with the tag size.
  std::fill(huge_clut.begin() + 32 + 12, huge_clut.begin() + 32 + 12 + 15, 255);
  // Record count and record size are both the largest 32-bit value, so their product does not fit
  // in 32 bits.
  bytes huge_mluc = tag_bytes("mluc", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  bytes huge_desc = tag_bytes("desc", {0xff, 0xff, 0xff, 0xf0});
  // Claims 2^32 - 1 entries of two bytes each. Doubling that count in 32 bits would wrap, and the
  // tag has room for one entry.
  bytes huge_curv = tag_bytes("curv", {0xff, 0xff, 0xff, 0xff, 0, 0});
  struct row {
    const char* name;
    bytes data;
  } rows[] = {
      {"empty", {}},
      {"header only", bytes(good.begin(), good.begin() + 128)},
      {"size field differs", with([](bytes& b) { b[3] ^= 4; })},
      {"no acsp", with([](bytes& b) { b[36] = 'x'; })},
      {"no tags", with([](bytes& b) { b[131] = 0; })},
      {"table outside the data", with([](bytes& b) { b[128] = 0x10; })},
      {"tag outside the data", with([](bytes& b) { b[132 + 6] = 0x10; })},
      {"tag shorter than its numbers", with([](bytes& b) { b[132 + 11] = 4; })},
      {"CLUT larger than the tag", raw_profile({{vq_icc_sig("A2B0"), huge_clut}})},
      {"mluc records beyond the tag", raw_profile({{vq_icc_sig("desc"), huge_mluc}})},
      {"desc count beyond the tag", raw_profile({{vq_icc_sig("desc"), huge_desc}})},
      {"curv count beyond the tag", raw_profile({{vq_icc_sig("rTRC"), huge_curv}})},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStderr();
    auto p = profile_of(r.data);
    // The output is captured to keep the log quiet and is not checked. These rows only fix the
    // outcome, not any message.
    testing::internal::GetCapturedStderr();
    // Malformed bytes still give an object, which reports itself invalid. A null result is
    // reserved for null data, as checked after the loop.
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->_valid());
    EXPECT_EQ(p->_tag(vq_icc_sig("rXYZ")), nullptr);
    EXPECT_EQ(p->_tags(), nullptr);
  }
  EXPECT_EQ(vq_icc_profile_from_data(nullptr), nullptr);
  // The control case: the unedited profile is accepted, so the edited rows fail because of their
  // edits.
  EXPECT_TRUE(profile_of(good)->_valid());
}

TEST(IccRead, TheLast64ProfilesMadeStayAlive) {
  auto make = [](uint32_t i) {
    bytes xyz;
    // The number goes into the X value, so each i gives different bytes and therefore a different
    // profile.
    put32(xyz, 0x5eed0000 + i);
    put32(xyz, 0);
    put32(xyz, 0);
    return profile_of(raw_profile({{vq_icc_sig("wtpt"), tag_bytes("XYZ ", xyz)}}));
  };
  // The plain pointer outlives the temporary smart pointer, so it is usable only because the
  // engine itself keeps recent profiles alive.
  zi_icc_profile* kept = make(0).get();  // our reference is gone at once
  // A weak reference can tell whether the profile still exists without keeping it alive.
  vq_sptr<zi_weak> first = kept->_weak();
  // Together with profile 0 this makes 64, just as many as are kept.
  for (uint32_t i = 1; i < 64; ++i) make(i);
  EXPECT_TRUE(first->_alive());
  EXPECT_EQ(make(0).get(), kept);  // the same bytes again: the same object, not a new one
  // The 65th distinct profile pushes out the oldest. Asking for profile 0 again just before did
  // not make it newer, otherwise profile 1 would have gone instead and the next check would fail.
  make(64);
  EXPECT_FALSE(first->_alive());
}

// ---- writing

// One element of every type the reader knows, under tags LittleCMS knows where it can.
vq_sptr<zi_array> every_type() {
  auto t = [](const char (&type)[5], const vq_sptr<zi_object>& v) { return vq_icc_type_create(vq_icc_sig(type), v); };
  float one = 1.0f;
  // Five parameters, which are written as function type 3. The round-trip test counts them again
  // on reading.
  auto para = t("para", value({2.4, 0.9478672985781991, 0.05213270142180095, 0.07739938080495357, 0.04045}));
  auto curv = t("curv", value({0.0, 0.25, 1.0}));
  // One entry of exactly 1.0 is the identity curve, and it must come back as that single number.
  auto identity = t("curv", zi_value::create(vq_type_float32, &one, 1));
  // These are all fractions that 16.16 fixed point holds exactly, so the round-trip test can
  // compare them with == instead of a tolerance.
  vq_icc_matrix m{{0.5f, 0.25f, 0, 0, 1, 0, 0, 0, 1, 0.125f, 0, 0}};
  // The first array holds the B curves and the second the M curves. The two luts place the
  // five-parameter curve in different sets, so swapping the sets would show on reading.
  auto ab = vq_icc_lutAB_create(array({para.get(), para.get(), para.get()}),
                                array({curv.get(), curv.get(), identity.get()}), m);
  auto ba = vq_icc_lutBA_create(array({curv.get(), curv.get(), curv.get()}),
                                array({identity.get(), para.get(), curv.get()}), m);
  const uint8_t blob[] = {0, 1, 2, 255};
  vq_sptr<zi_object> data = vq_data_create(blob, sizeof blob, nullptr);
  vq_sptr<zi_icc_tag> tags[] = {
      vq_icc_tag_create(vq_icc_sig("rXYZ"), t("XYZ ", value({0.5, 1.0, -0.25}))),
      vq_icc_tag_create(vq_icc_sig("chad"), t("sf32", value({1.5, -2.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}))),
      vq_icc_tag_create(vq_icc_sig("tuf3"), t("uf32", value({0.25, 3.0}))),
      vq_icc_tag_create(vq_icc_sig("chrm"), t("chrm", value({0.64, 0.33, 0.3, 0.6, 0.15, 0.06}))),
      vq_icc_tag_create(vq_icc_sig("rTRC"), curv),
      vq_icc_tag_create(vq_icc_sig("gTRC"), para),
      vq_icc_tag_create(vq_icc_sig("bTRC"), identity),
      vq_icc_tag_create(vq_icc_sig("calt"), t("dtim", value<uint16_t>({2026, 12, 13, 18, 30, 5}))),
      vq_icc_tag_create(vq_icc_sig("tech"), t("sig ", value<uint32_t>({vq_icc_sig("fscn")}))),
      vq_icc_tag_create(vq_icc_sig("cprt"), t("text", str("plain text"))),
      vq_icc_tag_create(vq_icc_sig("tdsc"), t("desc", str("an old description"))),
      vq_icc_tag_create(vq_icc_sig("desc"),
                        t("mluc", dict({{"en_US", "Colour \xF0\x9F\x98\x80"}, {"fr_FR", ""}}))),
      vq_icc_tag_create(vq_icc_sig("tdat"), t("data", object_value(data))),
      vq_icc_tag_create(vq_icc_sig("tdas"), t("data", object_value(str("payload")))),
      vq_icc_tag_create(vq_icc_sig("tu08"), t("ui08", value<uint8_t>({1, 255}))),
      vq_icc_tag_create(vq_icc_sig("tu16"), t("ui16", value<uint16_t>({65535, 2}))),
      vq_icc_tag_create(vq_icc_sig("tu32"), t("ui32", value<uint32_t>({4000000000u}))),
      vq_icc_tag_create(vq_icc_sig("tu64"), t("ui64", value<unsigned long long>({(1ull << 40) + 3}))),
      vq_icc_tag_create(vq_icc_sig("A2B0"), ab),
      vq_icc_tag_create(vq_icc_sig("B2A0"), ba),
  };
  // In signature order, the order a read profile lists its tags in.
  std::vector<zi_icc_tag*> sorted;
  // The tags array keeps ownership; only plain pointers are sorted.
  for (auto& tag : tags) sorted.push_back(tag.get());
  // Signatures compare as unsigned numbers with the first letter in the highest byte, so capitals
  // sort before small letters: A2B0 comes before bTRC.
  std::sort(sorted.begin(), sorted.end(), [](zi_icc_tag* a, zi_icc_tag* b) { return a->_signature() < b->_signature(); });
  std::vector<zi_object*> items(sorted.begin(), sorted.end());
  return zi_array::create(items.data(), items.size());
}

TEST(IccWrite, EveryTypeSurvivesReadWriteRead) {
  auto first = vq_icc_profile_from_tags(every_type());
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->_valid());
  // Writing what was read gives the same bytes, hence the same object.
  auto again = vq_icc_profile_from_tags(vq_sptr<zi_array>::borrow(first->_tags()));
  ASSERT_TRUE(again);
  EXPECT_EQ(bytes_of(again.get()), bytes_of(first.get()));
  // This pointer comparison depends on the tag order too. A different order would give different
  // bytes and hence another object.
  EXPECT_EQ(again.get(), first.get());

  zi_icc_profile* p = first.get();
  EXPECT_EQ(numbers(value_of(p, "rXYZ")), (std::vector<float>{0.5f, 1.0f, -0.25f}));
  EXPECT_EQ(numbers(value_of(p, "chad"))[1], -2.0f);
  EXPECT_EQ(numbers(value_of(p, "tuf3")), (std::vector<float>{0.25f, 3.0f}));
  // 0.64 is no multiple of 1/65536, so it comes back rounded and may differ by up to one step.
  EXPECT_NEAR(numbers(value_of(p, "chrm"))[0], 0.64, 1.0 / 65536);
  // Curve entries are 16-bit: 0.25 * 65535 = 16383.75 cannot be stored exactly, so the value read
  // back is off by a fraction of a step.
  EXPECT_NEAR(numbers(value_of(p, "rTRC"))[1], 0.25, 1.0 / 65535);
  EXPECT_EQ(numbers(value_of(p, "gTRC")).size(), 5u);
  EXPECT_EQ(numbers(value_of(p, "bTRC")), std::vector<float>{1.0f});
  EXPECT_EQ(numbers<uint32_t>(value_of(p, "calt")), (std::vector<uint32_t>{2026, 12, 13, 18, 30, 5}));
  EXPECT_EQ(numbers<uint32_t>(value_of(p, "tech")), std::vector<uint32_t>{vq_icc_sig("fscn")});
  EXPECT_EQ(text(value_of(p, "cprt")), "plain text");
  EXPECT_EQ(text(value_of(p, "tdsc")), "an old description");
  auto mluc = vq_query<zi_dict>(value_of(p, "desc"));
  ASSERT_TRUE(mluc);
  EXPECT_EQ(text(mluc->_value_for_key(str("en_US")).get()), "Colour \xF0\x9F\x98\x80");  // a surrogate pair
  EXPECT_EQ(text(mluc->_value_for_key(str("fr_FR")).get()), "");
  auto data = vq_query<zi_data>(numbers<vq_sptr<zi_object>>(value_of(p, "tdat")).at(0));
  ASSERT_TRUE(data);
  EXPECT_EQ(bytes(data->_bytes(), data->_bytes() + data->_length()), (bytes{0, 1, 2, 255}));
  EXPECT_EQ(text(numbers<vq_sptr<zi_object>>(value_of(p, "tdas")).at(0).get()), "payload");
  EXPECT_EQ(numbers<uint32_t>(value_of(p, "tu08")), (std::vector<uint32_t>{1, 255}));
  EXPECT_EQ(numbers<uint32_t>(value_of(p, "tu16")), (std::vector<uint32_t>{65535, 2}));
  EXPECT_EQ(numbers<uint32_t>(value_of(p, "tu32")), std::vector<uint32_t>{4000000000u});
  // 2^40 + 3 uses both 32-bit halves, so a lost or swapped half would show.
  EXPECT_EQ(numbers<unsigned long long>(value_of(p, "tu64")), std::vector<unsigned long long>{(1ull << 40) + 3});

  auto ab = vq_query<zi_icc_lutAB>(numbers<vq_sptr<zi_object>>(value_of(p, "A2B0")).at(0));
  auto ba = vq_query<zi_icc_lutBA>(numbers<vq_sptr<zi_object>>(value_of(p, "B2A0")).at(0));
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(ab->_matrix().m[1], 0.25f);
  EXPECT_EQ(ab->_matrix().m[9], 0.125f);
  EXPECT_EQ(ab->_m_curves()->_count(), 3u);
  // The five-parameter curve was passed in the middle of the M set, so finding it at index 1
  // checks both the set and the order within it.
  EXPECT_EQ(numbers(vq_query<zi_icc_type>(ba->_m_curves()->_element(1))->_type_value()).size(), 5u);
  EXPECT_EQ(ab->_clut(), nullptr);

  // LittleCMS reads what we wrote.
  bytes b = bytes_of(p);
  cmsHPROFILE h = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
  ASSERT_NE(h, nullptr);
  // The returned structure belongs to the profile handle: it must not be freed here and is gone
  // after cmsCloseProfile.
  auto* xyz = static_cast<cmsCIEXYZ*>(cmsReadTag(h, cmsSigRedColorantTag));
  ASSERT_NE(xyz, nullptr);
  EXPECT_DOUBLE_EQ(xyz->Z, -0.25);
  EXPECT_NE(cmsReadTag(h, cmsSigAToB0Tag), nullptr);
  EXPECT_NE(cmsReadTag(h, cmsSigBToA0Tag), nullptr);
  EXPECT_NE(cmsReadTag(h, cmsSigRedTRCTag), nullptr);
  EXPECT_NE(cmsReadTag(h, cmsSigGreenTRCTag), nullptr);
  char desc[64] = {};
  cmsGetProfileInfoASCII(h, cmsInfoDescription, "fr", "FR", desc, sizeof desc);
  cmsCloseProfile(h);
  // The last tag is padded as well, so the total length is a multiple of four.
  EXPECT_EQ(bytes_of(p).size() % 4, 0u);
}

TEST(IccWrite, ShortMlucKeysAreWrittenAsEnglish) {
  // The key has a language but no country part. Its text is written under en_US, so the count
  // below stays at one record and the "de" key does not come back.
  auto mluc = vq_icc_type_create(vq_icc_sig("mluc"), dict({{"de", "Farbe"}}));
  auto p = vq_icc_profile_from_tags(array({vq_icc_tag_create(vq_icc_sig("desc"), mluc).get()}));
  ASSERT_TRUE(p && p->_valid());
  auto d = vq_query<zi_dict>(value_of(p.get(), "desc"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->_count(), 1u);
  EXPECT_EQ(text(d->_value_for_key(str("en_US")).get()), "Farbe");
}

// The bytes a profile's table gives a tag, or nothing when the tag is absent.
bytes tag_bytes_in(const bytes& profile, uint32_t signature) {
  const uint32_t count = get32(&profile[128]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = &profile[132 + 12 * i];
    if (get32(entry) != signature) continue;
    const uint32_t offset = get32(entry + 4), size = get32(entry + 8);
    // The sum is formed in 64 bits because offset plus size could wrap in 32 and slip under the
    // profile's length. An entry that reaches outside gives the same empty result as an absent
    // tag.
    if (uint64_t(offset) + size > profile.size()) return {};
    return bytes(profile.begin() + offset, profile.begin() + offset + size);
  }
  return {};
}

// Encodes a read profile's tags again and checks what must survive: the
// header's class, colour space and connection space, every tag the reader
// has no value for (byte for byte), and every language record.
void expect_reencoded_intact(zi_icc_profile* read, const std::string& what) {
  // The call is handed nothing but the tag array, yet the header fields checked below must come
  // out equal.
  vq_sptr<zi_icc_profile> again = vq_icc_profile_from_tags(vq_sptr<zi_array>::borrow(read->_tags()));
  // A fatal assertion leaves only this helper, so callers go on with their next step. It also
  // requires the helper to return void.
  ASSERT_TRUE(again && again->_valid()) << what;
  const bytes source = bytes_of(read), written = bytes_of(again.get());
  // Bytes 12 to 23 hold three four-byte signatures: device class, colour space and connection
  // space.
  EXPECT_TRUE(std::equal(source.begin() + 12, source.begin() + 24, written.begin() + 12)) << what;
  zi_array* tags = read->_tags();
  for (uint64_t i = 0; i < tags->_count(); ++i) {
    auto* tag = static_cast<zi_icc_tag*>(tags->_items()[i]);
    const uint32_t signature = tag->_signature();
    // Without an element there is no value to compare, so the raw bytes taken from the two tables
    // stand in for it.
    if (!tag->_element()) {
      EXPECT_EQ(tag_bytes_in(written, signature), tag_bytes_in(source, signature)) << what << " tag " << std::hex << signature;
    } else if (tag->_element()->_signature() == vq_icc_sig("mluc")) {
      auto before = vq_query<zi_dict>(tag->_element()->_type_value());
      zi_icc_tag* after = again->_tag(signature);
      ASSERT_TRUE(after && after->_element()) << what;
      auto written_dict = vq_query<zi_dict>(after->_element()->_type_value());
      // The dictionaries are compared as a whole, so a missing, added or renamed language fails as
      // much as a changed text.
      EXPECT_EQ(zi_dict::compare(before.get(), written_dict.get()), 0) << what << " tag " << std::hex << signature;
    }
  }
  cmsHPROFILE h = cmsOpenProfileFromMem(written.data(), cmsUInt32Number(written.size()));
  EXPECT_NE(h, nullptr) << what;
  // The check above is not fatal, so the handle is closed only if opening succeeded.
  if (h) cmsCloseProfile(h);
}

TEST(IccWrite, AReadProfileKeepsItsKindLanguagesAndUnknownTags) {
  // A grey display profile with a Lab connection space, a Catalan record
  // without a country, and two tags of types the reader has no value for.
  bytes profile = raw_profile(
      {{vq_icc_sig("desc"), tag_bytes("mluc", mluc_body({{"ca", "\0\0", {0, 'G', 0, 'r', 0, 'i', 0, 's'}},
                                                        {"en", "US", {0, 'G', 0, 'r', 0, 'e', 0, 'y'}}}))},
       {vq_icc_sig("kTRC"), tag_bytes("curv", {0, 0, 0, 1, 0x01, 0xCD})},
       {vq_icc_sig("vcgt"), tag_bytes("vcgt", {0, 0, 0, 1, 0xde, 0xad, 0xbe, 0xef, 1, 2, 3})},
       {vq_icc_sig("meas"), tag_bytes("meas", bytes(28, 7))}});
  // raw_profile leaves these header fields zero, so the class, colour space and connection space
  // are written in by hand.
  for (auto [at, value] : {std::pair<size_t, const char*>{12, "mntr"}, {16, "GRAY"}, {20, "Lab "}})
    std::memcpy(&profile[at], value, 4);
  auto read = profile_of(profile);
  ASSERT_TRUE(read->_valid());
  // The vcgt tag is 19 bytes long, padded to 20 in the file. The re-encoded table must again say
  // 19, or the byte comparison in the helper fails.
  EXPECT_EQ(read->_tag(vq_icc_sig("vcgt"))->_element(), nullptr);
  expect_reencoded_intact(read.get(), "grey");

  // LittleCMS reads the languages back as they were: Catalan without a country.
  bytes written = bytes_of(vq_icc_profile_from_tags(vq_sptr<zi_array>::borrow(read->_tags())).get());
  cmsHPROFILE h = cmsOpenProfileFromMem(written.data(), cmsUInt32Number(written.size()));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
  EXPECT_EQ(cmsGetColorSpace(h), cmsSigGrayData);
  EXPECT_EQ(cmsGetPCS(h), cmsSigLabData);
  auto* mlu = static_cast<cmsMLU*>(cmsReadTag(h, cmsSigProfileDescriptionTag));
  ASSERT_NE(mlu, nullptr);
  std::vector<std::string> codes;
  for (cmsUInt32Number i = 0; i < cmsMLUtranslationsCount(mlu); ++i) {
    // Three zeroed bytes leave room for two letters and a terminator.
    char language[3] = {}, country[3] = {};
    ASSERT_TRUE(cmsMLUtranslationsCodes(mlu, i, language, country));
    // strnlen stops at the first zero byte, so a country of two zero bytes becomes an empty string
    // and the record reads "ca/".
    codes.push_back(std::string(language, strnlen(language, 2)) + "/" + std::string(country, strnlen(country, 2)));
  }
  // Sorting makes the comparison independent of the order in which the records were written.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"ca/", "en/US"}));
  cmsCloseProfile(h);
}

// Real profiles from Debian's icc-profiles-free and colord-data, when installed.
TEST(IccWrite, RealProfilesSurviveReencoding) {
  const std::filesystem::path folder = "/usr/share/color/icc";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no profiles installed in " << folder;
  int checked = 0;
  // One capture spans the whole loop, and it has to be ended before the skip below so that stderr
  // is restored on either path.
  testing::internal::CaptureStderr();  // profile ID complaints of some real files
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string extension = entry.path().extension();
    // Lower-casing lets files ending in .ICC or .ICM take part too.
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (!entry.is_regular_file() || (extension != ".icc" && extension != ".icm")) continue;
    auto read = vq_icc_profile_from_file(str(entry.path().c_str()));
    // Files the reader does not accept are passed over: this test is about writing back what could
    // be read.
    if (!read || !read->_valid()) continue;
    expect_reencoded_intact(read.get(), entry.path());
    ++checked;
  }
  testing::internal::GetCapturedStderr();
  // A folder without one readable profile is reported as skipped, so that an empty run does not
  // look like a pass.
  if (checked == 0) GTEST_SKIP() << "no readable profiles in " << folder;
}

// A profile of hand-made table entries over one block of tag bytes.
bytes profile_over(const std::vector<std::array<uint32_t, 3>>& table, const bytes& block) {
  bytes out(128, 0);
  put32(out, uint32_t(table.size()));
  // The tag bytes start behind the table, at 132 + 12 = 144 for one entry. Table offsets are given
  // relative to this point, and unlike in raw_profile they may overlap freely.
  const uint32_t block_at = 132 + 12 * uint32_t(table.size());
  for (const auto& [signature, offset, size] : table) {
    put32(out, signature);
    put32(out, block_at + offset);
    put32(out, size);
  }
  out.insert(out.end(), block.begin(), block.end());
  bytes size;
  put32(size, uint32_t(out.size()));
  std::copy(size.begin(), size.end(), out.begin());
  std::memcpy(&out[36], "acsp", 4);
  return out;
}

long peak_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux this is in kilobytes and is the highest value so far. It never falls, so a difference
  // shows only growth beyond the earlier peak.
  return usage.ru_maxrss;
}

TEST(IccRead, CraftedRepetitionIsRefusedWithinAFewMegabytes) {
  // About 256 KiB each, decoding to gigabytes if nothing stopped it.
  // Tags starting at every 16th byte of one 128 KiB region of "ui08" headers:
  constexpr uint32_t kRegion = 128 * 1024, kStarts = kRegion / 16, kTags = 8000;
  bytes region(kRegion, 0);
  // Each 16-byte step holds the type signature followed by zeros, so a tag may start at any of
  // these steps and still look well-formed.
  for (uint32_t at = 0; at < kRegion; at += 16) std::memcpy(&region[at], "ui08", 4);
  std::vector<std::array<uint32_t, 3>> overlapping;
  for (uint32_t i = 0; i < kTags; ++i) {
    const uint32_t offset = 16 * (i % kStarts);
    // Each tag runs from its own start to the end of the region. The 8000 sizes add up to about
    // 537 million bytes, although the region has only 131072. Offsets and signatures all differ,
    // so no two entries can share an element.
    overlapping.push_back({vq_icc_sig("ui08") + i, offset, kRegion - offset});
  }
  // "mluc" records that all name one 128 KiB string:
  bytes one_string;
  // 65536 characters make 128 KiB in UTF-16 and 192 KiB in UTF-8. Decoded separately for 10000
  // records that would be nearly 2 GB.
  for (int i = 0; i < 64 * 1024; ++i) one_string.insert(one_string.end(), {0x30, 0x42});  // U+3042: three UTF-8 bytes
  constexpr uint32_t kRecords = 10000;
  bytes mluc;
  put32(mluc, kRecords);
  put32(mluc, 12);
  for (uint32_t i = 0; i < kRecords; ++i) {
    mluc.insert(mluc.end(), {'e', 'n', 'U', 'S'});
    put32(mluc, uint32_t(one_string.size()));
    // The same offset in every record, 16 + 120000 = 120016, just behind the last one.
    put32(mluc, 16 + 12 * kRecords);
  }
  mluc.insert(mluc.end(), one_string.begin(), one_string.end());
  const bytes mluc_tag = tag_bytes("mluc", mluc);

  struct row {
    const char* what;
    bytes profile;
  } rows[] = {
      {"overlapping tags", profile_over(overlapping, region)},
      {"records naming one string", profile_over({{vq_icc_sig("desc"), 0, uint32_t(mluc_tag.size())}}, mluc_tag)},
  };
  for (const row& r : rows) {
    ASSERT_LE(r.profile.size(), 300u * 1024) << r.what;
    // Measured after the input has been built, so the difference covers only what reading adds.
    const long before = peak_kilobytes();
    auto p = profile_of(r.profile);
    EXPECT_FALSE(p->_valid()) << r.what;
    EXPECT_LT(peak_kilobytes() - before, 16 * 1024) << r.what;
  }
  // The same tags without the repetition still read.
  EXPECT_TRUE(profile_of(profile_over({{vq_icc_sig("ui08"), 0, kRegion}}, region))->_valid());
}

TEST(IccWrite, ErrorsAndWarnings) {
  EXPECT_EQ(vq_icc_profile_from_tags(nullptr), nullptr);
  EXPECT_EQ(vq_icc_profile_from_tags(zi_array::create()), nullptr);
  // A parametric curve needs 1, 3, 4, 5 or 7 parameters.
  auto para2 = vq_icc_type_create(vq_icc_sig("para"), value({1.0, 2.0}));
  EXPECT_EQ(vq_icc_profile_from_tags(array({vq_icc_tag_create(vq_icc_sig("rTRC"), para2).get()})), nullptr);

  // Unknown types and missing elements are written empty with a warning.
  auto odd = vq_icc_type_create(vq_icc_sig("odd "), value({1.0}));
  auto xyz = vq_icc_type_create(vq_icc_sig("XYZ "), value({1.0, 1.0, 1.0}));
  testing::internal::CaptureStderr();
  // The temporary tags and the string live until the end of this whole statement, so the plain
  // pointers in the array stay valid during the call.
  auto p = vq_icc_profile_from_tags(array({vq_icc_tag_create(vq_icc_sig("wtpt"), xyz).get(),
                                           vq_icc_tag_create(vq_icc_sig("todd"), odd).get(), str("not a tag").get()}));
  // The signature is printed in hex: "odd " is 6f 64 64 20. The string object, which is no tag at
  // all, is reported as type 0.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: unknown type 6f646420\nwarning: unknown type 00000000\n");
  ASSERT_TRUE(p);
  bytes b = bytes_of(p.get());
  // The table keeps the order of the array, so "todd" is the second entry, at 132 + 12, with its
  // size at +8.
  EXPECT_EQ(get32(&b[132 + 12 + 8]), 0u);  // "todd" has size 0
  EXPECT_EQ(get32(&b[132 + 24]), 0u);      // the non-tag has signature 0
}

TEST(IccWrite, EqualTagsGiveOneObjectAndIdentityCurvesFillShortSets) {
  auto first = vq_icc_profile_from_tags(every_type());
  auto second = vq_icc_profile_from_tags(every_type());
  EXPECT_EQ(first.get(), second.get());

  auto curv = vq_icc_type_create(vq_icc_sig("curv"), value({2.2}));
  // Two B curves are given where three are needed, and no M curves at all.
  auto ab = vq_icc_lutAB_create(array({curv.get(), curv.get()}), nullptr, vq_icc_matrix{});
  auto lut = vq_query<zi_icc_lutAB>(numbers<vq_sptr<zi_object>>(ab->_type_value()).at(0));
  ASSERT_TRUE(lut);
  // The short set is not topped up but replaced as a whole: even its first curve reads 1.0 and not
  // the 2.2 that was passed in.
  for (const auto& set : {lut->_m_curves(), lut->_b_curves()}) {
    ASSERT_EQ(set->_count(), 3u);
    auto c = vq_query<zi_icc_type>(set->_element(0));
    EXPECT_EQ(c->_signature(), vq_icc_sig("curv"));
    EXPECT_EQ(numbers(c->_type_value()), std::vector<float>{1.0f});
    // One identity curve object fills all the places, so the first and the third are the same
    // pointer.
    EXPECT_EQ(set->_items()[0], set->_items()[2]);
  }
  EXPECT_EQ(lut->_a_count(), 3);
  EXPECT_EQ(lut->_b_count(), 3);
}

TEST(IccWrite, WriteFile) {
  auto p = vq_icc_profile_from_tags(every_type());
  std::string path = resource_dir() + "/written.icc";
  ASSERT_EQ(vq_icc_profile_write_file(p.get(), str(path.c_str())), 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The file holds the same bytes as the live profile, so reading it returns that very object.
  EXPECT_EQ(vq_icc_profile_from_file(str(path.c_str())).get(), p.get());
  // A null profile or path is refused with 22, while a path that cannot be opened passes on the
  // system's error code, as the ENOENT check shows.
  EXPECT_EQ(vq_icc_profile_write_file(nullptr, str(path.c_str())), 22);
  EXPECT_EQ(vq_icc_profile_write_file(p.get(), nullptr), 22);
  EXPECT_EQ(vq_icc_profile_write_file(p.get(), str("/nonexistent-dir/x.icc")), ENOENT);
  // An unreadable file gives an invalid object, not null, in the same way as malformed bytes do.
  EXPECT_FALSE(vq_icc_profile_from_file(str("/nonexistent-dir/x.icc"))->_valid());
}

}  // namespace

// ---- built-in and named profiles

namespace builtins {

std::string hex(const uint8_t* b, size_t n) {
  std::string out;
  // Two digits and the terminator that snprintf writes.
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", b[i]);
    out += two;
  }
  return out;
}

// Colorant matrix (RGB to D50 XYZ) as the engine computes it, and the tags' own values.
struct colorants {
  // Stored row by row: the rows are X, Y and Z, the columns red, green and blue, so the green X is
  // at index 1.
  double m[9];
};
colorants from_tags(zi_icc_profile* p) {
  colorants c{};
  const char* names[3] = {"rXYZ", "gXYZ", "bXYZ"};
  for (int col = 0; col < 3; ++col) {
    // value_of wants an array of five characters, but the list holds plain pointers. The cast
    // holds because each name is a literal of four letters and a terminator.
    auto v = numbers<double>(value_of(p, *reinterpret_cast<const char(*)[5]>(names[col])));
    // at() throws if a colorant has fewer than three numbers, so a missing tag ends the test
    // instead of reading out of bounds.
    for (int row = 0; row < 3; ++row) c.m[row * 3 + col] = v.at(row);
  }
  return c;
}

// Finds out such that m * out = in. The caller must pass a matrix whose determinant is not zero,
// since it is used as a divisor.
void solve3(const double m[9], const double in[3], double out[3]) {
  // Cramer's rule is plenty for a well-conditioned 3x3.
  auto det = [](const double a[9]) {
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
  };
  double d = det(m);
  for (int k = 0; k < 3; ++k) {
    double t[9];
    std::copy(m, m + 9, t);
    // Column k is replaced by the right-hand side. The copy is made anew for each k, so earlier
    // replacements do not carry over.
    for (int r = 0; r < 3; ++r) t[r * 3 + k] = in[r];
    out[k] = det(t) / d;
  }
}

}  // namespace builtins

TEST(IccBuiltin, ProfilesAreByteIdenticalAndLittleCmsAgrees) {
  // MD5 of each built-in profile's bytes: a change here changes every
  // picture's colour conversion, so it must be deliberate.
  const char* golden[7] = {"35b234a58f10a67e42653438a4b646b0", "af2e2409ecda72e24567da26ec15af3a",
                           "ea72ab9eb1c7fa16c4290d4b0a044a6c", "e4abaaa30065637c9cae070a2fcc2101",
                           "d7820f8bc810f265d70b093f1f72ef97", "4f9136f798864d385b82a5cf406deef1",
                           "988dcc1b17973603a6c3736ff4efc6c7"};
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    zi_icc_profile* p = vq_icc_profile_builtin(n);
    ASSERT_TRUE(p && p->_valid());
    bytes b = bytes_of(p);
    vq_md5_digest digest = vq_md5(b.data(), b.size());
    EXPECT_EQ(builtins::hex(digest.bytes, 16), golden[n - 1]);

    // The stored ID must equal the one LittleCMS's MD5 gives. lcms_profile_id clears the ID field
    // in its own copy, so the finished bytes can be passed in as they are.
    EXPECT_EQ(bytes(b.begin() + 84, b.begin() + 100), lcms_profile_id(b));
    cmsHPROFILE h = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    ASSERT_NE(h, nullptr);
    // True only if LittleCMS finds the colorants and the three curves it needs to treat the
    // profile as matrix plus curves.
    EXPECT_TRUE(cmsIsMatrixShaper(h));
    cmsProfileID id;
    cmsGetHeaderProfileID(h, id.ID8);
    EXPECT_EQ(bytes(id.ID8, id.ID8 + 16), bytes(b.begin() + 84, b.begin() + 100));
    char description[64] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", description, sizeof description);
    EXPECT_STREQ(description, text(vq_query<zi_dict>(value_of(p, "desc"))->_value_for_key(str("en_US")).get()).c_str());
    // LittleCMS writes the tags it has parsed back to the very same bytes at the
    // same offsets (the three TRCs stay one element). Its header stamps differ, and
    // it records an mluc size without the padding after the last string.
    cmsUInt32Number saved_size = 0;
    // A null buffer asks only for the size; the second call fills a buffer of that length.
    ASSERT_TRUE(cmsSaveProfileToMem(h, nullptr, &saved_size));
    bytes saved(saved_size);
    ASSERT_TRUE(cmsSaveProfileToMem(h, saved.data(), &saved_size));
    ASSERT_EQ(saved.size(), b.size());
    const uint32_t tag_count = get32(&b[128]), tags_start = 132 + 12 * tag_count;
    for (uint32_t i = 0; i < tag_count; ++i) {
      EXPECT_EQ(get32(&saved[132 + 12 * i]), get32(&b[132 + 12 * i])) << "signature of tag " << i;
      // The size at +8 of each entry is left out on purpose, because the mluc size differs as
      // described above.
      EXPECT_EQ(get32(&saved[136 + 12 * i]), get32(&b[136 + 12 * i])) << "offset of tag " << i;
    }
    EXPECT_TRUE(std::equal(b.begin() + tags_start, b.end(), saved.begin() + tags_start)) << "tag data differ";
    cmsCloseProfile(h);
  }
}

TEST(IccBuiltin, LittleCmsTransformsMatchTheEngineMatrices) {
  struct row {
    int from, to;
    // decode turns a channel of the source profile into linear light, and encode turns linear
    // light into a channel of the target. The first row uses the identity for both. In the second,
    // pow would give NaN for a negative number, so the colours must lie inside the target's gamut.
    double (*decode)(double);
    double (*encode)(double);
  } rows[] = {
      {2, 5, [](double v) { return v; }, [](double v) { return v; }},
      {3, 7,
       [](double v) { return v >= 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; },
       [](double v) { return std::pow(v, 1 / 2.6); }},
  };
  // The last colour is below 0.04045 in each channel, so it takes the straight part of the source
  // curve in the second row; the others take the power part.
  const double colours[][3] = {{0.5, 0.5, 0.5}, {0.7, 0.3, 0.2}, {0.2, 0.6, 0.4}, {0.35, 0.4, 0.8}, {0.02, 0.03, 0.01}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
    zi_icc_profile* from = vq_icc_profile_builtin(r.from);
    zi_icc_profile* to = vq_icc_profile_builtin(r.to);
    bytes fb = bytes_of(from), tb = bytes_of(to);
    cmsHPROFILE hf = cmsOpenProfileFromMem(fb.data(), cmsUInt32Number(fb.size()));
    cmsHPROFILE ht = cmsOpenProfileFromMem(tb.data(), cmsUInt32Number(tb.size()));
    // The flags keep LittleCMS from replacing the steps by a shortcut or reusing the previous
    // result, so each colour goes through the profile's own curves and matrices.
    cmsHTRANSFORM t = cmsCreateTransform(hf, TYPE_RGB_DBL, ht, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    auto cf = builtins::from_tags(from), ct = builtins::from_tags(to);
    for (const auto& c : colours) {
      double out[3];
      cmsDoTransform(t, c, out, 1);
      double linear[3], xyz[3] = {}, target[3];
      // The expected result is worked out by hand: decode to linear, multiply by the source matrix
      // to reach XYZ, solve the target matrix for its linear RGB, then encode.
      for (int k = 0; k < 3; ++k) linear[k] = r.decode(c[k]);
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) xyz[i] += cf.m[i * 3 + k] * linear[k];
      builtins::solve3(ct.m, xyz, target);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], r.encode(target[k]), 1e-4) << "channel " << k;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(hf);
    cmsCloseProfile(ht);
  }
}

TEST(IccBuiltin, LinearBt709ProfileFromDefaults) {
  auto p = vq_icc_profile_create_rgb(nullptr, nullptr, nullptr, 99);
  ASSERT_TRUE(p && p->_valid());
  EXPECT_EQ(p->_tag(vq_icc_sig("desc")), nullptr);
  // These are multiples of 1/65536, the step in which the tag stores them: 62289 / 65536 is the
  // first. They can therefore be compared exactly.
  EXPECT_EQ(numbers<double>(value_of(p.get(), "wtpt")), (std::vector<double>{0.9504547119140625, 1.0, 1.08905029296875}));
  EXPECT_EQ(numbers<double>(value_of(p.get(), "bkpt")), (std::vector<double>{0, 0, 0}));

  zi_icc_type* trc = p->_tag(vq_icc_sig("rTRC"))->_element();
  EXPECT_EQ(trc, p->_tag(vq_icc_sig("gTRC"))->_element());
  EXPECT_EQ(trc, p->_tag(vq_icc_sig("bTRC"))->_element());
  EXPECT_EQ(trc->_signature(), vq_icc_sig("para"));
  EXPECT_EQ(numbers(trc->_type_value()), std::vector<float>{1.0f});
  bytes b = bytes_of(p.get());
  uint32_t tags = get32(&b[128]), para_at = 0;
  // The file's own table is searched for the curve's offset. Were the tag missing, para_at would
  // stay 0 and the check below would read the header instead.
  for (uint32_t i = 0; i < tags; ++i)
    if (get32(&b[132 + 12 * i]) == vq_icc_sig("rTRC")) para_at = get32(&b[132 + 12 * i + 4]);
  EXPECT_EQ(b[para_at + 8] << 8 | b[para_at + 9], 0);  // function type 0

  const double pcs_white[3] = {0.964202880859375, 1.0, 0.8249053955078125};
  auto sum = builtins::from_tags(p.get());
  // Full red, green and blue together must give white, so each row sums to the connection space's
  // white. Three numbers, each rounded by up to half a step, allow an error of 1.5 steps.
  for (int row = 0; row < 3; ++row)
    EXPECT_NEAR(sum.m[row * 3] + sum.m[row * 3 + 1] + sum.m[row * 3 + 2], pcs_white[row], 1.5 / 65536);

  // A D65 white is adapted to the connection space's white by a Bradford
  // matrix (the published one assumes a slightly different D50, hence 5e-4).
  const double bradford[9] = {1.0478112, 0.0228866, -0.0501270, 0.0295424, 0.9904844,
                              -0.0170491, -0.0092345, 0.0150436, 0.7521316};
  auto chad = numbers<double>(value_of(p.get(), "chad"));
  ASSERT_EQ(chad.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(chad[i], bradford[i], 5e-4) << i;
  // Turns the chromaticity (x, y) into XYZ with Y = 1: x / y, 1, and (1 - x - y) / y.
  const double d65[3] = {0.3127 / 0.329, 1.0, (1 - 0.3127 - 0.329) / 0.329};
  for (int row = 0; row < 3; ++row)
    EXPECT_NEAR(chad[row * 3] * d65[0] + chad[row * 3 + 1] * d65[1] + chad[row * 3 + 2] * d65[2], pcs_white[row],
                3e-5);

  // The same arguments give the same object.
  EXPECT_EQ(vq_icc_profile_create_rgb(nullptr, nullptr, nullptr, 1).get(), p.get());
  const double two[2] = {1, 2};
  // With a curve given, the count does matter: two parameters fit no function type, so there is no
  // profile.
  EXPECT_EQ(vq_icc_profile_create_rgb(nullptr, nullptr, two, 2), nullptr);
}

TEST(IccBuiltin, WhitePointsAndNames) {
  struct row {
    int number;
    const char* name;
    std::vector<double> wtpt;
  } rows[] = {
      {3, "sRGB IEC61966-2.1", {0.9504547119140625, 1.0, 1.08905029296875}},
      {5, "Academy Color Encoding System", {0.9526519775390625, 1.0, 1.008819580078125}},
      {7, "DCI-P3", {0.89459228515625, 1.0, 0.9544219970703125}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    zi_icc_profile* p = vq_icc_profile_builtin(r.number);
    ASSERT_TRUE(p);
    EXPECT_EQ(p, vq_icc_profile_named(str(r.name)));
    // A second call must return the same object, not build a new one.
    EXPECT_EQ(p, vq_icc_profile_builtin(r.number));
    EXPECT_EQ(numbers<double>(value_of(p, "wtpt")), r.wtpt);
  }
  // The valid numbers are 1 to 7; the neighbours on both sides give null.
  EXPECT_EQ(vq_icc_profile_builtin(0), nullptr);
  EXPECT_EQ(vq_icc_profile_builtin(8), nullptr);
}

TEST(IccNamed, ResourceFilesAreReadOnceAndTraversalIsRefused) {
  const std::string folder = resource_dir() + "/profiles/";
  auto write = [](zi_icc_profile* p, const std::string& path) {
    // The assertion sits in a lambda without a result, so a failure ends only the lambda and not
    // the test.
    ASSERT_EQ(vq_icc_profile_write_file(p, str(path.c_str())), 0);
  };
  write(vq_icc_profile_builtin(6), folder + "Present.icc");
  zi_icc_profile* present = vq_icc_profile_named(str("Present"));
  ASSERT_TRUE(present && present->_valid());
  EXPECT_EQ(present, vq_icc_profile_builtin(6));  // equal bytes, one object

  // A name without a file gives an invalid object instead of null.
  zi_icc_profile* missing = vq_icc_profile_named(str("Late"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->_valid());
  write(vq_icc_profile_builtin(1), folder + "Late.icc");
  // The failure is remembered as well, so a file that arrives after the first look-up of its name
  // is not seen by this process. That is why each test here uses names of its own.
  EXPECT_EQ(vq_icc_profile_named(str("Late")), missing);  // cached, not read again

  // A valid profile just outside the folder must stay out of reach.
  write(vq_icc_profile_builtin(1), resource_dir() + "/Outside.icc");
  // The list covers the empty name, any slash, and two dots even in the middle of a name.
  for (const char* name : {"", "../Outside", "sub/Present", "..", "a..b", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    // Refused names give null, unlike a missing file, so the result shows that the name itself was
    // turned down before any file was read.
    EXPECT_EQ(vq_icc_profile_named(str(name)), nullptr);
  }
  EXPECT_EQ(vq_icc_profile_named(nullptr), nullptr);
}

TEST(IccNamed, ThreadsMissingOneNameTogetherGetOneProfile) {
  zi_icc_profile* source = vq_icc_profile_builtin(4);
  // The name must not have been looked up earlier in this process, or the threads would meet a
  // remembered answer and not race at all.
  ASSERT_EQ(vq_icc_profile_write_file(source, str((resource_dir() + "/profiles/Raced.icc").c_str())), 0);
  // The vector has its full size before the threads start and each one writes only its own slot,
  // so no lock is needed. The results are read after all threads have joined.
  std::vector<zi_icc_profile*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = vq_icc_profile_named(str("Raced")); });
  for (auto& t : threads) t.join();
  // The file's bytes equal a built-in profile, so all threads must end with that object, whichever
  // of them read the file.
  for (zi_icc_profile* p : seen) EXPECT_EQ(p, source);
}

TEST(IccBuiltin, DamagedBuiltinsNeverCrashTheReader) {
  testing::internal::CaptureStderr();
  for (int n = 1; n <= 7; ++n) {
    bytes b = bytes_of(vq_icc_profile_builtin(n));
    // Every shorter length is tried, from nothing up to one byte missing. The results are dropped,
    // because getting through without a crash is the whole check.
    for (size_t cut = 0; cut < b.size(); ++cut) profile_of(bytes(b.begin(), b.begin() + cut));
    for (size_t at = 0; at < b.size(); ++at) {
      bytes changed = b;
      // Flips all eight bits of one byte, so the byte is sure to change whatever it was.
      changed[at] ^= 0xff;
      auto p = profile_of(changed);
      // Damage in tag data can still give a valid profile. Writing its tags again takes the
      // altered values through the writer too.
      if (p->_valid()) vq_icc_profile_from_tags(vq_sptr<zi_array>::borrow(p->_tags()));
    }
  }
  std::string noise = testing::internal::GetCapturedStderr();
  // At least one damaged copy must have got as far as the ID check, which shows that not all of
  // them were turned away at the header or the table.
  EXPECT_NE(noise.find("incorrect profile ID"), std::string::npos);
}
