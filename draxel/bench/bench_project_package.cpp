// Saving and opening a project package of 10,000 assets (about 50,000 engine
// objects) and 1,000 saved ids, against the engine archive coder encoding the
// same document plus the package store writing those bytes, and reading plus
// decoding alone.

#include "document/VQProjectPackage.h"
#include "document/zi_document.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include "../../vqbase/bench/paired_timing.h"
#include "big_project.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <vector>

namespace {
std::shared_ptr<VQStory> bigStory() {
  auto story = std::make_shared<VQStory>();
  fillBigProject(*story);
  return story;
}

// Gathers the story's library and tags and the settings into one engine document and encodes it in
// memory. It touches no file, so the caller adds the write itself, and the pair stays comparable
// only while these are the parts a save covers.
vq_sptr<zi_data> encodeAlone(VQStory &story, const VQProjectSettings &settings) {
  return zi_coder::encode_object(zi_document::create(
      vq_dict_of({{zi_document::kLibraryKey(), story.library()->library()},
                  {zi_document::kTagKey(), story.readTagNodes(story.tags())},
                  {zi_document::kSettingsKey(), settings.vqdict()->base()}})));
}

void BM_SaveAndOpenPackage(benchmark::State &state) {
  const auto story = bigStory();
  const auto settings = VQProjectSettings::defaultSettings();
  QTemporaryDir dir;
  const QString path = dir.filePath("Big.vqproj"), plain = dir.filePath("Plain.vqproj");
  VQPackageStore store;
  // Sums in seconds over all iterations; the 1e3 given to the report below turns them into
  // milliseconds.
  double save = 0, saveRef = 0, open = 0, openRef = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    const auto files = VQProjectPackage::entries(VQProjectPackage::kTypeName, *story, *settings, {}, {});
    store.write(path, *files);
    save += bench::seconds_since(t0);

    t0 = bench::clock_type::now();
    const vq_sptr<zi_data> data = encodeAlone(*story, *settings);
    // This QByteArray constructor copies the encoded bytes, so the entry does not depend on data
    // staying alive, and the copy counts towards saveRef. The entry name has to match the one read
    // back below.
    store.write(plain, {{"library", QByteArray(reinterpret_cast<const char *>(data->_bytes()), qsizetype(data->_length()))}});
    saveRef += bench::seconds_since(t0);

    // Made before the clock starts, so building the empty story is not counted. A new one each
    // time keeps an open from landing on assets left by the previous iteration; it is destroyed at
    // the end of the loop body, after the last reading of the clock.
    auto fresh = std::make_shared<VQStory>();
    t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(VQProjectPackage::read(path, VQProjectPackage::kTypeName, *fresh));
    open += bench::seconds_since(t0);

    t0 = bench::clock_type::now();
    VQPackageStore::Entries read;
    VQPackageStore::read(plain, {"library"}, &read);
    // Held in a named variable so that the buffer behind the raw pointer lives until decoding is
    // done.
    const QByteArray bytes = read.value("library");
    benchmark::DoNotOptimize(zi_coder::decode_object(
        vq_data_create(reinterpret_cast<const uint8_t *>(bytes.constData()), uint64_t(bytes.size()), nullptr)));
    openRef += bench::seconds_since(t0);
  }
  bench::report_pair(state, "save", save, "encodeAndWrite", saveRef, 1, 1e3, "ms");
  bench::report_pair(state, "open", open, "readAndDecode", openRef, 1, 1e3, "ms");
}
// The library's own time for an iteration spans all four measured steps, so the two reported pairs
// are the figures to compare.
BENCHMARK(BM_SaveAndOpenPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
