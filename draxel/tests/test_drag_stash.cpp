// The drag stash: keys travel on the clipboard, live objects stay here.

#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"
#include "library/VQTagNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// add() hands out a key for each stored value, the drag carries those keys as data under a type,
// and entries() turns them back into the live objects.
TEST(DragStash, KeysAndReaders) {
  auto &stash = VQDragDropStash::stash();
  EXPECT_EQ(&stash, &VQDragDropStash::stash());
  auto node = std::make_shared<VQTagNode>();
  node->name = QStringLiteral("Chair");
  const QString first = stash.add(QVariant::fromValue(node));
  const QString second = stash.add(QVariant::fromValue(node)); // same row twice: two keys
  EXPECT_NE(first, second);
  // 36 characters is the length of a UUID in text form without braces: 32 hex digits and 4
  // hyphens.
  EXPECT_EQ(first.size(), 36);
  EXPECT_EQ(first, first.toUpper());

  VQDragInfo drag;
  drag.fromThisProcess = true;
  // The unknown key sits between two good ones, so a reader that stopped at the first miss would
  // return one entry instead of two.
  drag.data.insert(VQTagRefType, VQDragDropStash::itemData({first, QStringLiteral("00000000-0000-0000-0000-000000000000"), second}));
  drag.data.insert(VQAssetRefType, VQDragDropStash::itemData({QStringLiteral("UNKNOWN")}));
  const QList<QVariant> tags = stash.entries(drag, VQTagRefType);
  ASSERT_EQ(tags.size(), 2); // the unknown key is skipped
  EXPECT_EQ(tags[0].value<VQTagNodePtr>(), node);
  EXPECT_TRUE(stash.entries(drag, VQAssetRefType).isEmpty());
  EXPECT_TRUE(stash.entries(drag, VQTimelineSegmentType).isEmpty());

  // Another process's items are never read.
  drag.fromThisProcess = false;
  EXPECT_TRUE(stash.entries(drag, VQTagRefType).isEmpty());
}

TEST(DragStash, WorkersReadWhileTheMainThreadAdds) {
  auto &stash = VQDragDropStash::stash();
  // Stored before the readers start, so any answer other than 7 is an error and never just an
  // early read.
  const QString known = stash.add(QVariant(7));
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      while (!done.load()) {
        if (stash.entry(known).toInt() != 7) ++wrong;
        stash.entry(QStringLiteral("missing"));
      }
    });
  // The stash is one object for the whole process and other tests add to it, so only the growth
  // can be checked.
  const qsizetype before = stash.count();
  for (int i = 0; i < 10000; ++i) stash.add(QVariant(i));
  // Set after the last add, so the readers keep looking up entries during the adds.
  done = true;
  for (auto &r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(stash.count(), before + 10000);
}
