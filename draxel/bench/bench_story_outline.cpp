// Refreshing the story outline over 20,000 story nodes, all expanded: the
// controller's refresh (reset, restored outline state) and one drawing of the
// viewport, against a QTreeView over a QStandardItemModel of the same tree
// reset, fully expanded and drawn the same way.

#include "../../vqbase/bench/paired_timing.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "ui/VQOutlineView.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>

#include <vector>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

// The root, 20 shows, 200 scenes and 19,800 shots.
constexpr int kShows = 20, kScenes = 10, kShots = 99; // 20,021 nodes

struct Tree {
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  // Records the asset and a node that has no children yet, linked to its parent by id; a null
  // parent gives the root a null parent id. A node that gains children afterwards has to be put on
  // the list again by the caller.
  vq_sptr<zi_storynode> add(const vq_sptr<zi_storynode> &parent, const QString &name, const char *level) {
    const auto meta = vq_dict_of({{zi_string::create("name"), VQEngineString(name)},
                                  {zi_string::create("level"), zi_string::create(level)}});
    const auto asset = zi_asset::create(zi_handle::create(VQEngineString(name)), meta, nullptr);
    assets.push_back(asset);
    auto node = zi_storynode::create(parent ? parent->_node_id() : vq_sptr<zi_string>(), asset->_handle());
    nodes.push_back(node);
    return node;
  }
};

// Builds children before their parents take them in, so each node is final.
vq_sptr<zi_library> makeLibrary(QStandardItemModel &reference) {
  // Fills the engine's tree and the Qt model in the same loops, so both have the same shape and
  // names. Shows, scenes and the root enter the node list twice, first childless from add and
  // later complete: 20,021 nodes make 20,242 entries, with the complete version after the
  // childless one.
  Tree tree;
  auto root = tree.add(nullptr, "Film", "Project");
  // Qt items pass to the model or parent item they are appended to, which deletes them, so nothing
  // here frees them.
  auto *rootItem = new QStandardItem("Film");
  reference.appendRow(rootItem);
  for (int s = 0; s < kShows; ++s) {
    auto show = tree.add(root, QString("Show %1").arg(s), "Show");
    auto *showItem = new QStandardItem(QString("Show %1").arg(s));
    rootItem->appendRow(showItem);
    for (int c = 0; c < kScenes; ++c) {
      auto scene = tree.add(show, QString("Scene %1").arg(c), "Scene");
      auto *sceneItem = new QStandardItem(QString("Scene %1").arg(c));
      showItem->appendRow(sceneItem);
      for (int h = 0; h < kShots; ++h) {
        auto shot = tree.add(scene, QString("Shot %1").arg(h), "Shot");
        // The result must be assigned back, as it is the version that holds the new child. Shots
        // refer to the scene by id, so the links rest on the id staying the same as the list
        // grows.
        scene = scene->_add_child(shot->_node_id());
        sceneItem->appendRow(new QStandardItem(QString("Shot %1").arg(h)));
      }
      tree.nodes.push_back(scene);
      show = show->_add_child(scene->_node_id());
    }
    tree.nodes.push_back(show);
    root = root->_add_child(show->_node_id());
  }
  // The root is complete only after the last show has been added, so it goes in last, and this
  // same version is set as the library's root below.
  tree.nodes.push_back(root);
  auto library = zi_library::create()->_replace_assets(vq_array_from(tree.assets));
  library = library->_with_nodes(vq_array_from(tree.nodes));
  return library->_with_root(root);
}

void BM_StoryOutlineRefresh(benchmark::State &state) {
  // Declared before the views so that it is destroyed after the plain view that shows it. In the
  // same way the controller goes before the outline it was given.
  QStandardItemModel model;
  auto story = std::make_shared<VQStory>();
  auto library = VQLibrary::libraryWithLibrary(makeLibrary(model), story);
  story->setLibrary(library);
  VQOutlineView outline;
  outline.resize(400, 800);
  VQStoryController controller(story);
  controller.setView(&outline);
  outline.show();
  QTreeView plain;
  // Lets QTreeView take one row's height for all rows instead of measuring each of the 20,000.
  plain.setUniformRowHeights(true);
  plain.resize(outline.size());
  plain.show();
  // Lets both windows settle after being shown, so the images below are made at the viewports'
  // actual sizes. They are allocated once, outside the timing.
  QApplication::processEvents();
  QImage a(outline.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QImage b(plain.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  // Wall time, and each side's CPU time on this thread: on a loaded machine
  // the wall time also counts the waits for a core.
  double subject = 0, reference = 0, subjectCpu = 0, referenceCpu = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    double c0 = bench::thread_seconds();
    controller.refresh();
    // Draws at once into the image instead of waiting for a paint event, so the drawing falls
    // within the timed span.
    outline.viewport()->render(&a);
    subject += seconds_since(t0);
    subjectCpu += bench::thread_seconds() - c0;
    auto t1 = clock_type::now();
    c0 = bench::thread_seconds();
    // Setting the model a view already has does nothing, so it is taken away first. That also
    // drops the expanded state, which is why expandAll runs in each round.
    plain.setModel(nullptr);
    plain.setModel(&model);
    plain.expandAll();
    plain.viewport()->render(&b);
    reference += seconds_since(t1);
    referenceCpu += bench::thread_seconds() - c0;
  }
  bench::report_pair(state, "VQStoryController refresh", subject, "QTreeView+QStandardItemModel", reference, 1, 1e3,
                     "ms");
  // The same rounds in CPU time of this thread; work done on other threads is not counted here.
  bench::report_pair(state, "cpu VQStoryController refresh", subjectCpu, "cpu QTreeView+QStandardItemModel",
                     referenceCpu, 1, 1e3, "ms");
}
BENCHMARK(BM_StoryOutlineRefresh)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
