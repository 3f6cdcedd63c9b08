// Colour profiles turned into surface-shader stages.
#include "vqbase/vq_profile_stages.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_pixbuf.h"
#include "vqbase/vq_sampler.h"

namespace {

// Turns a colour profile into an ordered array of shader stages, either from device values through
// the profile's curves and matrix, or back again through the inverse matrix and inverse curves.
// Curves are found by tag and read as floats; their type and the count of their numbers then
// choose a parametric, line or table stage. A stage that comes out null is left out of the array.
// Sampled curves pass through two lists of recent results, keyed by content and each guarded by
// its own lock. A profile without usable curves gives a warning and a null array.
constexpr uint32_t kCurv = vq_icc_sig("curv");
constexpr uint32_t kPara = vq_icc_sig("para");
// Points of the table that inverts a sampled curve.
constexpr uint32_t kInverseTablePoints = 4096;

// Indexed by how many numbers the curve has. A null entry marks a count with no stage, and three
// numbers share the four-number function with icc_c set to 0.
const char* const kParametric[8] = {nullptr, "parametric_curve_1", nullptr, "parametric_curve_4",
                                    "parametric_curve_4", "parametric_curve_5", nullptr, "parametric_curve_7"};

// Gives null for a null profile or a missing tag; value_of and floats_of carry that on as a null
// value and an empty vector, so callers need to check only once.
zi_icc_type* type_of(const zi_icc_profile* profile, uint32_t signature) {
  zi_icc_tag* tag = profile ? profile->_tag(signature) : nullptr;
  return tag ? tag->_element() : nullptr;
}

vq_sptr<zi_value> value_of(const zi_icc_type* type) {
  return type ? vq_query<zi_value>(vq_sptr<zi_object>::borrow(type->_type_value())) : nullptr;
}

std::vector<float> floats_of(const vq_sptr<zi_value>& v) {
  std::vector<float> out(v ? v->_count() : 0);
  if (!out.empty()) zi_value::copy_values(v.get(), vq_type_float32, 0, out.data(), out.size());
  return out;
}

// A profile's numbers stay for the picture's life: written into its program.
vq_sptr<zi_shader> stage(const char* function, const vq_sptr<zi_dict>& uniforms) {
  return zi_shader::create_fixed("vq_default", function, uniforms);
}

// The merge gives a new dictionary with the channel index beside the curve's own numbers; without
// uniforms the channel stands alone.
vq_sptr<zi_dict> with_channel(const vq_sptr<zi_dict>& uniforms, int32_t channel) {
  const vq_sptr<zi_dict> c = vq_dict_of({{zi_string::create("channel"), vq_value_of<int32_t>({channel})}});
  return uniforms ? uniforms->_merge(c) : c;
}

// The function name with "_c" for one channel and "inv_" for the inverse.
std::string function_name(const char* base, int32_t channel, bool inverse) {
  // A negative channel means one curve for all channels. For example, "parametric_curve_4" with
  // channel 1 and inverse set becomes "inv_parametric_curve_4_c".
  return std::string(inverse ? "inv_" : "") + base + (channel >= 0 ? "_c" : "");
}

vq_sptr<zi_dict> parametric_curve_uniforms(const std::vector<float>& v, size_t n) {
  static const char* const kNames[7] = {"icc_g", "icc_a", "icc_b", "icc_c", "icc_d", "icc_e", "icc_f"};
  size_t count = 0;
  // Three numbers still fill four uniforms: the fourth, icc_c, lies past the end of v and is
  // written as 0 below.
  if (n == 1) count = 1;
  else if (n == 3 || n == 4) count = 4;
  else if (n == 5) count = 5;
  else if (n == 7) count = 7;
  else return {};
  // These vectors own the keys and values, while k and o hold bare pointers to them, so they must
  // live until the dictionary is created.
  std::vector<vq_sptr<zi_string>> keys;
  std::vector<vq_sptr<zi_value>> values;
  vq_borrowed_items<zi_string> k(count);
  vq_borrowed_items<zi_object> o(count);
  for (size_t i = 0; i < count; ++i) {
    keys.push_back(zi_string::create(kNames[i]));
    values.push_back(vq_value_of<float>({i < v.size() ? v[i] : 0.f}));
    k[i] = keys.back().get();
    o[i] = values.back().get();
  }
  return zi_dict::create(k.data(), o.data(), count);
}

// Where the inverse of a split curve changes piece: the forward curve at d,
// in float as the shader would work it out.
vq_sptr<zi_dict> with_split_value(const vq_sptr<zi_dict>& uniforms, const std::vector<float>& v) {
  // Needs five or seven numbers, as the caller checks; with five, e is 0. For g 2, a 1, b 0 and d
  // 0.5 the split value is 0.25.
  const float g = v[0], a = v[1], b = v[2], d = v[4], e = v.size() == 7 ? v[5] : 0.f;
  // A negative base raised to a fractional power would be NaN, so it stops at 0.
  const float base = std::max(a * d + b, 0.f);
  const float t = std::pow(base, g) + e;
  const vq_sptr<zi_dict> split = vq_dict_of({{zi_string::create("icc_t"), vq_value_of<float>({t})}});
  return uniforms ? uniforms->_merge(split) : split;
}

vq_sptr<zi_shader> parametric_curve_stage(const std::vector<float>& v, int32_t channel, bool inverse) {
  const size_t n = v.size();
  // The size test comes first because it keeps the index inside the eight entries. Counts 0, 2 and
  // 6 end here too.
  if (n >= 8 || !kParametric[n]) return {};
  vq_sptr<zi_dict> u = parametric_curve_uniforms(v, n);
  // Only these two forms have separate pieces below and above d, so only their inverses need to
  // know where the pieces meet.
  if (inverse && (n == 5 || n == 7)) u = with_split_value(u, v);
  if (channel >= 0) u = with_channel(u, channel);
  return stage(function_name(kParametric[n], channel, inverse).c_str(), u);
}

vq_sptr<zi_shader> line_stage(float lo, float hi, int32_t channel) {
  // A line from 0 to 1 changes nothing, so it costs no stage.
  if (lo == 0 && hi == 1) return {};
  vq_sptr<zi_dict> u = vq_dict_of({{zi_string::create("hi"), vq_value_of<float>({hi})},
                                   {zi_string::create("lo"), vq_value_of<float>({lo})}});
  if (channel >= 0) u = with_channel(u, channel);
  return stage(channel >= 0 ? "point_curve_2_c" : "point_curve_2", u);
}

// A curve table as a one-row float texture.
vq_sptr<zi_shader> make_table_stage(const std::vector<float>& table, int32_t channel) {
  const uint32_t n = uint32_t(table.size());
  const uint64_t format = vq_pixel_format(vq_type_float32, 7, 0);
  // The table is a single row of n floats; 4096 points make a row of 16384 bytes.
  const vq_pixbuf b{reinterpret_cast<uint8_t*>(const_cast<float*>(table.data())), n * sizeof(float), format, 0, 0, n, 1};
  const vq_sptr<zi_pbo> pbo = vq_pbo_from_buffer(&b, nullptr);
  const vq_sptr<zi_image> image = vq_image_from_pbo(pbo.get());
  const vq_sptr<zi_sampler> sampler = vq_sampler_create(image.get(), {0, 0}, {n, 1}, format, 1, 1, 0, 0);
  if (!sampler) return {};
  vq_sptr<zi_dict> u = vq_dict_of({{zi_string::create("icc_curv"), vq_object_value(sampler)},
                                   {zi_string::create("n"), vq_value_of<int32_t>({int32_t(n)})}});
  if (channel >= 0) u = with_channel(u, channel);
  return stage(channel >= 0 ? "point_curve_c" : "point_curve", u);
}

// Buffers are not unique by content: the stages of recent tables are kept, so
// converting a profile again reuses its stages, material and program.
vq_sptr<zi_shader> table_stage(const std::vector<float>& table, int32_t channel) {
  // The lock is held while a stage is made, so two threads asking for the same table build it
  // once. The channel is part of the key because it is written into the stage's uniforms.
  static std::mutex lock;
  static std::list<std::pair<std::pair<std::vector<float>, int32_t>, vq_sptr<zi_shader>>> recent;
  std::lock_guard<std::mutex> guard(lock);
  for (auto it = recent.begin(); it != recent.end(); ++it)
    if (it->first.second == channel && it->first.first == table) {
      // Splicing moves the entry to the front without invalidating the iterator, so the back of
      // the list is the least recently used and is what gets dropped past 32.
      recent.splice(recent.begin(), recent, it);
      return it->second;
    }
  vq_sptr<zi_shader> made = make_table_stage(table, channel);
  recent.emplace_front(std::make_pair(table, channel), made);
  if (recent.size() > 32) recent.pop_back();
  return made;
}

// A 'curv' is read by its count: one value is a gamma, two are the ends of a line, and more are
// samples for a table. An empty one, or an unknown type, gives no stage and no warning.
vq_sptr<zi_shader> curve_stage(const zi_icc_type* t, int32_t channel) {
  if (!t) return {};
  const std::vector<float> v = floats_of(value_of(t));
  if (t->_signature() == kPara) return parametric_curve_stage(v, channel, false);
  if (t->_signature() != kCurv || v.empty()) return {};
  if (v.size() == 1) return parametric_curve_stage(v, channel, false);
  if (v.size() == 2) return line_stage(v[0], v[1], channel);
  return table_stage(v, channel);
}

// The table of x for evenly spaced y of a monotonic piecewise-linear curve;
// empty when the curve turns back.
std::vector<float> inverse_table(const std::vector<float>& curve) {
  // The curve must not be empty. A flat one counts as rising, and equal neighbours are accepted in
  // either direction.
  const bool rising = curve.back() >= curve.front();
  for (size_t i = 1; i < curve.size(); ++i)
    if (rising ? curve[i] < curve[i - 1] : curve[i] > curve[i - 1]) return {};
  const size_t last = curve.size() - 1;
  std::vector<float> out(kInverseTablePoints);
  for (uint32_t k = 0; k < kInverseTablePoints; ++k) {
    // Dividing by one less than the number of points makes the last entry stand for exactly 1.
    const double y = double(k) / (kInverseTablePoints - 1);
    // First segment whose far end reaches y; y outside the curve's range clamps.
    size_t lo = 0, hi = last;
    auto reached = [&](size_t i) { return rising ? curve[i] >= y : curve[i] <= y; };
    if (!reached(last)) {
      out[k] = rising ? 1.f : 0.f;
      continue;
    }
    // Finds the lowest index that reaches y, which works only because the curve was checked to be
    // monotonic. On a flat run this is the first sample of the run.
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (reached(mid)) hi = mid; else lo = mid + 1;
    }
    // The first sample already reaches y, so there is no segment before it to interpolate in.
    if (lo == 0) {
      out[k] = 0.f;
      continue;
    }
    const double y0 = curve[lo - 1], y1 = curve[lo];
    const double f = y1 != y0 ? (y - y0) / (y1 - y0) : 0.0;
    // For the curve 0, 0.25, 1 and a y of 0.6, lo is 2 and f is 0.35 / 0.75, about 0.467, so x is
    // 1.467 / 2, about 0.733.
    out[k] = float((double(lo - 1) + f) / double(last));
  }
  return out;
}

