// Importing 300 stills into a shown project window's library pane, from the
// call to the import: how long until the first tile shows its picture, and
// until every file is complete and every shown tile has its picture; against
// a plain sequential decode of all 300 with QImageReader, each scaled to the
// tile's picture size (the first one alone is the first picture's reference).
// Every iteration imports fresh copies, so no cache helps either side.
// Run under a display (xvfb-run -a) or offscreen.

#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryViewController.h"
#include "document/VQDocument.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "library/VQEngineBridge.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"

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

template <typename Done> bool spinUntil(Done done) {
  QDeadlineTimer deadline(600000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return done();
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
    installEmptyProject(doc);
    doc.makeWindowControllers();
    windowControllerOf(doc)->window()->resize(1400, 900);
    doc.showWindows();
    VQLibraryViewController *pane = windowControllerOf(doc)->libraryViewController();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(); // shown and laid out
    QList<QUrl> urls;
    for (const QString &path : subject) urls << QUrl::fromLocalFile(path);
    const QSize tile = pane->iconCtrl->tileSize() - QSize(8, 24);
    state.ResumeTiming();

    const auto t0 = bench::clock_type::now();
    doc.importAssetsFromURLs(urls, doc.story()->library()->rootNode(), -1, nullptr, std::nullopt);
    if (!spinUntil([&] { return firstPictureShown(pane); })) state.SkipWithError("no picture");
    first += bench::seconds_since(t0);
    if (!spinUntil([&] { return allComplete(doc, pane); })) state.SkipWithError("import did not finish");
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

BENCHMARK(BM_Import300Stills)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
