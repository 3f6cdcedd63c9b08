// A timeline tab's overlay on the library: pending assets and nodes, what
// the timeline sees through it, and the updates it sends to the document.

#include "library/VQEngineDictBuilder.h"
#include "library/VQLibraryFacade.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_storynode.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace {
// Stands in for the document: it keeps the change maps in arrival order and applies none of them.
// The installed library therefore stays as it was after a post, and tests can tell cleared pending
// changes from installed ones.
class LibraryFacadeDocument : public VQDocumentProtocol {
public:
  void updateAssets(const QVariantMap &change) override { updates.append(change); }
  void tagsChanged() override {}
  VQStory *story() override { return nullptr; }
  QList<QVariantMap> updates;
};

using ObjectPtr = std::shared_ptr<VQObject>;

ObjectPtr wrap(const vq_sptr<zi_object> &object) { return VQObject::newWithObject(object); }

vq_sptr<zi_vpin> pinNamed(const char *name) { return zi_vpin::create(zi_string::create(name), nullptr); }

// Calls with the same handle and different names give two versions of one asset, which is how the
// tests tell a pending change from the installed state.
vq_sptr<zi_asset> assetNamed(const vq_sptr<zi_handle> &handle, const char *name) {
  return zi_asset::create(handle, VQEngineDictBuilder().text("name", name).dict(), pinNamed("out"));
}

// The engine objects of an update's "AssetList", in order.
std::vector<vq_sptr<zi_object>> listed(const QVariantMap &change) {
  // A change without "AssetList" yields an empty vector, because an invalid QVariant converts to
  // an empty list. The entries themselves are dereferenced and must hold wrapped objects.
  std::vector<vq_sptr<zi_object>> out;
  for (const QVariant &entry : change.value("AssetList").toList()) out.push_back(VQObjectFromVariant(entry)->base());
  return out;
}

// A handle the library does not know gives a null string, so a missing asset fails the comparison
// instead of crashing. An asset that is found must have a "name" in its metadata.
QString nameIn(const vq_sptr<zi_library> &library, const vq_sptr<zi_handle> &handle) {
  const auto asset = library->_asset(handle);
  return asset ? QString::fromUtf8(vq_query<zi_string>(asset->_meta()->_value_for_key(zi_string::create("name")))->_characters())
               : QString();
}

// Each test starts with a and b installed and nothing pending. c is in no library, so it serves as
// the handle of a new asset.
class Facade : public ::testing::Test {
protected:
  void SetUp() override {
    // The calls are chained because _add_asset returns the library that holds the addition; the
    // last result is the one to keep.
    installed = zi_library::create()->_add_asset(assetNamed(a, "A"))->_add_asset(assetNamed(b, "B"));
    facade = VQLibraryFacade::newWithLibrary(wrap(installed));
    facade->setDocDelegate(&document);
  }
  // Asks the facade again on each call, so a test sees the pending changes as they are at that
  // moment.
  vq_sptr<zi_library> local() const { return vq_query<zi_library>(facade->localLibrary()->base()); }

  vq_sptr<zi_handle> a = zi_handle::create(), b = zi_handle::create(), c = zi_handle::create();
  vq_sptr<zi_library> installed;
  // Declared before the facade, so it is destroyed after it; the facade is given its address.
  LibraryFacadeDocument document;
  std::shared_ptr<VQLibraryFacade> facade;
};
} // namespace

TEST_F(Facade, PendingAssetsShowThroughWithoutTouchingTheInstalledLibrary) {
  EXPECT_EQ(local()->_compare(installed), 0);
  facade->replaceAsset(wrap(assetNamed(a, "A2")));
  // The list goes on top of what is pending: A2 from the call before still shows below. The string
  // among the assets does not stop C from being taken.
  facade->replaceAssets({wrap(assetNamed(c, "C")), wrap(zi_string::create("not an asset"))});
  EXPECT_EQ(nameIn(local(), a), QStringLiteral("A2"));
  EXPECT_EQ(nameIn(local(), c), QStringLiteral("C"));
  EXPECT_EQ(nameIn(local(), b), QStringLiteral("B"));
  EXPECT_EQ(nameIn(installed, a), QStringLiteral("A"));
  // lastValidLibrary() leaves the overlay out and gives the installed library even while assets
  // are pending.
  EXPECT_EQ(facade->lastValidLibrary()->base(), vq_sptr<zi_object>(installed));

  // Nodes alone are pending but not shown.
  facade->clearPendingUpdates();
  facade->replaceNodes({wrap(zi_storynode::create(nullptr, a))});
  EXPECT_EQ(local()->_compare(installed), 0);
  // An empty asset list does not count as a pending asset, so the node stays hidden.
  facade->replaceAssets({});
  EXPECT_EQ(local()->_compare(installed), 0);

  // Without an installed library the timeline sees the pending one alone.
  facade->setLibrary(wrap(zi_string::create("no library")));
  // An object that is not a library leaves the facade with none, rather than with the previous
  // one.
  EXPECT_FALSE(facade->lastValidLibrary()->base());
  // The one node is the one made pending above: setLibrary() did not clear it, and with no
  // installed library it is now visible.
  EXPECT_EQ(local()->_nodes()->_count(), 1u);
}

