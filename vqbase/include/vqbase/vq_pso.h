// Pipeline states: a composed program with the texture units of its samplers
// and the rules that turn description uniforms, material flags and a per-draw
// variable block into GL state. Bind on the device's DRAW thread.
#pragma once
#include <cstdint>

#include "vqbase/vq_glprogram.h"
#include "vqbase/vq_task.h"
#include "vqbase/vq_texture.h"

// Per-draw variables; matrices row by row (uploaded transposed, so GLSL's
// matrix * column vector applies the stored rows).
class VQ_EXPORT zi_pso_var final : public zi_object {
 public:
  float model[16] = {};
  float view[16] = {};
  float projection[16] = {};
  float normal[9] = {};
  float eye[4] = {};
  float reserved[2] = {};
  int32_t shading_rate = 0;

  // Identity matrices, eye (0, 0, 0, 1), 1.0 and 1.0, shading rate 1; made once.
  static const vq_sptr<zi_pso_var>& defaults();
};

class VQ_EXPORT zi_pso final : public zi_task {
 public:
  static constexpr vq_v2lu kId{0x5a7e0c1d9b2f3e04ull, 0x8c4d2e1f0a9b7c04ull};
  explicit zi_pso(const vq_sptr<zi_dict>& descriptor);

  // The unique state of (program, device): composes, links and starts the texture uploads.
  static vq_sptr<zi_pso> create(const vq_sptr<zi_program>& program, const vq_sptr<zi_device>& device);
  // Program 0, 2D textures of every unit unbound, no blending or culling, cull face GL_BACK.
  static int unbind();

  // Completes once every texture of the state has uploaded; null without samplers.
  vq_sptr<zi_event> _event() const { return event_; }
  // Makes the program current with every uniform and sampler set; the default
  // block when var is null or empty. 0.
  int _bind(const vq_sptr<zi_pso_var>* var);
  // Only the four matrices of an already bound state, from var (needed). 0.
  int _rebind(const vq_sptr<zi_pso_var>* var);
  // For a bound blending state drawing where the target is still transparent
  // black: blending off, the shader writing what blending would have left
  // (the same arithmetic, without reading the target). False when the state
  // does not blend; _bind sets blending again.
  bool _draw_over_nothing();

  const vq_sptr<zi_pco>& composer() const { return composer_; }
  // zi_sdo_unit entries in uniform walk order; null without samplers.
  const vq_sptr<zi_array>& sampler_units() const { return units_; }
  uint32_t unit_count() const { return next_unit_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pso, zi_task>(this, id); }

 private:
  void set_matrices(const zi_pso_var& v) const;

  vq_sptr<zi_program> program_;
  vq_sptr<zi_device> device_;
  vq_sptr<zi_pco> composer_;
  vq_sptr<zi_array> units_;
  uint32_t next_unit_ = 0;
  vq_sptr<zi_event> event_;
};
