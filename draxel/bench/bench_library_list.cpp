// The library pane's asset list against Qt's own list stack on the same tree:
// a refresh with a new search text over 10,000 story nodes (100 groups of 99
// clips), expanded, sorted by name, then the first paint of the view; the
// reference is a QTreeView over a QStandardItemModel of the same tree behind
// a recursive-filtering, sorting QSortFilterProxyModel, given the same text,
// expanded and painted.

#include "browser/VQLibraryListViewController.h"
#include "story/VQStory.h"
#include "ui/VQOutlineView.h"

#include "widget_bench_main.h"

#include "../../vqbase/bench/paired_timing.h"

#include <QHeaderView>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>

namespace {
// 100 groups of 99 clips make 9,900 clips, and with the groups themselves 10,000 nodes; the root
// is not counted in them.
constexpr int kGroups = 100, kClipsPerGroup = 99;

// Holds the same tree twice, as story nodes for the subject and as Qt items for the reference. One
// loop fills both, so names, types and order agree on the two sides.
struct ListTree {
  std::shared_ptr<VQStory> story = std::make_shared<VQStory>();
  VQStoryNodePtr root = std::make_shared<VQStoryNode>();
  QStandardItemModel model;
  ListTree() {
    root->setData({{"name", "Film"}, {"level", "Project"}});
    model.setColumnCount(2);
    static const char *types[] = {"video", "audio", "image"};
    for (int g = 0; g < kGroups; ++g) {
      // 37 shares no factor with 100, so each number from 0 to 99 comes up once but out of order
      // (0, 37, 74, 11, ...), which leaves the sort by name real work.
      const QString groupName = QStringLiteral("Reel %1").arg((g * 37) % kGroups);
      auto group = std::make_shared<VQStoryNode>();
      group->setData({{"name", groupName}, {"level", "Group"}});
      root->addChild(group);
      auto *groupItem = new QStandardItem(groupName);
      for (int c = 0; c < kClipsPerGroup; ++c) {
        const int i = g * kClipsPerGroup + c;
        // Multiplying by 7919 scatters the clip numbers without repeating one: i = 1 gives "clip
        // 7919 take 1" and i = 2 gives "clip 5838 take 2". The largest product, 9899 * 7919, still
        // fits an int.
        const QString name = QStringLiteral("clip %1 take %2").arg((i * 7919) % 10000).arg(i % 7);
        const QString type = QLatin1String(types[i % 3]);
        auto clip = std::make_shared<VQStoryNode>();
        clip->setData({{"name", name}, {"level", "Clip"}, {"type", type}});
        group->addChild(clip);
        groupItem->appendRow({new QStandardItem(name), new QStandardItem(type)});
      }
      // The group goes into the model after its clips were added, so the model is not told of each
      // clip on its own. The model owns the items from here.
      model.appendRow({groupItem, new QStandardItem(QStringLiteral("Group"))});
    }
  }
};
} // namespace

static void BM_ListRefreshAndFirstPaint10000(benchmark::State &state) {
  static ListTree *tree = new ListTree;
  VQOutlineView outline;
  outline.resize(900, 700);
  VQLibraryListViewController list(tree->story);
  list.setColumns({{"name", "Name"}, {"type", "Type"}});
  list.setTagFiltering(false);
  list.setView(&outline);
  list.setViewRoot(tree->root);
  // The same column and order as the reference gets from sortByColumn below.
  outline.header()->setSortIndicator(0, Qt::AscendingOrder);
  outline.show();

  QTreeView reference;
  reference.resize(900, 700);
  reference.setUniformRowHeights(true);
  QSortFilterProxyModel proxy;
  // Keeps a group whose own name does not match when a clip in it does. Without it "Reel 37" would
  // fail the text "take 1" and take its matching clips with it.
  proxy.setRecursiveFilteringEnabled(true);
  proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  proxy.setSourceModel(&tree->model);
  reference.setModel(&proxy);
  reference.setSortingEnabled(true);
  reference.sortByColumn(0, Qt::AscendingOrder);
  reference.show();

  double subject = 0, qt = 0;
  int i = 0;
  for (auto _ : state) {
    // The text runs from "take 0" to "take 6" and round again, so it differs from the one before
    // on each pass and matches about a seventh of the clips.
    const QString text = QStringLiteral("take %1").arg(i++ % 7);
    auto t = bench::clock_type::now();
    list.setSearchFilter(text);
    list.refresh();
    // grab() renders at once, so the paint falls inside the timed span instead of waiting for the
    // event loop.
    benchmark::DoNotOptimize(outline.viewport()->grab());
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    proxy.setFilterFixedString(text);
    reference.expandAll();
    benchmark::DoNotOptimize(reference.viewport()->grab());
    qt += bench::seconds_since(t);
  }
  // Read after the loop, so it belongs to the last search text: "take 5" after 20 iterations.
  state.counters["rows"] = list.rowCount();
  bench::report_pair(state, "list_refresh_paint", subject, "QTreeView_proxy", qt, 1, 1e3, "ms");
}
BENCHMARK(BM_ListRefreshAndFirstPaint10000)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
