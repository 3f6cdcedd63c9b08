// The in-viewer text editor's hit test (the character and caret under a
// point) on a 2,000-character title of 40 lines, against Pango's own
// pango_layout_xy_to_index on a PangoLayout of the same text and font.

#include "../../vqbase/bench/paired_timing.h"
#include "viewer/VQTextEditOSC.h"

#include <pango/pangocairo.h>

#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kLines = 40;
constexpr double kWidth = 1800, kHeight = 2200; // text pixels

// 40 paragraphs of 50 characters: 2,000 in all.
QString titleText() {
  QString text;
  for (int line = 0; line < kLines; ++line) {
    QString row = QStringLiteral("Line %1 of the long title, with words to hit").arg(line, 2, 10, QLatin1Char('0'));
    row = row.leftJustified(49, QLatin1Char('.'), true);
    text += row + (line + 1 < kLines ? QStringLiteral("\r") : QStringLiteral("."));
  }
  return text;
}

void BM_TextInfoAtPoint(benchmark::State &state) {
  const QString text = titleText();
  vq_attributed_string title(text.toStdU16String());
  vq_text_attributes a;
  a.font = vq_text_font{"Liberation Sans", "Regular", 40};
  title.add_attributes({0, title.length()}, a);

  QWidget viewer;
  viewer.resize(1000, 1200);
  VQTextEditOSC editor(viewer.rect(), &viewer);
  editor.pixelScale = 1;
  editor.setRectangle({-kWidth / 2, -kHeight / 2, kWidth, kHeight});
  editor.setTransform(QTransform(0.5, 0, 0, 0.5, 500, 600));
  editor.setAttrString(title);
  editor.updateText();

  // The same text, font and width in a layout of Pango's own.
  PangoFontMap *map = pango_cairo_font_map_new();
  PangoContext *context = pango_font_map_create_context(map);
  PangoLayout *layout = pango_layout_new(context);
  const QByteArray utf8 = text.toUtf8();
  pango_layout_set_text(layout, utf8.constData(), int(utf8.size()));
  PangoFontDescription *font = pango_font_description_from_string("Liberation Sans 40px");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, int(kWidth * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  int unused = 0, trailing = 0;
  pango_layout_xy_to_index(layout, 0, 0, &unused, &trailing); // lines laid out before timing

  double subject = 0, reference = 0;
  int step = 0;
  for (auto _ : state) {
    // Points spread over the whole title, row by row.
    const double px = (step * 37) % int(kWidth), py = (step * 53) % int(kHeight - 40) + 20;
    ++step;
    const QPointF viewerPoint = editor.transformPixelToView({px, py});
    auto t0 = clock_type::now();
    const VQTextInfo info = editor.textInfoAtPoint(viewerPoint);
    subject += seconds_since(t0);
    benchmark::DoNotOptimize(info.charIdx);

    auto t1 = clock_type::now();
    int index = 0;
    pango_layout_xy_to_index(layout, int(px * PANGO_SCALE), int((kHeight - py) * PANGO_SCALE), &index, &trailing);
    reference += seconds_since(t1);
    benchmark::DoNotOptimize(index);
  }
  bench::report_pair(state, "textInfoAtPoint", subject, "pango_layout_xy_to_index", reference, 1, 1e6, "us");
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
}
BENCHMARK(BM_TextInfoAtPoint)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
