// The theme's hot calls against doing the same job directly, timed in one loop
// so the ratio holds on a busy machine:
//   a keyed style-sheet colour against reading its field;
//   a cached palette colour against building the QColor;
//   timecode text against the engine formatter into a stack buffer;
//   drawing a 32 x 32 template tinted against drawing it untinted.

#include "../../vqbase/bench/paired_timing.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImageAdditions.h"
#include "theme/VQStringAdditions.h"
#include "theme/VQStyleSheet.h"

#include "vqbase/vq_timecode.h"

#include <QImage>
#include <QPainter>

namespace {
using bench::clock_type;
using bench::seconds_since;
// One call is too short to time against the cost of reading the clock, so a reading spans 1,000
// calls. The same constant goes to report_pair as the number of operations; the loops and that
// argument must change together.
constexpr int kBatch = 1000;

void BM_FetchColorByKey(benchmark::State &state) {
  VQStyleSheet *sheet = VQStyleSheet::sharedInstance();
  // The key is built once outside the loop, so the timing covers the lookup and not the making of
  // the string.
  const QString key = QStringLiteral("labelTextNormal");
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(VQStyleSheet::fetchNSColor(key));
    const double s = seconds_since(t0);
    auto t1 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      // The colour is copied into a local and handed to DoNotOptimize; otherwise the compiler
      // could drop a read whose result nobody uses.
      QColor c = sheet->labelTextNormal();
      benchmark::DoNotOptimize(c);
    }
    reference += seconds_since(t1);
    subject += s;
  }
  bench::report_pair(state, "fetchNSColor", subject, "field", reference, kBatch);
}
BENCHMARK(BM_FetchColorByKey);

void BM_CachedPaletteColor(benchmark::State &state) {
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      // The accessor is called anew on each turn, so what is timed is the cost of a repeated call.
      // A first call that fills a cache is spread over the whole run.
      QColor c = VQAdditionsQuestionable::VQTrackBed();
      benchmark::DoNotOptimize(c);
    }
    const double s = seconds_since(t0);
    auto t1 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      // The reference builds the colour from its float components on each turn, which includes
      // converting them to QColor's integer storage.
      QColor c = QColor::fromRgbF(0.196f, 0.196f, 0.196f, 1.0f);
      benchmark::DoNotOptimize(c);
    }
    reference += seconds_since(t1);
    subject += s;
  }
  bench::report_pair(state, "cached_accessor", subject, "construct_qcolor", reference, kBatch);
}
BENCHMARK(BM_CachedPaletteColor);

void BM_TimecodeText(benchmark::State &state) {
  // This is the exact NTSC rate, about 29.97 frames per second, so the formatter has to cope with
  // a rate that is not a whole number.
  const double rate = 30000.0 / 1001;
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    // The time changes with i, so no two calls in a batch format the same text. The largest is 999
    // * 84.37 = 84,285.63 s, about 23 h 24 min, so the batch spans most of a day and stays below
    // 24 hours.
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(VQAdditions::timecodeWithTimeInSeconds(i * 84.37, rate));
    const double s = seconds_since(t0);
    auto t1 = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      char text[32];
      benchmark::DoNotOptimize(vq_timecode_format(text, sizeof text, i * 84.37, rate));
      // DoNotOptimize covers only the return value. The clobber makes the compiler assume the
      // buffer is read as well, so the characters written into it count as used.
      benchmark::ClobberMemory();
    }
    reference += seconds_since(t1);
    subject += s;
  }
  bench::report_pair(state, "timecodeWithTimeInSeconds", subject, "vq_timecode_format", reference, kBatch);
}
BENCHMARK(BM_TimecodeText);

void BM_DrawTintedTemplate(benchmark::State &state) {
  QImage pixels(32, 32, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before the circle is drawn; the
  // corners must be transparent for the template to have a shape.
  pixels.fill(Qt::transparent);
  {
    // The painter lives in its own scope so that it has finished with pixels before the image is
    // taken from them below.
    QPainter p(&pixels);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(2, 2, 28, 28));
  }
  VQImage image = VQImage::fromImage(pixels);
  image.setTemplate(true);
  QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  // The target is 32 x 32 like the source, so neither side scales, and it lies wholly inside the
  // 64 x 64 canvas, so neither side clips.
  const QRectF rect(16, 16, 32, 32);
  const QColor tint(40, 120, 220);
  constexpr int kDraws = 100;
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    for (int i = 0; i < kDraws; ++i)
      VQAdditions::drawInRect(image, painter, rect, tint);
    const double s = seconds_since(t0);
    auto t1 = clock_type::now();
    // The reference draws the same pixels into the same place with the same painter, which leaves
    // the tinting and the wrapper's own work as the difference.
    for (int i = 0; i < kDraws; ++i)
      painter.drawImage(rect, pixels);
    reference += seconds_since(t1);
    subject += s;
  }
  // The finished pixels are handed over once after the loops, which keeps the drawing observable
  // without adding to either timing.
  benchmark::DoNotOptimize(canvas.constBits());
  bench::report_pair(state, "drawInRect_tinted", subject, "drawImage_untinted", reference, kDraws);
}
BENCHMARK(BM_DrawTintedTemplate);
} // namespace
