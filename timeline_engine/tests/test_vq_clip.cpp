// Clips and segments: uids, defaults, graph time and the time moves of segments.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <thread>
#include <vector>

#include "timeline_fixtures.h"
#include "vqbase/vq_media_keys.h"

using namespace timeline_fixtures;

namespace {

// Checks clips and segments: their uids and defaults, the shift from timeline time to clip and
// graph time, and the output a clip without a graph makes for itself. A recorder notes the calls
// that reach a clip's graph, so tests can see at which time, with which options and how often it
// was evaluated. A recorder is declared before the clips that write to it, so it outlives them. A
// uid has 35 characters: four groups of eight lowercase hex digits with blanks at positions 8, 17
// and 26, the indexes where i % 9 is 8.
bool is_uid(const vq_sptr<zi_string>& uid) {
  if (!uid || uid->_length() != 35) return false;
  const char* s = uid->_characters();
  for (int i = 0; i < 35; ++i) {
    bool blank = i % 9 == 8;
    if (blank ? s[i] != ' ' : !(std::isdigit(static_cast<unsigned char>(s[i])) || (s[i] >= 'a' && s[i] <= 'f')))
      return false;
  }
  return true;
}

TEST(Clip, DictionaryGetsAUidThatARebuildKeeps) {
  vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({}));
  ASSERT_TRUE(clip);
  vq_sptr<zi_string> uid = clip->_dict()->value_as<zi_string>(zi_clip::kUIDKey());
  EXPECT_TRUE(is_uid(uid)) << (uid ? uid->_characters() : "null");
  EXPECT_EQ(clip->_uid(), uid);
  // The clip's own dictionary already holds the uid, so building from it keeps the identity, while
  // two clips made from empty dictionaries get different ones.
  vq_sptr<zi_clip> again = zi_clip::create(clip->_dict());
  EXPECT_EQ(zi_string::compare(again->_uid().get(), uid.get()), 0);
  EXPECT_NE(zi_string::compare(zi_clip::create(vq_dict_of({}))->_uid().get(), uid.get()), 0);
}

TEST(Clip, DefaultsAndCreationByClassName) {
  vq_sptr<zi_clip> clip = vq_query<zi_clip>(
      zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), zi_clip::kClassNameValue()}})));
  ASSERT_TRUE(clip);
  EXPECT_TRUE(is_uid(clip->_uid()));
  EXPECT_EQ(doubles_at(clip->_dict().get(), zi_clip::kAudioGainKey(), 1)[0], 1.0);
  EXPECT_STREQ(clip->_name()->_characters(), "(zi_sample)Clip Output");

  vq_sptr<zi_segment> segment = vq_query<zi_segment>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_segment::kClassNameValue()}, {zi_segment::kBeginKey(), number(2.0)}})));
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->_begin(), 2.0);
  // Fields left out read 0, even where that puts the end before the begin of 2.
  EXPECT_EQ(segment->_end(), 0.0);
  EXPECT_EQ(segment->_src_in(), 0.0);
  EXPECT_EQ(segment->_src_out(), 0.0);
}

// The bits are video 1, audio 2 and text 4. An unknown name such as "subtitles" counts as video
// and comes back under the video name, and a clip without a type is video too. A combination such
// as 3 has no name of its own.
TEST(Clip, MediaTypeNamesAndBits) {
  struct Case {
    const char* name;
    uint32_t bits;
    const char* back;
  } cases[] = {{"MediaTypeText", 4, "MediaTypeText"},
               {"MediaTypeAudio", 2, "MediaTypeAudio"},
               {"MediaTypeVideo", 1, "MediaTypeVideo"},
               {"subtitles", 1, "MediaTypeVideo"}};
  for (const Case& c : cases) {
    vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kMediaTypeKey(), text(c.name)}}));
    EXPECT_EQ(clip->_mediatype_bits(), c.bits) << c.name;
    EXPECT_STREQ(clip->_mediatype()->_characters(), c.back) << c.name;
  }
  EXPECT_STREQ(vq_media_type_name(3)->_characters(), "mediatype.unknown");
  EXPECT_EQ(zi_clip::create(vq_dict_of({}))->_mediatype_bits(), 1u);
}

// Graph time is the context's time plus the clip's begin: 1 + 2 = 3. The requested range (1.0,
// 0.5) becomes (3.0, 0.5), so its start moves and its length stays.
TEST(Clip, EvaluatesItsGraphAtGraphTimeWithTheRangeMoved) {
  recorder log;
  vq_sptr<zi_clip> clip = recording_clip("a", &log, {{zi_clip::kBeginKey(), number(2.0)}});
  vq_sptr<zi_sample> sample = sample_of(clip->_value(context(1.0)));
  EXPECT_EQ(text_of(sample), "a@3");
  // A requested stretch moves with the time, so sound is read from graph time.
  clip->_value(context(1.0, vq_dict_of({{MediaTimeRangeKey(), range(1.0, 0.5)}})));
  std::vector<call> calls = log.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].time, 3.0);
  EXPECT_EQ(doubles_at(calls[1].dict.get(), MediaTimeRangeKey(), 2), (std::vector<double>{3.0, 0.5}));
}

