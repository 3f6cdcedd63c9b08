// Saving a 50 MB package whole (temporary folder, fsync, atomic exchange,
// removal of the old one) against writing the same bytes with write and
// fsync into files that already exist.

#include "kit/VQPackageStore.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The two entries add up to exactly 50 MiB: the library is 52,363,264 bytes and ui-settings
// 65,536, together 52,428,800. Both benchmarks report 50 * 1024 * 1024 bytes per iteration, so a
// changed size here must be changed there too.
VQPackageStore::Entries payload() {
  VQPackageStore::Entries e;
  QByteArray library(50 * 1024 * 1024 - 64 * 1024, '\0');
  // Marks the first byte of each 4096-byte page with its page number, so the pages are not all
  // alike. At i = 8192 the mark is 2; it repeats after 256 pages because only eight bits are kept.
  for (qsizetype i = 0; i < library.size(); i += 4096)
    library[i] = char(i >> 12);
  e.insert(QStringLiteral("library"), library);
  e.insert(QStringLiteral("ui-settings"), QByteArray(64 * 1024, 'u'));
  return e;
}
} // namespace

static void BM_PackageSave50MB(benchmark::State &state) {
  QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-XXXXXX")); // a real disk, not tmpfs
  const QString package = dir.filePath(QStringLiteral("Bench.vqproj"));
  const auto entries = payload();
  VQPackageStore store;
  // Saved once before timing, so that the timed saves replace a package that is already there.
  store.write(package, entries);
  for (auto _ : state)
    if (!store.write(package, entries))
      state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * 50LL * 1024 * 1024);
}
BENCHMARK(BM_PackageSave50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_Reference_WriteFsync50MB(benchmark::State &state) {
  QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-XXXXXX"));
  const auto entries = payload();
  for (auto _ : state) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      const int fd = ::open(QFile::encodeName(dir.filePath(it.key())).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const char *p = it.value().constData();
      qsizetype left = it.value().size();
      // write may take fewer bytes than asked, so p and left advance by what it accepted.
      while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n <= 0)
          break;
        p += n;
        left -= n;
      }
      ::fsync(fd);
      ::close(fd);
    }
  }
  state.SetBytesProcessed(state.iterations() * 50LL * 1024 * 1024);
}
BENCHMARK(BM_Reference_WriteFsync50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
