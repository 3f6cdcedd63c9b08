// Stub assets from drags and URLs, and the importer that reads them into full
// assets on its own queue and hands them to the document on the main
// thread, with media written by ffmpeg at test time.

#include "library/VQAssetImporter.h"
#include "library/VQAssetLoader.h"
#include "library/VQLoaderContext.h"
#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"
#include "library/VQImportFailure.h"
#include "library/VQImportLog.h"
#include "library/VQMediaAssets.h"
#include "library/VQTagNode.h"
#include "library_fixtures.h"
#include "story_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QThread>

namespace {
using Assets = QList<std::shared_ptr<VQAsset>>;

// Records the updates it gets, and on which thread.
class UpdateRecorder : public VQDocumentProtocol {
public:
  void updateAssets(const QVariantMap &change) override {
    changes << change;
    onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
  }
  void tagsChanged() override {}
  VQStory *story() override { return nullptr; }

  QList<QVariantMap> changes;
  bool onMainThread = true;
};

QString metaText(const std::shared_ptr<VQAsset> &asset, const char *key) {
  vq_sptr<zi_dict> meta = asset->asset()->_meta();
  return VQQString(vq_query<zi_string>(meta->_value_for_key(zi_string::create(key))));
}

// Everything queued on the main queue so far has run once this returns.
void drainMainQueue() { VQOperationQueue::mainQueue().addOperation([] {})->waitUntilFinished(); }

QStringList names(const Assets &assets) {
  QStringList result;
  for (const auto &asset : assets) result << asset->name;
  return result;
}

class AssetImport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    QDir(dir->path()).mkpath("media");
    movie = libfix::writeMovie(*dir, "media/a clip.mov", 0.5);
    wav = libfix::writeWav(*dir, "media/tone.wav", 0.4);
    empty = libfix::writeWav(*dir, "media/silence.wav", 0);
    other = libfix::writeMovie(*dir, "loose.mp4", 0.4);
  }
  static void TearDownTestSuite() { delete dir; }
  static inline QTemporaryDir *dir = nullptr;
  static inline QString movie, wav, empty, other;
};
} // namespace

TEST_F(AssetImport, ReadsStubsAndPostsEachFullAsset) {
  ASSERT_FALSE(movie.isEmpty() || wav.isEmpty() || empty.isEmpty());
  UpdateRecorder doc;
  auto context = std::make_shared<VQLoaderContext>();
  context->setDoc(&doc);
  context->setMetadata(QVariantMap{{"source", "cloud"}, {"count", 3}});
  const Assets stubs = VQAssetLoader::loader().assetsAtURL(QUrl::fromLocalFile(dir->filePath("media")));
  ASSERT_EQ(names(stubs), (QStringList{"a clip", "silence", "tone"}));
  for (const auto &stub : stubs) EXPECT_EQ(stub->status, 1);

  VQImportLog log;
  const qint64 id = log.addPartialAssets(stubs);
  VQLogCapture capture;
  // As the document does: reading on its serial queue, completion on the main queue.
  VQOperationQueue importQueue("Library Import", 1);
  Assets full;
  importQueue.addOperation([&] {
    full = VQAssetLoader::loader().readAssets(stubs, context);
    VQOperationQueue::mainQueue().addOperation([&] { log.updateWithFullAssets(full, id); });
  });
  // The main thread blocked, as a busy one is: nothing handed over runs yet.
  importQueue.blockUntilAllOperationsAreFinished();
  drainMainQueue();

  ASSERT_EQ(full.size(), 2);
  EXPECT_EQ(capture.count("error: asset creation failed"), 1);
  EXPECT_EQ(capture.count("-[VQImportLog updateWithFullAssets:importId:] warning: import updated 2 assets for 3 existing assets"), 1);
  EXPECT_EQ(log.importId(), -1);
  // So every file's asset came in the one update queued first; the
  // unreadable one marked as failed, with why.
  ASSERT_EQ(doc.changes.size(), 1);
  EXPECT_TRUE(doc.onMainThread);
  const QVariantMap &change = doc.changes[0];
  EXPECT_EQ(change.value("title"), "Import Assets");
  EXPECT_EQ(change.value("undo"), false);
  EXPECT_EQ(change.value("redraw"), true);
  EXPECT_FALSE(change.contains("updateType"));
  const QVariantList handedOver = change.value("AssetList").toList();
  ASSERT_EQ(handedOver.size(), 3);
  int failed = 0;
  for (const QVariant &entry : handedOver) {
    const auto asset = entry.value<std::shared_ptr<VQAsset>>();
    ASSERT_TRUE(asset);
    if (VQIsFailedImport(asset)) {
      ++failed;
      EXPECT_EQ(asset->name, "silence");
      EXPECT_FALSE(VQImportErrorOf(asset).isEmpty());
      continue;
    }
    // The full asset keeps its stub's handle, gets "status" 0 and the text metadata.
    const auto stub = std::find_if(stubs.begin(), stubs.end(), [&](const auto &s) {
      return zi_handle::compare(s->handle().get(), asset->handle().get()) == 0;
    });
    ASSERT_NE(stub, stubs.end());
    EXPECT_EQ(asset->status, 0);
    EXPECT_EQ((*stub)->url, asset->url);
    EXPECT_EQ(metaText(asset, "source"), "cloud");
    EXPECT_FALSE(asset->asset()->_meta()->_value_for_key(zi_string::create("count")));
  }
  EXPECT_EQ(failed, 1);
}