TEST(Clip, DisabledOrWithoutContextAnswersThePlainValue) {
  recorder log;
  for (int disabled : {1, 0}) {
    // Clearing the log for each clip makes the count that clip's own: 0 calls when disabled, 1
    // when enabled.
    log.clear();
    vq_sptr<zi_clip> clip = recording_clip(
        "a", &log, {{zi_clip::kSettingsKey(), vq_dict_of({{zi_segment::kDisabledKey(), integer(disabled)}})}});
    vq_sptr<zi_sample> sample = sample_of(clip->_value(context(1.0)));
    ASSERT_TRUE(sample);
    EXPECT_EQ(log.calls().size(), disabled ? 0u : 1u);
    EXPECT_EQ(text_of(sample), disabled ? "No Output" : "a@1");
  }
  vq_sptr<zi_sample> plain = sample_of(recording_clip("a", &log)->_value(nullptr));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->_video());
}

// The clip holds only a handle, so what it shows depends on the library in the context. The same
// clip is no timeline with the first library and is one with the second, where the handle leads to
// a timeline; without a context the answer is no.
TEST(Clip, WithoutGraphTheAssetInputNodeIsTheOutput) {
  recorder log;
  vq_sptr<zi_handle> handle = zi_handle::create(text("nested"));
  vq_sptr<zi_clip> clip = zi_clip::create(handle, 0.0, 4.0);
  vq_sptr<zi_inode> input = vq_query<zi_inode>(zi_clip::output_pin(clip));
  ASSERT_TRUE(input);
  // The input node resolves the handle through the catalog: here to a recording graph.
  vq_sptr<zi_library> library =
      zi_library::create()->_add_asset(zi_asset::create(handle, nullptr, recording_graph("asset", &log)));
  EXPECT_EQ(text_of(sample_of(clip->_value(context(1.5, nullptr, library)))), "asset@1.5");
  EXPECT_FALSE(clip->_is_timeline(context(0, nullptr, library)));
  EXPECT_FALSE(clip->_is_timeline(nullptr));
  vq_sptr<zi_library> with_timeline =
      library->_add_asset(zi_asset::create(handle, nullptr, zi_timeline::create(vq_dict_of({}))));
  EXPECT_TRUE(clip->_is_timeline(context(0, nullptr, with_timeline)));
  // Made when first asked for, then the same node for every evaluation.
  EXPECT_EQ(zi_clip::output_pin(clip), input);
}

TEST(Clip, ThreadsAskingAtOnceGetOneInputNode) {
  vq_sptr<zi_clip> clip = zi_clip::create(zi_handle::create(text("shared")), 0.0, 1.0);
  constexpr int kThreads = 8;
  std::vector<vq_sptr<zi_pin>> seen(kThreads);
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start, and each thread writes only its own
  // slot, so no lock is needed; the slots are read after the joins.
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { seen[size_t(i)] = clip->_output(); });
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(seen[0]);
  for (const vq_sptr<zi_pin>& pin : seen) EXPECT_EQ(pin, seen[0]);
}

TEST(Segment, TimeMovesAndTheirInverses) {
  recorder log;
  vq_sptr<zi_clip> clip = recording_clip("a", &log, {{zi_clip::kBeginKey(), number(2.0)}});
  vq_sptr<zi_segment> made = zi_segment::create(clip, 5.0, 8.0);
  EXPECT_EQ(made->_src_in(), 0.0);
  // Without a source in, the source runs from 0 for the segment's length: 8 - 5 = 3.
  EXPECT_EQ(made->_src_out(), 3.0);

  // The segment begins at 0 with source in 1 and its clip begins at 2. Time 0.5 is therefore clip
  // time 0.5 - 0 + 1 = 1.5 and graph time 1.5 + 2 = 3.5, and the inverses lead both back to 0.5.
  vq_sptr<zi_segment> s = segment(clip, 0.0, 4.0, 1.0);
  EXPECT_EQ(zi_segment::graph_context(s, context(0.5))->_time(), 3.5);
  EXPECT_EQ(zi_segment::from_graph_time(s, 3.5), 0.5);
  EXPECT_EQ(zi_segment::clip_context(s, context(0.5))->_time(), 1.5);
  EXPECT_EQ(zi_segment::from_clip_time(s, 1.5), 0.5);
  EXPECT_FALSE(zi_segment::graph_context(s, nullptr));
  // Without a segment the time stays as it is, whereas without a context there is no result.
  EXPECT_EQ(zi_segment::graph_context(nullptr, context(0.5))->_time(), 0.5);
  vq_sptr<zi_context> moved = zi_segment::graph_context(s, context(0.5, vq_dict_of({{MediaTimeRangeKey(), range(0.5, 0.1)}})));
  EXPECT_EQ(doubles_at(moved->_dict().get(), MediaTimeRangeKey(), 2), (std::vector<double>{3.5, 0.1}));
}

TEST(Segment, KeepsItsTemporaryObject) {
  vq_sptr<zi_string> kept = text("scratch");
  vq_sptr<zi_segment> s = zi_segment::create(vq_dict_of({{zi_segment::kTmpDataKey(), kept}}));
  // Comparing addresses shows that the segment hands back the very object it was given.
  EXPECT_EQ(s->_tmpdata().get(), static_cast<zi_object*>(kept.get()));
  EXPECT_EQ(s->_dict()->_value_for_key(zi_segment::kTmpDataKey()).get(), static_cast<zi_object*>(kept.get()));
  EXPECT_FALSE(s->_clip());
}

}  // namespace
