// The project document on a large project: saving and opening it, against
// the engine coder plus the package store alone; one clicked asset change
// through the hub with 30 observers, and its undo and redo, against the
// engine library replacing that asset alone; and the timelines using an
// asset over 2,000 nodes, against asking the 200 timelines for their handles.

#include "document/VQDocument.h"
#include "document/zi_document.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQMediaAssets.h"

#include "../../vqbase/bench/paired_timing.h"
#include "big_project.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {
// The document's autosave timer wants an application object.
void ensureApplication() {
  // Static because QCoreApplication holds on to argc and argv by reference for its whole life;
  // repeated calls reuse the one application.
  static int argc = 1;
  static char name[] = "bench_document";
  static char *argv[] = {name, nullptr};
  static QCoreApplication *app = new QCoreApplication(argc, argv);
  (void)app;
}

// Makes the application first, because the document's constructor may already need it, then fills
// the story in place.
std::shared_ptr<VQDocument> bigDocument() {
  ensureApplication();
  auto doc = std::make_shared<VQDocument>();
  fillBigProject(*doc->story());
  return doc;
}

// Makes a deep copy, so the result stays valid after the engine's data object is released.
QByteArray bytesOf(const vq_sptr<zi_data> &data) {
  return QByteArray(reinterpret_cast<const char *>(data->_bytes()), qsizetype(data->_length()));
}

// Works on two packages side by side: the document writes and reads Big, while the bare coder and
// store write and read Plain. Both are written before they are read in each iteration, so the
// opens find a current file.
void BM_DocumentSaveAndOpen(benchmark::State &state) {
  const auto doc = bigDocument();
  QTemporaryDir dir;
  const QString path = dir.filePath("Big.vqproj"), plain = dir.filePath("Plain.vqproj");
  VQPackageStore store;
  double save = 0, saveRef = 0, open = 0, openRef = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    doc->saveTo(path);
    save += bench::seconds_since(t0);

    // The reference encodes the library, tags and settings directly and writes them as a single
    // entry, leaving out whatever else the document does when saving.
    t0 = bench::clock_type::now();
    VQStory &story = *doc->story();
    const vq_sptr<zi_data> data = zi_coder::encode_object(zi_document::create(
        vq_dict_of({{zi_document::kLibraryKey(), story.library()->library()},
                    {zi_document::kTagKey(), story.readTagNodes(story.tags())},
                    {zi_document::kSettingsKey(), doc->projectSettings()->vqdict()->base()}})));
    store.write(plain, {{"library", bytesOf(data)}});
    saveRef += bench::seconds_since(t0);

    {
      // The inner block keeps the document's construction and destruction out of the figure: the
      // clock starts after the one and is read before the other.
      VQDocument opened;
      t0 = bench::clock_type::now();
      benchmark::DoNotOptimize(opened.readFromPath(path));
      open += bench::seconds_since(t0);
    }

    t0 = bench::clock_type::now();
    VQPackageStore::Entries read;
    VQPackageStore::read(plain, {"library"}, &read);
    // Kept in a named local because the decoder is given a pointer into these bytes, which must
    // stay valid until decoding is done.
    const QByteArray bytes = read.value("library");
    benchmark::DoNotOptimize(zi_coder::decode_object(
        vq_data_create(reinterpret_cast<const uint8_t *>(bytes.constData()), uint64_t(bytes.size()), nullptr)));
    openRef += bench::seconds_since(t0);
  }
  bench::report_pair(state, "save", save, "encodeAndWrite", saveRef, 1, 1e3, "ms");
  bench::report_pair(state, "open", open, "readAndDecode", openRef, 1, 1e3, "ms");
}
BENCHMARK(BM_DocumentSaveAndOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

// One iteration is an update, its undo and its redo, in that order, as each step needs the state
// left by the one before. The redo leaves the change applied, so the next iteration starts from
// the previous note and not from the original asset.
void BM_UpdateAssetsClickUndoRedo(benchmark::State &state) {
  const auto doc = bigDocument();
  QObject observers;
  int seen = 0;
  // The observers register for this document's notifications and do nothing but count, so the cost
  // seen is that of delivery.
  for (int i = 0; i < 30; ++i)
    VQNotificationCenter::defaultCenter().addObserver(&observers, VQLibraryDidChangeNotification, doc.get(),
                                                      [&seen](const VQNotification &) { ++seen; });
  // A snapshot from before any change. The reference replaces the asset in this same library each
  // time, whatever the document has become meanwhile.
  const vq_sptr<zi_library> engine = doc->story()->library()->library();
  // Needs a project with more than 5,000 assets; an index well inside the list avoids favouring
  // either end.
  const vq_sptr<zi_asset> original = vq_query<zi_asset>(engine->_assets()->_element(5000));
  double update = 0, undo = 0, redo = 0, reference = 0;
  int n = 0;
  for (auto _ : state) {
    // The counter gives a new note each time, "take 0", then "take 1", so that an update never
    // repeats the value already stored.
    const QVariantMap meta{{"notes", QStringLiteral("take %1").arg(n++)}};
    const vq_sptr<zi_asset> changed = VQAssetWithStringMeta(original, &meta);
    const QVariantMap change{{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(changed))}},
                             {"updateType", "clickEvent"}};
    auto t0 = bench::clock_type::now();
    doc->updateAssets(change);
    update += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    doc->undoManager()->undo();
    undo += bench::seconds_since(t0);
    t0 = bench::clock_type::now();
    doc->undoManager()->redo();
    redo += bench::seconds_since(t0);

    const std::vector<vq_sptr<zi_object>> one{changed};
    t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(engine->_replace_assets(vq_array_from(one)));
    reference += bench::seconds_since(t0);
  }
  benchmark::DoNotOptimize(seen);
  // All three steps are set against the one reference sum, since a replacement is the engine work
  // at the heart of each. The factor 1e6 turns seconds into microseconds.
  bench::report_pair(state, "update", update, "replaceAssets", reference, 1, 1e6, "us");
  bench::report_pair(state, "undo", undo, "replaceAssets", reference, 1, 1e6, "us");
  bench::report_pair(state, "redo", redo, "replaceAssets", reference, 1, 1e6, "us");
}
BENCHMARK(BM_UpdateAssetsClickUndoRedo)->Unit(benchmark::kMicrosecond)->Iterations(50);

