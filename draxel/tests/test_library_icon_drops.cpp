// Drag and drop on the library's icon grid: which tiles may leave and what
// they carry, where a proposed drop lands, the hover that opens a container
// on a test clock, and what accepted drops hand to the document.

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDragDropStash.h"
#include "library/VQTagNode.h"
#include "library_icon_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
// Builds the uri-list format: one encoded URL per line, each ended by CR LF.
VQDragInfo filesDrag(const QStringList &paths) {
  VQDragInfo info;
  QByteArray list;
  for (const QString &path : paths) list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
  info.data.insert("text/uri-list", list);
  return info;
}

// Gets its keys from the controller's own pasteboard writer, as a real drag would, so names it
// refuses drop out silently. Names are looked up among the tiles shown now, so the grid must
// already show their parent. The drag data holds only the keys; the nodes stay in the stash.
VQDragInfo tilesDrag(IconGrid &g, const QStringList &names, VQModifierFlags modifiers = VQModifierNone) {
  VQDragInfo info;
  info.fromThisProcess = true;
  info.modifiers = modifiers;
  QStringList keys;
  for (const QString &name : names)
    if (const auto key = g.controller->pasteboardWriterForItem(g.view, g.indexOf(name))) keys << *key;
  info.data.insert(VQAssetRefType, VQDragDropStash::itemData(keys));
  return info;
}

// Creates new tags and adds them to the story on each call, so building a drag already changes the
// story, whether or not it is dropped.
VQDragInfo tagsDrag(IconGrid &g, const QStringList &names) {
  VQDragInfo info;
  info.fromThisProcess = true;
  QStringList keys;
  for (const QString &name : names) {
    const VQTagNodePtr tag = g.story->newTagWithName(name);
    g.story->addCustomTag(tag);
    keys << VQDragDropStash::stash().add(QVariant::fromValue(tag));
  }
  info.data.insert(VQTagRefType, VQDragDropStash::itemData(keys));
  return info;
}

// Lets a failed comparison print a word, where the scoped enum would not print readably.
const char *operationName(VQDropOperation operation) { return operation == VQDropOperation::On ? "on" : "before"; }
} // namespace

TEST(LibraryIconDrops, OnlyFinishedUnlockedItemsLeaveAndTheyCarryAStashKey) {
  IconGrid g;
  g.buildDefault();
  g.open();
  g.showChildrenOf("Film");
  // The answer is for the whole set: one locked, container or unfinished tile refuses the drag
  // even beside draggable ones, while an empty set is allowed.
  const auto can = [&](const QStringList &names) {
    QSet<int> items;
    for (const QString &name : names) items << g.indexOf(name);
    return g.controller->canDragItems(g.view, items);
  };
  EXPECT_TRUE(can({"a", "b"}));
  EXPECT_TRUE(can({}));
  EXPECT_FALSE(can({"a", "Locked"}));
  EXPECT_FALSE(can({"a", "Media"}));
  EXPECT_FALSE(can({"stub", "b"}));
  for (const char *refused : {"Locked", "Media", "stub"})
    EXPECT_FALSE(g.controller->pasteboardWriterForItem(g.view, g.indexOf(refused))) << refused;
  EXPECT_FALSE(g.controller->pasteboardWriterForItem(g.view, 99));

  // The observer writes to this local by reference, so it is removed right after the single writer
  // call, and what it recorded can only come from that call.
  QObject *notifiedSender = nullptr;
  QObject observer;
  VQNotificationCenter::defaultCenter().addObserver(&observer, VQStoryUpdatedNotification, g.document.get(),
                                                    [&](const VQNotification &note) {
                                                      notifiedSender = note.userInfo.value("sender").value<QObject *>();
                                                    });
  const auto key = g.controller->pasteboardWriterForItem(g.view, g.indexOf("b"));
  VQNotificationCenter::defaultCenter().removeObserver(&observer);
  ASSERT_TRUE(key);
  // The key leads to a map with the node, its asset and the tile index, so the receiving side can
  // find all three from the key alone.
  const QVariantMap entry = VQDragDropStash::stash().entry(*key).toMap();
  EXPECT_EQ(entry.value("VQStoryNode").value<VQStoryNodePtr>(), g.at("b"));
  EXPECT_EQ(entry.value("VQAsset").value<std::shared_ptr<VQAsset>>(), g.at("b")->asset());
  EXPECT_EQ(entry.value("indexPath").toInt(), g.indexOf("b"));
  EXPECT_EQ(notifiedSender, g.view);
}

