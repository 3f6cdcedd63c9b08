// One repaint of a track of 1,000 clip views at full zoom-out (each a few
// points wide), against one widget painting the same 1,000 beds and titles
// with plain QPainter calls.

#include "../../vqbase/bench/paired_timing.h"
#include "clip_view/VQSegmentViewController.h"
#include "theme/VQColorAdditions.h"
#include "timeline_editor/VQTimeToScreenConverter.h"

#include "vqtimeline/vq_clip.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <vector>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kClips = 1000;
constexpr double kClipSeconds = 2;
constexpr double kScale = 0.7; // points per second: 1,000 clips across 1,400 points
constexpr int kTrackHeight = 66;

// The plain reference: rounded beds with a rim and an elided title each.
class PlainTrack : public QWidget {
public:
  // Uses the geometry of the clip views: beds 1.4 points wide starting at whole points, so clips
  // 0, 1 and 2 start at 0, 1 and 2, and clip 5 at 7. Neighbours may therefore overlap by a
  // fraction of a point.
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor bed = VQAdditionsQuestionable::VQTrackBed();
    for (int i = 0; i < kClips; ++i) {
      const QRectF r(std::floor(i * kClipSeconds * kScale), 6, std::max(1.0, kClipSeconds * kScale), 54);
      QPainterPath path;
      path.addRoundedRect(r.adjusted(0, 1, 0, -1), 3, 3);
      painter.fillPath(path, bed);
      painter.setPen(Qt::black);
      painter.drawPath(path);
      // The width passed on is int(1.4) = 1, so next to nothing of the title can show, yet the
      // cost of measuring and eliding it is still paid 1,000 times per paint.
      painter.drawText(r, Qt::AlignLeft | Qt::AlignTop,
                       painter.fontMetrics().elidedText(QStringLiteral("Take"), Qt::ElideRight, int(r.width())));
    }
  }
};

// Lays out one child view per clip in a lane and repaints it in turn with the plain widget of the
// same size.
void BM_ClipViewTrackPaint(benchmark::State &state) {
  QWidget lane;
  lane.resize(1400, kTrackHeight);
  auto *converter = VQTimeToScreenConverter::newWithScale(kScale, 0, 25, &lane, &lane);
  // Declared after the lane, so the controllers are destroyed first, while the lane that parents
  // their views still exists.
  std::vector<std::unique_ptr<VQSegmentViewController>> controllers;
  for (int i = 0; i < kClips; ++i) {
    const double bgn = i * kClipSeconds;
    auto clip = zi_clip::create(zi_handle::create(), 0, kClipSeconds);
    auto segment = std::make_shared<VQSegmentModel>(zi_segment::create(clip, bgn, bgn + kClipSeconds));
    segment->setTitle(QStringLiteral("Take"));
    auto controller = std::make_unique<VQSegmentViewController>(segment);
    VQSegmentView *view = controller->segmentView();
    view->setParent(&lane);
    controller->setConverter(converter);
    // The constraints are read after the converter is set, since position and width in points
    // depend on its scale. The lower bound of 1 matters because truncation could give a width of
    // 0, and such a view would not be painted.
    view->setGeometry(int(std::floor(view->bgnConstraint)), 6, std::max(1, int(view->durationConstraint)), 54);
    view->show();
    controllers.push_back(std::move(controller));
  }
  PlainTrack plain;
  plain.resize(1400, kTrackHeight);
  lane.show();
  plain.show();
  // Lets the show events and first paints happen here, so the first timed repaint does not carry
  // that one-off work.
  QApplication::processEvents();
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    // repaint() paints before it returns, children included; update() would merely queue the work
    // and leave nothing to time.
    lane.repaint();
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    plain.repaint();
    reference += seconds_since(t1);
  }
  bench::report_pair(state, "1,000 clip views", subject, "one QWidget", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_ClipViewTrackPaint)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
