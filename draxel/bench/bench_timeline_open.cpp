// Opening a timeline tab of 20 tracks x 500 clips until its first paint, and
// then zooming it to fit and stepping its zoom with the scroll that follows,
// against a QGraphicsView of the same titled boxes doing the same on the same
// offscreen surface. Printed too: the resident memory the open tab added,
// and what it holds after a scroll through the whole timeline.

#include "../../vqbase/bench/paired_timing.h"
#include "timeline_bench_library.h"
#include "timeline_bench_scene.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineViewController.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <utility>

#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

double residentMB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

void BM_TimelineTabOpen(benchmark::State &state) {
  constexpr int kTracks = TimelineBenchScene::kTracks, kClips = TimelineBenchScene::kClips;
  const auto [library, node] = makeTimelineBenchLibrary(kTracks, kClips, TimelineBenchScene::kClipSeconds);
  const auto nodeObject = VQObject::newWithObject(node), libraryObject = VQObject::newWithObject(library);
  double subject = 0, graphics = 0, added = 0, scrolled = 0;
  for (auto _ : state) {
    const double before = residentMB();
    auto t0 = clock_type::now();
    {
      QWidget window;
      window.resize(1400, 900);
      auto *tab = VQTimelineViewController::timelineWithNode(nodeObject, libraryObject, nullptr);
      tab->view()->setParent(&window);
      tab->view()->setGeometry(window.rect());
      window.show();
      window.repaint();
      QCoreApplication::sendPostedEvents();
      subject += seconds_since(t0);
      added += residentMB() - before;
      // Then a scroll through the whole timeline, a page at a time.
      QScrollBar *bar = tab->timelineView()->scrollView()->horizontalScrollBar();
      while (bar->value() < bar->maximum()) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        window.repaint();
      }
      QCoreApplication::sendPostedEvents();
      scrolled += residentMB() - before;
      delete tab;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto t1 = clock_type::now();
    {
      QWidget other;
      other.resize(1400, 900);
      QGraphicsScene scene;
      const double width = TimelineBenchScene::kClipSeconds * VQTimelineViewController::kDefaultScale;
      for (int t = 0; t < kTracks; ++t)
        for (int i = 0; i < kClips; ++i) {
          auto *box = scene.addRect(i * width, t * 66.0 + 6, width, 52, QPen(QColor(36, 60, 88)), QColor(58, 96, 140));
          auto *title = new QGraphicsSimpleTextItem(QStringLiteral("Take"), box);
          title->setPos(i * width + 6, t * 66.0 + 9);
        }
      auto *view = new QGraphicsView(&scene, &other);
      view->setGeometry(other.rect().adjusted(150, 56, 0, 0));
      other.show();
      other.repaint();
      QCoreApplication::sendPostedEvents();
      graphics += seconds_since(t1);
    }
  }
  bench::report_pair(state, "tab open", subject, "QGraphicsView", graphics, 1, 1e3, "ms");
  state.counters["tab_MB"] = added / double(state.iterations());
  state.counters["scrolled_through_MB"] = scrolled / double(state.iterations());
}
BENCHMARK(BM_TimelineTabOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Zoom to fit from a close look, then a step back in.
void BM_TimelineZoomToFit(benchmark::State &state) {
  TimelineBenchScene bench;
  VQTimelineViewController *tab = bench.tab;
  QGraphicsView &reference = *bench.reference;
  double subject = 0, graphics = 0;
  for (auto _ : state) {
    tab->setScaleX(VQTimelineViewController::kDefaultScale);
    reference.resetTransform();
    QApplication::processEvents();
    auto t0 = clock_type::now();
    tab->zoomToFit();
    bench.window.repaint();
    QCoreApplication::sendPostedEvents();
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    reference.fitInView(reference.scene()->sceneRect(), Qt::IgnoreAspectRatio);
    bench.other.repaint();
    QCoreApplication::sendPostedEvents();
    graphics += seconds_since(t1);
  }
  bench::report_pair(state, "zoom to fit", subject, "QGraphicsView", graphics, 1, 1e3, "ms");
}
BENCHMARK(BM_TimelineZoomToFit)->Unit(benchmark::kMillisecond);

// A zoom step around the pointer and then a scroll of a screen's width, each
// painted: boxes a zoom leaves out of sight are owed by the scroll.
void BM_TimelineZoomThenScroll(benchmark::State &state) {
  TimelineBenchScene bench;
  QScrollBar *bar = bench.tab->timelineView()->scrollView()->horizontalScrollBar();
  QScrollBar *referenceBar = bench.reference->horizontalScrollBar();
  double subject = 0, graphics = 0;
  int step = 0;
  for (auto _ : state) {
    const bool in = step % 2 == 0;
    const int direction = step++ % 4 < 2 ? 1 : -1;
    auto t0 = clock_type::now();
    bench.zoomTab(in);
    bar->setValue(bar->value() + direction * bar->pageStep());
    TimelineBenchScene::paint(bench.window);
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    bench.zoomReference(in);
    referenceBar->setValue(referenceBar->value() + direction * referenceBar->pageStep());
    TimelineBenchScene::paint(bench.other);
    graphics += seconds_since(t1);
  }
  bench::report_pair(state, "zoom and scroll", subject, "QGraphicsView", graphics, 1, 1e3, "ms");
}
BENCHMARK(BM_TimelineZoomThenScroll)->Unit(benchmark::kMillisecond);

// A page of scroll at a time through the whole timeline, each painted: the
// boxes coming into sight take their title bars, the far ones let theirs go.
void BM_TimelinePageScroll(benchmark::State &state) {
  TimelineBenchScene bench;
  QScrollBar *bar = bench.tab->timelineView()->scrollView()->horizontalScrollBar();
  QScrollBar *referenceBar = bench.reference->horizontalScrollBar();
  double subject = 0, graphics = 0;
  for (auto _ : state) {
    // Back at the start once the end is reached, untimed.
    for (auto [scroll, shown] : {std::pair{bar, &bench.window}, std::pair{referenceBar, &bench.other}})
      if (scroll->value() >= scroll->maximum()) {
        scroll->setValue(0);
        TimelineBenchScene::paint(*shown);
      }
    auto t0 = clock_type::now();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    TimelineBenchScene::paint(bench.window);
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    referenceBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    TimelineBenchScene::paint(bench.other);
    graphics += seconds_since(t1);
  }
  bench::report_pair(state, "page scroll", subject, "QGraphicsView", graphics, 1, 1e3, "ms");
}
BENCHMARK(BM_TimelinePageScroll)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
