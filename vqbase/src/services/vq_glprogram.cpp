// Compiled stages, linked programs, the program composer and the ring that
// keeps the most recent stages and programs alive.
#include "vqbase/vq_glprogram.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vq_channel_runs.h"
#include "vq_dict_fields.h"
#include "vqbase/vq_gl.h"

namespace {

// Builds the GL programs that draw a material: it composes fragment source from the material's
// shaders, compiles it with a fixed vertex stage, links the two and records where each uniform
// lives. A zi_pco drives this, creating two zi_sso stages and one zi_linked_prg through the class
// factory. Uniform names come from a block's prefix and position, and the same walk declares,
// counts and locates them, so its order must stay the same. Stages and programs enter a shared
// ring that holds a reference to each, and their destructors leave GL deletion to the DELETE port.
// Constructors call GL, so they need a current context.
const vq_sptr<zi_string>& kSourceKey() { VQ_KEY_STRING("source"); }
const vq_sptr<zi_string>& kDeviceKey() { VQ_KEY_STRING("device"); }
const vq_sptr<zi_string>& kProgramKey() { VQ_KEY_STRING("program"); }
const vq_sptr<zi_string>& kVsoKey() { VQ_KEY_STRING("vso"); }
const vq_sptr<zi_string>& kLsoKey() { VQ_KEY_STRING("lso"); }
const vq_sptr<zi_string>& kSloKey() { VQ_KEY_STRING("slo"); }
const vq_sptr<zi_string>& kSsoKey() { VQ_KEY_STRING("sso"); }
const vq_sptr<zi_string>& kSsoClass() { VQ_KEY_STRING("zi_sso"); }
const vq_sptr<zi_string>& kLinkedClass() { VQ_KEY_STRING("zi_linked_prg"); }
const vq_sptr<zi_string>& kPcoClass() { VQ_KEY_STRING("zi_pco"); }

// The position of a name here is its index in zi_linked_prg's locations_, so reordering the list
// changes what each index means.
constexpr const char* kStandardNames[kVqStandardUniforms] = {"vq_ProjectionMatrix", "vq_ViewMatrix", "vq_ModelMatrix",
                                                             "vq_NormalMatrix",     "vq_Eye",        "vq_ShadingRate",
                                                             "vq_OverNothing"};

// The most recent stages and programs, kept alive past their users.
constexpr uint32_t kRing = 256;
// Each filled slot owns one reference, taken in keep_alive and given back when the slot is
// overwritten.
std::atomic<zi_object*> g_ring[kRing];
std::atomic<uint32_t> g_cursor{0};

// Threads claim different slots by moving the cursor with compare and exchange, which wraps from
// 255 to 0. The new object is retained before it becomes visible in the ring, and the one it
// displaces is released, which may run that object's destructor and post a GL delete.
void keep_alive(zi_object* object) {
  uint32_t slot = g_cursor.load(std::memory_order_relaxed);
  while (!g_cursor.compare_exchange_weak(slot, (slot + 1) % kRing, std::memory_order_acq_rel)) {
  }
  vq_retain(object);
  vq_release(g_ring[slot].exchange(object, std::memory_order_acq_rel));
}

// Deletes a shader or program on the DELETE port, as that port's command.
class zi_gl_delete_cmd final : public zi_object {
 public:
  zi_gl_delete_cmd(uint32_t name, bool program) : name_(name), program_(program) {}
  static void run(zi_object* self, zi_object*) {
    const zi_gl_delete_cmd* c = static_cast<zi_gl_delete_cmd*>(self);
    if (c->program_) {
      glDeleteProgram(c->name_);
      zgl_print_error("pco delete");
    } else {
      glDeleteShader(c->name_);
      zgl_print_error("sso delete");
    }
  }

