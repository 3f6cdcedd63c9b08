// The editing hub: one undo step per gesture, undo and redo of whole
// libraries, what the library notification carries, the activity log, and
// an import that finishes after an edit was made.

#include "document/VQActivityLog.h"
#include "document/VQDocument.h"
#include "document_test_support.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "viewer/VQPlayerViewController.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// Checks how edits sent through updateAssets reach a document's undo stack, its library
// notification and the activity log. Each test builds fresh projects, sends update maps that
// mostly come from renameUpdate, and reads the outcome back as asset names, undo counts or
// recorded userInfo. Where a click update is followed by a look at the undo stack, endEvent is
// called in between, so the step is examined only after that event is over.
QVariant wrap(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }

// The entries of extra go in last, so an extra key "AssetList" would replace the renamed asset
// rather than add to it. With no extra, the update has neither a title nor an updateType.
QVariantMap renameUpdate(const DocumentProject &p, const QString &id, const QString &name, const QVariantMap &extra = {}) {
  QVariantMap update{{"AssetList", QVariantList{wrap(p.renamed(id, name))}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) update.insert(it.key(), it.value());
  return update;
}
} // namespace

// The click, the undo and the redo post one notification each, so entry 0 is the edit itself and
// entries 1 and 2 are the two steps through the history.
TEST(DocumentHub, ClickIsOneStepAndUndoRedoPostUndoRedoEvent) {
  DocumentProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  p.doc->updateAssets(renameUpdate(p, p.scene, "INT. BARN", {{"updateType", "clickEvent"}}));
  endEvent();
  EXPECT_EQ(p.doc->undoManager()->undoCount(), 1);
  EXPECT_EQ(p.assetName(p.scene), "INT. BARN");

  p.doc->undoManager()->undo();
  EXPECT_EQ(p.assetName(p.scene), "INT. HOUSE");
  p.doc->undoManager()->redo();
  EXPECT_EQ(p.assetName(p.scene), "INT. BARN");
  ASSERT_EQ(notes.notes.size(), 3);
  for (int i : {1, 2}) {
    EXPECT_EQ(notes.notes[i].userInfo.value("updateType"), "undoRedoEvent");
    // An ordinary update lists the story nodes it touched; undo and redo swap the whole library,
    // so a receiver cannot count on "nodes" being there.
    EXPECT_FALSE(notes.notes[i].userInfo.contains("nodes"));
  }
  // Both sides are separate wrappers, so they are compared with isEqual and not by pointer. The
  // last notification must carry the library that the redo put back.
  EXPECT_TRUE(VQObjectFromVariant(notes.notes[2].userInfo.value("VQObject"))
                  ->isEqual(VQObject::newWithObject(p.doc->story()->library()->library())));
}

TEST(DocumentHub, UpdatesThatAreNotClicksRegisterNothing) {
  // Only the first case is a click, and "undo" set to false cancels its step. The others have a
  // different updateType or none at all.
  const QList<QVariantMap> cases{{{"updateType", "clickEvent"}, {"undo", false}},
                                 {{"updateType", "dragEvent"}},
                                 {},
                                 {{"updateType", "releaseEvent"}}};
  // Each case gets its own project, so neither an undo step nor the edited flag can carry over
  // from the case before.
  for (const QVariantMap &extra : cases) {
    DocumentProject p;
    p.doc->updateAssets(renameUpdate(p, p.scene, "INT. BARN", extra));
    endEvent();
    EXPECT_FALSE(p.doc->undoManager()->canUndo()) << extra.keys().join(",").toStdString();
    EXPECT_EQ(p.assetName(p.scene), "INT. BARN");
    // Installed, so it must reach the disk even without an undo step.
    EXPECT_TRUE(p.doc->isDocumentEdited());
  }
}

