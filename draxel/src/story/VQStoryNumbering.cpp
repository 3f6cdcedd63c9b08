/*
 * Answers rank queries from one table per root, filled by a single recursive walk on first use.
 * invalidate only moves the generation counter; the next rankBelow sees the difference and drops
 * all the tables. The mutex guards the tables, whose keys are node addresses that are compared but
 * not followed.
 */
#include "story/VQStoryNumbering.h"

#include "story/VQStoryNode.h"

#include <QHash>

#include <atomic>
#include <mutex>

namespace {

struct Ranks {
  QHash<const VQStoryNode *, qint64> rank;
  QHash<QString, qint64> countOfLevel;
};

std::atomic<quint64> generation{1};

struct Kept {
  std::mutex lock;
  quint64 generation = 0;
  // By numbering root; roots are few (a show, its episodes).
  QHash<const VQStoryNode *, Ranks> byRoot;
};

Kept &kept() {
  static Kept instance;
  return instance;
}

void rankChildren(const VQStoryNode &node, Ranks &ranks) {
  for (const VQStoryNodePtr &child : node.children()) {
    const qint64 rank = ++ranks.countOfLevel[child->level()];
    // A repeated node still advances the count but keeps its first rank: A, B, A on one level give
    // A 1, B 2 and a count of 3.
    if (!ranks.rank.contains(child.get())) ranks.rank.insert(child.get(), rank);
    rankChildren(*child, ranks);
  }
}

} // namespace

namespace VQStoryNumbering {

void invalidate() { generation.fetch_add(1, std::memory_order_relaxed); }

qint64 rankBelow(const VQStoryNode &root, const VQStoryNode &target, bool *found) {
  Kept &k = kept();
  std::lock_guard guard(k.lock);
  const quint64 now = generation.load(std::memory_order_relaxed);
  if (k.generation != now) {
    k.byRoot.clear();
    k.generation = now;
  }
  auto it = k.byRoot.find(&root);
  if (it == k.byRoot.end()) {
    Ranks ranks;
    rankChildren(root, ranks);
    it = k.byRoot.insert(&root, std::move(ranks));
  }
  const auto rank = it->rank.constFind(&target);
  *found = rank != it->rank.constEnd();
  return *found ? *rank : it->countOfLevel.value(target.level());
}

} // namespace VQStoryNumbering
