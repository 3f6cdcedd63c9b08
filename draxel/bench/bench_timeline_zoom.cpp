// One zoom step around the pointer on a timeline tab of 20 tracks x 500
// clips plus the repaint it causes, against QGraphicsView::scale + centerOn
// and a repaint of the same titled rectangles on the same offscreen surface.

#include "../../vqbase/bench/paired_timing.h"
#include "timeline_bench_library.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineViewController.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>

#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kTracks = 20;
constexpr int kClips = 500;
constexpr double kClipSeconds = 2;

void fillScene(QGraphicsScene &scene) {
  const double width = kClipSeconds * VQTimelineViewController::kDefaultScale;
  for (int t = 0; t < kTracks; ++t)
    for (int i = 0; i < kClips; ++i) {
      auto *box = scene.addRect(i * width, t * 66.0 + 6, width, 52, QPen(QColor(36, 60, 88)), QColor(58, 96, 140));
      auto *title = new QGraphicsSimpleTextItem(QStringLiteral("Take"), box);
      title->setPos(i * width + 6, t * 66.0 + 9);
      title->setBrush(QColor(235, 235, 240));
    }
}

void BM_TimelineZoomAroundPointer(benchmark::State &state) {
  const auto [library, node] = makeTimelineBenchLibrary(kTracks, kClips, kClipSeconds);
  QWidget window;
  window.resize(1400, 900);
  auto *tab = VQTimelineViewController::timelineWithNode(VQObject::newWithObject(node), VQObject::newWithObject(library), nullptr);
  tab->view()->setParent(&window);
  tab->view()->setGeometry(window.rect());
  QWidget other;
  other.resize(1400, 900);
  QGraphicsScene scene;
  fillScene(scene);
  QGraphicsView reference(&scene, &other);
  reference.setGeometry(other.rect().adjusted(150, 56, 0, 0)); // where the tab's canvas sits
  reference.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  window.show();
  other.show();
  QApplication::processEvents();
  // The pointer over the middle of the canvas; in and out alternate so the
  // scale stays in range.
  const QPointF pointer = tab->timelineView()->canvasView()->mapTo(&window, QPointF(600, 300));
  const double factor = VQTimelineViewController::zoomFactor;
  double subject = 0, graphics = 0;
  int step = 0;
  for (auto _ : state) {
    const bool in = step++ % 2 == 0;
    auto t0 = clock_type::now();
    tab->zoomAroundCursor(pointer, in ? Qt::NoModifier : Qt::AltModifier);
    window.repaint();
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    const QPointF anchor = reference.mapToScene(QPoint(600, 300));
    reference.scale(in ? factor : 1 / factor, 1);
    reference.centerOn(anchor);
    other.repaint();
    graphics += seconds_since(t1);
  }
  bench::report_pair(state, "zoom step", subject, "QGraphicsView", graphics, 1, 1e3, "ms");
  delete tab;
}
BENCHMARK(BM_TimelineZoomAroundPointer)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
