// Story tree edits of the library on large projects, each computed and
// installed, against the engine taking in the same resulting nodes (or
// assets) alone: moves and copies of 100 shots with their subtrees in a
// 10,000-node story, deleting a file used by 1,000 nodes, rebuilding a bin
// of 2,000 files in 20 folders, and renewing a tag on 10,000 tagged assets.
// "edit_alone" is the edit without its install.

#include "library/VQEngineBridge.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include "../../vqbase/bench/paired_timing.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqtimeline/vq_group.h"

#include <benchmark/benchmark.h>

#include <QUrl>

#include <functional>
#include <vector>

namespace {
// Engine nodes with known ids, each over a new asset.
class Builder {
public:
  // Returns the new id so that calls can nest: the result of one add is the parent of the next.
  // The first node added must be the root, because build() takes the first in order as the root of
  // the library. `more` can put further keys such as a url or tags into the asset's metadata.
  QString add(const QString &parent, const QString &name, const char *level,
              const std::function<void(VQEngineDictBuilder &)> &more = {}) {
    const QString id = QStringLiteral("n%1").arg(next_++);
    addOver(parent, id, name, level, more);
    return id;
  }
  // A node over the asset of another node.
  QString alias(const QString &parent, const QString &of) {
    // `of` must have been added before, since its handle is looked up here; an unknown id would
    // store a null handle. No asset is made, so any number of aliases still refer to one asset.
    const QString id = QStringLiteral("n%1").arg(next_++);
    place(parent, id);
    handles_.insert(id, handles_.value(of));
    return id;
  }
  // Nodes are made in the order they were added, each with its parent id and the ids of its
  // children, so the links are by id and not by pointer. At least one node must have been added,
  // or nodes.front() has nothing to return.
  vq_sptr<zi_library> build() const {
    std::vector<vq_sptr<zi_storynode>> nodes;
    for (const QString &id : order_) {
      std::vector<vq_sptr<zi_string>> kids;
      for (const QString &child : children_.value(id)) kids.push_back(VQEngineString(child));
      // The root is stored with an empty parent id, which becomes a null parent here. A leaf has
      // no entry in children_ and gets an empty child array.
      nodes.push_back(zi_storynode::create(VQEngineString(id), parents_.value(id).isEmpty() ? nullptr : VQEngineString(parents_.value(id)),
                                           vq_array_from(kids), handles_.value(id)));
    }
    return zi_library::create()->_replace_assets(vq_array_from(assets_))->_with_nodes(vq_array_from(nodes))->_with_root(nodes.front());
  }

private:
  void addOver(const QString &parent, const QString &id, const QString &name, const char *level,
               const std::function<void(VQEngineDictBuilder &)> &more) {
    VQEngineDictBuilder meta;
    meta.text("name", name).text("level", level).f64("start", 0).f64("end", 4);
    // Runs before the dictionary is taken from the builder, so what the caller adds ends up in the
    // asset.
    if (more) more(meta);
    const vq_sptr<zi_string> levelText = zi_string::create(level);
    // Levels that hold children get a group: the engine's story levels, "Group", and names
    // beginning with "Media", which covers both "MediaBin" and "MediaFolder". Other levels get a
    // pin. The casts give both branches of the conditional one type.
    const vq_sptr<zi_instance> object =
        zi_group::is_story_level(levelText.get()) || QByteArray(level) == "Group" || QByteArray(level).startsWith("Media")
            ? vq_sptr<zi_instance>(zi_group::create(levelText))
            : vq_sptr<zi_instance>(zi_vpin::create(zi_string::create("out"), nullptr));
    const auto asset = zi_asset::create(zi_handle::create(VQEngineString(name)), meta.dict(), object);
    assets_.push_back(asset);
    handles_.insert(id, asset->_handle());
    place(parent, id);
  }
  void place(const QString &parent, const QString &id) {
    order_.append(id);
    parents_.insert(id, parent);
    // Children keep the order in which they were added. The root has no parent and so appears in
    // no child list.
    if (!parent.isEmpty()) children_[parent].append(id);
  }