// Inverse tables are costly to build: the last few are kept by curve content.
std::vector<float> cached_inverse_table(const std::vector<float>& curve) {
  static std::mutex lock;
  static std::list<std::pair<std::vector<float>, std::vector<float>>> recent;
  std::lock_guard<std::mutex> guard(lock);
  for (auto it = recent.begin(); it != recent.end(); ++it)
    if (it->first == curve) {
      recent.splice(recent.begin(), recent, it);
      return it->second;
    }
  // An empty result is kept as well, so a curve that turns back is not examined again while it
  // stays in the list.
  std::vector<float> table = inverse_table(curve);
  recent.emplace_front(curve, table);
  if (recent.size() > 16) recent.pop_back();
  return table;
}

void unsupported_curve() { vq_warning("image_ops: Unsupported curve type"); }

// Parametric curves invert in the shader; a one-value 'curv' is a gamma and a
// monotonic sampled one inverts through a table.
vq_sptr<zi_shader> inverse_curve_stage(const zi_icc_type* t, int32_t channel) {
  if (!t) {
    unsupported_curve();
    return {};
  }
  const std::vector<float> v = floats_of(value_of(t));
  if (t->_signature() == kPara) return parametric_curve_stage(v, channel, true);
  if (t->_signature() == kCurv && v.size() == 1) return parametric_curve_stage(v, channel, true);
  if (t->_signature() == kCurv && v.size() == 2 && v[0] != v[1]) {
    // Solves the line for x, giving its values at y = 0 and y = 1. Ends of 0.25 and 0.75 give a
    // scale of 2 and a line from -0.5 to 1.5. Equal ends have no inverse and fall through to the
    // warning.
    const float scale = 1.f / (v[1] - v[0]);
    return line_stage(-v[0] * scale, (1 - v[0]) * scale, channel);
  }
  if (t->_signature() == kCurv && v.size() > 2) {
    const std::vector<float> table = cached_inverse_table(v);
    if (!table.empty()) return table_stage(table, channel);
  }
  unsupported_curve();
  return {};
}

