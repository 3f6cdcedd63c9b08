// Looking up a live unique object by its descriptor, against one BLAKE2b digest
// of as many bytes as the descriptor streams into its digest.
#include <benchmark/benchmark.h>
#include <blake2.h>

#include <vector>

#include "vqbase/vq_uniq.h"

namespace {

vq_sptr<zi_dict> descriptor() {
  const vq_sptr<zi_object> class_name = zi_string::create("zi_uniq");
  const vq_sptr<zi_object> path = zi_string::create("/media/project/clip-0001.mov");
  return zi_dict::create("$class", &class_name, "path", &path, nullptr);
}

// Bytes the descriptor above feeds to the digest: the dictionary identifier (16),
// then per key its number and length (16), its characters and its value
// (string identifier 16, length 8, characters): 16 + (16 + 6 + 31) + (16 + 4 + 52).
constexpr size_t kDescriptorBytes = 141;

void BM_UniqLookupExisting(benchmark::State& state) {
  const vq_sptr<zi_dict> d = descriptor();
  const vq_sptr<zi_object> live = zi_class::create_instance(d);
  for (auto _ : state) benchmark::DoNotOptimize(zi_class::create_instance(d));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UniqLookupExisting);

void BM_Blake2bOfTheSameBytes(benchmark::State& state) {
  std::vector<uint8_t> bytes(kDescriptorBytes, 0x5a);
  uint8_t digest[16];
  for (auto _ : state) {
    blake2b(digest, bytes.data(), nullptr, sizeof digest, bytes.size(), 0);
    benchmark::DoNotOptimize(digest);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Blake2bOfTheSameBytes);

}  // namespace
