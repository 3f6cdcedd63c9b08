// Reading a movie asset's metadata as program values against Qt reading the
// same entries from JSON; and the facade's view of 100 pending assets over a
// library of 10,000 against the engine replacing those 100 alone.

#include "library/VQEngineDictBuilder.h"
#include "library/VQLibraryFacade.h"
#include "library/VQValueConversion.h"

#include "../../vqbase/bench/paired_timing.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_media_keys.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {
// The metadata an imported movie carries, its media description included.
vq_sptr<zi_asset> movieAsset() {
  // The dimensions and the time range agree with the width, height, start and end entries given
  // further down.
  const uint32_t size[] = {1920, 1080};
  const double range[] = {0, 12.5};
  const vq_sptr<zi_dict> info = vq_dict_of({
      {MediaPathKey(), zi_string::create("/media/day one/take 3.mov")},
      {MediaTypesKey(), zi_string::create("audio, video")},
      {MediaVideoDimensionsKey(), zi_value::create(vq_type_uint32, size, 2)},
      {MediaTimeRangeKey(), zi_value::create(vq_type_float64, range, 2)},
      {MediaVideoTimeScaleKey(), VQF64(24)},
      {MediaAudioTimeScaleKey(), VQF64(48000)},
      {MediaVideoCodecKey(), zi_string::create("avc1")},
      {MediaAudioCodecKey(), zi_string::create("aac ")},
  });
  VQEngineDictBuilder meta;
  // The entries mix texts, doubles, signed and unsigned integers, an empty array and the nested
  // media description, so the timed reading meets several kinds of value and not texts alone.
  meta.text("name", "take 3").f64("start", 0).f64("end", 12.5).f64("file-duration", 12.5)
      .text("file-size", "48.2 MB").text("file-created", "Mon 7 Dec 2026, 10:11:12 UTC")
      .text("file-modified", "Mon 7 Dec 2026, 10:11:12 UTC").f64("timescale", 24).f64("scrub-time", 0)
      .set("tags", zi_array::create()).text("rating", "0").text("enabled", "1").text("muted", "0")
      .text("locked", "0").text("omitted", "0").f64("volume", 0).text("url", "file:///media/day%20one/take%203.mov")
      .text("level", "Clip").text("version", "001").text("used", "0").u32("width", 1920).u32("height", 1080)
      .text("type", "audio, video").text("color-space", "Rec. ITU-R BT.709").text("notes", "").i32("status", 0)
      .set("media-info", info);
  return zi_asset::create(zi_handle::create(), meta.dict(), nullptr);
}

// One text entry and one pin named "out" keep each asset small, so 10,000 of them are quick to
// build and the timing is about the library and not about the contents. The number becomes the
// name.
vq_sptr<zi_asset> smallAsset(int i) {
  return zi_asset::create(zi_handle::create(), VQEngineDictBuilder().text("name", QString::number(i)).dict(),
                          zi_vpin::create(zi_string::create("out"), nullptr));
}
} // namespace

static void BM_AssetToDictOfMovie(benchmark::State &state) {
  const vq_sptr<zi_asset> asset = movieAsset();
  // The JSON is written from the dictionary that assetToDict itself returns, so both sides end
  // with the same entries. It is made once, before the loop, which leaves the writing out of the
  // reference's time.
  const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(*assetToDict(asset, nullptr))).toJson();
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t = bench::clock_type::now();
    benchmark::DoNotOptimize(assetToDict(asset, nullptr));
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    // Parsing alone would stop at a JSON document; toVariant carries the reference on to QVariant
    // values, the kind of result the subject delivers.
    benchmark::DoNotOptimize(QJsonDocument::fromJson(json).toVariant());
    reference += bench::seconds_since(t);
  }
  // Both sums are in seconds, and 1e6 goes with the "us" label.
  bench::report_pair(state, "assetToDict", subject, "QJsonDocument_toVariant", reference, 1, 1e6, "us");
}
BENCHMARK(BM_AssetToDictOfMovie)->UseRealTime();

static void BM_LocalLibrary100Over10000(benchmark::State &state) {
  vq_sptr<zi_library> installed = zi_library::create();
  std::vector<vq_sptr<zi_asset>> all;
  for (int i = 0; i < 10000; ++i) all.push_back(smallAsset(i));
  // These are borrowed pointers. The vector above holds the references and has to stay alive while
  // the array is made; its handles are needed again for the changed assets.
  std::vector<zi_object *> items;
  for (const auto &a : all) items.push_back(a.get());
  // The replacement comes back as a library of its own, so the result must be assigned; the
  // starting library is just the base for it.
  installed = installed->_replace_assets(zi_array::create(items.data(), items.size()));

  VQLibraryFacade facade;
  facade.setLibrary(VQObject::newWithObject(installed));
  std::vector<vq_sptr<zi_asset>> pendingAssets;
  for (int i = 0; i < 100; ++i) {
    // Each changed asset takes over the handle of an installed one, spread evenly over the
    // library: i = 0, 1 and 99 give assets 0, 100 and 9900. New handles would make these
    // additional assets and not new contents for existing ones.
    const vq_sptr<zi_asset> changed = zi_asset::create(all[size_t(i) * 100]->_handle(),
                                                       VQEngineDictBuilder().text("name", "changed").dict(),
                                                       zi_vpin::create(zi_string::create("out"), nullptr));
    // The same object goes to the facade and to the reference's list, so both sides apply an
    // identical set of 100 changes.
    facade.replaceAsset(VQObject::newWithObject(changed));
    pendingAssets.push_back(changed);
  }
  // Built ahead of the loop so that the reference is timed for the replacement alone.
  const vq_sptr<zi_array> pending = vq_array_from(pendingAssets);

  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t = bench::clock_type::now();
    benchmark::DoNotOptimize(facade.localLibrary());
    subject += bench::seconds_since(t);
    t = bench::clock_type::now();
    // The result is dropped and installed stays as it was, so each pass starts from the same
    // 10,000 assets.
    benchmark::DoNotOptimize(installed->_replace_assets(pending));
    reference += bench::seconds_since(t);
  }
  bench::report_pair(state, "localLibrary", subject, "replace_assets", reference, 1, 1e6, "us");
}
BENCHMARK(BM_LocalLibrary100Over10000)->UseRealTime();
