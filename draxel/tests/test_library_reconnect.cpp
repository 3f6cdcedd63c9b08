// The missing-media window over a real document: files found in nested
// folders by base name (case-sensitive, the first listed winning), the
// counts over two presses, and the repair as one undoable document change.

#include "browser/VQAssetViewState.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryViewController.h"
#include "browser/VQReconnectAssetsCtrl.h"
#include "clip_view_test_support.h"
#include "kit/VQOperationQueue.h"
#include "shell/VQWindowController.h"
#include "document_test_support.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "story/VQStory.h"
#include "story_test_support.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
QString urlOf(VQDocument &doc, const QString &name) {
  for (const VQStoryNodePtr &node : doc.story()->library()->rootNode()->children())
    if (node->name() == name && node->asset()) return node->asset()->url.toLocalFile();
  return {};
}
} // namespace

TEST(LibraryReconnect, FindsMovedMediaOverTwoPressesAsOneUndoableChange) {
  QTemporaryDir media;
  for (const char *folder : {"day1/cam", "day2/a", "day2/b"}) QDir(media.path()).mkpath(folder);
  const QString interview = libfix::writeMovie(media, "day1/cam/interview.mov", 0.5);
  const QString firstTake = libfix::writeMovie(media, "day2/a/take.mp4", 0.5);
  libfix::writeMovie(media, "day2/b/take.mov", 0.5);
  libfix::writeMovie(media, "day2/b/Clip.mov", 0.5);
  ASSERT_FALSE(interview.isEmpty() || firstTake.isEmpty());

  LibraryBuilder b;
  const QString film = b.add({}, "Film", "Project");
  const QStringList gone = {"/gone/interview.mov", "/gone/take.mov", "/gone/clip.mov"};
  const QStringList names = {"interview", "take", "clip"};
  for (int i = 0; i < gone.size(); ++i) {
    const QString id = b.add(film, names[i], "Clip", "video");
    b.setMeta(id, "url", VQEngineString(QUrl::fromLocalFile(gone[i]).toString()));
  }
  auto doc = documentWithLibrary(b.build());
  doc->makeWindowControllers();
  ASSERT_EQ(doc->story()->library()->missingAssets().size(), 3);

  VQReconnectAssetsCtrl &window = VQReconnectAssetsCtrl::missingAssetReconnector();
  doc->reconnectMedia();
  ASSERT_TRUE(window.isVisible());
  EXPECT_EQ(window.assetTable()->topLevelItemCount(), 3);
  EXPECT_EQ(window.missingLabel()->text(), "Assets with Missing Media: 3");
  EXPECT_TRUE(window.reconnectedLabel()->isHidden());

  window.pathField()->setText(media.filePath("day1"));
  window.reconnectPressed();
  EXPECT_EQ(window.missingLabel()->text(), "Assets with Missing Media: 2");
  EXPECT_EQ(window.reconnectedLabel()->text(), "Found Media: 1");
  EXPECT_FALSE(window.reconnectedLabel()->isHidden());
  EXPECT_EQ(urlOf(*doc, "interview"), interview);
  EXPECT_TRUE(doc->isDocumentEdited());

  // The second folder: the first-listed take, never the differently cased clip,
  // and the interview is not counted again.
  QApplication::processEvents();
  window.pathField()->setText(media.path());
  window.reconnectPressed();
  QApplication::processEvents();
  EXPECT_EQ(window.missingLabel()->text(), "Assets with Missing Media: 1");
  EXPECT_EQ(window.reconnectedLabel()->text(), "Found Media: 2");
  EXPECT_EQ(urlOf(*doc, "take"), firstTake);
  EXPECT_EQ(urlOf(*doc, "clip"), "/gone/clip.mov");
  const auto rows = window.assetTable()->findItems("take", Qt::MatchExactly, 0);
  ASSERT_EQ(rows.size(), 1);
  const QTreeWidgetItem *takeRow = rows[0];
  EXPECT_EQ(takeRow->text(1), firstTake);
  EXPECT_EQ(takeRow->foreground(1).color(), QColor(Qt::darkGray));

  // Each press is one step: undoing the second leaves the first.
  ASSERT_TRUE(doc->undoManager()->canUndo());
  doc->undoManager()->undo();
  EXPECT_EQ(urlOf(*doc, "take"), "/gone/take.mov");
  ASSERT_TRUE(doc->undoManager()->canUndo());
  EXPECT_EQ(urlOf(*doc, "interview"), interview);
  doc->undoManager()->undo();
  EXPECT_EQ(urlOf(*doc, "interview"), "/gone/interview.mov");

  // A new list clears what was found; an empty folder field does nothing.
  window.setMissingAssets(doc->story()->library()->missingAssets());
  EXPECT_TRUE(window.foundAssets().isEmpty());
  window.pathField()->clear();
  window.reconnectPressed();
  EXPECT_TRUE(window.foundAssets().isEmpty());
  window.closeWindow();
  // Pictures of the reconnected media are still being made for the pane.
  VQLibraryViewController *pane = windowControllerOf(*doc)->libraryViewController();
  EXPECT_TRUE(spinUntil([&] { return pane->iconCtrl->pendingPictures() == 0; }));
  VQLibraryIconViewController::thumbnailQueue().waitUntilAllOperationsAreFinished();
}