TEST(LibraryIconDrops, ValidationTable) {
  IconGrid g;
  g.buildDefault();
  g.open();
  g.showChildrenOf("Film");
  const int n = g.view->numberOfItems();
  // The point decides between before and into: an eighth of the width lies in the folder's left
  // quarter and means before, the centre means into.
  const QRectF folder = g.frameOf("F");
  struct Case {
    const char *what;
    VQDragInfo info;
    int item;
    VQDropOperation operation;
    QPointF at;
    int wantItem;
    VQDropOperation wantOperation;
    Qt::DropAction wantAction;
  };
  // Each row gives what the view proposes and what the controller must turn it into. On a leaf, On
  // becomes Before; a folder keeps On unless it is itself among the dragged tiles; tags stay on
  // the tile as a link. The drags are built here, while Film's children are shown, since they look
  // tiles up by name.
  const Case cases[] = {
      {"a leaf: before it", tilesDrag(g, {"a"}), g.indexOf("b"), VQDropOperation::On, g.frameOf("b").center(),
       g.indexOf("b"), VQDropOperation::Before, Qt::MoveAction},
      {"Option copies", tilesDrag(g, {"a"}, VQModifierOption), g.indexOf("b"), VQDropOperation::On,
       g.frameOf("b").center(), g.indexOf("b"), VQDropOperation::Before, Qt::CopyAction},
      {"the folder's left quarter: before it", tilesDrag(g, {"a"}), g.indexOf("F"), VQDropOperation::On,
       folder.topLeft() + QPointF(folder.width() / 8, 10), g.indexOf("F"), VQDropOperation::Before, Qt::MoveAction},
      {"into the folder", tilesDrag(g, {"a"}), g.indexOf("F"), VQDropOperation::On, folder.center(), g.indexOf("F"),
       VQDropOperation::On, Qt::MoveAction},
      {"a folder into itself", tilesDrag(g, {"F", "a"}), g.indexOf("F"), VQDropOperation::On, folder.center(),
       g.indexOf("F"), VQDropOperation::Before, Qt::MoveAction},
      {"files into the folder", filesDrag({"/tmp/x.mov"}), g.indexOf("F"), VQDropOperation::On, folder.center(),
       g.indexOf("F"), VQDropOperation::On, Qt::MoveAction},
      {"tags onto a tile", tagsDrag(g, {"Red"}), g.indexOf("a"), VQDropOperation::On, g.frameOf("a").center(),
       g.indexOf("a"), VQDropOperation::On, Qt::LinkAction},
      {"past the last tile", filesDrag({"/tmp/x.mov"}), n, VQDropOperation::On, QPointF(900, 500), n,
       VQDropOperation::Before, Qt::CopyAction},
      {"before a tile stays before", tilesDrag(g, {"a"}), g.indexOf("Shot"), VQDropOperation::Before,
       g.frameOf("Shot").center(), g.indexOf("Shot"), VQDropOperation::Before, Qt::MoveAction},
  };
  for (const Case &c : cases) {
    // The rows are const, so the drag is copied to set its location. item and operation are copied
    // too, because validateDrop() takes them by reference and overwrites them with the corrected
    // target.
    VQDragInfo info = c.info;
    info.location = c.at;
    int item = c.item;
    VQDropOperation operation = c.operation;
    EXPECT_EQ(g.controller->validateDrop(g.view, info, item, operation), c.wantAction) << c.what;
    EXPECT_EQ(item, c.wantItem) << c.what;
    EXPECT_STREQ(operationName(operation), operationName(c.wantOperation)) << c.what;
  }

  // Files over the contents of a media folder always go to its end, as copies.
  g.showChildrenOf("Stock");
  VQDragInfo files = filesDrag({"/tmp/x.mov"});
  files.location = g.frameOf("m1").center();
  int item = g.indexOf("m1");
  VQDropOperation operation = VQDropOperation::On;
  EXPECT_EQ(g.controller->validateDrop(g.view, files, item, operation), Qt::CopyAction);
  EXPECT_EQ(item, 2);
  EXPECT_STREQ(operationName(operation), "before");
}

