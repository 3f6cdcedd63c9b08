// Reading and validating ICC profiles against LittleCMS on the same bytes: a
// display-like matrix/TRC profile of about 3 KB and a profile with a large CLUT.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vqbase/vq_icc.h"

namespace {

using bytes = std::vector<uint8_t>;

// Appends the value with its high byte first, the byte order of ICC files: 0x04200000 becomes 04
// 20 00 00.
void put32(bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// Matrix/TRC profile with 512-entry curves (about 3 KB), written by the engine.
bytes display_profile() {
  std::vector<float> curve(512);
  // Dividing by 511 rather than 512 makes the last sample exactly 1, so the curve runs from 0 to
  // 1.
  for (int i = 0; i < 512; ++i) curve[i] = float(std::pow(i / 511.0, 2.2));
  auto trc = vq_icc_type_create(vq_icc_sig("curv"), zi_value::create(vq_type_float32, curve.data(), curve.size()));
  auto xyz = [](double x, double y, double z) {
    double v[3] = {x, y, z};
    return vq_icc_type_create(vq_icc_sig("XYZ "), zi_value::create(vq_type_float64, v, 3));
  };
  vq_sptr<zi_object> name = zi_string::create("Display");
  // detach hands over the reference, so the key must be released by hand once the dictionary is
  // made; the value is only borrowed from name, which still owns it.
  zi_string* key = zi_string::create("en_US").detach();
  zi_object* value = name.get();
  auto desc = vq_icc_type_create(vq_icc_sig("mluc"), zi_dict::create(&key, &value, 1));
  vq_release(key);
  // The three colorants add up to about (0.964, 1.0, 0.825), the D50 white of the profile
  // connection space. The green and blue curves get type objects of their own but share the red
  // curve's value object.
  vq_sptr<zi_icc_tag> tags[] = {
      vq_icc_tag_create(vq_icc_sig("desc"), desc),
      vq_icc_tag_create(vq_icc_sig("wtpt"), xyz(0.9505, 1.0, 1.089)),
      vq_icc_tag_create(vq_icc_sig("rXYZ"), xyz(0.4361, 0.2225, 0.0139)),
      vq_icc_tag_create(vq_icc_sig("gXYZ"), xyz(0.3851, 0.7169, 0.0971)),
      vq_icc_tag_create(vq_icc_sig("bXYZ"), xyz(0.1431, 0.0606, 0.7141)),
      vq_icc_tag_create(vq_icc_sig("rTRC"), trc),
      vq_icc_tag_create(vq_icc_sig("gTRC"), vq_icc_type_create(vq_icc_sig("curv"), vq_sptr<zi_object>::borrow(trc->_type_value()))),
      vq_icc_tag_create(vq_icc_sig("bTRC"), vq_icc_type_create(vq_icc_sig("curv"), vq_sptr<zi_object>::borrow(trc->_type_value()))),
      vq_icc_tag_create(vq_icc_sig("cprt"), vq_icc_type_create(vq_icc_sig("text"), zi_string::create("No copyright"))),
  };
  // These are bare pointers; the tags array keeps the objects alive while the profile is built.
  std::vector<zi_object*> items;
  for (auto& t : tags) items.push_back(t.get());
  auto profile = vq_icc_profile_from_tags(zi_array::create(items.data(), items.size()));
  zi_data* d = profile->_data();
  // Returns a copy, so the result does not depend on the lifetime of the profile object.
  return bytes(d->_bytes(), d->_bytes() + d->_length());
}

// A profile whose A2B0 holds a 33x33x33 CLUT of 16-bit entries, three outputs.
bytes clut_profile() {
  // 33 * 33 * 33 * 3 = 107811 entries take 215622 bytes, which leaves 2 over a multiple of 4. The
  // remainder can serve as the padding because an even byte count leaves only 0 or 2.
  constexpr uint32_t grid = 33, entries = grid * grid * grid * 3, padding = entries * 2 % 4;
  bytes curve;
  // A curve with a count of zero is the identity and takes 12 bytes: signature, reserved word and
  // count.
  put32(curve, vq_icc_sig("curv"));
  put32(curve, 0);
  put32(curve, 0);
  bytes tag;
  put32(tag, vq_icc_sig("mAB "));
  put32(tag, 0);
  tag.insert(tag.end(), {3, 3, 0, 0});
  // Offsets count from the start of the tag. Its header is 32 bytes and three curves take 36, so m
  // is 68, clut is 104 and a is 104 + 20 + 215622 + 2 = 215748. The sections below must be
  // appended in this order and at these sizes.
  uint32_t b = 32, m = b + 36, clut = m + 36, a = clut + 20 + entries * 2 + padding;
  // The zero offset says that there is no matrix.
  for (uint32_t o : {b, 0u, m, clut, a}) put32(tag, o);
  // Three B curves followed by three M curves.
  for (int i = 0; i < 6; ++i) tag.insert(tag.end(), curve.begin(), curve.end());
  // The CLUT header has 16 bytes of grid sizes, of which three inputs use the first three, then
  // the entry width of 2 bytes and three bytes of padding: the 20 counted in a.
  bytes grids(16, 0);
  grids[0] = grids[1] = grids[2] = grid;
  tag.insert(tag.end(), grids.begin(), grids.end());
  tag.insert(tag.end(), {2, 0, 0, 0});
  // Each entry is the low 16 bits of its index, high byte first, so the values start again from 0
  // at entry 65536.
  for (uint32_t i = 0; i < entries; ++i) {
    tag.push_back(uint8_t(i >> 8));
    tag.push_back(uint8_t(i));
  }
  tag.insert(tag.end(), padding, 0);  // the A curves start on a 4-byte boundary
  for (int i = 0; i < 3; ++i) tag.insert(tag.end(), curve.begin(), curve.end());

  bytes out(128, 0);
  put32(out, 1);
  put32(out, vq_icc_sig("A2B0"));
  // The tag data follows the 128-byte header, the 4-byte tag count and one 12-byte table entry:
  // 128 + 4 + 12 = 144.
  put32(out, 144);
  put32(out, uint32_t(tag.size()));
  out.insert(out.end(), tag.begin(), tag.end());
  bytes head;
  // The header is filled in last because it opens with the total size, known only once the tag is
  // in place.
  put32(head, uint32_t(out.size()));
  put32(head, 0);
  put32(head, 0x04200000);
  put32(head, vq_icc_sig("scnr"));
  put32(head, vq_icc_sig("RGB "));
  put32(head, vq_icc_sig("XYZ "));
  std::copy(head.begin(), head.end(), out.begin());
  bytes magic;
  put32(magic, vq_icc_sig("acsp"));
  std::copy(magic.begin(), magic.end(), out.begin() + 36);
  return out;
}

// Each iteration reads new bytes: the flags word, which the profile ID leaves
// out, is changed so that no earlier profile object is reused.
void engine_read(benchmark::State& state, const bytes& source) {
  bytes b = source;
  uint32_t round = 0;
  for (auto _ : state) {
    ++round;
    // The byte order does not matter here, since the word only has to differ from round to round.
    std::memcpy(&b[44], &round, 4);
    auto profile = vq_icc_profile_from_data(vq_data_create(b.data(), b.size(), nullptr));
    if (!profile->_valid()) state.SkipWithError("not valid");
    benchmark::DoNotOptimize(profile.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

// LittleCMS opens lazily: open, then read every tag to compare like with like.
void lcms_read(benchmark::State& state, const bytes& b) {
  for (auto _ : state) {
    // Closing the profile frees the tags read through it, so each pass opens and reads everything
    // afresh.
    cmsHPROFILE h = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    cmsInt32Number n = cmsGetTagCount(h);
    for (cmsInt32Number i = 0; i < n; ++i)
      if (!cmsReadTag(h, cmsGetTagSignature(h, i))) state.SkipWithError("LittleCMS could not read a tag");
    cmsCloseProfile(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

// The profile is built once, before the timed loop, and both libraries are given the output of the
// same builder.
void BM_EngineDisplayProfile(benchmark::State& s) { engine_read(s, display_profile()); }
void BM_LcmsDisplayProfile(benchmark::State& s) { lcms_read(s, display_profile()); }
void BM_EngineClutProfile(benchmark::State& s) { engine_read(s, clut_profile()); }
void BM_LcmsClutProfile(benchmark::State& s) { lcms_read(s, clut_profile()); }
BENCHMARK(BM_EngineDisplayProfile);
BENCHMARK(BM_LcmsDisplayProfile);
BENCHMARK(BM_EngineClutProfile);
BENCHMARK(BM_LcmsClutProfile);

}  // namespace
