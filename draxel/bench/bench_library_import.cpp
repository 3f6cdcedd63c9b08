// Importing 300 stills into a shown project window's library pane, from the
// call to the import: how long until the first tile shows its picture, and
// until every file is complete and every shown tile has its picture; against
// a plain sequential decode of all 300 with QImageReader, each scaled to the
// tile's picture size (the first one alone is the first picture's reference).
// Every iteration imports fresh copies, so no cache helps either side.
// Then memory: resident memory of a shown project once one still has loaded
// the still reader, with the 300 stills imported, and once they are deleted
// from the Media bin again (the goal: every round within 10 % of before),
// with where it lies (anonymous and file pages, the C heap in use and free).
// Run under a display (xvfb-run -a) or offscreen.

#include "../tests/event_waits.h"
#include "../tests/imported_media_deletion.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryViewController.h"
#include "document/VQDocument.h"
#include "library/VQLibrary.h"
#include "shell/VQStartup.h"
#include "shell/VQWindowController.h"
#include "library/VQEngineBridge.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_pixel_pool.h"
#include "vqbase/vq_storynode.h"
#include "vqbase/vq_texture.h"

#include "../../vqbase/bench/paired_timing.h"
#include "widget_bench_main.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {
constexpr int kStills = 300;

// 300 photographs' worth of 1280 x 720 PNGs with gradients and noise, so
// decoding has real work.
QStringList writeStills(const QTemporaryDir &dir, const QString &folder) {
  QDir(dir.path()).mkpath(folder);
  QStringList paths;
  QImage base(1280, 720, QImage::Format_RGB32);
  {
    QPainter p(&base);
    QLinearGradient gradient(0, 0, 1280, 720);
    gradient.setColorAt(0, QColor(40, 70, 120));
    gradient.setColorAt(1, QColor(220, 180, 90));
    p.fillRect(base.rect(), gradient);
  }
  quint32 seed = 12345;
  for (int y = 0; y < base.height(); y += 3)
    for (int x = 0; x < base.width(); x += 3) {
      seed = seed * 1664525u + 1013904223u;
      base.setPixel(x, y, base.pixel(x, y) ^ (seed >> 8 & 0x1f1f1f));
    }
  for (int i = 0; i < kStills; ++i) {
    QImage still = base;
    still.setPixel(i, 0, qRgb(i, 0, 0));
    const QString path = dir.filePath(QString::asprintf("%s/still_%03d.png", qPrintable(folder), i));
    still.save(path);
    paths << path;
  }
  return paths;
}

// A project of its root alone.
void installEmptyProject(VQDocument &doc) {
  const vq_sptr<zi_string> rootId = VQEngineString("root");
  const auto rootAsset = zi_asset::create(zi_handle::create(VQEngineString("Film")),
                                          vq_dict_of({{zi_string::create("name"), zi_string::create("Film")},
                                                      {zi_string::create("level"), zi_string::create("Project")}}),
                                          zi_vpin::create(zi_string::create("out"), nullptr));
  const auto root = zi_storynode::create(rootId, nullptr, zi_array::create(), rootAsset->_handle());
  const vq_sptr<zi_library> library = zi_library::create()
                                          ->_replace_assets(vq_array_from(std::vector<vq_sptr<zi_asset>>{rootAsset}))
                                          ->_with_nodes(vq_array_from(std::vector<vq_sptr<zi_storynode>>{root}))
                                          ->_with_root(root);
  doc.sharedStory()->setLibrary(VQLibrary::libraryWithLibrary(library, doc.sharedStory()));
}

// The empty project's window shown and laid out; its library pane.
VQLibraryViewController *showEmptyProject(VQDocument &doc) {
  installEmptyProject(doc);
  doc.makeWindowControllers();
  windowControllerOf(doc)->window()->resize(1400, 900);
  doc.showWindows();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  return windowControllerOf(doc)->libraryViewController();
}

bool firstPictureShown(VQLibraryViewController *pane) {
  for (VQThumbnailCtrl *tile : pane->iconCtrl->tiles())
    if (tile->view()->status == 0 && !tile->view()->image.isNull() && tile->node() && tile->node()->isLeafNode())
      return true;
  return false;
}

bool allComplete(VQDocument &doc, VQLibraryViewController *pane) {
  if (doc.importLog().importId() != -1 || doc.importLog().assets().isEmpty()) return false;
  if (pane->iconCtrl->pendingPictures() != 0) return false;
  return doc.story()->library()->partialAssets().isEmpty();
}

void BM_Import300Stills(benchmark::State &state) {
  QTemporaryDir dir;
  double first = 0, total = 0, firstReference = 0, totalReference = 0;
  int iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QStringList subject = writeStills(dir, QStringLiteral("import%1").arg(iteration));
    const QStringList reference = writeStills(dir, QStringLiteral("decode%1").arg(iteration));
    ++iteration;
    VQDocument doc;
    VQLibraryViewController *pane = showEmptyProject(doc);
    QList<QUrl> urls;
    for (const QString &path : subject) urls << QUrl::fromLocalFile(path);
    const QSize tile = pane->iconCtrl->tileSize() - QSize(8, 24);
    state.ResumeTiming();

    const auto t0 = bench::clock_type::now();
    doc.importAssetsFromURLs(urls, doc.story()->library()->rootNode(), -1, nullptr, std::nullopt);
    if (!spinUntil([&] { return firstPictureShown(pane); }, 600000)) state.SkipWithError("no picture");
    first += bench::seconds_since(t0);
    if (!spinUntil([&] { return allComplete(doc, pane); }, 600000)) state.SkipWithError("import did not finish");
    total += bench::seconds_since(t0);

    const auto t1 = bench::clock_type::now();
    for (int i = 0; i < reference.size(); ++i) {
      QImageReader reader(reference[i]);
      reader.setScaledSize(QSize(1280, 720).scaled(tile, Qt::KeepAspectRatio));
      benchmark::DoNotOptimize(reader.read().isNull());
      if (i == 0) firstReference += bench::seconds_since(t1);
    }
    totalReference += bench::seconds_since(t1);
  }
  bench::report_pair(state, "first_picture", first, "one_decode", firstReference, 1, 1e3, "ms");
  bench::report_pair(state, "import_300", total, "sequential_decode_300", totalReference, 1, 1e3, "ms");
}
} // namespace