using curve_fn = vq_sptr<zi_shader> (*)(const zi_icc_type*, int32_t);

void append_curve_set(std::vector<vq_sptr<zi_object>>& out, const std::vector<const zi_icc_type*>& curves,
                      curve_fn make) {
  // Three curves go to channels 0, 1 and 2 by position. With any other count only the first is
  // used, for all channels at once.
  if (curves.size() == 3) {
    for (int32_t c = 0; c < 3; ++c)
      if (vq_sptr<zi_shader> s = make(curves[size_t(c)], c)) out.push_back(s);
    return;
  }
  if (vq_sptr<zi_shader> s = make(curves.empty() ? nullptr : curves[0], -1)) out.push_back(s);
}

// The result holds bare pointers without references, so the array must outlive it. Elements keep
// their order, since append_curve_set takes the channel from the position.
std::vector<const zi_icc_type*> types_of(const vq_sptr<zi_array>& curves) {
  std::vector<const zi_icc_type*> out;
  for (uint64_t i = 0; curves && i < curves->_count(); ++i)
    out.push_back(vq_query<zi_icc_type>(curves->_element(i)).get());
  return out;
}

void colorant_matrix(const zi_icc_profile* p, double m[9]) {
  const zi_icc_type* rgb[3] = {type_of(p, vq_icc_sig("rXYZ")), type_of(p, vq_icc_sig("gXYZ")),
                               type_of(p, vq_icc_sig("bXYZ"))};
  // The identity stays when any colorant is missing, as in a grey profile, so the matrix stage
  // then leaves colours as they are.
  vq_matrix_identity(m, 3);
  if (!rgb[0] || !rgb[1] || !rgb[2]) return;
  for (int c = 0; c < 3; ++c) {
    float xyz[3] = {0, 0, 0};
    zi_value::copy_values(value_of(rgb[c]).get(), vq_type_float32, 0, xyz, 3);
    // Each colorant fills one column: green's second number lands in m[4].
    for (int r = 0; r < 3; ++r) m[3 * r + c] = xyz[r];
  }
}

