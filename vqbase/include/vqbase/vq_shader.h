// Shader sources and program descriptions: small immutable unique records from
// which GL programs are composed. Source texts live in the engine library's
// resources ("<folder of the library>/Resources/<name><extension>").
//
// Stage types: 0 ".zds" vertex, 1 ".zgs" geometry, 2 ".zls" light (fragment),
// 3 ".zss" surface (fragment), 4 ".zvs" vertex, 5 ".zas" fragment.
#pragma once
#include <cstdint>

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict.h"
#include "vqbase/vq_sampler.h"
#include "vqbase/vq_uniq.h"

// The text of a source file, read once while its record lives (at most 65535 bytes, up to a NUL).
class VQ_EXPORT zi_source_file final : public zu_uniq<zi_source_file> {
 public:
  static constexpr vq_v2lu kId{0x3b1f0c9e44a1d201ull, 0x9d2c4e7a0b5f6a11ull};
  explicit zi_source_file(const vq_sptr<zi_dict>& descriptor);
  const vq_sptr<zi_string>& path() const { return path_; }
  int32_t type() const { return type_; }
  const vq_sptr<zi_string>& text() const { return text_; }

 private:
  vq_sptr<zi_string> path_;
  int32_t type_ = 0;
  vq_sptr<zi_string> text_;
};

class VQ_EXPORT zi_source final : public zu_uniq<zi_source> {
 public:
  static constexpr vq_v2lu kId{0x3b1f0c9e44a1d202ull, 0x9d2c4e7a0b5f6a12ull};
  static const vq_sptr<zi_string>& kSourceKey();   // "source"
  static const vq_sptr<zi_string>& kTypeKey();     // "type"
  static const vq_sptr<zi_string>& kSrcfileKey();  // "srcfile"
  static const vq_sptr<zi_string>& kPathKey();     // "path"

  explicit zi_source(const vq_sptr<zi_dict>& descriptor);

  // The unique source of a text.
  static vq_sptr<zi_source> create(int32_t type, const char* text, uint64_t length);
  // The source of the file name + the type's extension; names not starting
  // with '.' or '/' are looked up in the resources. Null for a null or empty name.
  static vq_sptr<zi_source> create_from_file(int32_t type, const char* name);

  int32_t type() const { return type_; }
  const vq_sptr<zi_string>& text() const { return text_; }

 private:
  int32_t type_ = 0;
  vq_sptr<zi_string> text_;
};

// A source with uniform values (names -> zi_value).
class VQ_EXPORT zi_sblk : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x3b1f0c9e44a1d203ull, 0x9d2c4e7a0b5f6a13ull};
  static const vq_sptr<zi_string>& kUniformsKey();  // "uniforms"
  static const vq_sptr<zi_string>& kFuncKey();      // "func"
  static const vq_sptr<zi_string>& kFlagsKey();     // "flags"

  explicit zi_sblk(const vq_sptr<zi_dict>& descriptor);
  const vq_sptr<zi_source>& source() const { return source_; }
  // May be null.
  const vq_sptr<zi_dict>& uniforms() const { return uniforms_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sblk, zi_uniq>(this, id); }

 private:
  vq_sptr<zi_source> source_;
  vq_sptr<zi_dict> uniforms_;
};

// A call of a named surface function with its uniforms.
class VQ_EXPORT zi_shader final : public zi_sblk {
 public:
  static constexpr vq_v2lu kId{0x3b1f0c9e44a1d204ull, 0x9d2c4e7a0b5f6a14ull};
  explicit zi_shader(const vq_sptr<zi_dict>& descriptor);

