// ICC colour profiles: profile objects over the bytes of a profile, their tags
// as typed engine values, the encoder that makes a profile from tags, and the
// built-in and named profiles.
//
// Tag values by type signature:
//   "XYZ ", "sf32", "uf32", "chrm", "curv", "para"  zi_value of floats
//   "dtim", "sig ", "ui08".."ui64"                   zi_value of unsigned integers
//   "text", "desc"                                   zi_string
//   "mluc"                                           zi_dict "en_US" -> zi_string
//   "data"                                           object value holding a zi_string or zi_data
//   "mAB ", "mBA "                                   object value holding a zi_icc_lutAB / zi_icc_lutBA
#pragma once
#include <cstdint>

#include "vqbase/vq_array.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_dict.h"
#include "vqbase/vq_uniq.h"
#include "vqbase/vq_value.h"

// A four-character signature as a big-endian number: vq_icc_sig("rXYZ").
constexpr uint32_t vq_icc_sig(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// A tagged element: its type signature and value.
class VQ_EXPORT zi_icc_type : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xa89b37cf4c405ebeull, 0x0d8dea15d90e98d0ull};
  virtual uint32_t _signature() const = 0;
  // The value (borrowed); null when the type carries none.
  virtual zi_object* _type_value() const = 0;
};

// A tag: its signature and element.
class VQ_EXPORT zi_icc_tag : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xcf72488c17512cbaull, 0x2e3dcfe45d211316ull};
  virtual uint32_t _signature() const = 0;
  // The element (borrowed); null for a tag of an unknown type.
  virtual zi_icc_type* _element() const = 0;
};

// The 3x3 matrix of a lut row by row, then its three offsets.
struct vq_icc_matrix {
  float m[12];
};

// Common part of lutAtoB and lutBtoA elements. For lutAtoB the A side is the
// input and the B side the output; for lutBtoA the other way round.
class VQ_EXPORT zi_icc_lut : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x2801354068911ca2ull, 0x5d3fba3f1e5b77e7ull};
  virtual uint8_t _a_count() const = 0;
  virtual uint8_t _b_count() const = 0;
  // Arrays of curve elements (retained), null when absent.
  virtual vq_sptr<zi_array> _b_curves() const = 0;
  virtual vq_icc_matrix _matrix() const = 0;
  virtual vq_sptr<zi_array> _m_curves() const = 0;
};

class VQ_EXPORT zi_icc_lutAB : public zi_icc_lut {
 public:
  static constexpr vq_v2lu kId{0x1d81e77bdbfd28f2ull, 0xa98b9ff558d2eb15ull};
  // Floats: the 16 grid sizes, then the entries scaled to 0..1; null when absent.
  virtual vq_sptr<zi_value> _clut() const = 0;
  virtual vq_sptr<zi_array> _a_curves() const = 0;
};

class VQ_EXPORT zi_icc_lutBA : public zi_icc_lut {
 public:
  static constexpr vq_v2lu kId{0x1fb8a630e91e2228ull, 0x289759134d480ef3ull};
  virtual vq_sptr<zi_array> _a_curves() const = 0;
};

// A profile: a unique object made from {"$class": "_zi_icc_profile", "data": bytes},
// so equal bytes give the same live object. It exists even when the bytes are
// not a valid profile.
class VQ_EXPORT zi_icc_profile : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x6b5db1cfc637a06cull, 0x784e6b98817e826cull};
  using zi_uniq::zi_uniq;
  // The profile bytes (borrowed).
  virtual zi_data* _data() const = 0;
  virtual zi_object* _reserved() const = 0;
  // The tag with that signature (borrowed); null when absent or the profile is not valid.
  virtual zi_icc_tag* _tag(uint32_t signature) const = 0;
  // The platform colour space, retained for the caller. This build has none: null.
  virtual void* _colorspace() = 0;
  // The tags sorted by signature (borrowed); null when the profile is not valid.
  virtual zi_array* _tags() const = 0;
  // 1 when the header and every tag were read, else 0.
  virtual uint32_t _valid() const = 0;
};

// The profile of these bytes, or null for null data.
VQ_EXPORT vq_sptr<zi_icc_profile> vq_icc_profile_from_data(const vq_sptr<zi_data>& data);
// The profile of a file's bytes; a missing file gives a profile that is not valid.
VQ_EXPORT vq_sptr<zi_icc_profile> vq_icc_profile_from_file(const vq_sptr<zi_string>& path);
// Writes the profile's bytes (mode 0644): 0, the errno of the failed call, or 22
// for a missing profile, path or bytes.
VQ_EXPORT int32_t vq_icc_profile_write_file(zi_icc_profile* profile, const vq_sptr<zi_string>& path);
// Encodes a profile from an array of tags; null for no tags or a write error.
VQ_EXPORT vq_sptr<zi_icc_profile> vq_icc_profile_from_tags(const vq_sptr<zi_array>& tags);
VQ_EXPORT vq_sptr<zi_icc_tag> vq_icc_tag_create(uint32_t signature, const vq_sptr<zi_icc_type>& element);
VQ_EXPORT vq_sptr<zi_icc_type> vq_icc_type_create(uint32_t signature, const vq_sptr<zi_object>& value);
// "mAB " element: A side from the M curves, B side from the B curves; a curve
// array that does not hold exactly three curves becomes three identity curves.
VQ_EXPORT vq_sptr<zi_icc_type> vq_icc_lutAB_create(const vq_sptr<zi_array>& m_curves,
                                                   const vq_sptr<zi_array>& b_curves, vq_icc_matrix matrix);
// "mBA " element: A side from the B curves, B side from the M curves; same rule.
VQ_EXPORT vq_sptr<zi_icc_type> vq_icc_lutBA_create(const vq_sptr<zi_array>& b_curves,
                                                   const vq_sptr<zi_array>& m_curves, vq_icc_matrix matrix);

// A matrix/TRC RGB profile from chromaticities (x, y of red, green, blue, white;
// null for BT.709 with D65) and parametric curve parameters (null for gamma 1.0;
// count 1, 3, 4, 5 or 7). Null when the encoding fails.
VQ_EXPORT vq_sptr<zi_icc_profile> vq_icc_profile_create_rgb(const vq_sptr<zi_string>& description,
                                                            const double* primaries, const double* parameters,
                                                            uint64_t count);
// Built-in profile 1 to 7 (borrowed, kept for the life of the process); null otherwise.
VQ_EXPORT zi_icc_profile* vq_icc_profile_builtin(int32_t number);
// The profile of that name: a built-in one, else name + ".icc" in the resource
// folder (borrowed, cached for the life of the process). Null for names holding
// "/", ".." or nothing.
VQ_EXPORT zi_icc_profile* vq_icc_profile_named(const vq_sptr<zi_string>& name);
