/*
 * Checks that each media key accessor gives one lasting string, equal to the accessor's name, and
 * that the default media types come as a fresh array. Strings are compared by address as well as
 * by text, because one shared object per key is what is being tested. The threaded test comes
 * first: it needs a key that nothing has asked for yet, so its place before the table test
 * matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "vqbase/vq_media_keys.h"

namespace {

// Runs before any other use of the key.
TEST(MediaKeys, FirstUseFromManyThreadsMakesOneString) {
  std::vector<const zi_string*> seen(8);
  std::vector<std::thread> threads;
  // i is captured by value because the loop changes it while threads are starting; each thread
  // then writes just its own slot, so no lock is needed.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = MediaTimecodeStartKey().get(); });
  // All threads must have finished before the slots are read.
  for (auto& t : threads) t.join();
  for (const zi_string* s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(MediaKeys, EachAccessorReturnsOneStringNamedLikeIt) {
  // Pairs an accessor's address with its expected text, so one loop can call the accessors listed
  // below.
  struct Key {
    const vq_sptr<zi_string>& (*accessor)();
    const char* text;
  };
  const Key keys[] = {
      {&MediaPathKey, "MediaPathKey"},
      {&MediaTimeKey, "MediaTimeKey"},
      {&MediaTimeRangeKey, "MediaTimeRangeKey"},
      {&MediaTypesKey, "MediaTypesKey"},
      {&MediaTypeAudio, "MediaTypeAudio"},
      {&MediaTypeText, "MediaTypeText"},
      {&MediaTypeVideo, "MediaTypeVideo"},
      {&MediaErrorKey, "MediaErrorKey"},
      {&MediaWarningsKey, "MediaWarningsKey"},
      {&MediaVideoBitsPerComponentKey, "MediaVideoBitsPerComponentKey"},
      {&MediaVideoBoundsKey, "MediaVideoBoundsKey"},
      {&MediaVideoCodecKey, "MediaVideoCodecKey"},
      {&MediaVideoComponentsKey, "MediaVideoComponentsKey"},
      {&MediaVideoDimensionsKey, "MediaVideoDimensionsKey"},
      {&MediaVideoFloatingPointKey, "MediaVideoFloatingPointKey"},
      {&MediaVideoOrientationKey, "MediaVideoOrientationKey"},
      {&MediaVideoOriginKey, "MediaVideoOriginKey"},
      {&MediaVideoPreciseKey, "MediaVideoPreciseKey"},
      {&MediaVideoProfileKey, "MediaVideoProfileKey"},
      {&MediaVideoSurfaceBackedKey, "MediaVideoSurfaceBackedKey"},
      {&MediaVideoTimeScaleKey, "MediaVideoTimeScaleKey"},
      {&MediaAudioBitsPerComponentKey, "MediaAudioBitsPerComponentKey"},
      {&MediaAudioCodecKey, "MediaAudioCodecKey"},
      {&MediaAudioComponentsKey, "MediaAudioComponentsKey"},
      {&MediaAudioFloatingPointKey, "MediaAudioFloatingPointKey"},
      {&MediaAudioTimeScaleKey, "MediaAudioTimeScaleKey"},
      {&MediaSchedulerKey, "MediaSchedulerKey"},
      {&MediaSchedulerTimeKey, "MediaSchedulerTimeKey"},
      {&MediaTimecodeStartKey, "MediaTimecodeStartKey"},
      {&MediaVideoBufferFormatKey, "MediaVideoBufferFormatKey"}};
  std::set<const zi_string*> distinct;
  for (const auto& key : keys) {
    // Kept for the second call below, which must return the same object and not just equal text.
    const zi_string* first = key.accessor().get();
    ASSERT_NE(first, nullptr) << key.text;
    EXPECT_STREQ(first->_characters(), key.text);
    EXPECT_EQ(key.accessor().get(), first) << key.text;
    distinct.insert(first);
  }
  // The set keeps one entry per address, so a smaller size would mean that two accessors share a
  // string.
  EXPECT_EQ(distinct.size(), std::size(keys));
}

TEST(MediaKeys, DefaultTypesAreANewArrayVideoFirst) {
  // Both arrays are alive together, so different addresses mean that changing one cannot alter the
  // other.
  const vq_sptr<zi_array> a = vq_media_types_default(), b = vq_media_types_default();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  ASSERT_EQ(a->_count(), 2u);
  // Elements come back as the base type, hence the cast; the address must be that of the shared
  // key string.
  EXPECT_EQ(a->_element(0).get(), static_cast<zi_object*>(MediaTypeVideo().get()));
  EXPECT_EQ(a->_element(1).get(), static_cast<zi_object*>(MediaTypeAudio().get()));
}

}  // namespace
