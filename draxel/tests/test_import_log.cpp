// The import log: ids while imports run, completion with fewer full assets
// than stubs, repairing library snapshots taken before the full assets, and
// letting go of what no snapshot can need.

#include "library/VQImportLog.h"
#include "library/VQMediaAssets.h"
#include "library/VQTagNode.h"
#include "library_fixtures.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {
using Assets = QList<std::shared_ptr<VQAsset>>;

std::shared_ptr<VQAsset> stub(const QString &name) {
  return VQAsset::assetWithAsset(VQStubAssetFromURL(QUrl::fromLocalFile("/media/" + name)));
}
// The stub's handle and object with "status" 0, as a finished read gives.
std::shared_ptr<VQAsset> full(const std::shared_ptr<VQAsset> &stub) {
  const vq_sptr<zi_asset> a = stub->asset();
  const vq_sptr<zi_dict> meta = a->_meta()->_merge(vq_dict_of({{zi_string::create("status"), zi_string::create("0")}}));
  return VQAsset::assetWithAsset(zi_asset::create(a->_handle(), meta, a->_object()));
}
std::shared_ptr<VQObject> libraryOf(const Assets &assets) {
  std::vector<zi_object *> items;
  for (const auto &asset : assets) items.push_back(asset->asset().get());
  return VQObject::newWithObject(zi_library::create()->_replace_assets(zi_array::create(items.data(), items.size())));
}
// Whether the library holds exactly this asset (same handle and metadata).
bool holds(const std::shared_ptr<VQObject> &library, const std::shared_ptr<VQAsset> &asset) {
  const vq_sptr<zi_array> stored = vq_query<zi_library>(library->base())->_assets();
  for (uint64_t i = 0; i < stored->_count(); ++i) {
    const auto a = vq_query<zi_asset>(stored->_element(i));
    if (zi_handle::compare(a->handle(), asset->asset()->handle()) == 0)
      return zi_dict::compare(a->meta(), asset->asset()->meta()) == 0;
  }
  return false;
}
} // namespace

TEST(ImportLog, IdsFollowRunningImports) {
  VQImportLog log;
  EXPECT_EQ(log.importId(), -1);
  EXPECT_EQ(log.addPartialAssets({stub("a.mov")}), 0);
  EXPECT_EQ(log.importId(), 0);
  EXPECT_EQ(log.addPartialAssets({stub("b.mov")}), 1);
  EXPECT_EQ(log.importId(), 1);
  log.updateWithFullAssets(Assets{full(log.assets()[0].stub[0])}, 0);
  EXPECT_EQ(log.importId(), 1);
  log.updateWithFullAssets(Assets{full(log.assets()[1].stub[0])}, 1);
  EXPECT_EQ(log.importId(), -1);
  EXPECT_EQ(log.importCount(), 0);
  EXPECT_EQ(log.assets().size(), 2);
}

TEST(ImportLog, SnapshotGetsTheFullAssetsThatArrived) {
  VQImportLog log;
  const Assets stubs{stub("a.mov"), stub("b.mov"), stub("c.mov")};
  const qint64 id = log.addPartialAssets(stubs);
  const auto snapshot = libraryOf(stubs);
  // As the undo step of a snapshot taken mid-import holds it.
  const auto held = log.holdRunning();
  // Before completion the snapshot comes back as it was.
  EXPECT_EQ(log.replacePartialAssets(snapshot, id), snapshot);

  VQLogCapture capture;
  // One file could not be read, and one element is not an asset at all.
  log.updateWithFullAssets(QVariantList{VQVariantFromObject(full(stubs[0])), QVariant(QStringLiteral("junk")),
                                        VQVariantFromObject(full(stubs[2]))},
                           id);
  EXPECT_EQ(capture.count("warning: non-asset object found in asset array: junk"), 1);
  log.updateWithFullAssets(Assets{full(stubs[0])}, id + 5);
  EXPECT_EQ(capture.count("-[VQImportLog updateWithFullAssets:importId:] warning: invalid importId 5 (1 import jobs)"), 1);

  const auto repaired = log.replacePartialAssets(snapshot, id);
  EXPECT_TRUE(holds(repaired, full(stubs[0])));
  EXPECT_TRUE(holds(repaired, stubs[1]));
  EXPECT_TRUE(holds(repaired, full(stubs[2])));
  EXPECT_TRUE(holds(snapshot, stubs[0]));

  // Nothing to repair: no library, not a library, no such import.
  EXPECT_EQ(log.replacePartialAssets(nullptr, id), nullptr);
  const auto notLibrary = VQObject::newWithObject(zi_array::create());
  EXPECT_EQ(log.replacePartialAssets(notLibrary, id), notLibrary);
  EXPECT_EQ(log.replacePartialAssets(snapshot, -1), snapshot);
  EXPECT_EQ(log.replacePartialAssets(snapshot, 1), snapshot);
}

