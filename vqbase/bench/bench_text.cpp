// Rendering titles, against the pango-view program rendering the same text in
// the same font to a PNG file in the same run.
//   one_line:  a one-line title across a 1080p frame
//   paragraph: twenty wrapped lines
// Each iteration makes a fresh text buffer (the previous one is dropped, so
// nothing is reused) and waits for its pixels; pango-view's time includes its
// start-up and PNG encoding. speed_vs_pango_view above 1 means the engine is faster.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_text.h"
#include "vqbase/vq_text_render.h"

#include "paired_timing.h"

extern char** environ;

using bench::clock_type;
using bench::seconds_since;

namespace {

struct title {
  std::string text;
  double font_size;
  double box_width, box_height;  // text units at 540 pixels each
};

const title kOneLine{"The Quiet Harbour - Chapter One", 96, 3.5, 0.3};

std::string twenty_lines() {
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += "Line " + std::to_string(i + 1) + " of a paragraph that the title wraps across its box.";
    if (i < 19) text += '\n';
  }
  return text;
}

vq_sptr<zi_dict> params_of(const title& t) {
  auto s = [](const std::string& v) { return vq_value_of<vq_sptr<zi_string>>({zi_string::create(v.c_str())}); };
  return vq_dict_of({{zi_text::kTextKey(), s(t.text)},
                     {zi_text::kFontNameKey(), s("Liberation Sans")},
                     {zi_text::kFontWeightKey(), s("Regular")},
                     {zi_text::kFontSizeKey(), vq_value_of<double>({t.font_size})},
                     {zi_text::kAlignmentKey(), vq_value_of<int32_t>({2})},
                     {zi_text::kFillColorKey(), vq_value_of<double>({1, 1, 1, 1})},
                     {zi_text::kTextBoxKey(), vq_value_of<double>({t.box_width, t.box_height})},
                     {zi_text::kTextInfoKey(), vq_dict_of({{zi_text::kProjectSizeKey(), vq_value_of<double>({1920, 1080})}})}});
}

// pango-view with the same text, font, wrap width and alignment; false when it cannot run.
bool run_pango_view(const title& t, const std::string& output) {
  const std::string font = "--font=Liberation Sans " + std::to_string(int(t.font_size));
  const std::string width = "--width=" + std::to_string(int(t.box_width * 540));
  const std::string out = "--output=" + output;
  const std::string text = "--text=" + t.text;
  std::vector<const char*> argv{"pango-view", "-q",  "--pixels",          "--hinting=none", "--antialias=gray",
                                "--align=center", "--wrap=word-char", "--margin=0",  "--background=transparent",
                                font.c_str(), width.c_str(), out.c_str(), text.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "pango-view", nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void bench_title(benchmark::State& state, const title& t) {
  const vq_sptr<zi_dict> params = params_of(t);
  char dir_template[] = "/tmp/vq-bench-text-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  const std::string png = std::string(dir ? dir : "/tmp") + "/reference.png";
  double engine_seconds = 0, reference_seconds = 0;
  bool reference_ok = true;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    vq_sptr<zi_pbo> pbo = pboFromParams(params);
    benchmark::DoNotOptimize(pbo->_buffer().data);
    pbo.reset();
    const double one = seconds_since(t0);
    engine_seconds += one;
    state.SetIterationTime(one);
    t0 = clock_type::now();
    reference_ok = run_pango_view(t, png) && reference_ok;
    reference_seconds += seconds_since(t0);
  }
  if (!reference_ok) state.SkipWithError("pango-view did not run");
  bench::report_pair(state, "engine", engine_seconds, "pango_view", reference_seconds, 1, 1e3, "ms");
  if (dir) {
    unlink(png.c_str());
    rmdir(dir);
  }
}

void BM_TextOneLine1080p(benchmark::State& state) { bench_title(state, kOneLine); }
BENCHMARK(BM_TextOneLine1080p)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TextParagraph20Lines(benchmark::State& state) {
  static const title paragraph{twenty_lines(), 40, 3.4, 1.95};
  bench_title(state, paragraph);
}
BENCHMARK(BM_TextParagraph20Lines)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
