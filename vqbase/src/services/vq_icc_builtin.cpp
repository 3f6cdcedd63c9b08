// Matrix/TRC RGB profiles made from chromaticities, the seven built-in colour
// spaces, and profiles looked up by name (built-in, else a resource file).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vqbase/vq_color_science.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_matrix.h"

namespace {

// The connection space's white: the D50 illuminant of the header as x, y.
constexpr double kPcsWhiteX = 0.34570292198022834;
// Both values come from the header white 63190, 65536, 54061 that encode() writes: the sum is
// 182787, so x is 63190 / 182787 (about 0.345703) and y is 65536 / 182787 (about 0.358538). Change
// them together with the header, or colorants are adapted to a different white than the profile
// declares.
constexpr double kPcsWhiteY = 0.3585375327567059;

constexpr double kBt709Primaries[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};

// Primaries run red, green, blue, white, each as x then y. The count tells how many parameters are
// meant; a one-parameter row leaves the other four at zero, and those must not reach the curve.
struct builtin {
  const char* name;
  double primaries[8];
  double parameters[5];
  uint64_t count;
};

// Row order is part of the interface: vq_icc_profile_builtin() turns number n into row n - 1. The
// names are also the cache keys, so they must stay distinct.
const builtin kBuiltins[7] = {
    {"ITU-R BT.709",
     {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329},
     {2.2222222222222223, 0.9099181073703367, 0.09008189262966333, 0.2222222222222222, 0.081},
     5},
    {"ITU-R BT.709 Linear", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329}, {1.0}, 1},
    {"sRGB IEC61966-2.1",
     {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329},
     {2.4, 0.9478672985781991, 0.05213270142180095, 0.07739938080495357, 0.04045},
     5},
    {"ITU-R BT.2020",
     {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.329},
     {2.2222222222222223, 0.9096697898662786, 0.09033021013372146, 0.2222222222222222, 0.0811},
     5},
    {"Academy Color Encoding System", {0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.077, 0.32168, 0.33767}, {1.0}, 1},
    {"Adobe RGB 1998", {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.329}, {2.19921875}, 1},
    {"DCI-P3", {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.314, 0.351}, {2.6}, 1},
};

vq_sptr<zi_value> doubles(const double* v, unsigned long n) { return zi_value::create(vq_type_float64, v, n); }

vq_sptr<zi_icc_tag> tag(const char (&signature)[5], const vq_sptr<zi_icc_type>& element) {
  return vq_icc_tag_create(vq_icc_sig(signature), element);
}

vq_sptr<zi_icc_type> xyz(const double* v) { return vq_icc_type_create(vq_icc_sig("XYZ "), doubles(v, 3)); }

// An "mluc" element of one English text.
vq_sptr<zi_icc_type> english(const vq_sptr<zi_string>& text) {
  static const vq_sptr<zi_string>& en_us = *new vq_sptr<zi_string>(zi_string::create("en_US"));
  vq_sptr<zi_object> value = text;
  zi_string* key = en_us.get();
  zi_object* item = value.get();
  return vq_icc_type_create(vq_icc_sig("mluc"), zi_dict::create(&key, &item, 1));
}

// Elements every made profile shares, made once and never destroyed.
const vq_sptr<zi_icc_type>& black_point() {
  static const vq_sptr<zi_icc_type>& element = *[] {
    const double zero[3] = {0, 0, 0};
    return new vq_sptr<zi_icc_type>(xyz(zero));
  }();
  return element;
}

const vq_sptr<zi_icc_type>& rights_notice() {
  static const vq_sptr<zi_icc_type>& element = *new vq_sptr<zi_icc_type>(
      english(zi_string::create("Copyright Velmora contributors. No restrictions on use.")));
  return element;
}

// Rounds to the 1/65536 steps of the ICC fixed-point format, so the value survives encoding
// unchanged: 0.3127 / 0.329 is about 0.950456 and becomes 62289 / 65536.
double fixed16(double v) { return double(std::lrint(v * 65536.0)) / 65536.0; }

// The lock guards the names pointer, which is swapped when a file profile is added. The prefix and
// suffix are set before the cache is published and not changed afterwards, so they are read
// without it.
struct name_cache {
  uint32_t lock = 0;
  zi_dict* names = nullptr;  // one reference, replaced whole when it grows
  zi_icc_profile* builtins[7] = {};
  std::string prefix;
  std::string suffix = ".icc";
};

// A non-empty VQ_RESOURCE_DIR wins over the host path. With /opt/res the prefix is
// /opt/res/profiles/, and the closing slash lets a bare name be appended. cache() stores the
// result, so later changes to the variable have no effect.
std::string resource_prefix() {
  if (const char* dir = std::getenv("VQ_RESOURCE_DIR"); dir && *dir) return std::string(dir) + "/profiles/";
  const char* base = vq_host_getpath(0);
  return std::string(base ? base : "") + "/Resources/profiles/";
}

name_cache& cache() {
  // The static initialiser runs once, even with concurrent first callers. Nothing inside it may
  // look a profile up by name, because that would re-enter cache() during its own initialisation;
  // hence the direct calls to vq_icc_profile_create_rgb().
  static name_cache* const made = [] {
    auto* c = new name_cache;  // never destroyed
    zi_string* keys[7];
    zi_object* values[7];
    for (int i = 0; i < 7; ++i) {
      vq_sptr<zi_string> name = zi_string::create(kBuiltins[i].name);
      vq_sptr<zi_icc_profile> profile = vq_icc_profile_create_rgb(name, kBuiltins[i].primaries,
                                                                  kBuiltins[i].parameters, kBuiltins[i].count);
      keys[i] = name.detach();
      values[i] = c->builtins[i] = profile.detach();
    }
    c->names = zi_dict::create(keys, values, 7).detach();
    c->prefix = resource_prefix();
    return c;
  }();
  return *made;
}

