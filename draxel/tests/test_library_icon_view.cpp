// The library's icon grid over a real story in real widgets offscreen:
// tiles and their scale, pictures made six at a time with late ones dropped,
// tiles recycled while scrolling, selection reported once per click, the
// context menu, space for playback and the tiles' edits as titled updates.

#include "kit/VQOperationQueue.h"
#include "library_icon_test_support.h"

#include <QMenu>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {
// Runs the event loop until done() holds or 20 seconds pass, so results that come back through
// queued events can land. It returns false on a timeout, which is why callers assert on it.
bool settle(const std::function<bool()> &done) { return QTest::qWaitFor(done, 20000); }
} // namespace

TEST(LibraryIconView, ScaleTilesAndTheirNodes) {
  IconGrid g;
  g.buildDefault();
  g.open();
  EXPECT_EQ(g.controller->thumbnailSize(), 0);
  // The height is 9/16 of the width plus a fixed 20: 100 gives 56.25 + 20 = 76.25, and at scale 50
  // a width of 200 gives 112.5 + 20 = 132.5.
  EXPECT_EQ(g.view->collectionViewLayout().itemSize(), QSizeF(100, 76.25)) << "scale 0 when the view arrives";
  EXPECT_FALSE(g.controller->setThumbnailScale(0)) << "the same scale again";
  // NaN compares unequal to everything, itself included, so a check for "the same scale again"
  // alone would let it through to the layout.
  EXPECT_FALSE(g.controller->setThumbnailScale(std::nan("")));
  EXPECT_TRUE(g.controller->setThumbnailScale(50));
  EXPECT_EQ(g.view->collectionViewLayout().itemSize(), QSizeF(200, 132.5));

  g.controller->refresh();
  EXPECT_EQ(g.view->numberOfItems(), 0) << "no view root: no items";
  g.showChildrenOf("Film");
  const QStringList names{"Media", "F", "a", "b", "Shot", "Scene 1", "Locked", "stub", "X", "Last"};
  // Asserted, not just expected, since the loop below pairs each name with the tile at the same
  // index; the list is therefore also the expected order of the grid.
  ASSERT_EQ(g.view->numberOfItems(), names.size());
  for (int i = 0; i < names.size(); ++i) {
    VQThumbnailCtrl *tile = g.view->itemAtIndex(i);
    ASSERT_TRUE(tile) << i;
    // Every tile shows its own node, also those without media (Scene 1).
    EXPECT_EQ(tile->node(), g.at(names[i])) << names[i].toStdString();
    // Widgets have whole sizes, so the layout's 132.5 becomes 133.
    EXPECT_EQ(tile->view()->size(), QSize(200, 133));
  }
  // Shot has index 4: a margin of 4 and four steps of 202 (a 200 wide tile and a gap of 2) put it
  // at x = 812, still in the first row at y = 4.
  EXPECT_EQ(g.tileOf("Shot")->view()->geometry().topLeft(), QPoint(4 + 4 * 202, 4)) << "1000 wide: 5 columns";
  EXPECT_EQ(g.controller->visibleNodesForNode(g.at("a")), QList<VQStoryNodePtr>{g.at("a")}) << "a leaf shows itself";
}