vq_sptr<zi_shader> matrix33_stage(const double m[9]) {
  float f[9];
  vq_matrix_to_float(m, 3, f, 3);
  return stage("mult_matrix33", vq_dict_of({{zi_string::create("mat"), zi_value::create(vq_type_float32, f, 9)}}));
}

// The tone curves a matrix/TRC or grey profile uses: three, one, or none.
std::vector<const zi_icc_type*> tone_curves(const zi_icc_profile* p) {
  static constexpr uint32_t kSets[2][3] = {{vq_icc_sig("aarg"), vq_icc_sig("aagg"), vq_icc_sig("aabg")},
                                           {vq_icc_sig("rTRC"), vq_icc_sig("gTRC"), vq_icc_sig("bTRC")}};
  // A set counts only when all three of its tags are present; otherwise the next set is tried, and
  // the single grey curve comes last.
  for (const auto& names : kSets) {
    std::vector<const zi_icc_type*> set;
    for (uint32_t sig : names)
      if (const zi_icc_type* t = type_of(p, sig)) set.push_back(t);
    if (set.size() == 3) return set;
  }
  if (const zi_icc_type* k = type_of(p, vq_icc_sig("kTRC"))) return {k};
  return {};
}

vq_sptr<zi_array> unsupported_profile() {
  vq_warning("image_ops: Unsupported color profile\n");
  return {};
}

