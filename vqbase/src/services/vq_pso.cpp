// Pipeline states: binding composed programs with their uniforms and textures.
#include "vqbase/vq_pso.h"

#include <epoxy/gl.h>

#include <vector>

#include "vq_dict_fields.h"
#include "vqbase/vq_gl.h"

namespace {

// Turns a program and a device into GL state ready for drawing. Construction creates the composer,
// gives the samplers' sdos texture units and links their uploads to one event. At draw time _bind
// makes the program current and loads matrices, uniform values, textures and blending; _rebind and
// _draw_over_nothing only adjust that state, so they need _bind to have run first. Values meet
// their GL locations and units by position in the walk_values order, not by name, so the
// constructor and _bind must share that walk. unbind clears the state and also stands in when no
// linked program is available.
const vq_sptr<zi_string>& kDeviceKey() { VQ_KEY_STRING("device"); }
const vq_sptr<zi_string>& kProgramKey() { VQ_KEY_STRING("program"); }
const vq_sptr<zi_string>& kPsoClass() { VQ_KEY_STRING("zi_pso"); }

// Every uniform value in the composer's walk order: lights, then shaders, names sorted.
template <class Visit>
void walk_values(const zi_program* program, Visit visit) {
  // Null arrays, blocks and dictionaries are skipped without a visit, so they take up no position
  // in the count that _bind keeps.
  auto each = [&](const vq_sptr<zi_array>& blocks) {
    for (uint64_t i = 0; blocks && i < blocks->_count(); ++i) {
      const vq_sptr<zi_sblk> block = vq_query<zi_sblk>(blocks->_element(i));
      const vq_sptr<zi_dict> uniforms = block ? block->uniforms() : nullptr;
      const vq_sptr<zi_array> values = uniforms ? uniforms->_values() : nullptr;
      for (uint64_t k = 0; values && k < values->_count(); ++k) visit(values->_element(k));
    }
  };
  if (!program) return;
  each(program->lights());
  const vq_sptr<zi_material> material = program->material();
  each(material ? material->_shaders() : nullptr);
}

// Numeric values give null here, which is how the constructor passes over everything that needs no
// texture unit.
vq_sptr<zi_sampler> sampler_of(const vq_sptr<zi_object>& value) {
  const vq_sptr<zi_value> v = vq_query<zi_value>(value);
  return v && v->_type() == vq_type_objects ? vq_value_object<zi_sampler>(v) : nullptr;
}

void set_uniform(GLint location, const vq_sptr<zi_object>& object) {
  const vq_sptr<zi_value> value = vq_query<zi_value>(object);
  if (!value) vq_fatal("unknown uniform type\n");
  // The fatal check above comes first, so an object that is no zi_value stops the process even
  // where the shader has no slot for it. A proper value with location -1 is just skipped.
  if (location == -1) {
    zgl_print_error("set uniform");
    return;
  }
  const GLsizei n = GLsizei(value->_count());
  const void* data = value->_elements();
  switch (value->_type()) {
    case vq_type_float32: {
      const GLfloat* f = static_cast<const GLfloat*>(data);
      // The element count alone picks the call: 4 floats are a vec4 and not a 2x2 matrix, 9 are a
      // 3x3 matrix and not an array. A count without its own case goes up as an array of scalars,
      // so 5 floats fill a float[5].
      switch (n) {
        case 1: glUniform1fv(location, 1, f); break;
        case 2: glUniform2fv(location, 1, f); break;
        case 3: glUniform3fv(location, 1, f); break;
        case 4: glUniform4fv(location, 1, f); break;
        // GL_TRUE marks the data as row-major. GL names matrices columns first, so 2x3 reads the
        // six floats as three rows of two, and 3x4 below reads twelve as four rows of three.
        case 6: glUniformMatrix2x3fv(location, 1, GL_TRUE, f); break;
        case 9: glUniformMatrix3fv(location, 1, GL_TRUE, f); break;
        case 12: glUniformMatrix3x4fv(location, 1, GL_TRUE, f); break;
        case 16: glUniformMatrix4fv(location, 1, GL_TRUE, f); break;
        default: glUniform1fv(location, n, f); break;
      }
      break;
    }
    case vq_type_uint32: {
      const GLuint* u = static_cast<const GLuint*>(data);
      switch (n) {
        case 1: glUniform1uiv(location, 1, u); break;
        case 2: glUniform2uiv(location, 1, u); break;
        case 3: glUniform3uiv(location, 1, u); break;
        case 4: glUniform4uiv(location, 1, u); break;
        default: glUniform1uiv(location, n, u); break;
      }
      break;
    }
    case vq_type_int32: {
      const GLint* i = static_cast<const GLint*>(data);
      switch (n) {
        case 1: glUniform1iv(location, 1, i); break;
        case 2: glUniform2iv(location, 1, i); break;
        case 3: glUniform3iv(location, 1, i); break;
        case 4: glUniform4iv(location, 1, i); break;
        default: glUniform1iv(location, n, i); break;
      }
      break;
    }
    default:
      vq_fatal("unknown uniform type\n");
  }
  zgl_print_error("set uniform");
}

[[maybe_unused]] zi_factory* const pso_factory = vq_uniq_declare<zi_pso>("zi_pso");

}  // namespace

