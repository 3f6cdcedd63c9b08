// Importing into a real project through the library pane, with media made
// by ffmpeg: stubs at once ("LOADING..."), full assets after, pictures and a
// waveform in the grid, durations in the list, progress shown then hidden,
// the unreadable file named with why. Also the pictures behind the views:
// the thumbnail manager's synchronous path and the loader's thumbnails, and
// the media strip's frames.

#include "library/VQAssetImporter.h"
#include "library/VQAssetLoader.h"
#include "browser/VQAssetMediaView.h"
#include "browser/VQAssetViewState.h"
#include "browser/VQBoxAverage.h"
#include "library/VQImportNotifications.h"
#include "browser/VQLibraryListViewController.h"
#include "browser/VQLibraryToolbarView.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryViewController.h"
#include "browser/VQThumbnailManager.h"
#include "browser/VQThumbnailRendering.h"
#include "clip_view_test_support.h"
#include "document_test_support.h"
#include "held_file_support.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQImportFailure.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "library_fixtures.h"
#include "library_pane_fixture.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_string.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// One second of solid colour over a tone, H.264 and AAC.
QString writeSolidMovie(const QTemporaryDir &dir, const QString &name, const QString &colour) {
  const QString path = dir.filePath(name);
  const bool ok = libfix::ffmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":size=160x90:rate=25:duration=1", "-f",
                                  "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
  return ok ? path : QString();
}

struct Media {
  QTemporaryDir dir;
  QString movie, wav, corrupt;
  Media() {
    movie = writeSolidMovie(dir, "red.mov", "red");
    wav = libfix::writeWav(dir, "tone.wav", 1.0);
    QFile junk(dir.filePath("broken.mov"));
    if (junk.open(QIODevice::WriteOnly)) junk.write(QByteArray(4096, '\x5a'));
    corrupt = junk.fileName();
    QDir(dir.path()).mkpath("seq/a");
    QDir(dir.path()).mkpath("seq/b");
    for (const char *frame : {"seq/a/f.0001.png", "seq/a/f.0002.png", "seq/b/f.0001.png", "seq/b/f.0002.png"}) {
      QImage image(16, 9, QImage::Format_RGB32);
      image.fill(Qt::blue);
      image.save(dir.filePath(frame));
    }
  }
};

const Media &media() {
  static Media *m = new Media;
  return *m;
}

QStringList titles(const NoteRecorder &notes) {
  QStringList result;
  for (const VQNotification &note : notes.notes) result << note.userInfo.value("title").toString();
  return result;
}

QRgb centre(const QImage &image) { return image.pixel(image.width() / 2, image.height() / 2); }

VQThumbnailCtrl *tileNamed(VQLibraryViewController *pane, const QString &name) {
  for (VQThumbnailCtrl *tile : pane->iconCtrl->tiles())
    if (tile->node()->name() == name) return tile;
  return nullptr;
}
} // namespace

