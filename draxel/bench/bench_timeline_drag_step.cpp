// One RippleOut drag step of a clip on a 1,000-clip track through the
// selection outline of a timeline tab (the step, the read-outs and the
// boxes' relayout) against performEditingOperation on a model of the same
// timeline alone.

#include "../../vqbase/bench/paired_timing.h"
#include "timeline_bench_library.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQEditingOperations.h"
#include "timeline_model/VQSegmentKinds.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>
#include <QMouseEvent>

#include <vector>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

// Both models edit segment kSegments / 2, number 500, so a ripple has about half the track after
// it to carry along.
constexpr int kSegments = 1000;

// A move reports no button as its cause but the left one as held, which is how a receiver tells a
// drag from a hover. sendEvent returns only after the widget has handled the event, so a clock
// around this call covers the whole step.
void sendDrag(QWidget *widget, QPointF local) {
  QMouseEvent event(QEvent::MouseMove, local, widget->mapTo(widget->window(), local), widget->mapToGlobal(local),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void BM_TimelineRippleOutStep(benchmark::State &state) {
  const auto [library, node] = makeTimelineBenchLibrary(1, kSegments, 2);
  // The tab and the reference model are made from the same two objects, so both start from the
  // same timeline.
  const auto nodeObject = VQObject::newWithObject(node), libraryObject = VQObject::newWithObject(library);
  QWidget window;
  window.resize(1400, 400);
  auto *tab = VQTimelineViewController::timelineWithNode(nodeObject, libraryObject, nullptr);
  tab->view()->setParent(&window);
  tab->view()->setGeometry(window.rect());
  window.show();
  QApplication::processEvents();
  const VQSegmentModelPtr edited = tab->representedObject()->tracks()[0]->segments()[kSegments / 2];
  tab->selectSegment(edited, false);
  // At 50 points per second the end of clip 500, near 1,000 s, lies some 50,000 points along, far
  // outside the 1,400-point window. It is scrolled into sight, and the events are processed,
  // before the handle's position is read.
  tab->timelineView()->scrollView()->ensureVisible(int(tab->timeToXPoint(edited->end())), 50);
  QApplication::processEvents();
  // value(0) yields null for an empty list, so a selection without an outline reaches the check
  // below instead of an invalid access.
  VQSelectionView *overlay = tab->selectionController()->selectionViews().value(0);
  if (!overlay) {
    state.SkipWithError("no outline");
    return;
  }
  // This point is both where the press lands and the origin of each later move, so dx is always
  // the distance from the press.
  const QPointF handle = overlay->trackingRectForHandle(5).center();
  QMouseEvent pressEvent(QEvent::MouseButtonPress, handle, overlay->mapTo(&window, handle), overlay->mapToGlobal(handle),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The press is sent once, before the loop, so the iterations measure moves within one continuing
  // drag and not the cost of starting it.
  QApplication::sendEvent(overlay, &pressEvent);

  auto reference = VQTimelineModel::newWithNode(nodeObject, libraryObject);
  const VQSegmentModelPtr alone = reference->tracks()[0]->segments()[kSegments / 2];
  const double end = alone->end();
  auto info = VQTimelineEditingInfoObj::newWithName(VQTimelineEditingOperationRippleOut, alone, end);
  // Preparing once before the loop is the counterpart of the press; the loop then repeats only the
  // operation itself.
  reference->prepareEditingOperation(info);
  double subject = 0, only = 0;
  int step = 0;
  for (auto _ : state) {
    const double dx = (step++ % 40) - 20; // back and forth, 0.4 s each way at 50 points per second
    auto t0 = clock_type::now();
    sendDrag(overlay, handle + QPointF(dx, 0));
    subject += seconds_since(t0);
    // The pointer offset is turned into seconds so that both sides aim at the same end: dx = -20
    // gives end - 0.4 s, and dx = 19, the largest, gives end + 0.38 s. The divisor has to match
    // the tab's horizontal scale. Setting the value stays outside the timing.
    info->setEditingOperationValue(end + dx / 50);
    auto t1 = clock_type::now();
    reference->performEditingOperation(info);
    only += seconds_since(t1);
  }
  bench::report_pair(state, "outline drag step", subject, "performEditingOperation", only, 1, 1e3, "ms");
  // The tab goes while the window holding its view still exists; window itself is destroyed only
  // when the function returns.
  delete tab;
}
BENCHMARK(BM_TimelineRippleOutStep)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
