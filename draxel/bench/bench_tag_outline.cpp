// The tag outline and the tag popover's completion on large tag trees: a
// refresh of 2,000 tags (reset, every group expanded) against a QTreeView
// over a QStandardItemModel of the same tree expanded with expandAll, and
// completing a prefix over 5,000 names against a case-insensitive QCompleter.

#include "browser/VQTagController.h"
#include "browser/VQTagHandler.h"
#include "story/VQStory.h"
#include "ui/VQOutlineView.h"

#include "../../vqbase/bench/paired_timing.h"

#include <QApplication>
#include <QCompleter>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTreeView>
#include "widget_bench_main.h"

namespace {
// Groups of tags under the story's root until the tree holds count tags.
void fillTags(VQStory &story, int count) {
  // The count starts from the names the story already has, so count is the size of the whole tree
  // and not the number of tags added.
  int made = int(story.tags()->allTagNames().size());
  for (int g = 0; made < count; ++g) {
    auto group = story.newTagWithName(QStringLiteral("Group %1").arg(g));
    story.tags()->addChild(group);
    ++made;
    // A group counts as a tag itself, so a full group accounts for 50: the group and its 49
    // children. Both conditions check made, which cuts the last group short once the total is
    // reached.
    for (int i = 0; i < 49 && made < count; ++i, ++made)
      group->addChild(story.newTagWithName(QStringLiteral("Tag %1-%2").arg(g).arg(i)));
  }
}

void addItems(QStandardItem *into, const VQTagNodePtr &tag) {
  auto *item = new QStandardItem(tag->name);
  // The row holds two items, name first and an empty one after it, so the reference tree has two
  // columns. appendRow hands both items to the model, which deletes them; nothing here may free
  // them.
  into->appendRow({item, new QStandardItem});
  // Children go under the item just made, so the recursion copies the nesting as it is. The call
  // from the benchmark passes the root tag, which therefore becomes a row of its own above the
  // groups.
  for (const auto &child : tag->children()) addItems(item, child);
}

void BM_TagOutlineRefresh2000(benchmark::State &state) {
  auto story = std::make_shared<VQStory>();
  fillTags(*story, 2000);
  VQOutlineView outline;
  VQTagController controller(story);
  controller.setView(&outline);
  outline.resize(300, 800);
  outline.show();
  QStandardItemModel model;
  addItems(model.invisibleRootItem(), story->tags());
  QTreeView plain;
  plain.setModel(&model);
  plain.resize(outline.size());
  plain.show();
  // Pending show and layout events are delivered here, otherwise the first timed refresh would pay
  // for them.
  QApplication::processEvents();
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t = bench::clock_type::now();
    controller.refresh();
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    // reset makes the tree view forget which rows are expanded. Without it expandAll would find
    // the tree already open from the round before and have far less to do.
    plain.reset();
    plain.expandAll();
    reference += bench::seconds_since(t);
  }
  bench::report_pair(state, "VQTagController_refresh", subject, "QTreeView_expandAll", reference, 1, 1e3, "ms");
}
// The iteration count is fixed, so both totals cover exactly 20 refreshes.
BENCHMARK(BM_TagOutlineRefresh2000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Completion5000Names(benchmark::State &state) {
  auto story = std::make_shared<VQStory>();
  const char *words[] = {"Chair", "Character", "Camera", "Échelle", "Lamp", "Night", "Harbour", "Rug", "Echo", "Cliff"};
  // The running number i keeps the names apart although the ten words repeat. "Cliff" falls on
  // every i ending in 9, so the prefix "cliff 9" finds names such as "Cliff 9", "Cliff 99" and
  // "Cliff 909", a far shorter list than "n" gives.
  for (int i = 0; int(story->tags()->allTagNames().size()) < 5000; ++i)
    story->tags()->addChild(story->newTagWithName(QStringLiteral("%1 %2").arg(QLatin1String(words[i % 10])).arg(i)));
  VQTagHandler handler;
  handler.setStory(story);
  handler.viewWillAppear();
  // The completer gets its names from the handler, so both sides search the same list.
  QStringListModel names(handler.allTags());
  QCompleter completer(&names);
  completer.setCaseSensitivity(Qt::CaseInsensitive);
  completer.setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  const QString prefixes[] = {QStringLiteral("cha"), QStringLiteral("ech"), QStringLiteral("n"), QStringLiteral("cliff 9")};
  double subject = 0, reference = 0;
  size_t round = 0;
  for (auto _ : state) {
    // The prefix is picked once per iteration and used by both sides, so the ratio stays fair even
    // when the number of iterations is no multiple of four.
    const QString &prefix = prefixes[round++ % 4];
    auto t = bench::clock_type::now();
    benchmark::DoNotOptimize(handler.completionsForSubstring(nullptr, prefix, 0));
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    completer.setCompletionPrefix(prefix);
    QStringList found;
    // setCurrentRow returns false past the last match, which ends the walk, or keeps it from
    // starting when nothing matches. Stepping through the rows makes the completer produce each
    // match, where setting the prefix alone could leave part of the search undone.
    for (bool more = completer.setCurrentRow(0); more; more = completer.setCurrentRow(completer.currentRow() + 1))
      found.append(completer.currentCompletion());
    benchmark::DoNotOptimize(found);
    reference += bench::seconds_since(t);
  }
  bench::report_pair(state, "completionsForSubstring", subject, "QCompleter", reference, 1, 1e6, "us");
}
BENCHMARK(BM_Completion5000Names)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