TEST(LibraryIconView, PicturesAreMadeSixAtATimeAndLateOnesAreDropped) {
  IconGrid g;
  g.add({}, "Film", "Project");
  // Numbers are padded to two digits, "take 00" to "take 11", so that the filter "take 1" further
  // down matches just 10 and 11. Unpadded, "take 1" itself would match as well.
  for (int i = 0; i < 12; ++i) g.add("Film", QString("take %1").arg(i, 2, 10, QChar('0')), "Clip", "video");
  g.add("Film", "half read", "Clip", "video");
  g.b.setMeta(g.ids["half read"], "status", VQI32(1));
  g.open();

  // Starts without permits: every picture job blocks in acquire() until the test releases some,
  // which holds the first round in the making for as long as needed.
  QSemaphore gate;
  std::atomic<int> running{0}, most{0}, drawn{0};
  // The jobs use these locals by reference from worker threads, so the counters are atomic and the
  // jobs must have ended before the test's scope does.
  g.controller->setThumbnailer([&](const std::shared_ptr<VQAsset> &asset, double, const std::shared_ptr<VQLibrary> &,
                                   QSize) {
    const int now = ++running;
    // Raises most to now without a lock. A failed exchange reloads seen, and the loop ends once
    // now is no longer larger: if the worker counting 4 stores first, the one counting 3 reads 4
    // and leaves it.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
    gate.acquire();
    --running;
    ++drawn;
    return namedPicture(asset);
  });
  EXPECT_EQ(VQLibraryIconViewController::thumbnailQueue().maxConcurrentOperationCount(), 6);
  g.showChildrenOf("Film");
  EXPECT_EQ(g.controller->pendingPictures(), 12) << "the partly read asset gets no picture work";
  // Six jobs now stand at the gate and the other six are queued. Changing the filter before this
  // point could find no picture under way, and nothing would be late.
  ASSERT_TRUE(settle([&] { return running == 6; }));

  // The grid changes while the pictures are made: each tile now shows
  // another node, and the pictures of the first round must not reach them.
  g.controller->setSearchFilter("take 1");
  g.controller->refresh();
  ASSERT_EQ(g.view->numberOfItems(), 2);
  // More permits than the jobs so far need, so the pictures made after the filter is cleared below
  // do not block either.
  gate.release(100);
  // 14 is the 12 jobs of the first round plus 2 for the filtered grid: outdated jobs still run to
  // their end, and it is their pictures that must not reach a tile.
  ASSERT_TRUE(settle([&] { return drawn == 14 && g.controller->pendingPictures() == 0; }));
  // drawn is raised before a job returns its picture, so the count alone does not show that the
  // jobs are over. Waiting for the queue and then running events gives a wrongly delivered picture
  // the time to show up before the tiles are checked.
  VQLibraryIconViewController::thumbnailQueue().waitUntilAllOperationsAreFinished();
  QTest::qWait(50);
  EXPECT_EQ(most, 6);
  for (const QString &name : {"take 10", "take 11"}) {
    VQThumbnailCtrl *tile = g.tileOf(name);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->view()->image.text("asset"), name) << "each tile shows its own node's picture";
  }
  g.controller->setSearchFilter("");
  g.controller->refresh();
  ASSERT_TRUE(settle([&] { return g.controller->pendingPictures() == 0; }));
  VQThumbnailCtrl *half = g.tileOf("half read");
  ASSERT_TRUE(half);
  EXPECT_TRUE(half->view()->image.isNull());
  EXPECT_EQ(half->view()->statusText(), "LOADING...");
}

TEST(LibraryIconView, TilesExistForTheRowsInViewAndAreRecycled) {
  IconGrid g;
  g.add({}, "Film", "Project");
  for (int i = 0; i < 600; ++i) g.add("Film", QString("n%1").arg(i), "Clip", "video");
  g.open(1000, 400);
  g.showChildrenOf("Film");
  // 10 columns of 78.25-point rows: 400 points show about 5 rows.
  const int placed = g.view->visibleItems().size();
  // 50 is five full rows of ten; the upper bound leaves room for partly visible rows and a few
  // more, yet stays far below the 600 nodes.
  EXPECT_GE(placed, 50);
  EXPECT_LE(placed, 120);
  const std::size_t made = g.view->allItems().size();
  // Steps of 200 are shorter than the 400 point view, so rows leave and enter gradually. The 60
  // rows are about 4,700 points high, less than 40 steps cover; the scroll bar clamps the rest at
  // its maximum.
  for (int step = 0; step < 40; ++step) g.view->verticalScrollBar()->setValue(g.view->verticalScrollBar()->value() + 200);
  g.view->verticalScrollBar()->setValue(g.view->verticalScrollBar()->maximum());
  // Four rows' worth of extra tiles is allowed; a grid that made new tiles for each row passed
  // would exceed it by hundreds.
  EXPECT_LE(g.view->allItems().size(), made + 40) << "scrolling reuses tiles";
  EXPECT_TRUE(g.view->itemAtIndex(599));
  EXPECT_EQ(g.view->itemAtIndex(599)->node()->name(), "n599");
  EXPECT_FALSE(g.view->itemAtIndex(0));
  EXPECT_EQ(g.controller->itemCache().size(), g.view->allItems().size());
}