vq_sptr<zi_shader> lut_matrix_stage(const vq_icc_matrix& m) {
  const float* e = m.m;
  // Each group of three numbers is padded with a 0, which moves the last three, e[9] to e[11], to
  // places 12 to 14.
  const float mat[16] = {e[0], e[1], e[2], 0, e[3], e[4], e[5], 0, e[6], e[7], e[8], 0, e[9], e[10], e[11], 0};
  return stage("mult_matrix44", vq_dict_of({{zi_string::create("mat"), zi_value::create(vq_type_float32, mat, 16)}}));
}

}  // namespace

vq_sptr<zi_array> profile_input_stages(const zi_icc_profile* profile) {
  std::vector<vq_sptr<zi_object>> out;
  // An 'A2B1' that is not a lutAtoB would give an all-zero matrix (every colour
  // black): it is taken as absent.
  const vq_sptr<zi_value> a2b1 = value_of(type_of(profile, vq_icc_sig("A2B1")));
  if (vq_sptr<zi_icc_lutAB> lut = a2b1 ? vq_value_object<zi_icc_lutAB>(a2b1) : nullptr) {
    // The order of stages is the order of drawing: A curves, M curves, matrix, B curves. Empty
    // curve sets are skipped but the matrix is always added, and the profile's tone curves are not
    // consulted on this path.
    for (const vq_sptr<zi_array>& curves : {lut->_a_curves(), lut->_m_curves()})
      if (curves && curves->_count()) append_curve_set(out, types_of(curves), &curve_stage);
    out.push_back(lut_matrix_stage(lut->_matrix()));
    if (vq_sptr<zi_array> b = lut->_b_curves(); b && b->_count()) append_curve_set(out, types_of(b), &curve_stage);
    return vq_array_from(out);
  }
  const std::vector<const zi_icc_type*> curves = tone_curves(profile);
  if (curves.empty()) return unsupported_profile();
  double m[9];
  colorant_matrix(profile, m);
  // The curves must come before the matrix, which mixes channels and is meant for linear values.
  append_curve_set(out, curves, &curve_stage);
  out.push_back(matrix33_stage(m));
  return vq_array_from(out);
}

// Uses only the tone curves and colorants, so a profile that has just an 'A2B1' works as input but
// gives a warning and null here.
vq_sptr<zi_array> profile_output_stages(const zi_icc_profile* profile) {
  const std::vector<const zi_icc_type*> curves = tone_curves(profile);
  if (curves.empty()) return unsupported_profile();
  double m[9];
  colorant_matrix(profile, m);
  vq_matrix_invert(m, 3);
  // The input order reversed: the inverse matrix first yields linear channels, which the inverse
  // curves then encode.
  std::vector<vq_sptr<zi_object>> out{matrix33_stage(m)};
  append_curve_set(out, curves, &inverse_curve_stage);
  return vq_array_from(out);
}
