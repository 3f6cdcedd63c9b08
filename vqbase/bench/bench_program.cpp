// A composed program of six shaders: its first build (compose, compile, link,
// find the uniforms) against compiling and linking the same GLSL with plain GL
// calls on the same DRAW port; and an equal second request, which finds the
// live composer. Counters: per-build times and speed_vs_plain_gl (above 1: faster).
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_glprogram.h"

namespace {

// Measures what zi_pco::create costs for a shader program it has not met and for one that is
// already alive. six_stages describes a program whose uniform names depend on a number, so a new
// number gives a first build and a repeated one an equal request. Both benchmarks pass their GL
// work through on_draw, which runs a lambda on the device's DRAW port and waits. Clocks start and
// stop inside that lambda, which leaves the hand-off to the port out of the counters.
class closure final : public zi_object {
 public:
  explicit closure(std::function<void()> fn) : fn(std::move(fn)) {}
  std::function<void()> fn;
};

// Blocks until fn has run, so callers may capture their locals by reference. The posted function
// captures nothing and so converts to a plain function pointer; fn reaches it through the closure
// passed as first argument, which c keeps alive until the wait ends.
void on_draw(zi_device* device, std::function<void()> fn) {
  vq_sptr<closure> c = vq_new<closure>(std::move(fn));
  vq_event_wait(vq_device_port(device, kVqDeviceDraw)
                    ->_post([](zi_object* o, zi_object*) { static_cast<closure*>(o)->fn(); }, c.get(), nullptr)
                    .get());
}

// Six stages: an image, the two video-range shaders and three more; uniform
// names carry n, so every n composes to new GLSL that must be compiled.
vq_sptr<zi_program> six_stages(uint64_t n) {
  static const vq_sptr<zi_sampler> sampler =
      vq_sampler_create(nullptr, {0, 0}, {64, 64}, vq_pixel_format(0x22, 1, 0), 0, 0, 1, 0);
  vq_sptr<zi_array> shaders = zi_shader::create_ycbcr_to_rgb(1);
  shaders = zi_array::insert(shaders.get(), zi_shader::create_image(sampler.get()).get(), 0);
  const std::string name = "offset_" + std::to_string(n);
  for (int i = 0; i < 3; ++i) {
    vq_sptr<zi_dict> uniforms = vq_dict_of({{zi_string::create(name.c_str()), vq_value_of<float>({0.f, 0.f, float(i)})}});
    shaders = zi_array::insert(shaders.get(), zi_shader::create("vq_default", "offset", uniforms).get(), 6);
  }
  return zi_program::create(zi_material::create(shaders, 0), nullptr, 0);
}

uint32_t plain_gl(const std::string& vertex, const std::string& surface, const vq_sptr<zi_program>& program) {
  auto compile = [](GLenum kind, const std::string& text) {
    GLuint s = glCreateShader(kind);
    const char* p = text.c_str();
    const GLint n = GLint(text.size());
    glShaderSource(s, 1, &p, &n);
    glCompileShader(s);
    return s;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, surface);
  const GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  GLint linked = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &linked);
  for (const char* u : {"vq_ProjectionMatrix", "vq_ViewMatrix", "vq_ModelMatrix", "vq_NormalMatrix", "S000_tex",
                        "S001_offset", "S002_mat"})
    glGetUniformLocation(prog, u);
  glDetachShader(prog, vs);
  glDetachShader(prog, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  glDeleteProgram(prog);
  return uint32_t(linked);
}

void first_build(benchmark::State& state) {
  vq_sptr<zi_device> device = zi_device::device_default(2);
  const std::string vertex = zi_source::create_from_file(4, "vq_vs")->text()->_characters();
  static uint64_t n = 1000000;  // new GLSL every build, across repetitions too
  double subject = 0, reference = 0;
  for (auto _ : state) {
    // Each round takes two numbers, 1000001 for the reference and 1000002 for the subject in the
    // first, so the uniform names are equally long and neither side compiles text the other has
    // just compiled.
    const vq_sptr<zi_program> program = six_stages(++n);
    // Composed before the clock starts: the reference is charged for compiling, linking and
    // lookups only, the subject for composing as well.
    const std::string surface = zi_pco::compose_surface(program.get())->text()->_characters();
    uint32_t linked = 0;
    on_draw(device.get(), [&] {
      auto t0 = bench::clock_type::now();
      linked = plain_gl(vertex, surface, program);
      reference += bench::seconds_since(t0);
    });
    const vq_sptr<zi_program> same_glsl = six_stages(++n);  // a fresh description: nothing cached
    vq_sptr<zi_pco> pco;
    on_draw(device.get(), [&] {
      auto t0 = bench::clock_type::now();
      pco = zi_pco::create(same_glsl, device);
      subject += bench::seconds_since(t0);
    });
    if (!linked || !pco || pco->linked()->link_status() != 1) state.SkipWithError("did not link");
  }
  bench::report_pair(state, "composed", subject, "plain_gl", reference, 1, 1e6, "us");
}

void equal_second_request(benchmark::State& state) {
  vq_sptr<zi_device> device = zi_device::device_default(2);
  const vq_sptr<zi_program> program = six_stages(7);
  // Held until the function returns: while it lives, an equal request can be answered with this
  // same object.
  vq_sptr<zi_pco> first;
  double first_seconds = 0;
  on_draw(device.get(), [&] {
    auto t0 = bench::clock_type::now();
    first = zi_pco::create(program, device);
    first_seconds = bench::seconds_since(t0);
  });
  double again = 0;
  on_draw(device.get(), [&] {
    for (auto _ : state) {
      auto t0 = bench::clock_type::now();
      // The description is rebuilt each time, so the figure includes six_stages(7), and the match
      // rests on equal content rather than on the same zi_program.
      vq_sptr<zi_pco> same = zi_pco::create(six_stages(7), device);
      again += bench::seconds_since(t0);
      if (same != first) state.SkipWithError("not the live composer");
    }
  });
  state.counters["again_us"] = again / double(state.iterations()) * 1e6;
  state.counters["first_us"] = first_seconds * 1e6;
  // With a first build of 20 ms and 1000 repeats taking 10 ms in total, one repeat is 10 us and
  // the ratio 2000.
  state.counters["speed_vs_first_build"] = first_seconds / (again / double(state.iterations()));
}

BENCHMARK(first_build)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(equal_second_request)->Unit(benchmark::kMicrosecond);

}  // namespace