 private:
  uint32_t name_;
  bool program_;
};

// The last release can happen on a thread without a GL context, so the destructors come here
// instead of calling GL themselves.
void post_delete(zi_device* device, uint32_t name, bool program) {
  zi_device_port* port = vq_device_port(device, kVqDeviceDelete);
  vq_sptr<zi_gl_delete_cmd> command = vq_new<zi_gl_delete_cmd>(name, program);
  if (port && command) port->_post(&zi_gl_delete_cmd::run, command.get(), nullptr);
}

// Codes 0 and 4 are both vertex stages. Anything not listed, including the 3 used for surfaces, is
// a fragment stage.
GLenum gl_stage(int32_t type) {
  switch (type) {
    case 0: case 4: return GL_VERTEX_SHADER;
    case 1: return GL_GEOMETRY_SHADER;
    default: return GL_FRAGMENT_SHADER;
  }
}

// GL's length counts the terminating zero, so the array needs no extra byte. The caller owns the
// array and frees it with delete[]; no log gives null.
char* read_log(int32_t length, void (*get)(GLuint, GLsizei, GLsizei*, GLchar*), GLuint object) {
  if (length <= 0) return nullptr;
  char* log = new char[size_t(length)];
  get(object, length, nullptr, log);
  log[length - 1] = '\0';
  return log;
}

// Appends a printf piece cut at 2047 bytes.
void append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Meant for short generated lines. Whole source files are added with += instead, since they would
// be cut here.
void append(std::string& text, const char* format, ...) {
  char piece[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  text += piece;
}

// The pointer is borrowed from the source's string. Callers that pass a temporary source must copy
// the text within the same statement, as the += lines do.
const char* source_text(const vq_sptr<zi_source>& s) { return s && s->text() ? s->text()->_characters() : ""; }

// Shaders of a program's material as an array (null when none).
vq_sptr<zi_array> shaders_of(const zi_program* program) {
  const vq_sptr<zi_material> material = program ? program->material() : nullptr;
  return material ? material->_shaders() : nullptr;
}

// Every uniform value in the walk order: lights, then shaders, names sorted.
template <class Visit>
void walk_uniforms(const zi_program* program, Visit visit) {
  // The index passed on is the block's position in the array, and blocks without uniforms still
  // use up a number. The names therefore agree with those compose_surface builds from its own
  // loop.
  auto each = [&](const vq_sptr<zi_array>& blocks, const char* prefix) {
    for (uint64_t i = 0; blocks && i < blocks->_count(); ++i) {
      const vq_sptr<zi_sblk> block = vq_query<zi_sblk>(blocks->_element(i));
      const vq_sptr<zi_dict> uniforms = block ? block->uniforms() : nullptr;
      const vq_sptr<zi_array> names = uniforms ? uniforms->_keys() : nullptr;
      const vq_sptr<zi_array> values = uniforms ? uniforms->_values() : nullptr;
      for (uint64_t k = 0; names && k < names->_count(); ++k)
        visit(prefix, size_t(i), vq_query<zi_string>(names->_element(k)), values->_element(k));
    }
  };
  each(program ? program->lights() : nullptr, "L");
  each(shaders_of(program), "S");
}

// A uniform's value as a GLSL constant expression of its type; empty for
// samplers, for values no literal spells (not finite) and for arrays.
std::string constant_literal(const zi_object* object, const char* type) {
  const vq_sptr<zi_value> value = vq_query<zi_value>(const_cast<zi_object*>(object));
  const uint64_t n = value ? value->_count() : 0;
  // More than 16 elements would overrun the arrays below. An empty result makes the caller declare
  // an ordinary uniform instead.
  if (!value || !n || n > 16) return {};
  std::string element[16];
  switch (value->_type()) {
    case vq_type_float32: {
      float f[16];
      value->_copy_values(vq_type_float32, 0, f, n);
      for (uint64_t i = 0; i < n; ++i) {
        if (!std::isfinite(f[i])) return {};
        element[i] = vq_glsl_literal(f[i]);
      }
      break;
    }
    case vq_type_int32: {
      int32_t v[16];
      value->_copy_values(vq_type_int32, 0, v, n);
      for (uint64_t i = 0; i < n; ++i) element[i] = std::to_string(v[i]);
      break;
    }
    case vq_type_uint32: {
      uint32_t v[16];
      value->_copy_values(vq_type_uint32, 0, v, n);
      // GLSL needs the suffix to read the number as unsigned.
      for (uint64_t i = 0; i < n; ++i) element[i] = std::to_string(v[i]) + "u";
      break;
    }
    default:
      return {};
  }
  if (n == 1) return element[0];
  // Matrices are stored by rows (bound transposed); GLSL's constructors take columns.
  uint64_t columns = n, rows = 1;
  if (std::strncmp(type, "mat", 3) == 0) {
    // The digits are read from the name: mat2x3 gives 2 columns and 3 rows, while mat3 has no
    // second digit and is square.
    columns = type[3] - '0';
    rows = type[4] == 'x' ? uint64_t(type[5] - '0') : columns;
    if (columns * rows != n) return {};
  }
  std::string text = std::string(type) + "(";
  // Walks down each column of the row-stored values: for mat2x3, elements 0 to 5 come out as 0, 2,
  // 4, 1, 3, 5. A vector counts as a single row and keeps its order.
  for (uint64_t c = 0; c < columns; ++c)
    for (uint64_t r = 0; r < rows; ++r) text += (text.back() == '(' ? "" : ", ") + element[r * columns + c];
  return text + ")";
}

// Registered at static initialisation under the same names that the create functions put in their
// dictionaries.
[[maybe_unused]] zi_factory* const sso_factory = vq_uniq_declare<zi_sso>("zi_sso");
[[maybe_unused]] zi_factory* const linked_factory = vq_uniq_declare<zi_linked_prg>("zi_linked_prg");
[[maybe_unused]] zi_factory* const pco_factory = vq_uniq_declare<zi_pco>("zi_pco");

}  // namespace

// The exponent form always marks the number as floating point: 1 becomes 1.000000000e+00, not an
// integer. Ten significant digits are enough to give back the same 32-bit float.
std::string vq_glsl_literal(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9e", v);
  return text;
}

// GLSL has vec2 to vec4, so the list must hold two to four values.
std::string vq_glsl_vector_literal(std::initializer_list<double> values) {
  std::string text = "vec" + std::to_string(values.size()) + "(";
  for (const double v : values) text += (text.back() == '(' ? "" : ", ") + vq_glsl_literal(v);
  return text + ")";
}

// The type follows from the element type and count alone, so four floats are always a vec4 and
// never a 2 by 2 matrix. Null, other counts and objects that are not samplers are fatal.
const char* vq_uniform_glsl_type(const zi_object* object) {
  const vq_sptr<zi_value> value = vq_query<zi_value>(const_cast<zi_object*>(object));
  const uint64_t n = value ? value->_count() : 0;
  switch (value ? value->_type() : vq_type_void) {
    case vq_type_int32: {
      static constexpr const char* kNames[] = {"int", "ivec2", "ivec3", "ivec4"};
      if (n >= 1 && n <= 4) return kNames[n - 1];
      break;
    }
    case vq_type_uint32: {
      static constexpr const char* kNames[] = {"uint", "uvec2", "uvec3", "uvec4"};
      if (n >= 1 && n <= 4) return kNames[n - 1];
      break;
    }
    case vq_type_float32: {
      static constexpr const char* kNames[] = {"float", "vec2", "vec3", "vec4"};
      if (n >= 1 && n <= 4) return kNames[n - 1];
      if (n == 6) return "mat2x3";
      if (n == 9) return "mat3";
      if (n == 12) return "mat3x4";
      if (n == 16) return "mat4";
      break;
    }
    case vq_type_objects:
      if (vq_sptr<zi_sampler> s = vq_value_object<zi_sampler>(value))
        return s->_target() == 1 ? "sampler2DRect" : "sampler2D";
      break;
    default:
      break;
  }
  vq_fatal("unknown uniform type\n");
}

// A failed compile still gives an object, with its log printed and kept; users must check
// compile_status, as zi_linked_prg does. A missing source is compiled as an empty fragment stage.
zi_sso::zi_sso(const vq_sptr<zi_dict>& d)
    : zu_uniq<zi_sso>(d),
      source_(d ? d->value_as<zi_source>(kSourceKey()) : nullptr),
      device_(d ? d->value_as<zi_device>(kDeviceKey()) : nullptr) {
  shader_ = glCreateShader(gl_stage(source_ ? source_->type() : 3));
  const char* text = source_text(source_);
  const GLint length = GLint(strlen(text));
  glShaderSource(shader_, 1, &text, &length);
  glCompileShader(shader_);
  glGetShaderiv(shader_, GL_COMPILE_STATUS, &status_);
  glGetShaderiv(shader_, GL_INFO_LOG_LENGTH, &log_length_);
  log_ = read_log(log_length_, glGetShaderInfoLog, shader_);
  if (log_ && status_ != GL_TRUE) vq_message("%s\n", log_);
  keep_alive(this);
}

zi_sso::~zi_sso() {
  if (shader_) post_delete(device_.get(), shader_, false);
  delete[] log_;
}

// The entries besides the class name are the ones the constructor reads back, so keys must be
// changed in both places.
vq_sptr<zi_sso> zi_sso::create(const vq_sptr<zi_source>& source, const vq_sptr<zi_device>& device) {
  return vq_query<zi_sso>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), kSsoClass()}, {kSourceKey(), source}, {kDeviceKey(), device}})));
}

