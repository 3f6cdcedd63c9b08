// A 60 Hz repaint of a timeline tab of 20 tracks x 500 clips while scrolling
// sideways, against a QGraphicsView of the same titled rectangles scrolled
// the same way on the same offscreen surface: once repainting the whole
// window each frame, once painting only what the scroll left to paint.

#include "../../vqbase/bench/paired_timing.h"
#include "timeline_bench_scene.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <array>
#include <vector>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kScrollStep = 16; // points per frame

// Building 10,000 clip views takes seconds: one scene serves every run.
TimelineBenchScene &sharedScene() {
  static TimelineBenchScene *scene = new TimelineBenchScene;
  return *scene;
}

// What a frame paints: everything (a forced repaint of the window), or only
// what the scroll left dirty, as the window system asks for at 60 Hz.
enum class Frame { Whole, Scrolled };

void paintFrame(QWidget &window, Frame frame) {
  if (frame == Frame::Whole) {
    window.repaint();
    return;
  }
  QEvent request(QEvent::UpdateRequest);
  QApplication::sendEvent(&window, &request);
}

void scrollAndPaint(benchmark::State &state, Frame kind) {
  TimelineBenchScene &bench = sharedScene();
  QScrollBar *ours = bench.tab->timelineView()->scrollView()->horizontalScrollBar();
  QScrollBar *theirs = bench.reference->horizontalScrollBar();
  double subject = 0, graphics = 0;
  int frame = 0;
  for (auto _ : state) {
    const int x = (frame++ % 400) * kScrollStep;
    auto t0 = clock_type::now();
    ours->setValue(x);
    paintFrame(bench.window, kind);
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    theirs->setValue(x);
    paintFrame(bench.other, kind);
    graphics += seconds_since(t1);
  }
  bench::report_pair(state, "timeline frame", subject, "QGraphicsView", graphics, 1, 1e3, "ms");
}

void BM_TimelineScrollRepaint(benchmark::State &state) { scrollAndPaint(state, Frame::Whole); }
void BM_TimelineScrollFrame(benchmark::State &state) { scrollAndPaint(state, Frame::Scrolled); }
BENCHMARK(BM_TimelineScrollRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineScrollFrame)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