TEST(LibraryIconView, ClicksReportTheSelectionOnceAndRestoreStateKeepsIt) {
  IconGrid g;
  g.buildDefault();
  g.open();
  g.showChildrenOf("Film");
  const auto clickTile = [&](const QString &name, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(g.tileOf(name)->view(), Qt::LeftButton, modifiers, QPoint(50, 20));
  };
  clickTile("a");
  ASSERT_EQ(g.document->selections.size(), 1);
  EXPECT_EQ(g.document->selections[0].nodes, QList<VQStoryNodePtr>{g.at("a")});
  EXPECT_EQ(g.document->selections[0].view, g.view);
  EXPECT_FALSE(g.document->selections[0].changeRoot);
  EXPECT_EQ(g.document->selections[0].uiKey, "selected.asset");
  EXPECT_TRUE(g.tileOf("a")->isSelected());

  clickTile("X", Qt::ControlModifier); // Command adds to the selection
  ASSERT_EQ(g.document->selections.size(), 2);
  EXPECT_EQ(g.document->selections[1].nodes, (QList<VQStoryNodePtr>{g.at("a"), g.at("X")}));
  clickTile("b");
  // The plain click both drops a and X and adds b, but these changes must arrive as one report.
  ASSERT_EQ(g.document->selections.size(), 3) << "a new single selection is reported once";
  EXPECT_EQ(g.document->selections[2].nodes, QList<VQStoryNodePtr>{g.at("b")});
  EXPECT_FALSE(g.tileOf("a")->isSelected());
  clickTile("b");
  EXPECT_EQ(g.document->selections.size(), 3) << "no change, no report";

  // The stored selection is shown without reporting it again.
  QVariantMap settings = g.story->uiSettings();
  // The key is the one the reports carry as uiKey. settings is a copy, so a change counts only
  // once it is handed back with setUiSettings.
  settings.insert("selected.asset", QVariant::fromValue(g.at("Shot")));
  g.story->setUiSettings(settings);
  g.controller->restoreState();
  EXPECT_EQ(g.view->selectionIndexes(), QSet<int>{g.indexOf("Shot")});
  EXPECT_EQ(g.controller->previousSelection(), QSet<int>{g.indexOf("Shot")});
  settings.insert("selected.asset", QVariant::fromValue(g.at("inner"))); // not shown here
  g.story->setUiSettings(settings);
  g.controller->restoreState();
  // A stored node the grid does not show leaves the visible selection alone but empties the
  // controller's previous one, so the two can differ after a restore.
  EXPECT_EQ(g.view->selectionIndexes(), QSet<int>{g.indexOf("Shot")});
  EXPECT_TRUE(g.controller->previousSelection().isEmpty());
  EXPECT_EQ(g.document->selections.size(), 3);
}

TEST(LibraryIconView, RightClicksSpaceAndOpening) {
  IconGrid g;
  g.buildDefault();
  g.open();
  g.showChildrenOf("Film");
  QList<VQStoryNodePtr> asked;
  QMenu tileMenu, baseMenu;
  g.view->setContextMenuHandler([&](const VQStoryNodePtr &node, bool contextMenu, VQCollectionView *sender) {
    EXPECT_TRUE(contextMenu);
    EXPECT_EQ(sender, g.view);
    asked << node;
    return &tileMenu;
  });
  g.view->baseMenuHandler = [&] { return &baseMenu; };
  const auto at = [&](const QString &name) { return g.frameOf(name).center().toPoint(); };

  g.view->setSelectionIndexes({g.indexOf("a"), g.indexOf("b")});
  EXPECT_EQ(g.view->menuForEvent(at("b")), &tileMenu);
  EXPECT_EQ(g.view->selectionIndexes(), (QSet<int>{g.indexOf("a"), g.indexOf("b")})) << "a selected tile keeps the selection";
  EXPECT_EQ(g.view->menuForEvent(at("Shot")), &tileMenu);
  EXPECT_EQ(g.view->selectionIndexes(), QSet<int>{g.indexOf("Shot")}) << "an unselected tile becomes the selection";
  EXPECT_EQ(asked, (QList<VQStoryNodePtr>{g.at("b"), g.at("Shot")}));
  EXPECT_EQ(g.view->menuForEvent(QPoint(990, 590)), &baseMenu) << "empty space";
  // This also covers the selection that the right click on Shot made by itself.
  EXPECT_TRUE(g.document->selections.isEmpty()) << "set directly, not reported";

  int toggles = 0;
  g.controller->togglePlayback = [&](QObject *sender) {
    EXPECT_EQ(sender, g.controller.get());
    ++toggles;
  };
  QTest::keyClick(g.view, Qt::Key_Space);
  QTest::keyClick(g.view, Qt::Key_A);
  EXPECT_EQ(toggles, 1);

  // Double clicks: a container opens as the new view root; other files
  // than pictures, movies, sounds and web pages are never opened.
  g.tileOf("F")->doubleClick();
  // The list was empty until now, so this one entry is the double click's; unlike a plain click's
  // report it asks for a change of root.
  ASSERT_EQ(g.document->selections.size(), 1);
  EXPECT_EQ(g.document->selections[0].nodes, QList<VQStoryNodePtr>{g.at("F")});
  EXPECT_TRUE(g.document->selections[0].changeRoot);
  g.controller->openFile(g.at("a"));
  ASSERT_FALSE(g.presenter.alerts.isEmpty());
  EXPECT_EQ(g.presenter.alerts.last().message, "File not supported");
}

