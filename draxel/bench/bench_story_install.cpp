// Installing one changed node into a 20,000-node story through the node cache,
// against reading the same library into a story with an empty cache (the
// rebuild the cache avoids).

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The library with its first shot picked out. The asset and the node belong to the same shot, so
// the two can be handed to replaceAssets together.
struct BigLibrary {
  vq_sptr<zi_library> library;
  vq_sptr<zi_asset> shotAsset;
  vq_sptr<zi_storynode> shotNode;
};

// Only levels that is_story_level accepts get a group as their object; the others carry null. The
// group and the metadata are made from the same level string.
vq_sptr<zi_asset> levelAsset(const QString &name, const char *level) {
  const vq_sptr<zi_string> l = zi_string::create(level);
  return zi_asset::create(zi_handle::create(VQEngineString(name)),
                          vq_dict_of({{zi_string::create("name"), VQEngineString(name)}, {zi_string::create("level"), l}}),
                          zi_group::is_story_level(l.get()) ? vq_sptr<zi_instance>(zi_group::create(l)) : nullptr);
}

// Film > 10 shows > 100 scenes each > 19 shots each: 20,011 nodes.
BigLibrary makeLibrary() {
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  BigLibrary big;
  // Adds an asset and the node that refers to it by handle, in step, so the last entries of both
  // lists belong together. The node is returned as a copy of the pointer, which stays good when
  // the vector grows.
  auto addNode = [&](const QString &name, const char *level, const vq_sptr<zi_string> &parent,
                     const std::vector<vq_sptr<zi_string>> &children, const vq_sptr<zi_string> &id) {
    vq_sptr<zi_asset> asset = levelAsset(name, level);
    assets.push_back(asset);
    nodes.push_back(zi_storynode::create(id, parent, vq_array_from(children), asset->_handle()));
    return nodes.back();
  };
  int serial = 0;
  // Ids are handed out before the nodes exist, because a child needs its parent's id and a parent
  // the ids of its children. The root gets node-0, the first show node-1, its first scene node-2
  // and that scene's first shot node-3.
  auto newId = [&serial] { return VQEngineString(QStringLiteral("node-%1").arg(serial++)); };
  const vq_sptr<zi_string> rootId = newId();
  std::vector<vq_sptr<zi_string>> showIds;
  for (int s = 0; s < 10; ++s) {
    const vq_sptr<zi_string> showId = newId();
    std::vector<vq_sptr<zi_string>> sceneIds;
    for (int c = 0; c < 100; ++c) {
      const vq_sptr<zi_string> sceneId = newId();
      std::vector<vq_sptr<zi_string>> shotIds;
      for (int t = 0; t < 19; ++t) {
        const vq_sptr<zi_string> shotId = newId();
        auto shot = addNode(QStringLiteral("Shot %1").arg(t), "Shot", sceneId, {}, shotId);
        // True just once, for node-3. The asset must be taken here, before another addNode call
        // puts a different one at the back of the list.
        if (!big.shotNode) {
          big.shotNode = shot;
          big.shotAsset = assets.back();
        }
        shotIds.push_back(shotId);
      }
      // A scene is added after its shots, once its list of children is complete; shows and the
      // root follow in the same way.
      addNode(QStringLiteral("Scene %1").arg(c), "Scene", showId, shotIds, sceneId);
      sceneIds.push_back(sceneId);
    }
    addNode(QStringLiteral("Show %1").arg(s), "Show", rootId, sceneIds, showId);
    showIds.push_back(showId);
  }
  auto root = addNode(QStringLiteral("Film"), "Project", nullptr, showIds, rootId);
  big.library = zi_library::create()->_replace_assets(vq_array_from(assets))->_with_nodes(vq_array_from(nodes))->_with_root(root);
  return big;
}

void BM_ReplaceOneNodeOf20000(benchmark::State &state) {
  const BigLibrary big = makeLibrary();
  auto story = std::make_shared<VQStory>();
  auto library = VQLibrary::libraryWithLibrary(big.library, story);
  story->setLibrary(library);
  double subject = 0, reference = 0;
  int round = 0;
  for (auto _ : state) {
    // Each round starts from the original shot asset, not from the last round's result, and is
    // prepared before the clock starts.
    const vq_sptr<zi_asset> changed = VQLibrary::modifyAsset(big.shotAsset, QStringLiteral("name"),
                                                              QStringLiteral("Shot %1").arg(round++));
    const vq_sptr<zi_array> assets = vq_array_of({changed});
    const vq_sptr<zi_array> nodes = vq_array_of({big.shotNode});
    auto t0 = bench::clock_type::now();
    // The result is not assigned back, so each round calls replaceAssets on the same library
    // object.
    benchmark::DoNotOptimize(library->replaceAssets(assets, nodes));
    subject += bench::seconds_since(t0);

    // A new story for each round, made outside the timed span; reusing one would let nodes cached
    // by an earlier round shorten the reading.
    auto fresh = std::make_shared<VQStory>();
    t0 = bench::clock_type::now();
    auto reread = VQLibrary::libraryWithLibrary(big.library, fresh);
    reference += bench::seconds_since(t0);
    // Keeps the reread library in use after the clock has stopped. Its release at the end of the
    // round is not timed either.
    benchmark::DoNotOptimize(reread->rootNode());
  }
  bench::report_pair(state, "replaceAssets", subject, "readLibrary", reference, 1, 1e6, "us");
}
// The benchmark's own time, in milliseconds, covers the whole loop body with its preparation; the
// pair reported above, in microseconds, holds just the two timed spans.
BENCHMARK(BM_ReplaceOneNodeOf20000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
