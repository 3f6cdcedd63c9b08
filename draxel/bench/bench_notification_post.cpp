// A synchronous post to 30 observers, against 30 direct std::function calls
// (the floor for calling the same handlers).

#include "kit/VQNotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <functional>
#include <vector>

// Both benchmarks run a handler that only increments a counter, so what they measure is the cost
// of reaching it: through the center's post in one, through a loop over std::function objects in
// the other.
static void BM_PostTo30Observers(benchmark::State &state) {
  VQNotificationCenter center;
  QObject owner, sender;
  long hits = 0;
  // Odd observers register for &sender and even ones for nullptr, 15 of each, and the note is
  // posted with &sender.
  for (int i = 0; i < 30; ++i)
    center.addObserver(&owner, QStringLiteral("VQLibraryDidChangeNotification"), i % 2 ? &sender : nullptr,
                       [&hits](const VQNotification &) { ++hits; });
  const VQNotification note{QStringLiteral("VQLibraryDidChangeNotification"), &sender, {}, {}};
  for (auto _ : state)
    center.post(note);
  benchmark::DoNotOptimize(hits);
  // An item is one whole post, not one handler call.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostTo30Observers);

static void BM_Reference_30DirectCalls(benchmark::State &state) {
  long hits = 0;
  std::vector<std::function<void(const VQNotification &)>> handlers(
      30, [&hits](const VQNotification &) { ++hits; });
  const VQNotification note{QStringLiteral("VQLibraryDidChangeNotification"), nullptr, {}, {}};
  for (auto _ : state)
    for (const auto &h : handlers)
      h(note);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_30DirectCalls);