  // function defaults to the source name; the source is the surface file of that name.
  static vq_sptr<zi_shader> create(const char* source_name, const char* function, const vq_sptr<zi_dict>& uniforms);
  // As create, with the uniform values written into the program as constants
  // (samplers and values GLSL cannot spell stay uniforms): for values fixed
  // for a picture's life, such as a profile's curves and matrices, which a
  // software rasteriser runs far faster than uniforms. Each set of values
  // compiles a program of its own.
  static vq_sptr<zi_shader> create_fixed(const char* source_name, const char* function,
                                         const vq_sptr<zi_dict>& uniforms);
  // "image" (2D target or no sampler) or "image_rect" (rectangle) of "vq_default", uniform "tex" holding the sampler.
  static vq_sptr<zi_shader> create_image(zi_sampler* sampler);
  // A surface function of a source made in code (a stage whose text depends on its input).
  static vq_sptr<zi_shader> create_from_source(const vq_sptr<zi_source>& source, const char* function,
                                               const vq_sptr<zi_dict>& uniforms);
  // Kind 1: 4:2:2 video-range (Cr, Y, Cb) to RGB as two shaders, "offset" then "mult_matrix33". Null for other kinds.
  static vq_sptr<zi_array> create_ycbcr_to_rgb(int32_t kind);

  const vq_sptr<zi_string>& func() const { return func_; }
  // Made by create_fixed.
  bool fixed_uniforms() const { return fixed_uniforms_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_shader, zi_sblk>(this, id); }

 private:
  vq_sptr<zi_string> func_;
  bool fixed_uniforms_ = false;
};

class VQ_EXPORT zi_light final : public zi_sblk {
 public:
  static constexpr vq_v2lu kId{0x3b1f0c9e44a1d205ull, 0x9d2c4e7a0b5f6a15ull};
  explicit zi_light(const vq_sptr<zi_dict>& descriptor);
  static vq_sptr<zi_light> create(const char* source_name, const char* function, uint32_t flags,
                                  const vq_sptr<zi_dict>& uniforms);
  uint32_t flags() const { return flags_; }
  const vq_sptr<zi_string>& func() const { return func_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_light, zi_sblk>(this, id); }

 private:
  uint32_t flags_ = 0;
  vq_sptr<zi_string> func_;
};

// Material flags read when a pipeline state binds.
inline constexpr uint32_t kVqMaterialShadingRate8 = 0x400;
inline constexpr uint32_t kVqMaterialBlend = 0x800;
// With kVqMaterialBlend: the colour is added to the target, weighted by its
// alpha, instead of laid over it.
inline constexpr uint32_t kVqMaterialBlendSum = 0x1000;

// An ordered list of shaders and flags.
class VQ_EXPORT zi_material : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x3b1f0c9e44a1d206ull, 0x9d2c4e7a0b5f6a16ull};
  static const vq_sptr<zi_string>& kShadersKey();  // "shaders"
  using zi_uniq::zi_uniq;

  static vq_sptr<zi_material> create(const vq_sptr<zi_array>& shaders, uint32_t flags);
  // The material of one shader.
  static vq_sptr<zi_material> create_with_shader(const char* source_name, const char* function, uint32_t flags,
                                                 const vq_sptr<zi_dict>& uniforms);

  virtual uint32_t _flags() const = 0;
  // Retained; may be null.
  virtual vq_sptr<zi_array> _shaders() const = 0;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_material, zi_uniq>(this, id); }
};

// What a GL program draws: one material and a list of lights.
class VQ_EXPORT zi_program final : public zu_uniq<zi_program> {
 public:
  static constexpr vq_v2lu kId{0x3b1f0c9e44a1d207ull, 0x9d2c4e7a0b5f6a17ull};
  static const vq_sptr<zi_string>& kLightsKey();     // "lights"
  static const vq_sptr<zi_string>& kMaterialsKey();  // "materials": one material

  explicit zi_program(const vq_sptr<zi_dict>& descriptor);
  static vq_sptr<zi_program> create(const vq_sptr<zi_material>& material, const vq_sptr<zi_array>& lights,
                                    uint32_t flags);

  uint32_t flags() const { return flags_; }
  const vq_sptr<zi_array>& lights() const { return lights_; }
  const vq_sptr<zi_material>& material() const { return material_; }

 private:
  uint32_t flags_ = 0;
  vq_sptr<zi_array> lights_;
  vq_sptr<zi_material> material_;
};

// "<folder of the library>/Resources/", computed once.
VQ_EXPORT const char* vq_shader_resource_dir();
