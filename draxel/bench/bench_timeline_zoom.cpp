// One zoom step around the pointer on a timeline tab of 20 tracks x 500
// clips plus the repaint it causes, against QGraphicsView::scale + centerOn
// and a repaint of the same titled rectangles on the same offscreen surface.

#include "../../vqbase/bench/paired_timing.h"
#include "timeline_bench_scene.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineViewController.h"

#include <QApplication>

#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

// Zoom steps around the pointer over the middle of the canvas; in and out
// alternate so the scale stays in range.
void BM_TimelineZoomAroundPointer(benchmark::State &state) {
  TimelineBenchScene bench;
  double subject = 0, graphics = 0;
  int step = 0;
  for (auto _ : state) {
    const bool in = step++ % 2 == 0;
    auto t0 = clock_type::now();
    bench.zoomTab(in);
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    bench.zoomReference(in);
    graphics += seconds_since(t1);
  }
  bench::report_pair(state, "zoom step", subject, "QGraphicsView", graphics, 1, 1e3, "ms");
}
BENCHMARK(BM_TimelineZoomAroundPointer)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
