// The track-edit fuzz target's entry over a story library with seeded random
// scripts of gestures and structural edits: nothing crashes, and every
// command leaves the model whole (the entry aborts otherwise).

// The folder's tests share one binary: each fuzz entry gets a name of its own.
#define LLVMFuzzerTestOneInput VQFuzzTrackEditsEntry
#include "../fuzz/fuzz_track_edits.cpp"

#include "timeline_fixtures.h"

#include "vqbase/vq_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(TrackEditFuzzInputs, RandomScriptsOverAStoryLibrary) {
  const vq_sptr<zi_data> data = zi_coder::encode_object(tlfix::storyLibrary().lib);
  ASSERT_TRUE(data);
  const std::vector<uint8_t> library(data->_bytes(), data->_bytes() + data->_length());
  std::mt19937 rng(32);
  QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
  for (int run = 0; run < 40000; ++run) {
    const uint8_t length = uint8_t(4 * (1 + rng() % 40));
    std::vector<uint8_t> input{length};
    for (int i = 0; i < length; ++i)
      input.push_back(uint8_t(rng()));
    input.insert(input.end(), library.begin(), library.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  qInstallMessageHandler(previous);
  // An input too short for its script and an empty one are ignored.
  const uint8_t shortInput[] = {9, 1, 2};
  EXPECT_EQ(LLVMFuzzerTestOneInput(shortInput, sizeof shortInput), 0);
  EXPECT_EQ(LLVMFuzzerTestOneInput(nullptr, 0), 0);
}