TEST_F(AssetImport, ImporterWithoutDocumentOrStubs) {
  VQAssetImporter importer;
  importer.importAssets({});
  importer.isFinished()->waitUntilFinished();
  EXPECT_TRUE(importer.assets().isEmpty());

  // A document that went away gets nothing, and nothing breaks.
  auto context = std::make_shared<VQLoaderContext>();
  {
    UpdateRecorder gone;
    context->setDoc(&gone);
  }
  const Assets stubs = VQAssetLoader::loader().assetsAtURL(QUrl::fromLocalFile(other));
  EXPECT_EQ(VQAssetLoader::loader().readAssets(stubs, context).size(), 1);
  drainMainQueue();
}

TEST_F(AssetImport, StubsFromDroppedAddresses) {
  const VQLoaderContext context;
  VQDragInfo drag;
  drag.data.insert("text/uri-list", QUrl::fromLocalFile(other).toEncoded() + "\r\n# comment\r\n" +
                                        QUrl::fromLocalFile(dir->filePath("media")).toEncoded() +
                                        "\r\nhttps://www.example.org/watch?v=1\r\n");
  const Assets stubs = VQAssetLoader::loader().assetsFromDraggingInfo(drag, context);
  ASSERT_EQ(names(stubs), (QStringList{"loose", "a clip", "silence", "tone", "www.example.org"}));
  for (const auto &stub : stubs) {
    EXPECT_EQ(stub->status, 1);
    EXPECT_TRUE(stub->type.isEmpty());
  }
  EXPECT_EQ(stubs[0]->url, QUrl::fromLocalFile(other));

  // A drag that names its file only as text.
  VQDragInfo text;
  text.data.insert("text/uri-list", "");
  text.data.insert("text/plain", QUrl::fromLocalFile(wav).toEncoded() + "\n");
  EXPECT_EQ(names(VQAssetLoader::loader().assetsFromDraggingInfo(text, context)), QStringList{"tone"});
  // No address at all.
  VQDragInfo nothing;
  nothing.data.insert("text/uri-list", "# only a comment\r\n");
  EXPECT_TRUE(VQAssetLoader::loader().assetsFromDraggingInfo(nothing, context).isEmpty());
}

TEST_F(AssetImport, DroppedReferencesAreTheLibrarysOwnAssets) {
  const auto asset = VQAsset::assetWithAsset(VQStubAssetFromURL(QUrl::fromLocalFile(other)));
  const QString key = VQDragDropStash::stash().add(QVariantMap{{"VQAsset", QVariant::fromValue(asset)}});
  const QString empty = VQDragDropStash::stash().add(QVariantMap{{"VQStoryNode", 1}});
  VQDragInfo drag;
  drag.fromThisProcess = true;
  drag.data.insert(VQAssetRefType, VQDragDropStash::itemData({key, empty, "unknown-key"}));
  const VQLoaderContext context;
  const Assets found = VQAssetLoader::loader().assetsFromDraggingInfo(drag, context);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].get(), asset.get());

  // References of another program are not ours to resolve.
  drag.fromThisProcess = false;
  EXPECT_TRUE(VQAssetLoader::loader().assetsFromDraggingInfo(drag, context).isEmpty());
}
