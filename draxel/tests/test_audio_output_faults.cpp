// Sound output that plays only silence is reported: a run whose sounds are
// all zeros, or come from a file that cannot be read (which reads as zeros),
// names its fault after two seconds heard; a run with signal, or with nothing to play, reports none,
// whatever the run before it played. Through SDL's disk driver in real time.

#include "viewer/zi_audio_player.h"

#include "vqbase/vq_audio.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kFaultFrameSamples = 1920; // one 25 fps frame at 48 kHz

vq_sptr<zi_sound> steadySound(float level) {
  std::vector<float> samples(2 * size_t(kFaultFrameSamples), level);
  const vq_pixbuf b{reinterpret_cast<uint8_t *>(samples.data()), uint64_t(kFaultFrameSamples) * 8,
                    vq_audio_buffer_format(), 0, 0, kFaultFrameSamples, 1};
  const vq_sptr<zi_pbo> pbo = vq_pbo_from_buffer(
      &b, vq_dict_of({{MediaAudioTimeScaleKey(), vq_value_of<double>({48000.0})},
                      {MediaTimeRangeKey(), vq_value_of<double>({0.0, kFaultFrameSamples / 48000.0})}}));
  return vq_query<zi_sound>(zi_class::create_instance(vq_dict_of(
      {{zi_instance::kClassNameKey(), zi_sound_from_pbo::kClassNameValue()}, {vq_sound_pbo_key(), pbo}})));
}

// A sound of a file that is not there.
vq_sptr<zi_sound> unreadableSound(const QString &path) {
  return zi_sound::create(zi_string::create(path.toStdString().c_str()), {0, kFaultFrameSamples / 48000.0},
                          vq_dict_of({{MediaAudioTimeScaleKey(), vq_value_of<double>({48000.0})}}));
}

struct SilentRunCase {
  const char *what;
  std::function<vq_sptr<zi_sound>()> sound; // each frame's
  std::string fault;                        // a part of it; empty: none
};
} // namespace

TEST(AudioOutputFaults, ARunPlayingOnlySilenceIsReportedOneWithSignalOrNothingIsNot) {
  QTemporaryDir dir;
  qputenv("SDL_AUDIODRIVER", "disk");
  qputenv("SDL_DISKAUDIOFILE", dir.filePath(QStringLiteral("out.raw")).toLocal8Bit());
  const QString missing = dir.filePath(QStringLiteral("missing.wav"));
  const std::vector<SilentRunCase> runs{
      {"signal", [] { return steadySound(0.25f); }, ""},
      {"nothing to play, after a run with signal", [] { return vq_sptr<zi_sound>(); }, ""},
      {"zeros", [] { return steadySound(0.0f); }, "no sound was heard"},
      {"a file that is not there", [&] { return unreadableSound(missing); }, "no sound was heard"},
  };
  // One player for every run: what a run counts starts afresh with the next.
  const vq_sptr<zi_audio_player> player = zi_audio_player::create();
  for (const SilentRunCase &run : runs) {
    ASSERT_EQ(player->_ready(kFaultFrameSamples, 48000), 0) << run.what;
    ASSERT_TRUE(player->hasDevice()) << "no sound device";
    // Three seconds of frames, each with its sound.
    for (int64_t frame = 0; frame < 75; ++frame) vq_event_wait(player->push(run.sound(), frame).get());
    player->start();
    QDeadlineTimer deadline(60000);
    double heard = 0;
    while (!deadline.hasExpired() && (player->heardSeconds(heard) != zi_audio_player::Clock::Running || heard < 2.2))
      QThread::msleep(5);
    ASSERT_GE(heard, 2.2) << run.what << ": the device played too little";
    const std::string fault = player->fault();
    if (run.fault.empty())
      EXPECT_EQ(fault, "") << run.what;
    else
      EXPECT_NE(fault.find(run.fault), std::string::npos) << run.what << ": \"" << fault << "\"";
    player->stop();
  }
}