TEST(LibraryIconDrops, ARestingDragOpensTheFolderAfterTwoSeconds) {
  IconGrid g;
  g.buildDefault();
  g.open();
  g.showChildrenOf("Film");
  // Stands for one mouse move of a drag: it only validates a proposal on the named tile and
  // ignores the answer, since what matters here is the state the controller keeps between calls.
  const auto hover = [&](const QString &name, QPointF at) {
    VQDragInfo info = tilesDrag(g, {"a"});
    info.location = at;
    int item = g.indexOf(name);
    VQDropOperation operation = VQDropOperation::On;
    g.controller->validateDrop(g.view, info, item, operation);
  };
  hover("F", g.frameOf("F").center());
  EXPECT_EQ(g.controller->dropItem(), g.at("F"));
  // Stops the test if no timer was started, because the delay read next would then mean nothing.
  ASSERT_EQ(g.timers.pending(), 1u);
  EXPECT_EQ(g.timers.lastDelay(), 2.0);
  hover("F", g.frameOf("F").center() + QPointF(5, 0));
  EXPECT_EQ(g.timers.pending(), 1u) << "resting on it keeps the one timer";
  EXPECT_EQ(g.tileOf("F")->view()->dropCounter, 1);
  // The test clock fires at once, with no real wait. Opening the folder also ends the hover: the
  // drop item is cleared and the tile's counter returns from 1 to 0.
  g.timers.fireAll();
  ASSERT_EQ(g.document->selections.size(), 1);
  EXPECT_EQ(g.document->selections[0].nodes, QList<VQStoryNodePtr>{g.at("F")});
  EXPECT_TRUE(g.document->selections[0].changeRoot);
  EXPECT_FALSE(g.controller->dropItem());
  EXPECT_EQ(g.tileOf("F")->view()->dropCounter, 0);

  // Moving on to a leaf before the time is up opens nothing.
  hover("F", g.frameOf("F").center());
  hover("b", g.frameOf("b").center());
  // Moving to another tile cancels the timer at once, rather than letting it fire and do nothing.
  EXPECT_EQ(g.timers.pending(), 0u);
  EXPECT_FALSE(g.controller->dropItem());
  // Nor does a drag that left the grid when the timer fires.
  hover("F", g.frameOf("F").center());
  // Only the selection count is checked after this, so it makes no difference whether leaving
  // cancels the timer or the timer finds nothing to open.
  g.controller->draggingExited(g.view);
  g.timers.fireAll();
  EXPECT_EQ(g.document->selections.size(), 1);
}

