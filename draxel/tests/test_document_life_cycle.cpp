// A project document's life on disk: new, saved, edited, autosaved, closed
// and reopened through the document controller; renaming; the first launch.

#include "event_waits.h"
#include "document/VQDocument.h"
#include "document/VQProjectPackage.h"
#include "document/VQUISettingsIds.h"
#include "document_test_support.h"
#include "kit/VQDefaults.h"
#include "kit/VQPackageDocumentController.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// Takes project documents through saving, autosaving, closing and reopening on real temporary
// folders, then through renaming and the first launch. makeController supplies a controller that
// builds VQDocument objects, openSync turns its callback into a plain return value, and
// expectSameLibrary compares what was saved with what was read back. Where a panel or alert will
// appear, its answer is scripted on the presenter before the save or close that asks for it.
VQPackageDocumentController makeController() {
  return VQPackageDocumentController([] { return std::make_shared<VQDocument>(); }, VQDefaults::standard());
}

// Returns null when opening fails, since the cast of a null document is null too. Both out
// parameters are optional and are written inside the callback. The callback refers to this
// function's locals, so the function waits for it before returning.
std::shared_ptr<VQDocument> openSync(VQPackageDocumentController &controller, const QString &path, bool *alreadyOpen = nullptr,
                                     VQDocumentError *error = nullptr) {
  std::shared_ptr<VQDocument> opened;
  bool done = false;
  controller.openDocument(path, false, [&](const auto &document, bool already, const VQDocumentError &e) {
    opened = std::dynamic_pointer_cast<VQDocument>(document);
    if (alreadyOpen) *alreadyOpen = already;
    if (error) *error = e;
    done = true;
  });
  // Checked before the event loop is spun: a controller that called back from within openDocument
  // would fail here.
  EXPECT_FALSE(done) << "completes on a later turn of the event loop";
  spinUntil([&] { return done; });
  return opened;
}

// Assets are compared pair by pair by position, so the same assets in another order count as a
// difference. The root is compared by node id, and both libraries must have one.
void expectSameLibrary(const vq_sptr<zi_library> &a, const vq_sptr<zi_library> &b) {
  // Equal counts keep the index within b as well. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  ASSERT_EQ(a->_assets()->_count(), b->_assets()->_count());
  for (uint64_t i = 0; i < a->_assets()->_count(); ++i) {
    const auto x = vq_query<zi_asset>(a->_assets()->_element(i));
    const auto y = vq_query<zi_asset>(b->_assets()->_element(i));
    EXPECT_EQ(zi_handle::compare(x->handle(), y->handle()), 0);
    EXPECT_EQ(VQAssetToDict(x), VQAssetToDict(y));
  }
  EXPECT_EQ(zi_array::compare(a->_nodes().get(), b->_nodes().get()), 0);
  EXPECT_EQ(VQQString(a->_root()->_node_id()), VQQString(b->_root()->_node_id()));
}
} // namespace