zi_linked_prg::zi_linked_prg(const vq_sptr<zi_dict>& d)
    : zu_uniq<zi_linked_prg>(d),
      device_(d ? d->value_as<zi_device>(kDeviceKey()) : nullptr),
      vso_(d ? d->value_as<zi_sso>(kVsoKey()) : nullptr),
      lso_(d ? d->value_as<zi_sso>(kLsoKey()) : nullptr),
      slo_(d ? d->value_as<zi_sso>(kSloKey()) : nullptr),
      sso_(d ? d->value_as<zi_sso>(kSsoKey()) : nullptr) {
  auto compiled = [](const vq_sptr<zi_sso>& s) { return s && s->compile_status() == 1; };
  // The vertex and surface stages are required. The other two may be absent, but one that is given
  // must have compiled, or no program is created at all.
  const bool linkable = compiled(vso_) && compiled(sso_) && (!lso_ || compiled(lso_)) && (!slo_ || compiled(slo_));
  if (linkable) {
    program_ = glCreateProgram();
    for (const vq_sptr<zi_sso>* s : {&vso_, &sso_, &lso_, &slo_})
      if (*s) glAttachShader(program_, (*s)->shader());
    glLinkProgram(program_);
    glGetProgramiv(program_, GL_LINK_STATUS, &status_);
    glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &log_length_);
    // A linked program no longer needs its shaders. While attached, they would stay alive in GL
    // even after their own deletion.
    for (const vq_sptr<zi_sso>* s : {&vso_, &sso_, &lso_, &slo_})
      if (*s) glDetachShader(program_, (*s)->shader());
    log_ = read_log(log_length_, glGetProgramInfoLog, program_);
    if (log_ && status_ != GL_TRUE) vq_message("%s\n", log_);
    // Locations exist only after a successful link. A name the program does not use gets -1, which
    // GL ignores when a value is set.
    if (status_ == GL_TRUE)
      for (uint32_t u = 0; u < kVqStandardUniforms; ++u) locations_[u] = glGetUniformLocation(program_, kStandardNames[u]);
  }
  keep_alive(this);
}

