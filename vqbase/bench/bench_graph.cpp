// Graph evaluation and library edits, against the floors they cannot beat.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"
#include "node_chain.h"
#include "paired_timing.h"

namespace {

vq_sptr<zi_string> S(const char* text) { return zi_string::create(text); }

void BM_EvaluateChainOf5(benchmark::State& state) {
  vq_sptr<zi_graph> graph = bench::chain_of(5);
  vq_sptr<zi_context> context = zi_context::create(nullptr, 1.0, nullptr);
  uint64_t before = vq_thread_allocations();
  for (auto _ : state) benchmark::DoNotOptimize(graph->_value(context));
  state.counters["allocs/eval"] =
      static_cast<double>(vq_thread_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EvaluateChainOf5);

vq_sptr<zi_library> library_of(int64_t count, vq_sptr<zi_handle>* middle) {
  std::vector<vq_sptr<zi_asset>> assets;
  vq_sptr<zi_instance> object = zi_vpin::create(S("v"), vq_value_of<int>({1}));
  vq_sptr<zi_dict> meta = zi_dict::create();
  std::vector<zi_object*> raw;
  for (int64_t k = 0; k < count; ++k) {
    assets.push_back(zi_asset::create(zi_handle::create(), meta, object));
    raw.push_back(assets.back().get());
  }
  *middle = assets[count / 2]->_handle();
  // Two edits make the stored array a sorted one, as in a project being edited.
  vq_sptr<zi_library> lib = zi_library::create()->_replace_assets(zi_array::create(raw.data(), raw.size()));
  return lib->_add_asset(zi_asset::create(zi_handle::create(), meta, object));
}

void BM_ReplaceOneAsset(benchmark::State& state) {
  vq_sptr<zi_handle> middle;
  vq_sptr<zi_library> lib = library_of(state.range(0), &middle);
  vq_sptr<zi_instance> other = zi_vpin::create(S("v"), vq_value_of<int>({2}));
  vq_sptr<zi_asset> edit = zi_asset::create(middle, zi_dict::create(), other);
  vq_sptr<zi_array> batch = vq_array_of({edit});
  for (auto _ : state) benchmark::DoNotOptimize(lib->_replace_assets(batch));
}
BENCHMARK(BM_ReplaceOneAsset)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The floor for an immutable edit: copying the pointer block and retaining each element.
void BM_CopyPointers(benchmark::State& state) {
  std::vector<vq_sptr<zi_object>> source(state.range(0));
  for (auto& p : source) p = zi_string::create("x");
  std::vector<zi_object*> raw(source.size());
  for (size_t k = 0; k < source.size(); ++k) raw[k] = source[k].get();
  for (auto _ : state) benchmark::DoNotOptimize(zi_array::create(raw.data(), raw.size()));
}
BENCHMARK(BM_CopyPointers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);


// Building a chain graph node by node: the cost per connect should not grow with
// the graph (compare the per_connect counter across sizes; thread CPU time, so a
// loaded machine does not blur it).
using bench::thread_seconds;

void BM_BuildChainGraph(benchmark::State& state) {
  const auto length = static_cast<int>(state.range(0));
  std::vector<vq_sptr<zi_vpin>> inputs(length);
  std::vector<vq_sptr<zi_node>> nodes(length);
  for (int k = 0; k < length; ++k) {
    inputs[k] = zi_vpin::create(S("in"), vq_value_of<double>({1.5}));
    nodes[k] = vq_new<bench::add_one>(vq_dict_of({{zi_node::kInputsKey(), vq_array_of({inputs[k]})}}));
  }
  double connect_seconds = 0;
  for (auto _ : state) {
    vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_graph>());
    double t = thread_seconds();
    for (int k = 0; k < length; ++k) {
      m->_add_pin(nodes[k]);
      if (k > 0) m->_connect(nodes[k - 1], inputs[k]);
    }
    connect_seconds += thread_seconds() - t;
    m->_set_output(nodes[length - 1]);
    benchmark::DoNotOptimize(m->_graph());
  }
  state.counters["per_connect_ns"] = connect_seconds * 1e9 / double(state.iterations()) / length;
}
BENCHMARK(BM_BuildChainGraph)->Arg(500)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