// The click opens the gesture and the four drags continue it. Undo must therefore skip "drag 0" to
// "drag 3" and land on the name from before the click.
TEST(DocumentHub, DragGestureIsOneStepBackToBeforeTheGesture) {
  DocumentProject p;
  p.doc->makeWindowControllers();
  int syncs = 0;
  p.doc->setCloudSync([&] { ++syncs; });
  // The counter is read after the window is made and compared as a difference, so catalog updates
  // from building the window do not count.
  const int catalogsBefore = windowControllerOf(*p.doc)->playerViewController()->catalogUpdates();
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  p.doc->updateAssets(renameUpdate(p, p.scene, "drag 0", {{"updateType", "clickEvent"}}));
  endEvent();
  for (int i = 1; i <= 4; ++i) {
    p.doc->updateAssets(renameUpdate(p, p.scene, QString("drag %1").arg(i), {{"updateType", "dragEvent"}}));
    endEvent();
  }
  EXPECT_EQ(p.doc->undoManager()->undoCount(), 1);
  EXPECT_EQ(syncs, 1) << "drags are not passed to the cloud exchange";
  EXPECT_EQ(notes.notes.size(), 5) << "every drag still posts";
  // One click and four drags make five catalog updates, the same number as the notifications,
  // while the cloud exchange ran for the click alone.
  EXPECT_EQ(windowControllerOf(*p.doc)->playerViewController()->catalogUpdates() - catalogsBefore, 5);
  p.doc->undoManager()->undo();
  EXPECT_EQ(p.assetName(p.scene), "INT. HOUSE");
  EXPECT_FALSE(p.doc->undoManager()->canUndo());
}

TEST(DocumentHub, NotificationKeepsTheUpdateAndAddsLibraryAndNodes) {
  DocumentProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  QObject sender;
  p.doc->updateAssets(renameUpdate(p, p.scene, "INT. BARN",
                                   {{"title", "Rename"}, {"changeType", "Clip"}, {"redraw", true},
                                    {"sender", QVariant::fromValue(&sender)}}));
  ASSERT_EQ(notes.notes.size(), 1);
  const QVariantMap info = notes.notes[0].userInfo;
  // The first five keys come from the update itself and must survive; "VQObject" and "nodes" are
  // added by the document.
  for (const char *key : {"AssetList", "title", "changeType", "redraw", "sender", "VQObject", "nodes"})
    EXPECT_TRUE(info.contains(key)) << key;
  EXPECT_TRUE(VQObjectFromVariant(info.value("VQObject"))
                  ->isEqual(VQObject::newWithObject(p.doc->story()->library()->library())));
  const QVariantList nodes = info.value("nodes").toList();
  // The size is asserted before the first element is read. Renaming one scene must name that
  // scene's node and no other.
  ASSERT_EQ(nodes.size(), 1);
  EXPECT_EQ(nodes[0].value<VQStoryNodePtr>()->nodeId(), p.scene);

  // One asset under "VQObject" goes to _updateAsset, which adds "AssetList".
  p.doc->updateAssets({{"VQObject", wrap(p.renamed(p.movie, "b.mov"))}, {"title", "Rename"}});
  ASSERT_EQ(notes.notes.size(), 2);
  EXPECT_EQ(notes.notes[1].userInfo.value("AssetList").toList().size(), 1);
  EXPECT_EQ(p.assetName(p.movie), "b.mov");

  // Nothing to install: nothing posted.
  for (const QVariantMap &empty : {QVariantMap{}, QVariantMap{{"AssetList", QVariantList{}}},
                                   QVariantMap{{"VQObject", wrap(zi_string::create("x"))}}})
    p.doc->updateAssets(empty);
  // The three updates are an empty map, an empty asset list and an object that is a string, not an
  // asset. The count stays at the two earlier posts.
  EXPECT_EQ(notes.notes.size(), 2);
}