TEST(LibraryIconDrops, AcceptedDropsMoveCopyTagAndImport) {
  IconGrid g;
  g.buildDefault();
  g.open();
  g.showChildrenOf("Film");
  const int folder = g.indexOf("F");
  // acceptDrop() is called without validating first, so the target is exactly the item and
  // operation given. Option turns the move into a copy, as the title shows.
  EXPECT_TRUE(g.controller->acceptDrop(g.view, tilesDrag(g, {"a", "b"}, VQModifierOption), folder, VQDropOperation::On));
  EXPECT_EQ(g.document->titles.last(), "Copy 2 Assets to F: a b");
  g.showChildrenOf("Film");
  // The children are shown again after the copy and the folder's tile is looked up anew, because
  // an edit can change the tile indices.
  EXPECT_TRUE(g.controller->acceptDrop(g.view, tilesDrag(g, {"a", "b"}), g.indexOf("F"), VQDropOperation::On));
  EXPECT_EQ(g.document->titles.last(), "Move 2 Assets to F: a b");
  EXPECT_EQ(g.document->changes.last().value("redraw"), true);
  g.showChildrenOf("Film");
  EXPECT_EQ(g.indexOf("a"), -1) << "moved away";

  EXPECT_TRUE(g.controller->acceptDrop(g.view, tagsDrag(g, {"Red", "Blue"}), g.indexOf("X"), VQDropOperation::On));
  EXPECT_EQ(g.document->titles.last(), "Apply Tags to X: Red Blue");
  // Remembered so that the two refused drops below can be shown to have sent the document no
  // titled change.
  const int titles = g.document->titles.size();
  // A tag released past the last tile names no node; nothing is tagged.
  EXPECT_FALSE(g.controller->acceptDrop(g.view, tagsDrag(g, {"Green"}), g.view->numberOfItems(), VQDropOperation::On));
  // Stash entries that no longer resolve give nothing to do.
  VQDragInfo stale;
  stale.fromThisProcess = true;
  // The data is well formed, but its key was never put in the stash, so looking it up gives no
  // node.
  stale.data.insert(VQAssetRefType, VQDragDropStash::itemData({"00000000-0000-0000-0000-000000000000"}));
  EXPECT_FALSE(g.controller->acceptDrop(g.view, stale, folder, VQDropOperation::On));
  EXPECT_EQ(g.document->titles.size(), titles);

  // Files before a tile land at that tile's place among its parent's children.
  EXPECT_TRUE(g.controller->acceptDrop(g.view, filesDrag({"/tmp/new.mov"}), g.indexOf("Shot"), VQDropOperation::Before));
  ASSERT_EQ(g.document->imports.size(), 1);
  EXPECT_EQ(g.document->imports[0].target, g.at("Film"));
  // The import index counts the parent's children, not the tiles of the grid, so it is taken from
  // the node and not from the tile.
  EXPECT_EQ(g.document->imports[0].index, g.at("Shot")->indexInParent());
  EXPECT_EQ(g.document->imports[0].urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/new.mov")});
}

TEST(LibraryIconDrops, EmptyAndFlattenedGrids) {
  IconGrid g;
  g.buildDefault();
  g.open();
  // Refreshing without choosing a node to show leaves no tiles, though the library itself has
  // content.
  g.controller->refresh(); // no view root: an empty grid
  ASSERT_EQ(g.view->numberOfItems(), 0);
  VQDragInfo files = filesDrag({"/tmp/one.mov"});
  files.location = QPointF(300, 300);
  int item = 0;
  VQDropOperation operation = VQDropOperation::Before;
  EXPECT_EQ(g.controller->validateDrop(g.view, files, item, operation), Qt::MoveAction);
  // Passes on item and operation as validateDrop() left them, the way a view hands the corrected
  // target to the drop.
  EXPECT_TRUE(g.controller->acceptDrop(g.view, files, item, operation));
  ASSERT_EQ(g.document->imports.size(), 1);
  EXPECT_EQ(g.document->imports[0].target, g.at("Film")) << "the library's root";
  EXPECT_EQ(g.document->imports[0].index, g.at("Film")->childCount()) << "at its end";

  // Flattened: a drop before the third tile lands right after the second in its parent.
  g.controller->setFlattened(true);
  g.showChildrenOf("Film");
  // Flattened tiles can come from different parents, so a tile index says nothing about a place
  // among children. This list is in tile order and serves to find the node just before the drop.
  const QList<VQStoryNodePtr> visible = g.controller->visibleNodesForNode(g.at("Film"));
  ASSERT_GE(visible.size(), 3);
  EXPECT_TRUE(g.controller->acceptDrop(g.view, filesDrag({"/tmp/two.mov"}), 2, VQDropOperation::Before));
  ASSERT_EQ(g.document->imports.size(), 2);
  EXPECT_EQ(g.document->imports[1].target, visible[1]->parent());
  // A drop before tile 2 follows visible[1]. If that node is child 0 of its parent, the file goes
  // to index 1 of the same parent, whatever parent tile 2 has.
  EXPECT_EQ(g.document->imports[1].index, visible[1]->indexInParent() + 1);
}
