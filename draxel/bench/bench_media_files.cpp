// The media files under a dropped folder of 20,000 files, 5,000 of them
// numbered stills in 50 sequences: mediaFilesAtURL against a plain loop of
// QDirIterator, QMimeDatabase and a QHash grouping the numbered stills.

#include "../../vqbase/bench/paired_timing.h"
#include "library/VQMediaFiles.h"
#include "scratch_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
using bench::clock_type;
using bench::seconds_since;
using bench::touch;

// 50 folders: 100 numbered frames each, 150 movies, sounds and other files.
void makeTree(const QString &root) {
  // Three hundred files over six kinds make 50 of each per folder. Four of the kinds are media, so
  // a folder holds 200 single media files and one sequence, and the tree comes to 50 * 201 =
  // 10,050 entries once the stills are grouped.
  const char *kinds[] = {"mov", "wav", "txt", "mp4", "png", "pdf"};
  for (int f = 0; f < 50; ++f) {
    const QString folder = QStringLiteral("%1/reel%2").arg(root).arg(f);
    QDir().mkpath(folder);
    // The frame number is padded to four digits, as in plate.0007.exr.
    for (int i = 0; i < 100; ++i) touch(QStringLiteral("%1/plate.%2.exr").arg(folder).arg(i, 4, 10, QChar('0')));
    for (int i = 0; i < 300; ++i) touch(QStringLiteral("%1/take%2.%3").arg(folder).arg(i).arg(kinds[i % 6]));
  }
}

// What a caller would write by hand.
QList<QUrl> plainLoop(const QString &root) {
  static const QMimeDatabase types;
  QList<QUrl> files;
  QHash<QString, QStringList> frames;
  QDirIterator walk(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    walk.next();
    const QFileInfo info = walk.fileInfo();
    const QString mime = types.mimeTypeForFile(info).name();
    // The suffix is tested as well, so an EXR still counts as an image whatever type the MIME
    // database reports for it.
    const bool image = mime.startsWith(QLatin1String("image/")) || info.suffix() == QLatin1String("exr");
    if (!image && !mime.startsWith(QLatin1String("video/")) && !mime.startsWith(QLatin1String("audio/"))) continue;
    const QStringList parts = info.fileName().split(QLatin1Char('.'));
    bool numbered = false;
    // Only an image with a number between two dots is taken as a frame: "plate.0007.exr" splits
    // into three parts and "0007" parses, while "take4.png" has two parts and stays a file of its
    // own.
    if (image && parts.size() > 2) parts[parts.size() - 2].toLongLong(&numbered);
    // The key is the folder and the name up to its first dot, so the plates of different folders
    // stay apart. The number is kept as text to preserve its leading zeros.
    if (numbered) frames[info.path() + QLatin1Char('/') + parts.first()] << parts[parts.size() - 2];
    else files << QUrl::fromLocalFile(info.filePath());
  }
  for (auto it = frames.cbegin(); it != frames.cend(); ++it)
    files << QUrl::fromLocalFile(it.key() + QStringLiteral(".[%1:%2].exr").arg(it.value().first(), it.value().last()));
  return files;
}

void BM_MediaFilesAtURL(benchmark::State &state) {
  QTemporaryDir dir;
  // The tree is written before the loop, so creating 20,000 files is not part of either time.
  makeTree(dir.path());
  const QUrl url = QUrl::fromLocalFile(dir.path());
  double subject = 0, reference = 0;
  qsizetype found = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    found = mediaFilesAtURL(url).size();
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    plain = plainLoop(dir.path()).size();
    reference += seconds_since(t1);
  }
  // The two counts are shown side by side so that a reader can tell whether both sides found the
  // same amount; they come from the last iteration.
  state.counters["entries"] = double(found);
  state.counters["plain_entries"] = double(plain);
  bench::report_pair(state, "mediaFilesAtURL", subject, "QDirIterator_loop", reference, 1, 1e3, "ms");
}
// Runs for at least three seconds, which lets the library choose how many walks that takes.
BENCHMARK(BM_MediaFilesAtURL)->Unit(benchmark::kMillisecond)->MinTime(3.0);
} // namespace

int main(int argc, char **argv) {
  // Created ahead of the benchmarks so that a Qt application object exists while they run.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