// 1,800 media nodes and 200 timelines of 500 segments, all under the root.
struct UsageProject {
  // Builds assets and nodes as plain lists first and turns them into a library in one go at the
  // end, which avoids making a new library for each of the 2,000 nodes.
  UsageProject() {
    ensureApplication();
    std::vector<vq_sptr<zi_asset>> assets;
    std::vector<vq_sptr<zi_storynode>> nodes;
    std::vector<vq_sptr<zi_string>> childIds;
    const vq_sptr<zi_string> rootId = VQEngineString("root");
    // Adds an asset and the node that refers to it by handle, and records the node's id for the
    // root's child list. The parent is given by id, so the root node itself need not exist yet.
    const auto addNode = [&](const QString &name, const char *level, const vq_sptr<zi_instance> &object) {
      const auto asset = zi_asset::create(zi_handle::create(VQEngineString(name)),
                                          vq_dict_of({{zi_string::create("name"), VQEngineString(name)},
                                                      {zi_string::create("level"), zi_string::create(level)}}),
                                          object);
      assets.push_back(asset);
      const vq_sptr<zi_string> id = VQEngineString("node-" + name);
      nodes.push_back(zi_storynode::create(id, rootId, zi_array::create(), asset->_handle()));
      childIds.push_back(id);
      return asset;
    };
    std::vector<vq_sptr<zi_handle>> media;
    for (int i = 0; i < 1800; ++i)
      media.push_back(addNode(QStringLiteral("m%1").arg(i), "Clip", zi_vpin::create(zi_string::create("out"), nullptr))
                          ->_handle());
    for (int t = 0; t < 200; ++t) {
      std::vector<vq_sptr<zi_object>> segments;
      for (int s = 0; s < 500; ++s) {
        // Timeline t uses 500 consecutive media starting at 7t, wrapping at 1,800: timeline 0
        // takes m0 to m499, timeline 1 takes m7 to m506, and timeline 199 starts at m1393 and
        // wraps round to m92. Within one timeline no medium appears twice.
        const vq_sptr<zi_clip> clip = zi_clip::create(media[(t * 7 + s) % 1800], 0.0, 1.0);
        segments.push_back(zi_segment::create(clip, double(s), double(s + 1), 0.0, 1.0));
      }
      const vq_sptr<zi_track> track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}}));
      const std::vector<vq_sptr<zi_object>> tracks{track};
      const auto timeline = zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}}));
      timelines.push_back(timeline);
      addNode(QStringLiteral("t%1").arg(t), "Group", timeline);
    }
    const auto rootAsset = zi_asset::create(zi_handle::create(VQEngineString("Film")),
                                            vq_dict_of({{zi_string::create("name"), zi_string::create("Film")},
                                                        {zi_string::create("level"), zi_string::create("Project")}}),
                                            zi_vpin::create(zi_string::create("out"), nullptr));
    assets.push_back(rootAsset);
    // Made last because it needs the complete list of child ids. It has no parent.
    const auto root = zi_storynode::create(rootId, nullptr, vq_array_from(childIds), rootAsset->_handle());
    nodes.push_back(root);
    // Each call returns a library that the next one builds on, so assets, nodes and root all end
    // up in the final one.
    const auto library =
        zi_library::create()->_replace_assets(vq_array_from(assets))->_with_nodes(vq_array_from(nodes))->_with_root(root);
    doc = std::make_shared<VQDocument>();
    doc->story()->setLibrary(VQLibrary::libraryWithLibrary(library, doc->sharedStory()));
    // The asset searched for is m7. Timelines 0 and 1 use it, and so do 187 to 199, whose ranges
    // wrap past the end, which makes 15 of the 200.
    asset = VQAsset::assetWithAsset(library->_asset(media[7]));
  }
  std::shared_ptr<VQDocument> doc;
  std::vector<vq_sptr<zi_timeline>> timelines;
  std::shared_ptr<VQAsset> asset;
};