const vq_sptr<zi_pso_var>& zi_pso_var::defaults() {
  // The block is allocated once and never deleted, so the reference stays valid even while other
  // statics are destroyed at exit.
  static const vq_sptr<zi_pso_var>& block = *new vq_sptr<zi_pso_var>([] {
    vq_sptr<zi_pso_var> v = vq_new<zi_pso_var>();
    // Steps of 5 hit the diagonal of a 4x4 matrix (0, 5, 10, 15), and steps of 4 below that of a
    // 3x3 one (0, 4, 8), which makes these identity matrices.
    for (int i = 0; i < 4; ++i) v->model[i * 5] = v->view[i * 5] = v->projection[i * 5] = 1;
    for (int i = 0; i < 3; ++i) v->normal[i * 4] = 1;
    v->eye[3] = 1;
    v->reserved[0] = v->reserved[1] = 1;
    v->shading_rate = 1;
    return v;
  }());  // kept for the process
  return block;
}

zi_pso::zi_pso(const vq_sptr<zi_dict>& d)
    : zi_task(d),
      program_(d ? d->value_as<zi_program>(kProgramKey()) : nullptr),
      device_(d ? d->value_as<zi_device>(kDeviceKey()) : nullptr),
      composer_(zi_pco::create(program_, device_)) {
  // One entry is kept per sampler use, not per distinct sdo, because _bind steps through units_
  // once per sampler value.
  std::vector<vq_sptr<zi_sdo_unit>> units;
  walk_values(program_.get(), [&](const vq_sptr<zi_object>& value) {
    const vq_sptr<zi_sampler> sampler = sampler_of(value);
    if (!sampler) return;
    vq_sptr<zi_sdo> sdo = vq_sdo_create(sampler.get(), device_.get());
    if (!sdo) return;
    // A repeated sdo takes over the unit it already has, so it uses up only one. Starting from
    // unit n, the sdos A, B, A get n, n+1, n.
    uint32_t unit = next_unit_;
    for (const auto& u : units)
      if (u->sdo == sdo) unit = u->unit;
    if (unit == next_unit_) ++next_unit_;
    units.push_back(vq_new<zi_sdo_unit>(sdo, unit));
  });
  // Without samplers there is nothing to upload, so no unit list or event is made; _bind checks
  // units_ for null for this reason.
  if (units.empty()) return;
  units_ = vq_array_from(units);
  event_ = vq_event_create();
  if (!event_) return;
  vq_sptr<zi_cond> mine = event_->_condition();
  for (const auto& u : units)
    if (vq_sptr<zi_event> upload = u->sdo->_event())
      if (vq_sptr<zi_cond> pending = upload->_condition()) pending->_hold(mine.get());
}

vq_sptr<zi_pso> zi_pso::create(const vq_sptr<zi_program>& program, const vq_sptr<zi_device>& device) {
  // The descriptor carries the same device and program keys that the constructor reads back.
  return vq_query<zi_pso>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), kPsoClass()}, {kDeviceKey(), device}, {kProgramKey(), program}})));
}

void zi_pso::set_matrices(const zi_pso_var& v) const {
  const zi_linked_prg& l = *composer_->linked();
  // Matrices are stored row by row, hence GL_TRUE. A location of -1 means the linked program does
  // not use that uniform.
  if (GLint at = l.location(kVqModelMatrix); at != -1) glUniformMatrix4fv(at, 1, GL_TRUE, v.model);
  if (GLint at = l.location(kVqViewMatrix); at != -1) glUniformMatrix4fv(at, 1, GL_TRUE, v.view);
  if (GLint at = l.location(kVqProjectionMatrix); at != -1) glUniformMatrix4fv(at, 1, GL_TRUE, v.projection);
  if (GLint at = l.location(kVqNormalMatrix); at != -1) glUniformMatrix3fv(at, 1, GL_TRUE, v.normal);
}