TEST(LibraryBrowserImport, FilesShowAtOnceThenCompleteWithPicturesAndFailures) {
  ASSERT_FALSE(media().movie.isEmpty() || media().wav.isEmpty());
  ScriptedPresenterScope scope;
  ShownPaneProject shown;
  // The grid places tiles only where it can be seen: in the shown window.
  windowControllerOf(*shown.doc)->window()->resize(1400, 900);
  windowControllerOf(*shown.doc)->window()->show();
  const std::shared_ptr<VQDocument> doc = shown.doc;
  VQLibraryViewController *pane = shown.pane;
  NoteRecorder changes(doc.get(), {VQLibraryDidChangeNotification});
  // What the progress bar showed each time an import reported.
  QList<bool> progressShown;
  QObject watcher;
  VQNotificationCenter::defaultCenter().addObserver(&watcher, VQImportDidProgressNotification, doc.get(),
                                                    [&](const VQNotification &) {
                                                      progressShown << !pane->toolbarView->progress->isHidden();
                                                    });

  scope.presenter.answerOpenPanel({media().movie, media().wav, media().corrupt});
  doc->importMedia(nullptr);
  // The stubs arrive first, shown as loading.
  // (The project's media bin is a tile too.)
  ASSERT_TRUE(spinUntil([&] { return tileNamed(pane, "red") && tileNamed(pane, "tone") && tileNamed(pane, "broken"); }));
  int loading = 0;
  for (VQThumbnailCtrl *tile : pane->iconCtrl->tiles()) loading += (tile->view()->status != 0) ? 1 : 0;
  EXPECT_GE(loading, 1);

  ASSERT_TRUE(spinUntil([&] { return doc->importLog().importId() == -1 && !doc->importLog().assets().isEmpty(); }));
  // The grid: the movie's colour, and a waveform for the sound.
  const auto movieRed = [&] {
    const QImage movieTile = tileNamed(pane, "red")->view()->grab().toImage();
    return cvfix::dominantPrimary(movieTile.pixel(movieTile.width() / 2, movieTile.height() / 3)) == 'r';
  };
  const auto waveformLit = [&] {
    const QImage soundTile = tileNamed(pane, "tone")->view()->grab().toImage();
    const int middle = int(tileNamed(pane, "tone")->view()->contentRect().center().y());
    int lit = 0;
    for (int x = 0; x < soundTile.width(); ++x)
      lit += qGreen(soundTile.pixel(x, middle)) > 120 ? 1 : 0;
    return lit > soundTile.width() / 2;
  };
  ASSERT_TRUE(spinUntil([&] {
    for (const char *name : {"red", "tone"})
      if (!tileNamed(pane, name) || tileNamed(pane, name)->view()->status != 0) return false;
    return pane->iconCtrl->pendingPictures() == 0 && movieRed() && waveformLit();
  })) << "the movie's tile shows its colour and the sound's a waveform crossing the middle";
  // One install of the stubs, then the files in updates of their own, none an undo step.
  ASSERT_FALSE(changes.notes.isEmpty());
  EXPECT_EQ(titles(changes).count("Import Assets"), changes.notes.size());
  EXPECT_EQ(changes.assetsListedFrom(1), 3);
  EXPECT_FALSE(doc->undoManager()->canUndo());
  // The unreadable file is named with why, and its tile says it failed and why.
  EXPECT_EQ(pane->failureList->messages(), QStringList{"Could not import broken.mov: no picture or sound stream"});
  ASSERT_TRUE(tileNamed(pane, "broken"));
  EXPECT_EQ(tileNamed(pane, "broken")->view()->status, VQImportFailedStatus);
  EXPECT_EQ(tileNamed(pane, "broken")->view()->statusText(), "FAILED");
  EXPECT_EQ(tileNamed(pane, "broken")->view()->failure, "no picture or sound stream");
  // Progress was shown while the files were read, and is gone now.
  ASSERT_FALSE(progressShown.isEmpty());
  EXPECT_TRUE(progressShown.first());
  EXPECT_TRUE(pane->toolbarView->progress->isHidden());

  // A change to the library draws the grid again: the tiles keep their
  // pictures until the new ones arrive.
  QVariantList renamed;
  for (const auto &object : doc->story()->library()->modifyNode(tileNamed(pane, "red")->node(), "name", "crimson"))
    renamed << VQVariantFromObject(object);
  doc->updateAssets({{"AssetList", renamed}, {"title", "Rename"}, {"updateType", "clickEvent"}});
  ASSERT_TRUE(tileNamed(pane, "tone"));
  EXPECT_GT(pane->iconCtrl->pendingPictures(), 0) << "the waveform is asked for again";
  EXPECT_EQ(tileNamed(pane, "tone")->view()->statusText(), "");
  ASSERT_TRUE(spinUntil([&] { return pane->iconCtrl->pendingPictures() == 0; }));
  endEvent();
  doc->undoManager()->undo();

  // The list: durations at the asset's rate, type and size.
  pane->iconOrListButtonClicked();
  VQLibraryListViewController *list = pane->listCtrl;
  QMap<QString, VQStoryNodePtr> rows;
  for (int i = 0; i < list->rowCount(); ++i) {
    const VQStoryNodePtr node = list->nodeForIndex(list->index(i, 0));
    rows.insert(node->name(), node);
  }
  ASSERT_TRUE(rows.contains("red") && rows.contains("tone"));
  EXPECT_EQ(list->textForColumn(rows["red"], "duration"), "00:00:01:00");
  EXPECT_TRUE(list->textForColumn(rows["red"], "type").contains("video"));
  EXPECT_FALSE(list->textForColumn(rows["red"], "file-size").isEmpty());
  EXPECT_TRUE(list->textForColumn(rows["broken"], "duration").isEmpty());
}

