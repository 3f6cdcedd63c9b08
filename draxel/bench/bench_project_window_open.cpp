// The 10,000-asset project opened to the project window's first paint, in
// milliseconds, against reading the package and decoding its library alone.
// Run under a display (xvfb-run -a) or offscreen.

#include "../tests/event_waits.h"
#include "document/VQDocument.h"
#include "document/zi_document.h"
#include "shell/VQWindowController.h"

#include "../../vqbase/bench/paired_timing.h"
#include "big_project.h"
#include "widget_bench_main.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Event filter that notes when the watched window is sent its first paint event. Filters run
// before the widget's own handler, so the flag turns true just before the window draws.
class FirstPaint : public QObject {
public:
  bool painted = false;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      painted = true;
    // The base class returns false, which lets the event go on to the window; returning true would
    // swallow the paint.
    return QObject::eventFilter(watched, event);
  }
};

void BM_OpenToProjectWindowFirstPaint(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Big.vqproj");
  {
    // Saved once, in a scope of its own, so this document is gone before any timing starts.
    VQDocument big;
    fillBigProject(*big.story());
    big.saveTo(path);
  }
  double open = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    {
      // Built inside the timed part, but destroyed after open is summed and before the clock
      // restarts, so closing the project counts in neither figure.
      VQDocument document;
      document.readFromPath(path);
      document.makeWindowControllers();
      FirstPaint probe;
      // Has to sit between these two calls: the window is fetched from the controller made above,
      // and a filter added after showing could miss the first paint.
      windowControllerOf(document)->window()->installEventFilter(&probe);
      document.showWindows();
      spinUntil([&] { return probe.painted; }, 60000);
      open += bench::seconds_since(t0);
      windowControllerOf(document)->window()->removeEventFilter(&probe);
    }
    t0 = bench::clock_type::now();
    VQPackageStore::Entries read;
    // Reads from the same package the window opened, but asks for the library entry alone.
    VQPackageStore::read(path, {"library"}, &read);
    const QByteArray bytes = read.value("library");
    benchmark::DoNotOptimize(zi_coder::decode_object(
        vq_data_create(reinterpret_cast<const uint8_t *>(bytes.constData()), uint64_t(bytes.size()), nullptr)));
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "openToFirstPaint", open, "readAndDecode", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_OpenToProjectWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