// Compares the document's query with a direct scan of the handles in each timeline, and uses the
// scan to confirm the number found as well as to set the pace.
void BM_TimelinesUsingAsset(benchmark::State &state) {
  UsageProject p;
  double query = 0, reference = 0;
  qsizetype found = 0, foundRef = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    found = p.doc->timelinesUsingAsset(p.asset).size();
    query += bench::seconds_since(t0);

    t0 = bench::clock_type::now();
    const vq_sptr<zi_handle> handle = p.asset->handle();
    // Reset in each iteration, so the final value is the count of one pass and can be compared
    // with the query's last result.
    foundRef = 0;
    for (const auto &timeline : p.timelines) {
      const vq_sptr<zi_array> handles = timeline->_handles();
      for (uint64_t i = 0; i < handles->_count(); ++i)
        if (zi_handle::compare(vq_query<zi_handle>(handles->_element(i)).get(), handle.get()) == 0) {
          // Stops at the first match, so a timeline counts once however often it uses the asset.
          ++foundRef;
          break;
        }
    }
    reference += bench::seconds_since(t0);
  }
  // A fast query with a wrong answer is reported as an error instead of passing as a good time.
  if (found != foundRef) state.SkipWithError("the query and its reference disagree");
  state.counters["timelines"] = double(found);
  bench::report_pair(state, "timelinesUsingAsset", query, "usedHandles", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_TimelinesUsingAsset)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
