// GL programs composed from program descriptions, per device: compiled stages,
// linked programs and the composer that writes the surface stage's GLSL and
// finds every description uniform. All three are unique objects, and the 256
// most recently built stages and programs are kept alive process-wide, so an
// equal description is composed, compiled and linked once.
//
// Build them on a thread where the device's context is current (its ports);
// their GL objects are deleted on its DELETE port.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "vqbase/vq_device.h"
#include "vqbase/vq_shader.h"

// A compiled shader stage.
class VQ_EXPORT zi_sso final : public zu_uniq<zi_sso> {
 public:
  static constexpr vq_v2lu kId{0x5a7e0c1d9b2f3e01ull, 0x8c4d2e1f0a9b7c01ull};
  explicit zi_sso(const vq_sptr<zi_dict>& descriptor);
  ~zi_sso() override;

  static vq_sptr<zi_sso> create(const vq_sptr<zi_source>& source, const vq_sptr<zi_device>& device);

  uint32_t shader() const { return shader_; }
  int32_t compile_status() const { return status_; }
  // The compiler's log, null when empty.
  const char* info_log() const { return log_; }
  const vq_sptr<zi_source>& source() const { return source_; }

 private:
  vq_sptr<zi_source> source_;
  vq_sptr<zi_device> device_;
  uint32_t shader_ = 0;
  int32_t status_ = 0;
  char* log_ = nullptr;
  int32_t log_length_ = 0;
};

// Standard uniforms every program may use.
enum vq_standard_uniform : uint32_t {
  kVqProjectionMatrix,
  kVqViewMatrix,
  kVqModelMatrix,
  kVqNormalMatrix,
  kVqEye,
  kVqShadingRate,
  kVqOverNothing,
  kVqStandardUniforms
};

// A linked program of a vertex stage and a surface stage.
class VQ_EXPORT zi_linked_prg final : public zu_uniq<zi_linked_prg> {
 public:
  static constexpr vq_v2lu kId{0x5a7e0c1d9b2f3e02ull, 0x8c4d2e1f0a9b7c02ull};
  explicit zi_linked_prg(const vq_sptr<zi_dict>& descriptor);
  ~zi_linked_prg() override;

  uint32_t program() const { return program_; }
  int32_t link_status() const { return status_; }
  // -1 when the program has no such uniform (or did not link).
  int32_t location(vq_standard_uniform which) const { return locations_[which]; }

 private:
  vq_sptr<zi_device> device_;
  uint32_t program_ = 0;
  vq_sptr<zi_sso> vso_, lso_, slo_, sso_;
  int32_t status_ = 0;
  int32_t log_length_ = 0;
  char* log_ = nullptr;
  int32_t locations_[kVqStandardUniforms] = {-1, -1, -1, -1, -1, -1, -1};
};

// The composer: the surface stage's GLSL, the linked program and the location
// of every description uniform (lights' then shaders', names sorted).
class VQ_EXPORT zi_pco final : public zu_uniq<zi_pco> {
 public:
  static constexpr vq_v2lu kId{0x5a7e0c1d9b2f3e03ull, 0x8c4d2e1f0a9b7c03ull};
  explicit zi_pco(const vq_sptr<zi_dict>& descriptor);
  ~zi_pco() override;

  static vq_sptr<zi_pco> create(const vq_sptr<zi_program>& program, const vq_sptr<zi_device>& device);
  // The surface source a description composes to (no GL needed).
  static vq_sptr<zi_source> compose_surface(const zi_program* program);

  const vq_sptr<zi_linked_prg>& linked() const { return linked_; }
  const vq_sptr<zi_program>& program() const { return program_; }
  uint32_t location_count() const { return count_; }
  // Null when the program did not link.
  const int32_t* locations() const { return locations_; }

 private:
  vq_sptr<zi_device> device_;
  vq_sptr<zi_program> program_;
  vq_sptr<zi_linked_prg> linked_;
  uint32_t count_ = 0;
  int32_t* locations_ = nullptr;
};

// GLSL type of a uniform value; fatal ("unknown uniform type") for one that has none.
VQ_EXPORT const char* vq_uniform_glsl_type(const zi_object* value);

// A GLSL float literal that reads back as the same float (for numbers
// written into program text).
VQ_EXPORT std::string vq_glsl_literal(double v);
// "vecN(...)" of the values, N their count.
VQ_EXPORT std::string vq_glsl_vector_literal(std::initializer_list<double> values);

// "mat3(...)" of a 3 x 3 matrix stored by rows (GLSL's constructors take columns).
template <typename Number>
std::string vq_glsl_mat3_literal(const Number* rows) {
  std::string text = "mat3(";
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row)
      text += vq_glsl_literal(double(rows[3 * row + column])) + (column == 2 && row == 2 ? ")" : ", ");
  return text;
}