TEST(DocumentHub, ActivityLogIsOneFilePerRunWithOneTitlePerLine) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  // The log keeps its path between calls, so it is reset here for the run to start with an empty
  // path, and again at the end for later tests.
  VQActivityLog::reset();
  VQDefaults::standard().setBool("logActivity", true);
  // Two documents write during the same run, which shows that the file belongs to the run and not
  // to a document.
  DocumentProject p, q;
  // A single asset under "VQObject" and drags write nothing.
  p.doc->updateAssets({{"VQObject", wrap(p.renamed(p.movie, "a.mov"))}, {"title", "Single"}});
  p.doc->updateAssets(renameUpdate(p, p.scene, "x", {{"title", "Dragged"}, {"updateType", "dragEvent"}}));
  EXPECT_TRUE(VQActivityLog::path().isEmpty());
  p.doc->updateAssets(renameUpdate(p, p.movie, "b.mov", {{"title", "First"}}));
  // "First" has no updateType and "Second" is a click: both are logged, so the title and the asset
  // list matter here, not whether an undo step is made.
  q.doc->updateAssets(renameUpdate(q, q.movie, "c.mov", {{"title", "Second"}, {"updateType", "clickEvent"}}));
  endEvent();
  p.doc->updateAssets(renameUpdate(p, p.scene, "y", {{"updateType", "clickEvent"}})); // untitled
  endEvent();
  // Undoing the titled edit must not write its title again; the file is expected to hold just two
  // lines.
  q.doc->undoManager()->undo();
  // The setting and HOME are put back before the first ASSERT, since a failed ASSERT leaves the
  // test at once.
  VQDefaults::standard().setBool("logActivity", false);
  qputenv("HOME", oldHome);

  const QDir logs(home.filePath("Documents/Velmora/Logs"));
  const QStringList files = logs.entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].endsWith("-VelmoraLog.txt"));
  EXPECT_EQ(logs.filePath(files[0]), VQActivityLog::path());
  QFile file(logs.filePath(files[0]));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "First\nSecond\n");
  VQActivityLog::reset();
}

// The undo step is taken while the library still holds the stub. Undoing after the import has
// finished must bring back the old scene name without bringing back the stub.
TEST(DocumentHub, UndoDuringAnImportInstallsTheFullAssets) {
  DocumentProject p;
  const vq_sptr<zi_asset> stub = VQStubAssetFromURL(QUrl::fromLocalFile("/media/take1.mov"));
  p.doc->updateAssets({{"AssetList", QVariantList{wrap(stub)}}, {"undo", false}});
  // The returned id ties this stub to the later updateWithFullAssets call, which has to be given
  // the same id.
  const qint64 importId = p.doc->importLog().addPartialAssets({VQAsset::assetWithAsset(stub)});

  p.doc->updateAssets(renameUpdate(p, p.scene, "INT. BARN", {{"updateType", "clickEvent"}}));
  endEvent();
  // The import finishes after the edit.
  const vq_sptr<zi_asset> full = zi_asset::create(stub->_handle(), VQEngineDictBuilder().text("name", "take1 (read)").i32("status", 0).dict(), stub->_object());
  p.doc->updateAssets({{"AssetList", QVariantList{wrap(full)}}, {"undo", false}});
  // Two calls complete the import: the update above installs the full asset in the current
  // library, and this one tells the log, so that older snapshots can be completed too. The full
  // asset shares the stub's handle, which is how the two are matched below.
  p.doc->importLog().updateWithFullAssets(QList<std::shared_ptr<VQAsset>>{VQAsset::assetWithAsset(full)}, importId);

  p.doc->undoManager()->undo();
  EXPECT_EQ(p.assetName(p.scene), "INT. HOUSE");
  const vq_sptr<zi_asset> installed = p.doc->story()->library()->library()->_asset(stub->_handle());
  ASSERT_TRUE(installed);
  // The stub's handle must now lead to the full asset's name, although the library restored by
  // undo dates from before the media was read.
  EXPECT_EQ(VQQString(installed->_meta()->value_as<zi_string>(zi_string::create("name"))), "take1 (read)");
}