TEST(ImportLog, CountMismatchIsReported) {
  VQImportLog log;
  const Assets stubs{stub("a.mov"), stub("b.mov")};
  const qint64 id = log.addPartialAssets(stubs);
  VQLogCapture capture;
  log.updateWithFullAssets(Assets{full(stubs[1])}, id);
  EXPECT_EQ(capture.count("-[VQImportLog updateWithFullAssets:importId:] warning: import updated 1 assets for 2 "
                          "existing assets"),
            1);
  EXPECT_EQ(log.importId(), -1);
}

TEST(ImportLog, InvalidCompletionLeavesRunningImportsRunning) {
  VQImportLog log;
  const qint64 id = log.addPartialAssets({stub("a.mov")});
  VQLogCapture capture;
  for (qint64 wrong : {qint64(-1), qint64(7)}) log.updateWithFullAssets(Assets{}, wrong);
  EXPECT_EQ(log.importCount(), 1);
  EXPECT_EQ(log.importId(), id);
}

TEST(ImportLog, RepairCoversEveryCompletedImportButAddsNothing) {
  VQImportLog log;
  const Assets first{stub("a.mov"), stub("b.mov")}, second{stub("c.wav")};
  const qint64 one = log.addPartialAssets(first);
  const qint64 two = log.addPartialAssets(second);
  // The snapshot holds both imports' stubs, except b, which the user removed.
  const auto snapshot = libraryOf({first[0], second[0]});
  const auto held = log.holdRunning();
  log.updateWithFullAssets(Assets{full(first[0]), full(first[1])}, one);
  log.updateWithFullAssets(Assets{full(second[0])}, two);

  const auto repaired = log.repairPartialAssets(snapshot);
  EXPECT_TRUE(holds(repaired, full(first[0])));
  EXPECT_TRUE(holds(repaired, full(second[0])));
  EXPECT_EQ(vq_query<zi_library>(repaired->base())->_assets()->_count(), 2u);
  // Already complete: nothing to change.
  EXPECT_EQ(log.repairPartialAssets(repaired), repaired);
  EXPECT_EQ(log.repairPartialAssets(nullptr), nullptr);
}

TEST(ImportLog, CompletedImportsAreLetGoOnceNoSnapshotHoldsThem) {
  VQImportLog log;
  EXPECT_EQ(log.holdRunning(), nullptr);
  log.addPartialAssets({stub("a.mov")});
  auto held = log.holdRunning();
  // Started after the snapshot: not in it, so not held by it.
  log.addPartialAssets({stub("b.mov")});
  const std::weak_ptr<VQAsset> stubA = log.assets()[0].stub[0], stubB = log.assets()[1].stub[0];
  log.updateWithFullAssets(Assets{full(stubA.lock())}, 0);
  log.updateWithFullAssets(Assets{full(stubB.lock())}, 1);
  EXPECT_TRUE(stubB.expired());
  EXPECT_FALSE(log.assets()[1].full);
  const std::weak_ptr<VQObject> fullA = log.assets()[0].full;
  EXPECT_FALSE(fullA.expired());

  held.reset();
  EXPECT_TRUE(stubA.expired());
  EXPECT_TRUE(fullA.expired());
  // The ids stay: a late completion of a let-go import changes nothing.
  EXPECT_EQ(log.assets().size(), 2);
  EXPECT_EQ(log.importId(), -1);
  log.addPartialAssets({stub("c.mov")});
  EXPECT_EQ(log.importId(), 2);
}