int zi_pso::_bind(const vq_sptr<zi_pso_var>* var) {
  // Without a successful link, earlier state is cleared rather than left for the next draw to pick
  // up. unbind returns 0 as well, so the result does not tell the two cases apart.
  if (!composer_ || !composer_->linked() || composer_->linked()->link_status() != 1) return unbind();
  const zi_linked_prg& linked = *composer_->linked();
  GLint active = 0;
  // Saved because binding textures to their units can move the active unit; it is put back at the
  // end for the caller.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  // glUniform calls act on the current program, so this has to come before every upload below.
  glUseProgram(linked.program());
  const zi_pso_var& v = var && *var ? **var : *zi_pso_var::defaults();
  set_matrices(v);
  if (GLint at = linked.location(kVqEye); at != -1) glUniform3fv(at, 1, v.eye);
  const vq_sptr<zi_material> material = program_ ? program_->material() : nullptr;
  const uint32_t flags = material ? material->_flags() : 0;
  // The material flag wins over the rate in the variable block.
  if (GLint at = linked.location(kVqShadingRate); at != -1)
    glUniform1i(at, (flags & kVqMaterialShadingRate8) ? 8 : v.shading_rate);
  // Resets the switch that _draw_over_nothing may have left at 1, since uniform values stay with
  // the program between draws.
  if (GLint at = linked.location(kVqOverNothing); at != -1) glUniform1i(at, 0);

  // Two separate counters: location advances for every value, unit only for sampler values. For a
  // float, a sampler and a float, the locations used are 0, 1, 2 while the sampler takes unit
  // entry 0.
  uint32_t location = 0, unit = 0;
  walk_values(program_.get(), [&](const vq_sptr<zi_object>& value) {
    const GLint at = location < composer_->location_count() ? composer_->locations()[location] : -1;
    ++location;
    const vq_sptr<zi_value> v = vq_query<zi_value>(value);
    if (v && v->_type() == vq_type_objects) {
      const vq_sptr<zi_sdo_unit> entry = units_ ? vq_query<zi_sdo_unit>(units_->_element(unit)) : nullptr;
      ++unit;
      if (at != -1 && entry) {
        entry->sdo->_bind(entry->unit);
        glUniform1i(at, GLint(entry->unit));
      }
      zgl_print_error("set sampler");
      return;
    }
    set_uniform(at, value);
  });

  // Colour is multiplied by alpha during the blend but alpha itself is not: colour 1 with alpha
  // 0.5 over transparent black leaves 0.5 and 0.5. The sum variant keeps the whole destination and
  // adds to it.
  if (flags & kVqMaterialBlend) {
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Surfaces give straight colour: the target stays premultiplied.
    if (flags & kVqMaterialBlendSum)
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
    else
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glActiveTexture(GLenum(active));
  zgl_print_error("pso bind");
  return 0;
}

bool zi_pso::_draw_over_nothing() {
  if (!composer_ || !composer_->linked() || composer_->linked()->link_status() != 1) return false;
  const vq_sptr<zi_material> material = program_ ? program_->material() : nullptr;
  // Returns false when the material does not blend, leaving the state from _bind untouched.
  if (!material || !(material->_flags() & kVqMaterialBlend)) return false;
  // Every surface stage has the switch; a compiler drops it only where both
  // sides write the same colour (an opaque one), which blending over
  // transparent black would leave as it is.
  if (const GLint at = composer_->linked()->location(kVqOverNothing); at != -1) glUniform1i(at, 1);
  glDisable(GL_BLEND);
  return true;
}

int zi_pso::_rebind(const vq_sptr<zi_pso_var>* var) {
  if (!composer_ || !composer_->linked() || composer_->linked()->link_status() != 1) return unbind();
  // Only the matrices are renewed; eye, shading rate, textures and blending stay as _bind left
  // them. A null block keeps the current matrices instead of loading the defaults.
  if (var && *var) set_matrices(**var);
  zgl_print_error("pso rebind");
  return 0;
}

int zi_pso::unbind() {
  GLint active = 0, units = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  glUseProgram(0);
  // Clears the 2D binding of every fragment texture unit, not just those this object used, so the
  // active unit must be saved before and restored after.
  for (GLint u = 0; u < units; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  zgl_print_error("pso unbind");
  glActiveTexture(GLenum(active));
  return 0;
}