TEST(LibraryBrowserImport, FolderDropsCollapseSequencesPerFolder) {
  LibraryBuilder b;
  b.add({}, "Film", "Project");
  auto doc = documentWithLibrary(b.build());
  doc->importAssetsFromURLs({QUrl::fromLocalFile(media().dir.filePath("seq"))}, doc->story()->library()->rootNode(),
                            -1, nullptr, std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return doc->importLog().importId() == -1 && !doc->importLog().assets().isEmpty(); }));
  QStringList names;
  for (const auto &child : doc->story()->library()->rootNode()->children())
    if (!child->isMediaBin()) names << child->name() + "/" + QString::number(child->asset()->status);
  names.sort();
  EXPECT_EQ(names.size(), 2) << names.join(' ').toStdString();
  for (const QString &name : names) EXPECT_TRUE(name.endsWith("/0")) << name.toStdString();
}

TEST(LibraryBrowserPictures, ManagerCachesBySizeAndRejectsBadWaveforms) {
  ASSERT_FALSE(media().movie.isEmpty());
  const auto asset = VQAsset::assetWithAsset(VQAssetFromURL(QUrl::fromLocalFile(media().movie)));
  ASSERT_TRUE(asset && asset->pinObj());
  auto &manager = VQThumbnailManager::sharedInstance();
  manager.clearCache();
  const auto context = VQObject::newWithObject(zi_context::create(nullptr, 0.5, nullptr));
  const QImage small = manager.thumbnailForPin(asset->pinObj(), context,
                                               {{VQThumbnailManagerOptionWidth, 32}, {VQThumbnailManagerOptionHeight, 18}});
  ASSERT_EQ(small.size(), QSize(32, 18));
  EXPECT_EQ(cvfix::dominantPrimary(centre(small)), 'r');
  // A larger request is drawn at its own size, not served the small one.
  const QImage large = manager.thumbnailForPin(asset->pinObj(), context,
                                               {{VQThumbnailManagerOptionWidth, 80}, {VQThumbnailManagerOptionHeight, 45}});
  EXPECT_EQ(large.size(), QSize(80, 45));
  // Asked again: the same pixels, from the cache.
  EXPECT_EQ(manager.thumbnailForPin(asset->pinObj(), context,
                                    {{VQThumbnailManagerOptionWidth, 32}, {VQThumbnailManagerOptionHeight, 18}})
                .constBits(),
            small.constBits());
  // One size only, or none, or nonsense: the picture's own size.
  for (const QVariantMap &options : {QVariantMap{{VQThumbnailManagerOptionWidth, 160}}, QVariantMap{},
                                     QVariantMap{{VQThumbnailManagerOptionWidth, qInf()}, {VQThumbnailManagerOptionHeight, -3}}})
    EXPECT_EQ(manager.thumbnailForPin(asset->pinObj(), context, options).size(), QSize(160, 90));
  EXPECT_TRUE(manager.thumbnailForPin(nullptr, context, {}).isNull());

  // Waveforms need a positive, finite span and a size.
  const QVariantMap wave{{VQThumbnailManagerOptionAudio, false},
                         {VQThumbnailManagerOptionWidth, 100},
                         {VQThumbnailManagerOptionHeight, 20}};
  const auto start = VQObject::newWithObject(zi_context::create(nullptr, 0, nullptr));
  auto with = [&](const QVariant &span) {
    QVariantMap options = wave;
    options.insert(VQThumbnailManagerOptionsTimerange, span);
    return manager.thumbnailForPin(asset->pinObj(), start, options);
  };
  EXPECT_EQ(with(1.0).size(), QSize(100, 20));
  for (const QVariant &bad : {QVariant(0.0), QVariant(-1.0), QVariant(qInf()), QVariant(qQNaN()), QVariant()})
    EXPECT_TRUE(with(bad).isNull()) << bad.toString().toStdString();
}

TEST(LibraryBrowserPictures, WaveformsRunOnePerCoreTheLatestAskedForFirst) {
  VQOperationQueue &queue = VQThumbnailManager::sharedInstance().waveformQueue();
  EXPECT_EQ(queue.maxConcurrentOperationCount(), VQOperationQueue::DefaultLimit);
  // One at a time for the test, so the order they start in shows.
  queue.setMaxConcurrentOperationCount(1);
  VQThumbnailManager::sharedInstance().suspendOperations();
  std::mutex lock;
  QStringList started;
  for (const QString name : {"first", "second", "third"})
    VQThumbnailManager::sharedInstance().addWaveformOperation(VQOperation::create([&, name] {
      std::lock_guard hold(lock);
      started << name;
    }));
  VQThumbnailManager::sharedInstance().resumeOperations();
  queue.waitUntilAllOperationsAreFinished();
  queue.setMaxConcurrentOperationCount(VQOperationQueue::DefaultLimit);
  EXPECT_EQ(started, (QStringList{"third", "second", "first"}));
}

