// Reloading 600 shot marks (records, character ranges to line boxes, column
// placement), fresh and with the marks already in place, against 600
// QTextCursor-based cursorRect pairs on the same document in the same view.

#include "../../vqbase/bench/paired_timing.h"
#include "screenplay_editor/VQScreenplayShotEditorViewController.h"
#include "widget_bench_main.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <QTextEdit>

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kScenes = 150, kShotsPerScene = 4;

QString sceneText(int scene) {
  QString text = QStringLiteral("INT. ROOM %1 - DAY\n\n").arg(scene);
  for (int i = 0; i < 8; ++i)
    text += QStringLiteral("The door opens on line %1 of scene %2, and the light falls across the floor.\n\n"
                           "MARGOT\nNot now. We said we would wait for the train.\n\n")
                .arg(i)
                .arg(scene);
  return text;
}

vq_sptr<zi_dict> shotMeta(int bgn, int end) {
  return vq_dict_of({{zi_string::create("name"), zi_string::create("Shot")},
                     {zi_screenplay::kScreenplayKey(),
                      vq_dict_of({{zi_string::create("shot.bgn"), vq_value_of<uint64_t>({uint64_t(bgn)})},
                                  {zi_string::create("shot.end"), vq_value_of<uint64_t>({uint64_t(end)})}})}});
}

// 600 shots over 150 scenes in a shown text view, and the shot editor over them.
struct ShotReloadFixture {
  QTextEdit view;
  QList<VQScreenplayTextItem> items;
  QList<QPair<int, int>> ranges; // absolute [first, last) of each shot
  VQScreenplayShotEditorViewController shots;

  ShotReloadFixture() {
    view.resize(900, 700);
    const auto root =
        std::make_shared<VQScreenplayNode>(zi_handle::create(), zi_group::create(zi_group::kLevelShow()), nullptr);
    QString text;
    for (int s = 0; s < kScenes; ++s) {
      const auto scene =
          std::make_shared<VQScreenplayNode>(zi_handle::create(), zi_group::create(zi_group::kLevelScene()), nullptr);
      root->insertChild(scene, s);
      const QString body = sceneText(s);
      items << VQScreenplayTextItem{scene, body, int(text.size())};
      const int step = int(body.size()) / kShotsPerScene;
      for (int k = 0; k < kShotsPerScene; ++k) {
        scene->insertChild(std::make_shared<VQScreenplayNode>(
                               zi_handle::create(), zi_group::create(zi_group::kLevelShot()), shotMeta(k * step, k * step + step - 1)),
                           k);
        ranges << qMakePair(int(text.size()) + k * step, int(text.size()) + k * step + step - 1);
      }
      text += body;
    }
    view.setPlainText(text);
    view.show();
    shots.textItems = [this] { return items; };
    shots.root = root;
    shots.setTextView(&view);
    shots.setActive(true);
  }

  // The same 600 line boxes through the text edit's own cursor rectangles.
  qint64 cursorRectPairs() {
    qint64 sum = 0;
    for (const auto &[first, last] : std::as_const(ranges)) {
      QTextCursor cursor(view.document());
      cursor.setPosition(first);
      const QRect top = view.cursorRect(cursor);
      cursor.setPosition(last);
      sum += top.y() + view.cursorRect(cursor).bottom();
    }
    return sum;
  }

  void run(benchmark::State &state, bool freshMarks) {
    double subject = 0, reference = 0;
    qint64 sink = 0;
    for (auto _ : state) {
      // Fresh marks are all laid out and placed again; marks in place are
      // carried over to the new list, as after a library change.
      auto t0 = clock_type::now();
      if (freshMarks) shots.breakdownView()->setSegments({});
      shots.reloadData();
      subject += seconds_since(t0);
      sink += shots.breakdownView()->segments().size();
      auto t1 = clock_type::now();
      sink += cursorRectPairs();
      reference += seconds_since(t1);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["shots"] = double(shots.breakdownView()->segments().size());
    bench::report_pair(state, "shot_reload", subject, "cursor_rect_pairs", reference, 1, 1e3, "ms");
  }
};

void BM_ShotReload(benchmark::State &state) { ShotReloadFixture().run(state, true); }
BENCHMARK(BM_ShotReload)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ShotReloadWithMarksInPlace(benchmark::State &state) { ShotReloadFixture().run(state, false); }
BENCHMARK(BM_ShotReloadWithMarksInPlace)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
