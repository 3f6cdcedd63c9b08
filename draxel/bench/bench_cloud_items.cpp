// The cloud exchange's items over 1,000 media packages: a module starting on
// the container (scan, every package read and its thumbnail decoded, paths
// resolved against the project tree) and answering itemsToImport, against a
// plain loop of QDirIterator, QJsonDocument and QImage over the same files.
// A rescan of unchanged packages is timed as well.

#include "browser/ZAModule.h"
#include "kit/VQDefaults.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
constexpr int kPackages = 1000;

// QCoreApplication keeps references to argc and argv, so these are static and outlive the call.
// Later calls find the application already made and do nothing.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_cloud_items";
  static char *argv[] = {name, nullptr};
  static QCoreApplication *app = new QCoreApplication(argc, argv);
  (void)app;
}

void writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// A colour pattern that varies along both axes gives the decoder real work. The masks wrap values
// into a byte: x = 40 with seed 1 gives 281 & 255 = 25.
QByteArray pngOf(QSize size, int seed) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 3) & 255, seed & 255));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}

// A container holding one project with a tree and 1,000 packages.
struct Container {
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/bench-cloud-XXXXXX")};
  QString projectFolder;
  Container() {
    ensureApplication();
    VQDefaults::enterTestMode();
    VQDefaults::standard().setString(ZAModule::ContainerFolderKey, dir.path());
    const QString id = QStringLiteral("0F8A2C5E-0000-4000-8000-000000000001");
    // Ties the title "Ferry" to the id that also names the folder under Documents; the two must
    // agree for a module given the title to arrive at these packages.
    VQDefaults::standard().setObject(ZAModule::TitleToUUIDKey, QVariantMap{{QStringLiteral("Ferry"), id}});
    projectFolder = dir.filePath(QStringLiteral("Documents/") + id);
    QDir().mkpath(projectFolder);
    QJsonArray scenes;
    for (int s = 0; s < 50; ++s) scenes.append(QJsonObject{{"name", QStringLiteral("Scene %1").arg(s)}, {"level", "Scene"}});
    writeFile(projectFolder + QStringLiteral("/project.zacloudproj"),
              QJsonDocument(QJsonObject{{"name", "Ferry"}, {"level", "Project"}, {"children", scenes}}).toJson());
    const QByteArray thumbnail = pngOf(QSize(160, 90), 1);
    const QByteArray image = pngOf(QSize(320, 180), 2);
    // The tree has scenes 0 to 49 but packages name scene i % 60, so some paths have no matching
    // scene. That holds for 10 in each run of 60, and 160 of the 1,000 packages in total, so the
    // timing includes paths that do not resolve.
    for (int i = 0; i < kPackages; ++i) {
      const QString package = projectFolder + QStringLiteral("/item%1.zacloudasset").arg(i, 4, 10, QLatin1Char('0'));
      QDir().mkpath(package);
      const QJsonObject metadata{{"title", QStringLiteral("Item %1").arg(i)},
                                 {"projPath", QJsonArray{"Ferry", QStringLiteral("Scene %1").arg(i % 60)}},
                                 {"notes", "from the phone"},
                                 {"rating", i % 6},
                                 {"assetType", "image"},
                                 {"parentLevel", "Scene"}};
      writeFile(package + QStringLiteral("/Metadata.json"), QJsonDocument(metadata).toJson());
      writeFile(package + QStringLiteral("/Thumbnail.png"), thumbnail);
      writeFile(package + QStringLiteral("/Image.png"), image);
    }
  }
};

// Built on the first call and shared by the three benchmarks. They call it ahead of their timed
// loops, which keeps writing 3,000 package files out of the results.
Container &container() {
  static Container shared; // its folder goes at exit
  return shared;
}

struct NoDelegate : ZAModuleDelegate {
  void mediaWasAddedToProject() override {}
};

// Starts a module and runs the event loop until its completion callback has handed over the items.
// The module receives a bare pointer to the delegate, so callers declare the delegate first and it
// outlives the module.
std::unique_ptr<ZAModule> startedModule(NoDelegate &delegate, QVariantList &items) {
  bool done = false;
  auto module = std::make_unique<ZAModule>(&delegate, QStringLiteral("Ferry"), [&](bool, const QVariantList &ready) {
    items = ready;
    done = true;
  }, VQDefaults::standard());
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return module;
}
} // namespace

static void BM_ModuleItemsToImport1000(benchmark::State &state) {
  container();
  NoDelegate delegate;
  for (auto _ : state) {
    QVariantList items;
    // A new module per iteration makes each one a full start with nothing carried over from the
    // last; its destruction is timed as well.
    auto module = startedModule(delegate, items);
    // Guards the figure: a scan that missed packages would look fast for the wrong reason.
    if (items.size() != kPackages) state.SkipWithError("items missing");
    benchmark::DoNotOptimize(items);
  }
}
// Wall-clock time is used because the start waits in the event loop, and CPU time would leave that
// waiting out.
BENCHMARK(BM_ModuleItemsToImport1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The first scan happens before the loop, so the timed ones meet packages that have not changed
// since. The items are read as soon as the rescan call returns, without running the event loop.
static void BM_ModuleRescanUnchanged1000(benchmark::State &state) {
  container();
  NoDelegate delegate;
  QVariantList items;
  auto module = startedModule(delegate, items);
  for (auto _ : state) {
    module->processiCloudMediaFiles();
    items = module->itemsToImport();
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_ModuleRescanUnchanged1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Reads the same three files per package as plain Qt code would, with no resolving of paths
// against the project tree.
static void BM_Reference_DirIteratorJsonImage1000(benchmark::State &state) {
  const QString folder = container().projectFolder;
  for (auto _ : state) {
    QVariantList items;
    QDirIterator packages(folder, {QStringLiteral("*.zacloudasset")}, QDir::Dirs | QDir::NoDotAndDotDot);
    while (packages.hasNext()) {
      const QString package = packages.next();
      QFile metadata(package + QStringLiteral("/Metadata.json")), image(package + QStringLiteral("/Image.png"));
      // A package that cannot be read is skipped here and shows up as a wrong count in the check
      // below.
      if (!metadata.open(QIODevice::ReadOnly) || !image.open(QIODevice::ReadOnly)) continue;
      QVariantMap item = QJsonDocument::fromJson(metadata.readAll()).object().toVariantMap();
      item.insert(QStringLiteral("imageData"), image.readAll());
      // The thumbnail is decoded to an image while Image.png stays as raw bytes, so one decode per
      // package is counted.
      item.insert(QStringLiteral("thumbnailData"), QImage(package + QStringLiteral("/Thumbnail.png")));
      items << item;
    }
    if (items.size() != kPackages) state.SkipWithError("items missing");
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_Reference_DirIteratorJsonImage1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