// A name that stays inside the resource folder.
bool is_plain_name(const vq_sptr<zi_string>& name) {
  const char* text = name->_characters();
  uint64_t length = name->_length();
  // Comparing strlen with the stored length rejects an embedded NUL, which would otherwise make
  // the dictionary key differ from the file name actually opened.
  return length != 0 && std::strlen(text) == length && !std::strchr(text, '/') && !std::strstr(text, "..");
}

}  // namespace

vq_sptr<zi_icc_profile> vq_icc_profile_create_rgb(const vq_sptr<zi_string>& description, const double* primaries,
                                                  const double* parameters, uint64_t count) {
  static const double one = 1.0;
  if (!primaries) primaries = kBt709Primaries;
  // Without parameters the curve is a gamma of 1.0, and the caller's count is overwritten because
  // it describes an array that does not exist.
  if (!parameters) {
    parameters = &one;
    count = 1;
  }
  double to_xyz[9], adapt[9], colorants[9];
  const double* p = primaries;
  vq_rgb_to_xyz_matrix(nullptr, to_xyz, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  vq_white_point_adaptation(nullptr, adapt, vq_adaptation_bradford, {p[6], p[7]}, {kPcsWhiteX, kPcsWhiteY});
  // The colorants are stored relative to D50, so the adaptation is folded into them; the same
  // matrix is kept for the chad tag, which lets a consumer undo it.
  vq_matrix_mul(colorants, 3, adapt, to_xyz);

  const double wx = primaries[6], wy = primaries[7];
  // This is the colour space's own white before adaptation, scaled to Y = 1 from its x, y.
  const double white[3] = {fixed16(wx / wy), 1.0, fixed16((1 - wx - wy) / wy)};
  double columns[3][3];
  // The matrix is stored by rows, while each colorant is a column: red takes elements 0, 3 and 6.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) columns[c][r] = colorants[r * 3 + c];
  vq_sptr<zi_icc_type> curve = vq_icc_type_create(vq_icc_sig("para"), doubles(parameters, count));

  // The description stands last so that a null one can be dropped simply by passing 10 items
  // instead of 11. The three curve tags hold the same element.
  vq_sptr<zi_icc_tag> tags[11] = {
      tag("wtpt", xyz(white)),
      tag("bkpt", black_point()),
      tag("rXYZ", xyz(columns[0])),
      tag("gXYZ", xyz(columns[1])),
      tag("bXYZ", xyz(columns[2])),
      tag("rTRC", curve),
      tag("gTRC", curve),
      tag("bTRC", curve),
      tag("chad", vq_icc_type_create(vq_icc_sig("sf32"), doubles(adapt, 9))),
      tag("cprt", rights_notice()),
      description ? tag("desc", english(description)) : nullptr,
  };
  zi_object* items[11];
  for (int i = 0; i < 11; ++i) items[i] = tags[i].get();
  return vq_icc_profile_from_tags(zi_array::create(items, description ? 11 : 10));
}

zi_icc_profile* vq_icc_profile_builtin(int32_t number) {
  if (number < 1 || number > 7) return nullptr;
  static const vq_sptr<zi_string>* names = [] {
    auto* made = new vq_sptr<zi_string>[7];  // never destroyed
    for (int i = 0; i < 7; ++i) made[i] = zi_string::create(kBuiltins[i].name);
    return made;
  }();
  // Going through the cache makes repeated calls return the same object; number 3 gives the sRGB
  // profile.
  return vq_icc_profile_named(names[number - 1]);
}

// The result is a borrowed pointer kept alive by the cache, whose entries are added but not
// removed here. Callers must not release it.
zi_icc_profile* vq_icc_profile_named(const vq_sptr<zi_string>& name) {
  if (!name || !is_plain_name(name)) return nullptr;
  name_cache& c = cache();

  __vq_sync_lock_read(&c.lock);
  // Only picking up the current dictionary needs the lock. A grown dictionary replaces the old one
  // instead of changing it, so the search can run unlocked.
  vq_sptr<zi_dict> names = vq_sptr<zi_dict>::borrow(c.names);
  __vq_sync_unlock_read(&c.lock);
  if (auto hit = names->value_as<zi_icc_profile>(name)) return hit.get();

  vq_sptr<zi_icc_profile> read =
      vq_icc_profile_from_file(zi_string::create((c.prefix + name->_characters() + c.suffix).c_str()));
  // A failed read is not remembered, so the next request for that name tries the file again.
  if (!read) return nullptr;

  __vq_sync_lock_write(&c.lock);
  // Another thread may have added this name while the file was being read without the lock.
  // Looking again keeps its profile, so all callers get one object per name.
  vq_sptr<zi_icc_profile> result = c.names->value_as<zi_icc_profile>(name);
  if (!result) {
    vq_sptr<zi_object> value = read;
    zi_string* key = name.get();
    zi_object* item = value.get();
    vq_sptr<zi_dict> grown = c.names->_merge(zi_dict::create(&key, &item, 1));
    zi_dict* old = c.names;
    c.names = grown.detach();
    vq_release(old);
    result = read;
  }
  __vq_sync_unlock_write(&c.lock);
  return result.get();
}