TEST(LibraryBrowserPictures, LoaderThumbnailsAndTheMediaStrip) {
  ASSERT_FALSE(media().movie.isEmpty());
  auto &loader = VQAssetLoader::loader();
  const QUrl movieUrl = QUrl::fromLocalFile(media().movie);
  const QImage first = loader.thumbnailFromURL(movieUrl, 0.2);
  EXPECT_EQ(first.size(), QSize(160, 90));
  EXPECT_EQ(cvfix::dominantPrimary(centre(first)), 'r');
  EXPECT_EQ(loader.thumbnailFromURL(movieUrl, 0.2).constBits(), first.constBits()) << "cached";
  EXPECT_NE(loader.thumbnailFromURL(movieUrl, 0.6).constBits(), first.constBits()) << "each time has its own entry";
  // Nothing readable: the black image, never a null one.
  const QImage black = loader.thumbnailFromURL(QUrl::fromLocalFile(media().corrupt), 0);
  EXPECT_EQ(black.size(), QSize(16, 16));
  EXPECT_EQ(qGray(black.pixel(8, 8)), 0);
  EXPECT_FALSE(loader.thumbnailFromURL(QUrl("https://example.com/a.mov"), 0).isNull()) << "a link icon, no fetch";

  const auto asset = VQAsset::assetWithAsset(VQAssetFromURL(movieUrl));
  const auto sound = VQAsset::assetWithAsset(VQAssetFromURL(QUrl::fromLocalFile(media().wav)));
  EXPECT_TRUE(loader.cachedThumbnailForAsset(asset, 0.4, nullptr).isNull()) << "never drawn yet";
  const QImage drawn = loader.thumbnailForAsset(asset, 0.4, nullptr, QSize(64, 36));
  EXPECT_EQ(cvfix::dominantPrimary(centre(drawn)), 'r');
  EXPECT_EQ(loader.cachedThumbnailForAsset(asset, 0.4, nullptr, QSize(64, 36)).constBits(), drawn.constBits());
  EXPECT_FALSE(loader.cachedThumbnailForAsset(sound, 0, nullptr).isNull()) << "the sound icon needs no drawing";

  // The strip: a 16:9 movie in 400 x 60 shows three frames, the row 40 from the left.
  VQAssetMediaView strip;
  strip.resize(400, 60);
  strip.show();
  strip.setAsset(asset);
  ASSERT_TRUE(spinUntil([&] { return strip.thumbnails().size() == 3; }));
  const QList<QRectF> rects = strip.frameRects();
  ASSERT_EQ(rects.size(), 3);
  EXPECT_DOUBLE_EQ(rects[0].x(), 40);
  EXPECT_NEAR(rects[0].width(), 106.67, 0.01);
  // A resize that keeps the count only moves the frames; a nil asset leaves them.
  const int loads = strip.loadsStarted();
  strip.resize(420, 60);
  QCoreApplication::processEvents();
  EXPECT_EQ(strip.loadsStarted(), loads);
  EXPECT_DOUBLE_EQ(strip.frameRects()[0].x(), 50);
  strip.setAsset(nullptr);
  EXPECT_EQ(strip.thumbnails().size(), 3);
  // Empty bounds load nothing.
  VQAssetMediaView empty;
  empty.resize(0, 0);
  empty.setAsset(asset);
  EXPECT_EQ(empty.loadsStarted(), 0);
}

