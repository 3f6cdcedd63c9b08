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

// Nine commands, four bytes each (command, track, segment, value), that once
// freed segments an edit still held: a transition inserted outside an edit
// announced its pending update at once, the model committed inside the track
// operation, and the overwrite that followed wrote to a dropped segment.
TEST(TrackEditFuzzInputs, TransitionsInsertedOutsideAnEditKeepTheSegmentsTheyTrim) {
  const uint8_t script[] = {
      0x00, 0x12, 0xd8, 0x72, // overwrite in
      0xe3, 0x5f, 0xa8, 0x5a, // transition out, solo
      0xa7, 0xa3, 0x0c, 0x31, // roll out
      0x02, 0xba, 0x64, 0xf8, // ripple in
      0x1a, 0xb9, 0xee, 0x07, // transition in
      0x8e, 0xf2, 0xce, 0xff, // insert a transition of a type
      0x8e, 0x73, 0x72, 0x00, // and another, over the first's segments
      0xce, 0x04, 0x12, 0x54, // transition in
      0x2a, 0x58, 0x1b, 0xb9, // slide
  };
  const vq_sptr<zi_data> data = zi_coder::encode_object(tlfix::storyLibrary().lib);
  ASSERT_TRUE(data);
  std::vector<uint8_t> input{uint8_t(sizeof script)};
  input.insert(input.end(), std::begin(script), std::end(script));
  input.insert(input.end(), data->_bytes(), data->_bytes() + data->_length());
  QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
  EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0); // aborts on a broken model
  qInstallMessageHandler(previous);
}