TEST(DocumentLifeCycle, CreatedEditedSavedClosedAndReopenedKeepsTheProject) {
  QTemporaryDir dir;
  ScriptedPresenterScope scope;
  VQPackageDocumentController controller = makeController();
  auto doc = std::dynamic_pointer_cast<VQDocument>(controller.openUntitledDocument(false));
  ASSERT_TRUE(doc);
  doc->initLibrary();
  // Filling a new document with its starting library is not an edit: it leaves nothing to undo and
  // nothing to save.
  EXPECT_FALSE(doc->undoManager()->canUndo());
  EXPECT_FALSE(doc->isDocumentEdited());
  ASSERT_TRUE(doc->_startNode());
  EXPECT_TRUE(doc->_startNode()->isShow());
  doc->makeWindowControllers();

  // The first save of an untitled document asks where.
  scope.presenter.answerSavePanel(dir.filePath("Film"));
  ASSERT_TRUE(doc->save());
  // The panel was answered with "Film", so the document itself adds the package extension.
  EXPECT_EQ(doc->path(), dir.filePath("Film.vqproj"));

  // Edits: a renamed show (undoable), a collapsed tag, a project setting.
  const VQStoryNodePtr show = doc->_startNode();
  // The new name replaces the one in the show's metadata, and the click type makes the rename
  // undoable.
  const QVariantMap meta{{"name", "Season One"}};
  doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(
                                        VQAssetWithStringMeta(show->asset()->asset(), &meta)))}},
                     {"updateType", "clickEvent"},
                     {"title", "Rename"}});
  const VQTagNodePtr tag = doc->story()->tags()->children().first();
  doc->collapseItem(QVariant::fromValue(tag), "collapsed.tags");
  EXPECT_TRUE(doc->isDocumentEdited());
  EXPECT_TRUE(doc->autosaveScheduled());
  // The autosave comes by itself a moment after the change.
  doc->setAutosaveDelay(20);
  // The delay is shortened first and a change noted afterwards, so the test need not sit through
  // the normal delay.
  doc->noteUnsavedChange();
  spinUntil([&] { return !doc->isDocumentEdited(); });
  EXPECT_FALSE(doc->isDocumentEdited());

  // Library, settings and tag id are taken before closing, as the values the reopened document is
  // measured against.
  const vq_sptr<zi_library> saved = doc->story()->library()->library();
  const QVariantMap settings = doc->projectSettings()->dict();
  // The id is kept rather than the node, because the reopened document builds tag nodes of its
  // own.
  const QString firstTagId = tag->tagId;
  ASSERT_TRUE(controller.closeDocument(doc));
  EXPECT_TRUE(controller.documents().isEmpty());

  // Starts as true, so the false expected below can only have been written by the callback.
  bool alreadyOpen = true;
  auto reopened = openSync(controller, dir.filePath("Film.vqproj"), &alreadyOpen);
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(alreadyOpen);
  // The list holds canonical paths, with links resolved, so the expected path is resolved the same
  // way; a temporary folder may itself lie behind a link.
  EXPECT_EQ(controller.recentDocuments().paths().value(0), QFileInfo(dir.filePath("Film.vqproj")).canonicalFilePath());
  expectSameLibrary(reopened->story()->library()->library(), saved);
  EXPECT_EQ(reopened->projectSettings()->dict(), settings);
  EXPECT_EQ(reopened->story()->tags()->children().first()->tagId, firstTagId);
  const QVariantList collapsed = reopened->story()->uiSettings().value("collapsed.tags").toList();
  ASSERT_EQ(collapsed.size(), 1);
  // The collapsed item comes back as a tag node of the reopened story, not as a bare id, and is
  // matched by its id.
  EXPECT_EQ(collapsed[0].value<VQTagNodePtr>()->tagId, firstTagId);
  EXPECT_FALSE(reopened->isDocumentEdited());
  // The edited state and the undo history do not travel with the package, even though the rename
  // was undoable before closing.
  EXPECT_FALSE(reopened->undoManager()->canUndo());

  // A package that is open only comes forward.
  EXPECT_EQ(openSync(controller, dir.filePath("Film.vqproj"), &alreadyOpen), reopened);
  EXPECT_TRUE(alreadyOpen);
}

// Closing must go by the edited state and not by the undo stack. One document has an update made
// with "undo" false, the other just a collapsed node, and both must be saved.
TEST(DocumentLifeCycle, ClosingSavesChangesThatLeftNoUndoStep) {
  QTemporaryDir dir;
  ScriptedPresenterScope scope;
  VQPackageDocumentController controller = makeController();
  DocumentProject p;
  controller.addDocument(p.doc);
  ASSERT_TRUE(p.doc->saveTo(dir.filePath("Film.vqproj")));
  // An import-like update: no undo record, yet it must reach the disk.
  p.doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(p.renamed(p.movie, "take2.mov")))}},
                       {"title", "Import Assets"},
                       {"undo", false}});
  EXPECT_FALSE(p.doc->undoManager()->canUndo());
  EXPECT_TRUE(p.doc->isDocumentEdited());
  // Quitting closes every document; each titled one saves without asking.
  DocumentProject other;
  controller.addDocument(other.doc);
  ASSERT_TRUE(other.doc->saveTo(dir.filePath("Other.vqproj")));
  other.doc->collapseItem(QVariant::fromValue(other.node(other.pilot)), "collapsed.storyNodes");
  ASSERT_TRUE(controller.closeAllDocuments());
  EXPECT_TRUE(controller.documents().isEmpty());
  // Both documents already have a path, so closing has nowhere to ask about and must show no
  // alert.
  EXPECT_TRUE(scope.presenter.alerts.isEmpty());
  EXPECT_FALSE(other.doc->isDocumentEdited());

  auto reopened = openSync(controller, dir.filePath("Film.vqproj"));
  ASSERT_TRUE(reopened);
  DocumentProject check;
  // The fixture's own document is swapped for the reopened one so that assetName can be used on
  // it. The id from p still fits, because saving keeps the handles.
  check.doc = reopened;
  EXPECT_EQ(check.assetName(p.movie), "take2.mov");
}

