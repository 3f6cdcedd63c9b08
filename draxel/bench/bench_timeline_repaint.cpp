// A 60 Hz repaint of a timeline tab of 20 tracks x 500 clips while scrolling
// sideways, against a QGraphicsView of the same titled rectangles scrolled
// the same way on the same offscreen surface.

#include "../../vqbase/bench/paired_timing.h"
#include "timeline_bench_scene.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_track.h"

#include <QScrollArea>
#include <QScrollBar>

#include <array>
#include <vector>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kScrollStep = 16; // points per frame

void BM_TimelineScrollRepaint(benchmark::State &state) {
  TimelineBenchScene bench;
  VQTimelineViewController *tab = bench.tab;
  QWidget &window = bench.window;
  QWidget &other = bench.other;
  QGraphicsView &reference = *bench.reference;
  QScrollBar *ours = tab->timelineView()->scrollView()->horizontalScrollBar();
  QScrollBar *theirs = reference.horizontalScrollBar();
  double subject = 0, graphics = 0;
  int frame = 0;
  for (auto _ : state) {
    const int x = (frame++ % 400) * kScrollStep;
    auto t0 = clock_type::now();
    ours->setValue(x);
    window.repaint();
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    theirs->setValue(x);
    other.repaint();
    graphics += seconds_since(t1);
  }
  bench::report_pair(state, "timeline frame", subject, "QGraphicsView", graphics, 1, 1e3, "ms");
}
BENCHMARK(BM_TimelineScrollRepaint)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