zi_linked_prg::~zi_linked_prg() {
  if (program_) post_delete(device_.get(), program_, true);
  delete[] log_;
}

// The text is put together in the order GLSL needs: the vq_ssenv file, the shaders' own sources,
// the uniform declarations, vq_surfaces() calling each shader in turn, and last vq_ssdrv.
vq_sptr<zi_source> zi_pco::compose_surface(const zi_program* program) {
  const vq_sptr<zi_array> shaders = shaders_of(program);
  std::string text = source_text(zi_source::create_from_file(3, "vq_ssenv"));
  if (!shaders || shaders->_count() == 0) {
    // No surfaces: the library alone, drawing transparent black. (The library
    // file has no version line of its own, so it cannot be a stage by itself.)
    text += source_text(zi_source::create_from_file(3, "vq_default"));
    text += "\nvoid vq_surfaces()\n{\n}\n\n";
    text += source_text(zi_source::create_from_file(3, "vq_ssdrv"));
    return zi_source::create(3, text.data(), text.size());
  }
  std::vector<zi_source*> added;
  for (uint64_t i = 0; i < shaders->_count(); ++i) {
    const vq_sptr<zi_shader> shader = vq_query<zi_shader>(shaders->_element(i));
    zi_source* source = shader ? shader->source().get() : nullptr;
    // Shaders that share a source object add it only once, because a second copy would define its
    // functions twice.
    if (!source || std::find(added.begin(), added.end(), source) != added.end()) continue;
    added.push_back(source);
    text += source_text(shader->source());
  }
  walk_uniforms(program, [&](const char* prefix, size_t i, const vq_sptr<zi_string>& name, const vq_sptr<zi_object>& value) {
    // Lights are visited too, but only shader uniforms are declared here.
    if (prefix[0] != 'S') return;
    const char* type = vq_uniform_glsl_type(value.get());
    const vq_sptr<zi_shader> shader = vq_query<zi_shader>(shaders->_element(i));
    // Fixed uniforms are written into the source as constants, so changing such a value means
    // composing and compiling again. Values without a literal form, such as samplers, stay
    // uniforms.
    const std::string constant = shader && shader->fixed_uniforms() ? constant_literal(value.get(), type) : "";
    // The shader's index keeps equal names apart: "gain" of the third shader becomes S002_gain.
    if (constant.empty())
      append(text, "uniform %s %s%03zu_%s;\n", type, prefix, i, name->_characters());
    else
      append(text, "const %s %s%03zu_%s = %s;\n", type, prefix, i, name->_characters(), constant.c_str());
  });
  text += "\nvoid vq_surfaces()\n{\n";
  for (uint64_t i = 0; i < shaders->_count(); ++i) {
    const vq_sptr<zi_shader> shader = vq_query<zi_shader>(shaders->_element(i));
    std::string func = shader && shader->func() ? shader->func()->_characters() : "";
    // A red, green, blue run of one curve is one call over the three channels
    // (the uniforms of the first): the same arithmetic, without picking a channel
    // three times over in every pixel.
    const bool run = vq_is_channel_run(*shaders, i);
    // The call for a run uses the function name without its last two characters, so "abc_x" is
    // called as "abc". A shorter name would make the size wrap around.
    if (run) func.resize(func.size() - 2);
    // Each shader takes the colour and opacity left by the one before it, so the order of the
    // array is the order of the effects.
    text += "    Cs = Ci; Os = Oi;\n";
    append(text, "    %s(", func.c_str());
    const vq_sptr<zi_dict> uniforms = shader ? shader->uniforms() : nullptr;
    const vq_sptr<zi_array> names = uniforms ? uniforms->_keys() : nullptr;
    const char* separator = "";
    // Arguments follow the dictionary's sorted keys, so a shader function must declare its
    // parameters in that order.
    for (uint64_t k = 0; names && k < names->_count(); ++k) {
      const char* name = vq_query<zi_string>(names->_element(k))->_characters();
      // The merged function handles all three channels and takes no channel argument.
      if (run && strcmp(name, vq_channel_uniform()) == 0) continue;
      append(text, "%sS%03zu_%s", separator, size_t(i), name);
      separator = ",";
    }
    text += ");\n";
    // Together with the loop's own step this moves on by three shaders, so the other two of the
    // run are not called again.
    if (run) i += 2;
  }
  text += "}\n\n";
  text += source_text(zi_source::create_from_file(3, "vq_ssdrv"));
  return zi_source::create(3, text.data(), text.size());
}