double statusMB(const char *key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  return 0;
}
double residentMB() { return statusMB("VmRSS:"); }

double printResident(const char *what, double before) {
  const double mb = residentMB();
  const struct mallinfo2 heap = mallinfo2();
  std::printf("  %-26s %7.1f MB (%+.1f MB; anonymous %.1f MB, files %.1f MB, shared %.1f MB; main C heap in use "
              "%.1f MB, free %.1f MB)\n",
              what, mb, mb - before, statusMB("RssAnon:"), statusMB("RssFile:"), statusMB("RssShmem:"),
              double(heap.uordblks + heap.hblkhd) / 1048576.0, double(heap.fordblks) / 1048576.0);
  std::fflush(stdout);
  return mb;
}

// Imports the stills, waits until every one is complete, and deletes them
// again as one change whose undo is then cleared.
bool importAndDelete(VQDocument &doc, VQLibraryViewController *pane, const QList<QUrl> &urls, benchmark::State &state,
                     double before, double *imported) {
  // The log of an earlier import reads complete too: wait for these stills.
  const auto stillsUnderRoot = [&] {
    qsizetype count = 0;
    for (const VQStoryNodePtr &child : doc.story()->library()->rootNode()->children())
      count += child->asset() && !child->isMediaBin() ? 1 : 0;
    return count;
  };
  doc.importAssetsFromURLs(urls, doc.story()->library()->rootNode(), -1, nullptr, std::nullopt);
  if (!spinUntil([&] { return stillsUnderRoot() == urls.size() && allComplete(doc, pane); }, 600000)) {
    state.SkipWithError("import did not finish");
    return false;
  }
  if (imported) *imported = printResident("imported", before);
  deleteImportedMedia(doc);
  for (const VQStoryNodePtr &child : doc.story()->library()->rootNode()->children())
    if (child->asset() && !child->isMediaBin()) {
      state.SkipWithError("a still was not deleted");
      return false;
    }
  if (!spinUntil([&] { return pane->iconCtrl->pendingPictures() == 0; }, 600000)) {
    state.SkipWithError("pictures pending");
    return false;
  }
  // The deleted stills are held by the Delete's undo until it is cleared.
  doc.undoManager()->removeAllActions();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  return true;
}

void BM_MemoryAfterImportAndDelete(benchmark::State &state) {
  QTemporaryDir dir;
  QList<QUrl> urls;
  for (const QString &path : writeStills(dir, QStringLiteral("memory"))) urls << QUrl::fromLocalFile(path);
  const QString first = dir.filePath(QStringLiteral("first.png"));
  QFile::copy(urls.first().toLocalFile(), first);
  VQDocument doc;
  VQLibraryViewController *pane = showEmptyProject(doc);
  const double empty = printResident("shown, nothing imported", 0);
  // The first still loads the still reader with the libraries it links (their
  // code, tables and static data stay for the whole process), apart from what
  // the 300 stills themselves take and give back.
  if (!importAndDelete(doc, pane, {QUrl::fromLocalFile(first)}, state, empty, nullptr)) return;
  const double before = printResident("one still imported, deleted", empty);
  double imported = 0, deleted = 0, released = 0, worstDeleted = 0;
  for (auto _ : state) {
    if (!importAndDelete(doc, pane, urls, state, before, &imported)) return;
    deleted = printResident("deleted, undo cleared", before);
    worstDeleted = std::max(worstDeleted, deleted);
    // What the engine keeps for reuse: pooled pixels, idle decoders, spare textures.
    vq_pixel_pool::release_all();
    vq_media_release_idle();
    if (const vq_sptr<zi_device> device = zi_device::device_default(2)) vq_texture_cache(device.get())->_release_spares();
    malloc_trim(0);
    released = printResident("engine caches released", before);
  }
  state.counters["empty_MB"] = empty;
  state.counters["before_MB"] = before;
  state.counters["imported_MB"] = imported;
  state.counters["deleted_MB"] = deleted;
  state.counters["worst_deleted_to_before"] = worstDeleted / before;
  state.counters["caches_released_MB"] = released;
  std::printf("  still reader loaded: %+.1f MB once\n", before - empty);
  std::printf("  after deleting, worst round: %.2f x before (goal <= 1.10)%s; %.2f x the empty project\n",
              worstDeleted / before, worstDeleted <= before * 1.10 ? "" : "  GOAL NOT MET", worstDeleted / empty);
}

BENCHMARK(BM_Import300Stills)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
// Three rounds: the later ones show whether what the first kept is reused.
BENCHMARK(BM_MemoryAfterImportAndDelete)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // The heap as the program sets it up.
  VQStartup::limitHeapRetention();
  return runWidgetBenchmarks(argc, argv);
}