TEST(LibraryBrowserPictures, TheMediaStripShowsOnlyTheCurrentAssetsFrames) {
  ASSERT_FALSE(media().movie.isEmpty());
  // A still whose file is swapped, once read, for one that holds whoever
  // opens it: its frames come back (as no picture) only when the test lets
  // them, after the next asset's frames are shown.
  QTemporaryDir dir;
  const QString stillPath = dir.filePath("late.png");
  QImage still(160, 90, QImage::Format_RGB32);
  still.fill(Qt::blue);
  ASSERT_TRUE(still.save(stillPath));
  const auto late = VQAsset::assetWithAsset(VQAssetFromURL(QUrl::fromLocalFile(stillPath)));
  ASSERT_TRUE(late && late->width > 0);
  ASSERT_TRUE(QFile::remove(stillPath));
  HeldFile held(stillPath);
  ASSERT_TRUE(held.ok());
  const auto current = VQAsset::assetWithAsset(VQAssetFromURL(QUrl::fromLocalFile(media().movie)));

  VQAssetMediaView strip;
  strip.resize(400, 60);
  strip.show();
  strip.setAsset(late);
  strip.setAsset(current);
  ASSERT_TRUE(spinUntil([&] { return strip.loadsFinished() == 1; }));
  ASSERT_EQ(strip.thumbnails().size(), 3);
  EXPECT_EQ(cvfix::dominantPrimary(centre(strip.thumbnails()[0])), 'r');
  // The older load ends last, and is dropped.
  held.release();
  ASSERT_TRUE(spinUntil([&] { return strip.loadsFinished() == 2; }));
  EXPECT_GT(held.served(), 0) << "the older load read the held file";
  EXPECT_EQ(strip.loadsStarted(), 2);
  ASSERT_EQ(strip.thumbnails().size(), 3);
  for (const QImage &frame : strip.thumbnails()) EXPECT_EQ(cvfix::dominantPrimary(centre(frame)), 'r');
}

TEST(LibraryBrowserPictures, MovieThumbnailsMadeOnTheCpuMatchTheRenderedOnes) {
  // Red with a blue lower-right quarter and a green band at the top: the
  // corners tell rows and columns apart.
  QTemporaryDir dir;
  const QString path = dir.filePath("quarters.mov");
  ASSERT_TRUE(libfix::ffmpeg({"-f", "lavfi", "-i",
                              "color=c=red:size=640x360:rate=25:duration=1,"
                              "drawbox=x=320:y=180:w=320:h=180:color=blue:t=fill,"
                              "drawbox=x=0:y=0:w=640:h=40:color=lime:t=fill",
                              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path}));
  for (const QSize size : {QSize(160, 90), QSize(64, 36)}) {
    const QImage direct = VQScaledFrameOfMovie(path, 0.2, size);
    ASSERT_EQ(direct.size(), size);
    const vq_sptr<zi_image> picture = vq_image_from_media(zi_string::create(path.toUtf8().constData()), nullptr, 0.2);
    const QImage rendered = VQDrawThumbnail(picture, size);
    ASSERT_EQ(rendered.size(), size);
    // The frame through the rendering entry takes the same CPU way.
    EXPECT_EQ(VQRenderThumbnail(picture, size), direct);
    EXPECT_EQ(cvfix::dominantPrimary(direct.pixel(2, size.height() / 2)), 'r');
    EXPECT_EQ(cvfix::dominantPrimary(direct.pixel(size.width() - 3, size.height() - 3)), 'b');
    EXPECT_EQ(cvfix::dominantPrimary(direct.pixel(size.width() / 2, 1)), 'g');
    // Away from the edges between colours both ways give the same pixels.
    double worst = 0;
    for (const QPoint at : {QPoint(size.width() / 4, size.height() / 2), QPoint(size.width() * 3 / 4, size.height() * 3 / 4),
                            QPoint(size.width() / 2, 2), QPoint(size.width() / 8, size.height() * 7 / 8)}) {
      const QColor a = direct.pixelColor(at), b = rendered.pixelColor(at);
      worst = std::max({worst, std::abs(a.red() - b.red()) * 1.0, std::abs(a.green() - b.green()) * 1.0,
                        std::abs(a.blue() - b.blue()) * 1.0});
    }
    EXPECT_LE(worst, 3) << size.width();
  }
  // What is no movie frame is left to the rendered way.
  EXPECT_TRUE(VQScaledFrameOfMovie(media().corrupt, 0, QSize(160, 90)).isNull());
  EXPECT_TRUE(VQScaledFrameOfMovie(path, 0, QSize()).isNull());
}

