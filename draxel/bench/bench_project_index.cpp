// Numbering every row of a show of 2,000 scenes with projectIndexStr (each
// call walks the show), against one depth-first walk that numbers the same
// tree.

#include "story/VQStoryNode.h"

#include "../../vqbase/bench/paired_timing.h"

#include <benchmark/benchmark.h>

#include <QHash>

namespace {

VQStoryNodePtr plain(const QString &name, const char *level) {
  auto n = std::make_shared<VQStoryNode>();
  n->setData({{QStringLiteral("name"), name}, {QStringLiteral("level"), QLatin1String(level)}});
  return n;
}

// Show > 20 acts > 100 scenes each.
VQStoryNodePtr makeShow() {
  auto show = plain(QStringLiteral("Show"), "Show");
  for (int a = 0; a < 20; ++a) {
    auto act = plain(QStringLiteral("Act %1").arg(a), "Act");
    show->addChild(act);
    for (int s = 0; s < 100; ++s) act->addChild(plain(QStringLiteral("Scene %1").arg(s), "Scene"));
  }
  return show;
}

// The reference: every node's number by level in one pre-order pass.
void numberAll(const VQStoryNodePtr &node, QHash<QString, qint64> &counters, QHash<VQStoryNode *, QString> &numbers) {
  for (const auto &child : node->children()) {
    numbers.insert(child.get(), QString::number(++counters[child->level()]));
    numberAll(child, counters, numbers);
  }
}

void BM_ProjectIndexOfEveryRow(benchmark::State &state) {
  auto show = makeShow();
  const QList<VQStoryNodePtr> rows = show->descendants();
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    for (const auto &row : rows) benchmark::DoNotOptimize(row->projectIndexStr());
    subject += bench::seconds_since(t0);

    t0 = bench::clock_type::now();
    QHash<QString, qint64> counters;
    QHash<VQStoryNode *, QString> numbers;
    numberAll(show, counters, numbers);
    reference += bench::seconds_since(t0);
    benchmark::DoNotOptimize(numbers.size());
  }
  bench::report_pair(state, "projectIndexStr", subject, "oneWalk", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_ProjectIndexOfEveryRow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
