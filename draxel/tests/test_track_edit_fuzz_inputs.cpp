// The track-edit fuzz target's entry over a story library with seeded random
// scripts of gestures and structural edits: nothing crashes, and every
// command leaves the model whole (the entry aborts otherwise).

// The folder's tests share one binary: each fuzz entry gets a name of its own.
#define LLVMFuzzerTestOneInput VQFuzzTrackEditsEntry
#include "../fuzz/fuzz_track_edits.cpp"

#include "timeline_fixtures.h"

#include "vqbase/vq_coder.h"
#include "vqtimeline/vq_group.h"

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

namespace {

// Nine commands, four bytes each (command, track, segment, value), that once
// freed segments an edit still held: a transition inserted outside an edit
// announced its pending update at once, the model committed inside the track
// operation, and the overwrite that followed wrote to a dropped segment.
const uint8_t kNineCommands[] = {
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

// The entry aborts on a broken model.
void runNineCommandsOver(const vq_sptr<zi_library> &library) {
  const vq_sptr<zi_data> data = zi_coder::encode_object(library);
  ASSERT_TRUE(data);
  std::vector<uint8_t> input{uint8_t(sizeof kNineCommands)};
  input.insert(input.end(), std::begin(kNineCommands), std::end(kNineCommands));
  input.insert(input.end(), data->_bytes(), data->_bytes() + data->_length());
  QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
  EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
  qInstallMessageHandler(previous);
}

// The story library with the project's timeline replaced by one that a
// damaged archive could leave: an absent track entry, a track whose only
// segment entry is absent, and a track with an absent entry between two
// segments.
tlfix::StoryLibrary libraryWithAbsentEntries() {
  using namespace tmfix;
  tlfix::StoryLibrary s = tlfix::storyLibrary();
  const vq_sptr<zi_handle> media = s.media[0]->_handle();
  const vq_sptr<zi_timeline> damaged = tlfix::timelineOfTracks(
      {tlfix::rateTrack({segment(0, 4, 0, 4, {}, clip(media, 0, 20)), nullptr,
                         segment(4, 9, 4, 9, {}, clip(media, 0, 20))}),
       nullptr, tlfix::rateTrack({nullptr})});
  s.lib = s.lib->_add_asset(tlfix::withObject(s.lib, s.project, zi_group::create(damaged)));
  return s;
}

} // namespace

TEST(TrackEditFuzzInputs, TransitionsInsertedOutsideAnEditKeepTheSegmentsTheyTrim) {
  runNineCommandsOver(tlfix::storyLibrary().lib);
}

// Found by the fuzz target: a library whose archive names no object for one
// segment of a track. The model reads the track's segments, as the engine
// does, and the same nine commands keep it in step with its committed track.
TEST(TrackEditFuzzInputs, AbsentTrackAndSegmentEntriesOfADamagedLibrary) {
  runNineCommandsOver(libraryWithAbsentEntries().lib);
}

// The absent entries are skipped, never lost in place of a segment: an edit
// of their track commits the segments alone.
TEST(TrackEditFuzzInputs, AnEditDropsTheAbsentEntriesOfItsTrack) {
  tlfix::StoryLibrary s = libraryWithAbsentEntries();
  VQTimelineModelPtr model = VQTimelineModel::newWithNode(tmfix::wrap(s.node("project")), tmfix::wrap(s.lib));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->tracks().size(), 2u);
  const VQTrackModelPtr track = model->tracks()[0];
  ASSERT_EQ(track->segments().size(), 2u);
  track->insertCutAt(2);
  model->concludeEditingOperation(nullptr);
  const vq_sptr<zi_array> committed = track->_track()->_segments();
  ASSERT_EQ(committed->_count(), 3u);
  for (uint64_t i = 0; i < committed->_count(); ++i)
    EXPECT_TRUE(vq_query<zi_segment>(committed->_element(i))) << i;
  EXPECT_EQ(track->end(), 9);
}
