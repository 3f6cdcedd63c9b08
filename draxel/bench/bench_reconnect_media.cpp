// Finding 1,000 moved media files under a folder of 50,000 files (listing
// and matching by base name; re-reading the media is left out): the
// reconnection's look-up against a std::filesystem walk that keeps the
// first path per stem in an unordered_map.

#include "../../vqbase/bench/paired_timing.h"
#include "library/VQMediaFiles.h"
#include "scratch_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unordered_map>

namespace {
using bench::clock_type;
using bench::seconds_since;
using bench::touch;

// 100 folders of 500 files: movies, sounds, stills and documents.
void makeTree(const QString &root) {
  const char *kinds[] = {"mov", "wav", "jpg", "mp4", "txt"};
  for (int f = 0; f < 100; ++f) {
    const QString folder = QStringLiteral("%1/card%2").arg(root).arg(f);
    QDir().mkpath(folder);
    for (int i = 0; i < 500; ++i) touch(QStringLiteral("%1/A%2_C%3.%4").arg(folder).arg(f).arg(i).arg(kinds[i % 5]));
  }
}

void BM_ReconnectThousandMissingUnderFiftyThousandFiles(benchmark::State &state) {
  QTemporaryDir dir;
  makeTree(dir.path());
  // The missing assets' base names: every 50th file.
  QStringList missing;
  for (int k = 0; k < 1000; ++k) missing << QStringLiteral("A%1_C%2").arg(k / 10).arg((k % 10) * 50);
  std::vector<std::string> missingStd;
  for (const QString &name : missing) missingStd.push_back(name.toStdString());
  const QUrl folder = QUrl::fromLocalFile(dir.path());
  double subject = 0, reference = 0;
  int found = 0, plainFound = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    const QHash<QString, QUrl> byName = firstMediaFilesByBaseName(folder);
    found = 0;
    for (const QString &name : missing) found += byName.contains(name) ? 1 : 0;
    subject += seconds_since(t0);

    auto t1 = clock_type::now();
    std::unordered_map<std::string, std::filesystem::path> byStem;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path().toStdString()))
      if (entry.is_regular_file()) byStem.try_emplace(entry.path().stem().string(), entry.path());
    plainFound = 0;
    for (const std::string &name : missingStd) plainFound += byStem.count(name) ? 1 : 0;
    reference += seconds_since(t1);
  }
  state.counters["found"] = found;
  state.counters["plain_found"] = plainFound;
  bench::report_pair(state, "reconnect_lookup", subject, "filesystem_walk", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_ReconnectThousandMissingUnderFiftyThousandFiles)->Unit(benchmark::kMillisecond)->MinTime(3.0);
} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
