// Sound output through SDL's disk driver: one chunk per output buffer in push
// order, silence when nothing is ready, a flush at every set-up, refused rates
// that leave the output as it was, and frames' sounds kept to their frames.

#include "viewer/zi_audio_player.h"

#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
// A sound of n stereo frames, every sample at level.
vq_sptr<zi_sound> levelSound(uint32_t n, float level) {
  std::vector<float> samples(2 * size_t(n), level);
  const vq_pixbuf b{reinterpret_cast<uint8_t *>(samples.data()), uint64_t(n) * 8, vq_audio_buffer_format(), 0, 0, n, 1};
  const vq_sptr<zi_pbo> pbo = vq_pbo_from_buffer(
      &b, vq_dict_of({{MediaAudioTimeScaleKey(), vq_value_of<double>({48000.0})},
                      {MediaTimeRangeKey(), vq_value_of<double>({0.0, n / 48000.0})}}));
  return vq_query<zi_sound>(zi_class::create_instance(vq_dict_of(
      {{zi_instance::kClassNameKey(), zi_sound_from_pbo::kClassNameValue()}, {vq_sound_pbo_key(), pbo}})));
}

// Pulls samples as the device would, frames at a time.
std::vector<float> pull(zi_audio_player &player, size_t frames) {
  std::vector<float> out(2 * frames, -9.0f);
  player.fill(reinterpret_cast<uint8_t *>(out.data()), int(out.size() * sizeof(float)));
  return out;
}

class AudioOutput : public ::testing::Test {
protected:
  void SetUp() override {
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", dir.filePath(QStringLiteral("out.raw")).toLocal8Bit());
  }
  QTemporaryDir dir;
};
} // namespace

TEST_F(AudioOutput, ChunksOfOneBufferPlayInPushOrderThenSilence) {
  const vq_sptr<zi_audio_player> player = zi_audio_player::create();
  EXPECT_EQ(player->rate(), 0);
  player->set_volume(0.5f); // before the set-up: kept for the output it makes
  ASSERT_EQ(player->_ready(1920, 48000), 0);
  EXPECT_EQ(player->rate(), 48000);
  // One buffer, 1.5 buffers (one chunk of all of it), 2.5 buffers (two chunks, the half dropped).
  vq_event_wait(player->push(levelSound(1920, 0.2f)).get());
  vq_event_wait(player->push(levelSound(2880, 0.4f)).get());
  vq_event_wait(player->push(levelSound(4800, 0.8f)).get());
  vq_event_wait(player->push(nullptr).get()); // nothing to play, still completes
  const std::vector<float> played = pull(*player, 1920 + 2880 + 2 * 1920 + 100);
  size_t at = 0;
  for (const auto &[frames, level] : std::vector<std::pair<size_t, float>>{{1920, 0.1f}, {2880, 0.2f}, {3840, 0.4f}}) {
    for (size_t i = 0; i < 2 * frames; ++i) ASSERT_FLOAT_EQ(played[at + i], level) << at + i;
    at += 2 * frames;
  }
  for (size_t i = at; i < played.size(); ++i) ASSERT_EQ(played[i], 0.0f) << i;
  EXPECT_EQ(player->chunksPlayed(), 4u);
}

TEST_F(AudioOutput, ASetUpDiscardsEarlierChunksAndABadRateChangesNothing) {
  const vq_sptr<zi_audio_player> player = zi_audio_player::create();
  ASSERT_EQ(player->_ready(1602, 1602 * (30000.0 / 1001)), 0);
  vq_event_wait(player->push(levelSound(1602, 0.3f)).get());
  ASSERT_EQ(player->_ready(2000, 48000), 0);
  EXPECT_EQ(pull(*player, 10)[0], 0.0f);
  for (const double bad : {0.0, -48000.0, std::nan(""), double(INFINITY)}) EXPECT_EQ(player->_ready(2000, bad), 22) << bad;
  EXPECT_EQ(player->_ready(0, 48000), 22);
  EXPECT_EQ(player->rate(), 48000);
  EXPECT_EQ(player->framesPerBuffer(), 2000u);
  // A chunk shorter than the device's request is played and the rest is silence.
  vq_event_wait(player->push(levelSound(500, 0.25f)).get());
  const std::vector<float> played = pull(*player, 800);
  EXPECT_FLOAT_EQ(played[2 * 499], 0.25f);
  EXPECT_EQ(played[2 * 500], 0.0f);
  player->start();
  player->stop();
}

TEST_F(AudioOutput, AFramesSoundPlaysOnlyWhileItsFrameIsDue) {
  const vq_sptr<zi_audio_player> player = zi_audio_player::create();
  ASSERT_EQ(player->_ready(1920, 48000), 0);
  // Frame 1 was skipped; frame 3's sound comes after frame 4's.
  vq_event_wait(player->push(levelSound(1920, 0.2f), 0).get());
  vq_event_wait(player->push(levelSound(1920, 0.4f), 2).get());
  vq_event_wait(player->push(levelSound(1000, 0.5f), 4).get());
  vq_event_wait(player->push(levelSound(1920, 0.6f), 3).get());
  vq_event_wait(player->push(levelSound(1920, 0.8f), 5).get());
  // Half of frame 0, then the rest of it and on, in pieces of other sizes.
  std::vector<float> played = pull(*player, 960);
  for (const size_t frames : {1500, 3000, 5000}) {
    const std::vector<float> more = pull(*player, frames);
    played.insert(played.end(), more.begin(), more.end());
  }
  const auto level = [&](size_t frame, size_t offset) { return played[2 * (frame * 1920 + offset)]; };
  EXPECT_FLOAT_EQ(level(0, 0), 0.2f);
  EXPECT_FLOAT_EQ(level(0, 1919), 0.2f);
  EXPECT_EQ(level(1, 0), 0.0f) << "a skipped frame is silent";
  EXPECT_EQ(level(1, 1919), 0.0f);
  EXPECT_FLOAT_EQ(level(2, 0), 0.4f);
  EXPECT_FLOAT_EQ(level(4, 0), 0.5f);
  EXPECT_FLOAT_EQ(level(4, 999), 0.5f);
  EXPECT_EQ(level(4, 1000), 0.0f) << "a short sound leaves the rest of its frame silent";
  EXPECT_EQ(level(3, 0), 0.0f) << "sound that comes after its frame is dropped";
  EXPECT_FLOAT_EQ(level(5, 0), 0.8f) << "the next frame's sound starts with its frame";
}