TEST_F(Facade, ObjectsAndMetadataByHandle) {
  const vq_sptr<zi_vpin> graph = pinNamed("graph");
  // Object alone: the metadata the timeline sees is kept, pending first.
  facade->setObject(wrap(pinNamed("first")), wrap(VQEngineDictBuilder().text("name", "pending").dict()),
                    VQHandle::newWithHandle(a));
  // Only the object is given, so the metadata must come from somewhere. For a, the pending name
  // wins over the installed "A"; for b nothing is pending and the installed "B" is used.
  facade->setObject(wrap(graph), VQHandle::newWithHandle(a));
  EXPECT_EQ(nameIn(local(), a), QStringLiteral("pending"));
  EXPECT_EQ(facade->objectForHandle(VQHandle::newWithHandle(a))->base(), vq_sptr<zi_object>(graph));
  facade->setObject(wrap(graph), VQHandle::newWithHandle(b));
  EXPECT_EQ(nameIn(local(), b), QStringLiteral("B"));
  // Still two assets: setting an object on a known handle replaces that asset and adds none.
  EXPECT_EQ(local()->_assets()->_count(), 2u);

  // Two sets of one handle leave the later one pending.
  facade->updateHandle(VQHandle::newWithHandle(c), wrap(VQEngineDictBuilder().text("name", "C1").dict()), wrap(graph));
  facade->updateHandle(VQHandle::newWithHandle(c), wrap(VQEngineDictBuilder().text("name", "C2").dict()), wrap(graph));
  EXPECT_EQ(nameIn(local(), c), QStringLiteral("C2"));

  const ObjectPtr unknown = facade->objectForHandle(VQHandle::newWithHandle(zi_handle::create()));
  // An unknown handle gives a wrapper with no object inside, not a null pointer, and so does
  // metaForHandle() with a null handle. Callers have to test base(), not the wrapper.
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->base());
  EXPECT_FALSE(facade->metaForHandle(nullptr)->base());
  EXPECT_TRUE(facade->metaForHandle(VQHandle::newWithHandle(b))->base());
}

TEST_F(Facade, PostsSendPendingChangesOnceAndStartClean) {
  const vq_sptr<zi_storynode> node = zi_storynode::create(nullptr, a);
  const vq_sptr<zi_asset> changed = assetNamed(a, "A2");
  facade->replaceAsset(wrap(changed));
  facade->replaceNodes({wrap(node)});

  // A live update sends the assets alone, as a drag, and keeps them pending.
  const QVariantMap live{{"title", "Move"}, {"updateType", "clickEvent"}};
  // The map passed in says "clickEvent", but the live update overrides that with "dragEvent" and
  // adds its own change type and media flag. The title goes through untouched.
  facade->postLiveUpdate(&live);
  ASSERT_EQ(document.updates.size(), 1);
  const QVariantMap drag = document.updates[0];
  EXPECT_EQ(drag.value("updateType"), QVariant("dragEvent"));
  EXPECT_EQ(drag.value("changeType"), QVariant("pinChanged"));
  EXPECT_EQ(drag.value("updateMedia"), QVariant(false));
  EXPECT_EQ(drag.value("title"), QVariant("Move"));
  const auto dragged = listed(drag);
  ASSERT_EQ(dragged.size(), 1u);
  // The live update packs its assets into one array, which is the single list entry; the pending
  // node is left out. The post below lists its objects one by one instead.
  ASSERT_TRUE(vq_query<zi_array>(dragged[0]));
  EXPECT_EQ(vq_query<zi_array>(dragged[0])->_count(), 1u);

  const QVariantMap info{{"title", "Trim"}, {"AssetList", QVariantList{1, 2, 3}}, {"undo", false}};
  // The three numbers under "AssetList" must not survive: the pending objects take that key,
  // giving two entries, while "title" and "undo" pass through. The asset is still there to send
  // because the live update did not clear it.
  facade->postUpdatesWithInfo(&info);
  ASSERT_EQ(document.updates.size(), 2);
  const QVariantMap posted = document.updates[1];
  EXPECT_EQ(posted.value("title"), QVariant("Trim"));
  EXPECT_EQ(posted.value("undo"), QVariant(false));
  const auto entries = listed(posted);
  ASSERT_EQ(entries.size(), 2u); // the asset, then the node
  EXPECT_EQ(vq_query<zi_asset>(entries[0])->_meta()->_compare(changed->_meta()), 0);
  EXPECT_EQ(VQObject::newWithObject(entries[1])->isEqual(wrap(node)), true);
  // The post emptied the overlay. The document only recorded the change, so the timeline is back
  // to the installed library.
  EXPECT_EQ(local()->_compare(installed), 0);

  // Nothing pending: still sent, with nothing listed and only that key.
  facade->postUpdatesWithInfo(nullptr);
  ASSERT_EQ(document.updates.size(), 3);
  EXPECT_EQ(document.updates[2].keys(), QStringList{"AssetList"});
  EXPECT_TRUE(listed(document.updates[2]).empty());

  facade->replaceAsset(wrap(changed));
  // This route takes no info map and sets "updateMedia" to false by itself, while
  // postUpdatesWithInfo(nullptr) above sent nothing but the list.
  facade->postPendingUpdates();
  ASSERT_EQ(document.updates.size(), 4);
  EXPECT_EQ(document.updates[3].value("updateMedia"), QVariant(false));
  EXPECT_EQ(listed(document.updates[3]).size(), 1u);

  // With the document gone the changes are dropped, not kept.
  facade->setDocDelegate(nullptr);
  facade->replaceAsset(wrap(changed));
  facade->postUpdatesWithInfo(nullptr);
  EXPECT_EQ(document.updates.size(), 4);
  EXPECT_EQ(local()->_compare(installed), 0);

  // Takes an engine array of assets, the same shape a live update sends, and shows it through the
  // overlay. No document is set at this point and none is needed.
  facade->updateWithInfo(wrap(vq_array_of({vq_sptr<zi_object>(assetNamed(b, "B2"))})));
  EXPECT_EQ(nameIn(local(), b), QStringLiteral("B2"));
}
