// Making assets from media files against FFmpeg opening the same files and
// reading their stream information in-process: a 1080p H.264 movie with
// sound and a WAV, one at a time, and 200 movies on 4 threads (files/s).
// Every timed open uses a file not opened before in the run, so no cache of
// either side helps.

#include "library/VQMediaAssets.h"

#include "../../vqbase/bench/paired_timing.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// The copies are a budget that the benchmarks spend. For movies, the one-at-a-time case takes 0 to
// 99 and the threaded case 100 to 199; the WAV case takes all 200.
constexpr int kCopies = 200;

// Runs the ffmpeg program found on the PATH and waits up to two minutes. The result is false when
// it cannot start, runs out of time or exits with an error. With -nostdin it leaves the terminal's
// input alone, and -y overwrites without asking.
bool ffmpeg(const QStringList &args) {
  QProcess process;
  process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
  return process.waitForFinished(120000) && process.exitCode() == 0;
}

// kCopies copies of one file, under distinct names, per side.
struct Files {
  QTemporaryDir dir;
  std::vector<QString> subject, reference;
  // Encodes one source file and copies it, which is far quicker than 400 encodes: "movie.mov"
  // gives source-movie.mov, then s0.mov, r0.mov, s1.mov and so on. When ffmpeg fails both lists
  // stay empty, and the benchmarks notice by comparing the list's size with kCopies.
  bool make(const QString &name, const QStringList &args) {
    const QString first = dir.filePath("source-" + name);
    if (!ffmpeg(args + QStringList{first})) return false;
    for (int i = 0; i < kCopies; ++i) {
      const QString suffix = name.section('.', -1);
      subject.push_back(dir.filePath(QString("s%1.%2").arg(i).arg(suffix)));
      reference.push_back(dir.filePath(QString("r%1.%2").arg(i).arg(suffix)));
      if (!QFile::copy(first, subject.back()) || !QFile::copy(first, reference.back())) return false;
    }
    return true;
  }
};

// Made on the first call and shared by the two movie benchmarks, which is why they must keep to
// separate halves of the copies. Both call it before their loops, so the encoding is not timed.
Files &movies() {
  static Files *files = [] {
    auto *f = new Files;
    f->make("movie.mov", {"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=24", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264", "-preset", "ultrafast",
                          "-pix_fmt", "yuv420p", "-c:a", "aac"});
    return f;
  }();
  return *files;
}

Files &wavs() {
  static Files *files = [] {
    auto *f = new Files;
    f->make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "5", "-c:a", "pcm_s16le"});
    return f;
  }();
  return *files;
}

bool ffmpegOpen(const QString &path) {
  AVFormatContext *format = nullptr;
  // When the open fails, FFmpeg frees the context itself, so there is nothing to close on this
  // return.
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) != 0) return false;
  const bool ok = avformat_find_stream_info(format, nullptr) >= 0;
  avformat_close_input(&format);
  return ok;
}

// Opens one fresh pair of files per iteration, with next indexing both lists. The iteration count
// set at registration must therefore not exceed kCopies.
void onePerFile(benchmark::State &state, Files &files) {
  if (files.subject.size() != size_t(kCopies)) {
    state.SkipWithError("fixture files could not be written");
    return;
  }
  // The handler serves the whole process and is not put back, so Qt messages stay silent for the
  // benchmarks that run afterwards too.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}); // "fps = 0" per WAV
  double subject = 0, reference = 0;
  size_t next = 0;
  for (auto _ : state) {
    auto t = bench::clock_type::now();
    benchmark::DoNotOptimize(VQAssetFromURL(QUrl::fromLocalFile(files.subject[next])));
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    benchmark::DoNotOptimize(ffmpegOpen(files.reference[next]));
    reference += bench::seconds_since(t);
    ++next;
  }
  bench::report_pair(state, "VQAssetFromURL", subject, "avformat_open", reference, 1, 1e3, "ms");
}

// Both sides open their own 100 files on 4 threads.
double onFourThreads(const std::vector<QString> &paths, size_t first, const std::function<void(const QString &)> &open) {
  // The threads share this counter, and each increment hands out an index once, so no file is
  // opened twice. Each thread stops at its first index past the end: with first = 100 the counter
  // finishes at 204.
  std::atomic<size_t> next{first};
  const size_t end = first + kCopies / 2;
  const auto t = bench::clock_type::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (size_t k = next++; k < end; k = next++) open(paths[k]);
    });
  // The threads use this function's locals by reference, so they must be joined before it returns.
  // Joining before the clock is read also makes the time that of the slowest thread.
  for (auto &thread : threads) thread.join();
  return bench::seconds_since(t);
}
} // namespace

static void BM_AssetFromMovie1080p(benchmark::State &state) { onePerFile(state, movies()); }
// Fixed at 100 iterations: a count chosen by the benchmark library could run into the half kept
// for the threaded case.
BENCHMARK(BM_AssetFromMovie1080p)->Iterations(kCopies / 2)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_AssetFromWav(benchmark::State &state) { onePerFile(state, wavs()); }
BENCHMARK(BM_AssetFromWav)->Iterations(kCopies)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_AssetFromMovies4Threads(benchmark::State &state) {
  Files &files = movies();
  if (files.subject.size() != size_t(kCopies)) {
    state.SkipWithError("fixture files could not be written");
    return;
  }
  double subject = 0, reference = 0;
  for (auto _ : state) {
    // The single-file case used the first half of the copies.
    subject += onFourThreads(files.subject, kCopies / 2, [](const QString &p) { VQAssetFromURL(QUrl::fromLocalFile(p)); });
    reference += onFourThreads(files.reference, kCopies / 2, [](const QString &p) { ffmpegOpen(p); });
  }
  // The integer division comes first and gives 100 files, so half a second of opening counts as
  // 200 files/s.
  state.counters["VQAssetFromURL_files_per_s"] = kCopies / 2 / subject;
  state.counters["avformat_open_files_per_s"] = kCopies / 2 / reference;
  // A ratio of times turned round to be a speed: above 1 means the subject was the faster side.
  state.counters["speed_vs_avformat_open"] = reference / subject;
}
// One iteration spends the whole second half; another would reopen files that may be cached by
// then.
BENCHMARK(BM_AssetFromMovies4Threads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