TEST(LibraryBrowserPictures, BoxAveragesAreTheRoundedMeansOfTheirAreas) {
  // Uneven boxes, a width that is no multiple of the vector step, and a band
  // taller than 16-bit column sums hold.
  struct Case {
    uint32_t width, height;
    QSize size;
  };
  for (const Case c : {Case{37, 5, QSize(4, 2)}, Case{20, 600, QSize(3, 1)}, Case{18, 9, QSize(18, 9)}}) {
    const size_t rowBytes = size_t(c.width) * 4 + 8;  // rows padded past their pixels
    std::vector<uint8_t> argb(rowBytes * c.height);
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = uint8_t((i * 7919u) >> 3);
    const QImage out = VQBoxAverageArgb(argb.data(), rowBytes, c.width, c.height, c.size);
    ASSERT_EQ(out.size(), c.size);
    for (int y = 0; y < c.size.height(); ++y)
      for (int x = 0; x < c.size.width(); ++x) {
        const uint32_t x0 = uint32_t(x) * c.width / uint32_t(c.size.width()),
                       x1 = uint32_t(x + 1) * c.width / uint32_t(c.size.width());
        const uint32_t y0 = uint32_t(y) * c.height / uint32_t(c.size.height()),
                       y1 = uint32_t(y + 1) * c.height / uint32_t(c.size.height());
        uint64_t sum[4] = {};
        for (uint32_t sy = y0; sy < y1; ++sy)
          for (uint32_t sx = x0; sx < x1; ++sx)
            for (int k = 0; k < 4; ++k) sum[k] += argb[sy * rowBytes + sx * 4 + size_t(k)];
        const uint64_t n = uint64_t(y1 - y0) * (x1 - x0);
        auto mean = [n](uint64_t total) { return int((total + n / 2) / n); };
        EXPECT_EQ(out.pixel(x, y), qRgba(mean(sum[1]), mean(sum[2]), mean(sum[3]), mean(sum[0])))
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
  }
  const std::vector<uint8_t> small(8 * 4 * 4);
  EXPECT_TRUE(VQBoxAverageArgb(small.data(), 32, 8, 4, QSize(9, 4)).isNull()) << "no enlarging";
  EXPECT_TRUE(VQBoxAverageArgb(small.data(), 32, 8, 4, QSize()).isNull());
}

TEST(LibraryBrowserImport, UndoAcrossOverlappingImportsRestoresCompleteAssets) {
  ASSERT_FALSE(media().movie.isEmpty() || media().wav.isEmpty());
  LibraryBuilder b;
  b.add({}, "Film", "Project");
  auto doc = documentWithLibrary(b.build());
  const auto library = doc->story()->library();
  // Two imports whose stubs are both in the library, as a second drop
  // during a long first one leaves them.
  const auto stubA = VQAsset::assetWithAsset(VQStubAssetFromURL(QUrl::fromLocalFile(media().movie)));
  const auto stubB = VQAsset::assetWithAsset(VQStubAssetFromURL(QUrl::fromLocalFile(media().wav)));
  const qint64 idA = doc->importLog().addPartialAssets({stubA});
  const qint64 idB = doc->importLog().addPartialAssets({stubB});
  QVariantList inserted;
  for (const auto &object : library->insertAssets({stubA, stubB}, library->rootNode(), -1))
    inserted << VQVariantFromObject(object);
  doc->updateAssets({{"AssetList", inserted}, {"title", "Import Assets"}, {"redraw", true}});
  // An edit the user can undo, made while both run.
  QVariantList renamed;
  for (const auto &object : doc->story()->library()->modifyNode(doc->story()->library()->rootNode(), "name", "Feature"))
    renamed << VQVariantFromObject(object);
  doc->updateAssets({{"AssetList", renamed}, {"title", "Rename"}, {"updateType", "clickEvent"}});
  endEvent();
  // Both complete, the first one first.
  for (const auto &[stub, id] : {std::pair{stubA, idA}, std::pair{stubB, idB}}) {
    const auto full = VQAssetImporter::fullAsset(stub, std::nullopt);
    ASSERT_TRUE(full);
    doc->updateAssets({{"AssetList", QVariantList{QVariant::fromValue(full)}}, {"title", "Import Assets"}, {"undo", false}});
    doc->importLog().updateWithFullAssets(QList<std::shared_ptr<VQAsset>>{full}, id);
  }
  ASSERT_TRUE(doc->undoManager()->canUndo());
  doc->undoManager()->undo();
  QStringList states;
  for (const auto &child : doc->story()->library()->rootNode()->children())
    if (!child->isMediaBin()) states << child->name() + "/" + QString::number(child->asset()->status);
  states.sort();
  EXPECT_EQ(states, (QStringList{"red/0", "tone/0"}));
  EXPECT_EQ(doc->story()->library()->rootNode()->name(), "Film");
}
