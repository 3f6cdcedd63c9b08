// Rendering titles, against Pango and Cairo drawing the same text in the same font
// into an image surface in the same process and run.
//   one_line:  a one-line title across a 1080p frame
//   paragraph: twenty wrapped lines
// Each iteration makes a fresh text buffer (the previous one is dropped, so its
// pixels are not reused) and waits for its pixels; the reference makes a fresh
// surface. The two take turns going first. A shared machine's load swings the
// times a lot, so the figures are medians: engine_ms and pango_cairo_ms of the
// single times, speed_vs_pango_cairo of the ratios of rounds of kRound pairs.
// speed_vs_pango_cairo above 1 means the engine is faster.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_text.h"
#include "vqbase/vq_text_render.h"

#include "paired_timing.h"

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

// Pango and Cairo drawing the same text, font, wrap width and alignment into a fresh
// image surface of the title's size, in this process.
void draw_with_pango(const title& t, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Liberation Sans");
  pango_font_description_set_absolute_size(font, t.font_size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_width(layout, int(t.box_width * 540) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, t.text.c_str(), int(t.text.size()));
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  pango_cairo_show_layout(cr, layout);
  cairo_surface_flush(surface);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void bench_title(benchmark::State& state, const title& t) {
  constexpr size_t kRound = 16;
  const vq_sptr<zi_dict> params = params_of(t);
  const vq_recti size = pixelRectFromParams(params);
  std::vector<double> engine, reference, ratios;
  double engine_round = 0, reference_round = 0;
  const auto run_engine = [&] {
    const auto t0 = clock_type::now();
    vq_sptr<zi_pbo> pbo = pboFromParams(params);
    benchmark::DoNotOptimize(pbo->_buffer().data);
    pbo.reset();
    engine.push_back(seconds_since(t0));
  };
  const auto run_reference = [&] {
    const auto t0 = clock_type::now();
    draw_with_pango(t, int(size.width), int(size.height));
    reference.push_back(seconds_since(t0));
  };
  for (auto _ : state) {
    if (engine.size() % 2) {
      run_reference();
      run_engine();
    } else {
      run_engine();
      run_reference();
    }
    state.SetIterationTime(engine.back());
    engine_round += engine.back();
    reference_round += reference.back();
    if (engine.size() % kRound == 0) {
      ratios.push_back(reference_round / engine_round);
      engine_round = reference_round = 0;
    }
  }
  state.counters["engine_ms"] = median(engine) * 1e3;
  state.counters["pango_cairo_ms"] = median(reference) * 1e3;
  state.counters["speed_vs_pango_cairo"] = ratios.empty() ? reference_round / engine_round : median(ratios);
  state.counters["rounds"] = double(ratios.size());
}

void BM_TextOneLine1080p(benchmark::State& state) { bench_title(state, kOneLine); }
BENCHMARK(BM_TextOneLine1080p)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TextParagraph20Lines(benchmark::State& state) {
  static const title paragraph{twenty_lines(), 40, 3.4, 1.95};
  bench_title(state, paragraph);
}
BENCHMARK(BM_TextParagraph20Lines)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