TEST(LibraryIconView, TileEditsAreTitledUndoableUpdates) {
  IconGrid g;
  g.buildDefault();
  g.open();
  g.showChildrenOf("Film");
  const QImage picture = g.controller->updateNode(g.at("Shot"), 1.5);
  ASSERT_FALSE(g.document->titles.isEmpty());
  EXPECT_EQ(g.document->titles.last(), "Scrub Asset Shot: 1.500000");
  EXPECT_EQ(g.at("Shot")->valueForKey("scrub-time").toString(), "1.500000");
  EXPECT_EQ(picture.text("asset"), "Shot") << "the new picture, made at once";
  EXPECT_EQ(g.document->changes.last().value("updateType"), "clickEvent");
  EXPECT_EQ(g.document->changes.last().value("redraw"), false);

  EXPECT_FALSE(g.controller->renameNode(g.at("a"), "b")) << "a sibling's name";
  EXPECT_FALSE(g.controller->renameNode(g.at("a"), "  "));
  // Still only the scrub's title: a refused rename returns false and leaves no update behind.
  EXPECT_EQ(g.document->titles.size(), 1);
  EXPECT_TRUE(g.controller->renameNode(g.at("a"), "z"));
  EXPECT_EQ(g.document->titles.last(), "Rename a to z");

  g.controller->trimNode(g.at("b"), 2.5, 7.25);
  EXPECT_EQ(g.document->titles.last(), "Trim Asset b: 2.5 - 7.25");
  EXPECT_EQ(g.document->titles.size(), 3);
  // Undone in reverse order: trim, rename, scrub. If any edit had registered two steps, or a
  // refused rename one, three undos would not get back to the scrub and its time would not be 0.
  g.document->undoManager.undo();
  g.document->undoManager.undo();
  g.document->undoManager.undo();
  EXPECT_EQ(g.at("a")->name(), "a") << "one undo step per edit";
  EXPECT_EQ(g.at("Shot")->scrubTime(), 0);
}

TEST(LibraryIconView, ARefreshedPictureReachesOnlyATileStillShowingItsNode) {
  IconGrid g;
  g.buildDefault();
  g.open();
  g.showChildrenOf("Film");
  // The grid's first pictures must be finished before the gated thumbnailer goes in, so that none
  // of them is mistaken for the late one.
  ASSERT_TRUE(settle([&] { return g.controller->pendingPictures() == 0; }));
  QSemaphore gate;
  g.controller->setThumbnailer([&](const std::shared_ptr<VQAsset> &asset, double, const std::shared_ptr<VQLibrary> &,
                                   QSize) {
    gate.acquire();
    return namedPicture(asset);
  });
  const int a = g.indexOf("a");
  g.view->setSelectionIndexes({a});
  // Kept as a pointer, because once the tile stands for Shot a lookup by a's index or name is no
  // longer sure to lead to it.
  VQThumbnailCtrl *tile = g.view->itemAtIndex(a);
  g.controller->refreshNode(g.at("a"));
  // Meanwhile the tile is handed out again for another node, as scrolling does.
  tile->setRepresentedObject(VQThumbnailInfo::infoWithNode(g.at("Shot"), tile));
  gate.release(10);
  VQLibraryIconViewController::thumbnailQueue().waitUntilAllOperationsAreFinished();
  // Lets a delivery posted to this thread run; without it the check below could pass merely
  // because the late picture had not arrived yet.
  QTest::qWait(100);
  EXPECT_EQ(tile->node(), g.at("Shot"));
  // Rules out a's picture only; whether Shot's has been made by now is left open.
  EXPECT_NE(tile->view()->image.text("asset"), "a") << "the late picture of a is dropped";
}