TEST(DocumentLifeCycle, ClosingAnEditedUntitledDocumentAsks) {
  QTemporaryDir dir;
  ScriptedPresenterScope scope;
  DocumentProject p;
  p.doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(p.renamed(p.movie, "x")))}},
                       {"undo", false}});
  // Unscripted: Cancel, the document stays open.
  EXPECT_FALSE(p.doc->close());
  // A cancelled close must leave the document usable, since the same document is closed again
  // below.
  EXPECT_FALSE(p.doc->isClosed());
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(scope.presenter.alerts[0].buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
  // Save asks where, then closes.
  scope.presenter.answerAlertButton(0);
  // Answers are numbered in the order of the buttons, so 0 is Save. Saving then needs a second
  // answer, because the document has no path yet.
  scope.presenter.answerSavePanel(dir.filePath("Kept"));
  EXPECT_TRUE(p.doc->close());
  // The package is a folder, and the library is a file inside it.
  EXPECT_TRUE(QFileInfo(dir.filePath("Kept.vqproj/library")).isFile());

  DocumentProject q;
  q.doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(q.renamed(q.movie, "x")))}}});
  scope.presenter.answerAlertButton(1); // Don't Save
  EXPECT_TRUE(q.doc->close());
  // An empty path shows that the document closed without being saved anywhere.
  EXPECT_TRUE(q.doc->path().isEmpty());
}

TEST(DocumentLifeCycle, DamagedPackageFailsWithAnErrorNamingIt) {
  QTemporaryDir dir;
  VQPackageDocumentController controller = makeController();
  const QString path = dir.filePath("Broken.vqproj");
  // The package folder and its library file both exist, so the failure has to come from the
  // content and not from a missing path.
  QDir().mkpath(path);
  QFile library(path + "/library");
  ASSERT_TRUE(library.open(QIODevice::WriteOnly));
  library.write("not an archive");
  library.close();
  VQDocumentError error;
  EXPECT_FALSE(openSync(controller, path, nullptr, &error));
  EXPECT_EQ(error.domain, "Velmora");
  EXPECT_EQ(error.code, VQProjectPackage::kUnreadableCode);
  EXPECT_TRUE(error.message.contains("Broken.vqproj")) << error.message.toStdString();
  // A document that could not be read must not stay in the controller's list.
  EXPECT_TRUE(controller.documents().isEmpty());

  // A type name that differs only in case is another type.
  VQDocument doc;
  EXPECT_FALSE(doc.readFromPackage(path, "velmora project", &error));
  EXPECT_EQ(error.code, VQProjectPackage::kUnknownTypeCode);
  EXPECT_EQ(error.message, "Unknown Document Type");
}

// A new name moves the package only if it is a plain, free file name. "A/B", ".." and "." would
// lead out of the name's place in the folder, and "Taken" already exists there, so the path stays
// at A.vqproj.
TEST(DocumentLifeCycle, RenameStaysInThePackageFolder) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("Taken.vqproj"));
  struct Case {
    const char *name;
    bool moves;
  };
  for (const Case &c : {Case{"B", true}, Case{"A/B", false}, Case{"..", false}, Case{".", false},
                        Case{"Taken", false}}) {
    VQDocument doc;
    doc.setPath(dir.filePath("A.vqproj"));
    doc.rename(c.name);
    // The display name follows the request in all five cases, even where the path does not move.
    EXPECT_EQ(doc.displayName(), c.name);
    EXPECT_EQ(doc.path(), c.moves ? dir.filePath("B.vqproj") : dir.filePath("A.vqproj")) << c.name;
  }
  // The current name changes nothing, and an untitled document changes only its name.
  VQDocument doc;
  doc.setPath(dir.filePath("A.vqproj"));
  doc.rename("A");
  // The document's name already comes from its path, A.vqproj, so asking for "A" must not count as
  // a change.
  EXPECT_EQ(doc.displayNameChanges(), 0);
  VQDocument untitled;
  untitled.rename("C");
  EXPECT_TRUE(untitled.path().isEmpty());
  EXPECT_EQ(untitled.displayName(), "C");
}

TEST(DocumentLifeCycle, OnlyTheFirstLaunchIsFirstAndStartNodeFallsBackToRoot) {
  VQDefaults::standard().setBool("appLaunched", false);
  VQDocument doc;
  EXPECT_TRUE(doc.isFirstLaunch());
  // The first call itself records the launch, so asking again, even on the same document, gives
  // false.
  EXPECT_FALSE(doc.isFirstLaunch());

  LibraryBuilder b;
  const QString root = b.add({}, "Film", "Project");
  b.add(root, "Notes", "Group");
  auto noShow = documentWithLibrary(b.build());
  // The library has a project and a group but no show, so the start node is the root; in the new
  // document above it was a show.
  EXPECT_EQ(noShow->_startNode()->nodeId(), root);
}
