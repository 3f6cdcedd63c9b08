// One drag step over a lane of 1,000 clips while a clip of that lane is
// moved along it (an insert before, with its preview of the edited track
// for the viewer) against the mutable-track calls the preview makes and
// `_track`, alone in the loop.

#include "../tests/event_waits.h"
#include "../../vqbase/bench/paired_timing.h"
#include "document/VQDocument.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "story/VQStory.h"
#include "timeline_bench_library.h"
#include "clip_view/VQSegmentView.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mtrack.h"

#include <QApplication>

#include <memory>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kSegments = 1000;
constexpr double kClipSeconds = 2;
constexpr double kRate = 25;

void BM_TimelineInsertPreviewStep(benchmark::State &state) {
  const auto [library, node] = makeTimelineBenchLibrary(1, kSegments, kClipSeconds);
  // A document without windows: the preview frames are worked out, no viewer draws them.
  auto document = std::make_shared<VQDocument>();
  document->sharedStory()->setLibrary(VQLibrary::libraryWithLibrary(library, document->sharedStory()));
  QWidget window;
  window.resize(1400, 400);
  auto *tab = VQTimelineViewController::timelineWithNode(VQObject::newWithObject(node), VQObject::newWithObject(library),
                                                         document.get());
  tab->view()->setParent(&window);
  tab->view()->setGeometry(window.rect());
  window.show();
  QApplication::processEvents();

  // Drag the clip at 1,000 s along its own lane, around 1,100 s.
  VQTrackView *lane = tab->trackControllers().front()->trackView();
  const VQSegmentModelPtr dragged = tab->representedObject()->tracks()[0]->segments()[kSegments / 2];
  tab->timelineView()->scrollView()->ensureVisible(int(tab->timeToXPoint(dragged->bgn() + 100)), 50);
  QApplication::processEvents();
  VQSegmentView *box = tab->viewForSegmentModel(dragged);
  VQTimelineDragDropController *drops = tab->dragDropController();
  const QPointF press = box ? box->mapTo(&window, QPointF(10, 10)) : QPointF();
  std::optional<VQDragInfo> drag = box ? drops->beginDraggingSessionAt(press, box, press + QPointF(30, 0)) : std::nullopt;
  if (!drag) {
    state.SkipWithError("no clip drag");
    delete tab;
    return;
  }
  drops->draggingSessionInfo(*drag);
  spinUntil([&] { return drops->canDropNow(); });
  drops->fireRippleTimer();

  // The reference: the same edit of a mutable copy of the track, then the track.
  const vq_sptr<zi_track> base = tab->representedObject()->tracks()[0]->_track();
  const vq_sptr<zi_clip> clip = vq_query<zi_clip>(dragged->clip()->base());
  const vq_sptr<zi_array> array = vq_array_of({dragged->_segment()});
  const int64_t length = vq_time_to_frames(dragged->end() - dragged->bgn(), kRate);
  const vq_sptr<zi_array> segments = base->_segments();
  const int64_t framesPerClip = int64_t(kClipSeconds * kRate);

  double subject = 0, alone = 0;
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 40 frames, between clip starts.
    const double seconds = dragged->bgn() + 100.5 + (step++ % 40) * 0.04;
    VQDragInfo over = *drag;
    over.location = QPointF(tab->converter()->timeToXPoint(seconds, lane), 20);
    auto t0 = clock_type::now();
    benchmark::DoNotOptimize(drops->trackViewDraggingUpdated(lane, over));
    subject += seconds_since(t0);

    const int64_t f0 = vq_time_to_frames(seconds, kRate);
    auto t1 = clock_type::now();
    const vq_sptr<zi_mtrack> scratch = zi_mtrack::create(base);
    scratch->_remove_clip(clip);
    // The first clip starting after the drop carries the rest along.
    const int64_t next = (f0 / framesPerClip + 1) * framesPerClip;
    const double shift = vq_time_from_frames(std::max<int64_t>(0, length - (next - f0)), kRate);
    const vq_sptr<zi_segment> later = vq_query<zi_segment>(segments->_element(uint64_t(next / framesPerClip)));
    if (const vq_sptr<zi_clip> previous = later ? scratch->_previous_clip(later->_clip()) : nullptr)
      scratch->_shift_after(previous, shift);
    scratch->_insert_clips_at_time(array, vq_time_from_frames(f0, kRate));
    benchmark::DoNotOptimize(scratch->_track());
    alone += seconds_since(t1);
  }
  bench::report_pair(state, "insert preview step", subject, "mtrack_calls", alone, 1, 1e6, "us");
  drops->trackViewDraggingExited(lane, *drag);
  delete tab;
}
BENCHMARK(BM_TimelineInsertPreviewStep)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