// Does all the work at once: compose, compile, link, locate. If linking fails, the uniform walks
// are skipped and the object remains, so users need to check the linked program's status.
zi_pco::zi_pco(const vq_sptr<zi_dict>& d)
    : zu_uniq<zi_pco>(d),
      device_(d ? d->value_as<zi_device>(kDeviceKey()) : nullptr),
      program_(d ? d->value_as<zi_program>(kProgramKey()) : nullptr) {
  const vq_sptr<zi_sso> vertex = zi_sso::create(zi_source::create_from_file(4, "vq_vs"), device_);
  const vq_sptr<zi_sso> surface = zi_sso::create(compose_surface(program_.get()), device_);
  linked_ = vq_query<zi_linked_prg>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), kLinkedClass()},
                                                                          {kDeviceKey(), device_},
                                                                          {kVsoKey(), vertex},
                                                                          {kLsoKey(), nullptr},
                                                                          {kSloKey(), nullptr},
                                                                          {kSsoKey(), surface}})));
  if (!linked_ || linked_->link_status() != 1) return;
  // Counts first, then allocates and fills. Both walks visit the same program in the same order,
  // so n stays within count_ and the array can be read by walk position.
  walk_uniforms(program_.get(), [&](const char*, size_t, const vq_sptr<zi_string>&, const vq_sptr<zi_object>&) { ++count_; });
  // At least one element, so the pointer is not null even for a program without uniforms.
  locations_ = new int32_t[count_ ? count_ : 1];
  uint32_t n = 0;
  walk_uniforms(program_.get(), [&](const char* prefix, size_t i, const vq_sptr<zi_string>& name, const vq_sptr<zi_object>&) {
    char full[512];
    // Must spell names exactly as compose_surface does. Uniforms turned into constants or left
    // unused are simply not found and store -1, which keeps the later positions in step.
    snprintf(full, sizeof full, "%s%03zu_%s", prefix, i, name->_characters());
    locations_[n++] = glGetUniformLocation(linked_->program(), full);
  });
}

zi_pco::~zi_pco() { delete[] locations_; }

vq_sptr<zi_pco> zi_pco::create(const vq_sptr<zi_program>& program, const vq_sptr<zi_device>& device) {
  return vq_query<zi_pco>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), kPcoClass()}, {kDeviceKey(), device}, {kProgramKey(), program}})));
}
