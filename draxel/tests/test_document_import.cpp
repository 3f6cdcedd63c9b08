// Media imported into a project in two phases, with files made by ffmpeg:
// stubs inserted where they were dropped, then replaced by full assets.

#include "library/VQAssetLoader.h"
#include "document_test_support.h"
#include "kit/VQDragInfo.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "story/VQStory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

namespace {
// "name/status" of each child.
QStringList statusNames(const VQStoryNodePtr &node) {
  QStringList result;
  for (const auto &child : node->children()) result << child->name() + "/" + QString::number(child->asset()->status);
  return result;
}

// Waits until every import started so far has completed in the log.
void finishImports(VQDocument &doc, int imports) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return doc.importLog().assets().size() == imports && doc.importLog().importId() == -1; },
                              20000));
}

struct MediaProject {
  MediaProject() {
    film = b.add({}, "Film", "Project");
    bin = b.add(film, "Media", "MediaBin");
    folder = b.add(film, "Dailies", "MediaFolder");
    doc = documentWithLibrary(b.build());
  }
  VQStoryNodePtr node(const QString &id) const {
    const vq_sptr<zi_library> library = doc->story()->library()->library();
    return doc->story()->nodeWithNode(library->_node(VQEngineString(id)), library);
  }
  QStringList names(const QString &id) const { return statusNames(node(id)); }
  void finish(int imports) { finishImports(*doc, imports); }
  LibraryBuilder b;
  QString film, bin, folder;
  std::shared_ptr<VQDocument> doc;
};

class DocumentImport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    movie = libfix::writeMovie(*dir, "take.mov", 0.4);
    wav = libfix::writeWav(*dir, "room.wav", 0.3);
    QDir(dir->path()).mkpath("more");
    other = libfix::writeMovie(*dir, "more/b.mp4", 0.3);
  }
  static void TearDownTestSuite() { delete dir; }
  static inline QTemporaryDir *dir = nullptr;
  static inline QString movie, wav, other;
};
} // namespace

TEST_F(DocumentImport, DropOnAMediaFolderGoesUnderTheRootAndTheFolder) {
  MediaProject p;
  NoteRecorder notes(p.doc.get(), {"VQLibraryDidChangeNotification"});
  VQDragInfo drag;
  drag.data.insert("text/uri-list", QUrl::fromLocalFile(movie).toEncoded() + "\r\n" + QUrl::fromLocalFile(wav).toEncoded());
  QObject view;
  p.doc->importAssets(drag, p.node(p.folder), 0, &view);
  p.finish(1);

  EXPECT_EQ(p.names(p.folder), (QStringList{"take/0", "room/0"}));
  const QStringList root = p.names(p.film);
  EXPECT_EQ(root.mid(0, 2), (QStringList{"take/0", "room/0"}));
  ASSERT_GE(notes.notes.size(), 2);
  // The stubs first, in one update naming the view; then updates with the
  // full assets, each once.
  const QVariantMap first = notes.notes[0].userInfo;
  EXPECT_EQ(first.value("title"), "Import Assets");
  EXPECT_EQ(first.value("updateMedia"), true);
  EXPECT_EQ(first.value("sender").value<QObject *>(), &view);
  EXPECT_EQ(notes.assetsListedFrom(1), 2);
  for (int i = 1; i < notes.notes.size(); ++i) {
    EXPECT_EQ(notes.notes[i].userInfo.value("undo"), false);
    EXPECT_FALSE(notes.notes[i].userInfo.contains("updateMedia"));
  }
  EXPECT_FALSE(p.doc->undoManager()->canUndo());
  // No undo step holds a snapshot taken mid-import: the log lets the import go.
  ASSERT_EQ(p.doc->importLog().assets().size(), 1);
  EXPECT_FALSE(p.doc->importLog().assets()[0].full);
  EXPECT_TRUE(p.doc->importLog().assets()[0].stub.isEmpty());
}

TEST_F(DocumentImport, ChosenURLsKeepTheirOrderAndImportsTheirIds) {
  MediaProject p;
  p.doc->importAssetsFromURLs({QUrl::fromLocalFile(wav), QUrl::fromLocalFile(dir->filePath("more"))}, p.node(p.bin), -1,
                              nullptr, QVariantMap{{"source", "cloud"}});
  p.doc->importAssetsFromURLs({QUrl::fromLocalFile(movie)}, p.node(p.film), -1, nullptr, std::nullopt);
  p.finish(2);
  // The bin sends them to the root, at the end, in the order of the URLs.
  EXPECT_EQ(p.names(p.film).mid(2), (QStringList{"room/0", "b/0", "take/0"}));
  EXPECT_EQ(p.node(p.film)->children()[2]->valueForKey("source").toString(), "cloud");
  EXPECT_EQ(p.doc->importLog().assets().size(), 2);
}

TEST_F(DocumentImport, ReopenedProjectCompletesItsStubsThroughTheImporter) {
  // A project saved while an import was still reading its media.
  QTemporaryDir saved;
  const QString broken = libfix::writeText(saved, "broken.mov", "");
  MediaProject p;
  QList<std::shared_ptr<VQAsset>> stubs;
  for (const QString &path : {movie, wav, broken}) stubs += VQAssetLoader::loader().assetsAtURL(QUrl::fromLocalFile(path));
  VQObjectList objects(stubs.begin(), stubs.end());
  QVariantList inserted;
  for (const auto &object : p.doc->story()->library()->insertAssets(objects, p.node(p.film), -1))
    inserted << VQVariantFromObject(object);
  p.doc->updateAssets({{"AssetList", inserted}});
  ASSERT_EQ(p.doc->story()->library()->partialAssets().size(), 3);
  const QString package = saved.filePath("Dailies.vqproj");
  ASSERT_TRUE(p.doc->saveTo(package));

  VQDocument doc;
  NoteRecorder notes(&doc, {"VQLibraryDidChangeNotification"});
  VQLogCapture log;
  ASSERT_TRUE(doc.readFromPath(package));
  // Opening does not wait for the media.
  EXPECT_EQ(doc.story()->library()->partialAssets().size(), 3);
  EXPECT_TRUE(notes.notes.isEmpty());
  finishImports(doc, 1);
  endEvent();

  const VQStoryNodePtr film = doc.story()->library()->rootNode();
  // The unreadable file is kept as failed, so the next open leaves it alone.
  EXPECT_EQ(statusNames(film).mid(2), (QStringList{"take/0", "room/0", "broken/3"}));
  // Each full asset replaced its stub under the stub's handle, with its media described.
  for (int i : {2, 3}) {
    const auto asset = film->children()[i]->asset();
    EXPECT_EQ(zi_handle::compare(asset->handle().get(), stubs[i - 2]->handle().get()), 0);
    EXPECT_GT(asset->duration, 0.2);
  }
  ASSERT_FALSE(notes.notes.isEmpty());
  EXPECT_EQ(notes.assetsListedFrom(0), 3);
  for (const VQNotification &note : notes.notes) EXPECT_EQ(note.userInfo.value("title"), "Import Assets");
  EXPECT_FALSE(doc.undoManager()->canUndo());
  EXPECT_EQ(log.count("error: asset creation failed"), 1);
  EXPECT_EQ(log.count("-[VQImportLog updateWithFullAssets:importId:] warning: import updated 2 assets for 3 existing assets"), 1);
  ASSERT_EQ(doc.importLog().assets().size(), 1);
  EXPECT_FALSE(doc.importLog().assets()[0].full);
}
