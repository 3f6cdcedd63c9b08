// Completing four frame requests against a document's state (handle look-up,
// rate, time, options, context), against creating their four evaluation
// contexts alone.

#include "document/VQFrameRequests.h"
#include "library/VQEngineDictBuilder.h"

#include "../../vqbase/bench/paired_timing.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
// Sets up a library, four request maps and a document state once, then times two jobs in each
// iteration: one VQFrameInfosForRequest call over the list, and four direct zi_context::create
// calls on the same library. wrap puts an engine object in a QVariant so that it can travel in a
// request map. The setup stays outside both timed spans.
QVariant wrap(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }

void BM_FourFrameRequests(benchmark::State &state) {
  // A library of 1,000 assets, so the handle look-ups are not trivially short.
  std::vector<vq_sptr<zi_asset>> assets;
  for (int i = 0; i < 1000; ++i)
    assets.push_back(zi_asset::create(zi_handle::create(zi_string::create("shot")),
                                      VQEngineDictBuilder().f64("start", 0).f64("end", 4).dict(),
                                      zi_vpin::create(zi_string::create("out"), VQF64(i))));
  vq_sptr<zi_library> library = zi_library::create();
  for (const auto &asset : assets) library = library->_add_asset(asset);
  const vq_sptr<zi_asset> shown = assets[500];
  const auto options = vq_dict_of({{zi_string::create("isTimeline"), VQF64(1)}});
  // The maps differ in what they leave out: the first has neither rate nor time, the third names a
  // pin instead of a handle, and the fourth gives a range but no VQInfoTimestamp.
  const QVariantList requests{
      QVariantMap{{VQInfoHandle, wrap(shown->_handle())}},
      QVariantMap{{VQInfoHandle, wrap(shown->_handle())}, {VQInfoTimescale, 29.97}, {VQInfoTimestamp, 1.0}},
      QVariantMap{{VQInfoPin, wrap(shown->_object())}, {VQInfoTimestamp, 2.0}, {VQInfoTimescale, 25}},
      QVariantMap{{VQInfoHandle, wrap(shown->_handle())}, {VQInfoContext, wrap(options)}, {VQInfoBgnTimestamp, 0.0},
                  {VQInfoEndTimestamp, 4.0}},
  };
  // The rate is about 23.976; with integer literals the division would give 23.
  VQFrameRequestState documentState{library, 0.5, [] { return 24000.0 / 1001.0; }};
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = bench::clock_type::now();
    benchmark::DoNotOptimize(VQFrameInfosForRequest(requests, documentState));
    subject += bench::seconds_since(t0);

    t0 = bench::clock_type::now();
    // 1.0 and 2.0 are the second and third requests' timestamps, 0.5 the document state's time.
    // Both contexts at 0.5 take the options.
    for (double time : {0.5, 1.0, 2.0, 0.5})
      benchmark::DoNotOptimize(zi_context::create(library, time, time == 0.5 ? options : nullptr));
    reference += bench::seconds_since(t0);
  }
  bench::report_pair(state, "documentStateUpdateRequest", subject, "fourContexts", reference, 1, 1e6, "us");
}
BENCHMARK(BM_FourFrameRequests);
} // namespace