  // Shared by add() and alias(), so the ids n0, n1, n2 and so on do not repeat within one builder.
  int next_ = 0;
  QStringList order_;
  QHash<QString, QString> parents_;
  QHash<QString, QStringList> children_;
  // Asset handle by node id; an alias repeats the handle of its original under its own id.
  QHash<QString, vq_sptr<zi_handle>> handles_;
  std::vector<vq_sptr<zi_asset>> assets_;
};

// A story and its library wired to each other. The benchmarks make a new one in each iteration, so
// that every edit starts from the same unedited value.
struct Project {
  std::shared_ptr<VQStory> story = std::make_shared<VQStory>();
  std::shared_ptr<VQLibrary> library;
  explicit Project(const vq_sptr<zi_library> &value) {
    library = VQLibrary::libraryWithLibrary(value, story);
    story->setLibrary(library);
  }
  VQStoryNodePtr node(const QString &id) const { return story->nodeCache().value(id); }
  // As the document installs an edit.
  void install(const VQObjectList &result) const {
    // One result can mix assets and nodes. They are sorted by engine type and handed over in a
    // single call; an entry that is neither is left out.
    std::vector<vq_sptr<zi_object>> assets, nodes;
    for (const auto &entry : result) {
      const vq_sptr<zi_object> object = entry ? entry->base() : nullptr;
      if (vq_query<zi_asset>(object)) assets.push_back(object);
      if (vq_query<zi_storynode>(object)) nodes.push_back(object);
    }
    library->replaceAssets(vq_array_from(assets), vq_array_from(nodes));
  }
};

// Picks one kind of object out of an edit's result, in its order, to feed the engine's reference
// change.
vq_sptr<zi_array> enginesOf(const VQObjectList &result, bool wantNodes) {
  std::vector<vq_sptr<zi_object>> found;
  for (const auto &entry : result) {
    const vq_sptr<zi_object> object = entry ? entry->base() : nullptr;
    if (wantNodes ? bool(vq_query<zi_storynode>(object)) : bool(vq_query<zi_asset>(object))) found.push_back(object);
  }
  return vq_array_from(found);
}

// Show > 100 scenes > 20 shots > 2 groups > 1 clip (10,101 nodes), and an
// empty scene as the target; the first shot of each scene is moved or copied.
struct ShotStory {
  // One shot per scene, 100 in all. Each has two groups with a clip in each, so a shot's subtree
  // is 1 + 2 + 2 = 5 nodes and the edit covers 500.
  QStringList shots;
  QString target;
  vq_sptr<zi_library> value;
  ShotStory() {
    Builder b;
    const QString root = b.add({}, "Film", "Show");
    for (int s = 0; s < 100; ++s) {
      const QString scene = b.add(root, QStringLiteral("Scene %1").arg(s), "Scene");
      for (int t = 0; t < 20; ++t) {
        const QString shot = b.add(scene, QStringLiteral("Shot %1-%2").arg(s).arg(t), "Shot");
        if (t == 0) shots.append(shot);
        // The inner add returns the group's id, which is the parent of the clip added by the outer
        // call.
        for (int g = 0; g < 2; ++g)
          b.add(b.add(shot, QStringLiteral("Group %1").arg(g), "Group"), QStringLiteral("take %1").arg(g), "Clip");
      }
    }
    target = b.add(root, "Target", "Scene");
    value = b.build();
  }
};

// The engine's own change over the same result: nodes put in, or assets replaced.
enum class EngineEdit { WithNodes, ReplaceAssets };

// One round per iteration: the edit (prepared untimed by `prepare`, which
// returns the timed call), then its installation, against the engine's change.
template <class Prepare>
void pairedEdit(benchmark::State &state, const vq_sptr<zi_library> &value, const char *name, EngineEdit engineEdit,
                Prepare prepare) {
  // Decides both which objects of the result go to the engine and which engine call is the
  // reference.
  const bool nodes = engineEdit == EngineEdit::WithNodes;
  double subject = 0, reference = 0, edit = 0;
  for (auto _ : state) {
    // Setting up the project and preparing the edit lie inside the benchmark loop but outside the
    // sums kept here, which come from explicit clock readings.
    Project p(value);
    auto run = prepare(p);
    // Taken before the edit runs, so that the reference change starts from the same library value
    // as the edit and not from the one installed afterwards.
    const vq_sptr<zi_library> before = p.library->library();
    auto t = bench::clock_type::now();
    const VQObjectList result = run();
    // The clock is not restarted after this reading, so `subject` covers the edit and its install.
    // With 8 ms for the edit and 3 ms for the install, `edit` grows by 8 and `subject` by 11.
    edit += bench::seconds_since(t);
    p.install(result);
    subject += bench::seconds_since(t);
    // Sorting the result is done between the two timed stretches and counts for neither side.
    const vq_sptr<zi_array> engines = enginesOf(result, nodes);
    t = bench::clock_type::now();
    benchmark::DoNotOptimize(nodes ? before->_with_nodes(engines) : before->_replace_assets(engines));
    reference += bench::seconds_since(t);
  }
  // Seconds summed over all rounds, turned into mean milliseconds: 0.04 s over 5 rounds gives 8.
  state.counters["edit_alone_ms"] = edit * 1e3 / double(state.iterations());
  bench::report_pair(state, name, subject, nodes ? "with_nodes" : "replace_assets", reference, 1, 1e3, "ms");
}

void treeEdit(benchmark::State &state, bool move) {
  const ShotStory shape;
  pairedEdit(state, shape.value, move ? "moveNodes_installed" : "copyNodes_installed", EngineEdit::WithNodes,
             [&](Project &p) {
               QList<VQStoryNodePtr> nodes;
               // The 100 lookups happen while preparing, so they are not timed; the lookup of the
               // target is part of the timed call.
               for (const QString &id : shape.shots) nodes.append(p.node(id));
               // `nodes` is copied into the returned call because the local list ends with this
               // function. The project and the shape outlive the call and are held by reference.
               return [&p, &shape, nodes, move] {
                 const VQStoryNodePtr target = p.node(shape.target);
                 return move ? p.library->moveNodes(nodes, target, -1) : p.library->copyNodes(nodes, target, -1);
               };
             });
}

void BM_Move100ShotsIn10000Nodes(benchmark::State &state) { treeEdit(state, true); }
void BM_Copy100ShotsIn10000Nodes(benchmark::State &state) { treeEdit(state, false); }
BENCHMARK(BM_Move100ShotsIn10000Nodes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Copy100ShotsIn10000Nodes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RemoveFileUsedBy1000Nodes(benchmark::State &state) {
  Builder b;
  const QString root = b.add({}, "Film", "Show");
  const QString bin = b.add(root, "Media", "MediaBin");
  const QString file = b.add(bin, "beach", "Clip", [](VQEngineDictBuilder &m) { m.text("url", "file:///media/beach.mov"); });
  for (int s = 0; s < 100; ++s) {
    const QString scene = b.add(root, QStringLiteral("Scene %1").arg(s), "Scene");
    // The 1,000 aliases and the file itself in the bin make 1,001 nodes over one asset.
    for (int i = 0; i < 10; ++i) b.alias(scene, file);
  }
  // The built value is a temporary, which lives until pairedEdit returns and so lasts for all
  // rounds.
  pairedEdit(state, b.build(), "removeAllCopiesOfNodes_installed", EngineEdit::WithNodes, [&](Project &p) {
    return [&p, &file] { return p.library->removeAllCopiesOfNodes({p.node(file)}); };
  });
}
BENCHMARK(BM_RemoveFileUsedBy1000Nodes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MediaBinOf2000FilesIn20Folders(benchmark::State &state) {
  Builder b;
  const QString root = b.add({}, "Film", "Show");
  const QString bin = b.add(root, "Media", "MediaBin");
  QStringList folders;
  for (int f = 0; f < 20; ++f) folders.append(b.add(bin, QStringLiteral("Folder %1").arg(f), "MediaFolder"));
  for (int s = 0; s < 100; ++s) {
    const QString scene = b.add(root, QStringLiteral("Scene %1").arg(s), "Scene");
    for (int i = 0; i < 20; ++i) {
      const QString url = QStringLiteral("file:///media/clip-%1-%2.mov").arg(s).arg(i);
      const QString clip = b.add(scene, QStringLiteral("clip %1-%2").arg(s).arg(i), "Clip",
                                 [&](VQEngineDictBuilder &m) { m.text("url", url); });
      // Since s * 20 is a multiple of 20, the folder number is simply i: s = 3 and i = 7 give 67 %
      // 20 = 7. Each folder thus receives 100 files, one from each scene.
      b.alias(folders[(s * 20 + i) % 20], clip);
    }
  }
  const vq_sptr<zi_library> value = b.build();
  double subject = 0, reference = 0;
  for (auto _ : state) {
    Project p(value);
    // Kept from before the rebuild, so that the reference adds its nodes to the story as it was.
    const vq_sptr<zi_library> before = p.library->library();
    // As many new nodes as the rebuild makes: the files, the folders, the bin.
    std::vector<vq_sptr<zi_storynode>> fresh;
    const vq_sptr<zi_storynode> binNode = p.node(bin)->baseNode();
    // 2,000 files + 20 folders + 1 bin = 2,021. They are created ahead of the clock, so the
    // reference covers taking them in but not making them.
    for (int i = 0; i < 2021; ++i) fresh.push_back(zi_storynode::create(binNode->_node_id(), binNode->_handle()));
    const vq_sptr<zi_array> made = vq_array_from(fresh);
    auto t = bench::clock_type::now();
    // Timed as one call with no separate install, which is why this benchmark has its own loop
    // instead of using pairedEdit.
    p.library->updateMediaBin();
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    benchmark::DoNotOptimize(before->_with_nodes(made));
    reference += bench::seconds_since(t);
  }
  bench::report_pair(state, "updateMediaBin", subject, "with_nodes", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_MediaBinOf2000FilesIn20Folders)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReplaceTagsOver10000TaggedAssets(benchmark::State &state) {
  const vq_sptr<zi_string> heroId = zi_string::create("HERO");
  const vq_sptr<zi_tag> hero = zi_tag::create(zi_string::create("Hero"), zi_array::create(), 0, heroId);
  const vq_sptr<zi_tag> night = zi_tag::create(zi_string::create("Night"), zi_array::create(), 0);
  Builder b;
  const QString root = b.add({}, "Film", "Show");
  for (int s = 0; s < 100; ++s) {
    const QString scene = b.add(root, QStringLiteral("Scene %1").arg(s), "Scene");
    for (int i = 0; i < 100; ++i)
      b.add(scene, QStringLiteral("clip %1-%2").arg(s).arg(i), "Clip", [&](VQEngineDictBuilder &m) {
        // Every clip has the night tag and those with odd i also have hero, so 5,000 of the 10,000
        // assets carry the tag being renewed.
        m.set("tags", i % 2 ? vq_array_of({night, hero}) : vq_array_of({night}));
      });
  }
  pairedEdit(state, b.build(), "replaceTags_installed", EngineEdit::ReplaceAssets, [&](Project &p) {
    // Has the same id as the hero tag on the assets but another name. It is made while preparing,
    // outside the timed call.
    const VQTagNodePtr renamed =
        p.story->tagWithTag(zi_tag::create(zi_string::create("Heroine"), zi_array::create(), 1, heroId));
    return [&p, renamed] {
      const auto changed = p.library->replaceTags({renamed}, p.library->rootNode());
      // Converts to the list type that install() and enginesOf() take; this small copy is counted
      // with the edit.
      return VQObjectList(changed.begin(), changed.end());
    };
  });
}
BENCHMARK(BM_ReplaceTagsOver10000TaggedAssets)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
