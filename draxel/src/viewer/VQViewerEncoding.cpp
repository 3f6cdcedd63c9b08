// Reading the video profile's output stages into the viewer's encoding.
#include "viewer/VQViewerEncoding.h"

#include "kit/VQVideoEncoding.h"

#include "vqbase/vq_profile_stages.h"

#include <cstring>
#include <string>
#include <optional>

namespace {
using Stage = vq_sptr<zi_shader>;

// Dereferences the stage unchecked, so callers test it first, usually through named(). A stage
// without a uniforms dictionary gives null.
vq_sptr<zi_value> uniform(const Stage &stage, const char *name) {
  const vq_sptr<zi_dict> &uniforms = stage->uniforms();
  return uniforms ? uniforms->value_as<zi_value>(zi_string::create(name)) : nullptr;
}

// A missing or empty uniform gives `absent`; only element 0 is read.
float number(const Stage &stage, const char *name, float absent) {
  const vq_sptr<zi_value> v = uniform(stage, name);
  return v && v->_count() ? v->element_as<float>(0) : absent;
}

bool named(const Stage &stage, const char *function) {
  return stage && stage->func() && std::strcmp(stage->func()->_characters(), function) == 0;
}

// One channel's inverse parametric curve of type 1, 5 or 7, in the general form.
bool readCurve(const Stage &stage, bool perChannel, VQViewerEncoding &out, int channel) {
  // Curves meant for a single channel carry "_c" at the end of their function name, as in
  // inv_parametric_curve_5_c.
  const std::string suffix = perChannel ? "_c" : "";
  const bool power = named(stage, ("inv_parametric_curve_1" + suffix).c_str());
  if (!power && !named(stage, ("inv_parametric_curve_5" + suffix).c_str()) &&
      !named(stage, ("inv_parametric_curve_7" + suffix).c_str()))
    return false;
  // Type 1 is a plain power, so a is 1 and t is 0: with g = 2 and no offsets, 0.25 encodes to
  // 0.25^0.5 = 0.5.
  const float g = number(stage, "icc_g", 0), a = power ? 1.f : number(stage, "icc_a", 0);
  // The engine's curve gives 0 for these; not worth a form of their own.
  if (g == 0 || a == 0) return false;
  const float c = number(stage, "icc_c", 0);
  const auto at = size_t(channel);
  out.a[at] = a;
  out.b[at] = number(stage, "icc_b", 0);
  out.e[at] = number(stage, "icc_e", 0);
  out.f[at] = number(stage, "icc_f", 0);
  // A zero slope cannot be inverted; 0 here makes the part below t a constant 0.
  out.invC[at] = c != 0 ? 1.f / c : 0.f;
  out.invG[at] = 1.f / g;
  out.t[at] = power ? 0.f : number(stage, "icc_t", 0);
  return true;
}

std::optional<VQViewerEncoding> readEncoding(const vq_sptr<zi_array> &stages) {
  // Two stages are a matrix and one curve shared by the channels; four are a matrix and a curve
  // per channel.
  if (!stages || (stages->_count() != 2 && stages->_count() != 4)) return {};
  const auto at = [&](uint64_t i) { return vq_query<zi_shader>(stages->_element(i)); };
  VQViewerEncoding out{};
  const Stage matrix = at(0);
  const vq_sptr<zi_value> m = named(matrix, "mult_matrix33") ? uniform(matrix, "mat") : nullptr;
  if (!m || m->_count() != 9) return {};
  zi_value::copy_values(m.get(), vq_type_float32, 0, out.matrix.data(), 9);
  if (stages->_count() == 2) {
    if (!readCurve(at(1), false, out, 0)) return {};
    for (auto *field : {&out.a, &out.b, &out.e, &out.f, &out.invC, &out.invG, &out.t})
      (*field)[1] = (*field)[2] = (*field)[0];
    return out;
  }
  for (int channel = 0; channel < 3; ++channel) {
    const Stage curve = at(uint64_t(channel) + 1);
    // The curves must come in channel order 0, 1, 2. A stage without a channel reads as -1 and is
    // refused.
    if (!curve || int(number(curve, "channel", -1)) != channel || !readCurve(curve, true, out, channel)) return {};
  }
  return out;
}
} // namespace

const VQViewerEncoding *VQVideoEncodingInViewer() {
  // Read once, on the first call, and kept: later calls return the same pointer or null, whatever
  // the profile is by then.
  static const std::optional<VQViewerEncoding> encoding = readEncoding(profile_output_stages(VQVideoProfile()));
  return encoding ? &*encoding : nullptr;
}
