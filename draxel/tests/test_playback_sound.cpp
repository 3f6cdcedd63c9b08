// Playback in the real project window under an X server beside one busy
// thread per core: a movie whose sound is a sawtooth ramp (every sample one
// step above the one before it, never exactly zero) is played, and the sound
// SDL's disk driver wrote must go on from sample to sample: silence may come
// between two samples (the sound waited), a jump or a step back may not. The
// pane's frame-rate label must read within 10 % of the pictures the viewer
// put on screen. The driver plays until enough was shown, however slow the
// machine.

#include "draxel_test_paths.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRampPeriod = 4000; // samples
constexpr double kRampHeight = 0.8;

// The ramp's place (0 .. period - 1) of a sample, -1 for silence.
int rampPlace(float sample) {
  if (sample == 0.0f) return -1;
  return int(std::lround((double(sample) + kRampHeight / 2) / kRampHeight * kRampPeriod - 0.5));
}

struct RampReading {
  int64_t heard = 0, skips = 0, repeats = 0;
};

RampReading readRamp(const QByteArray &raw) {
  RampReading r;
  const auto *stereo = reinterpret_cast<const float *>(raw.constData());
  const auto frames = raw.size() / qsizetype(2 * sizeof(float));
  int last = -1;
  for (qsizetype i = 0; i < frames; ++i) {
    const int place = rampPlace(stereo[2 * i]);
    if (place < 0) continue;
    ++r.heard;
    if (last >= 0 && place != (last + 1) % kRampPeriod) {
      const int ahead = (place - last + kRampPeriod) % kRampPeriod;
      (ahead > 0 && ahead < kRampPeriod / 2 ? r.skips : r.repeats) += 1;
    }
    last = place;
  }
  return r;
}
} // namespace

TEST(PlaybackSound, TheRampIsHeardWithoutSkipsAndTheLabelTellsThePicturesShown) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const QString movie = dir.filePath(QStringLiteral("ramp.mov"));
  QProcess make;
  const QString ramp = QStringLiteral("%1*(mod(n,%2)+0.5)/%2-%3").arg(kRampHeight).arg(kRampPeriod).arg(kRampHeight / 2);
  make.start(QStringLiteral("ffmpeg"),
             {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=90", "-f",
              "lavfi", "-i", "aevalsrc='" + ramp + "|" + ramp + "':s=48000:d=90", "-c:v", "libx264", "-preset",
              "veryfast", "-pix_fmt", "yuv420p", "-c:a", "pcm_f32le", "-shortest", movie});
  ASSERT_TRUE(make.waitForFinished(120000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();

  const DriverRun run = runUnderXServer(dir, QStringLiteral(VQ_PLAYBACK_SOUND_DRIVER_PATH), {"--movie", movie},
                                        "VQ_PLAYBACK_SOUND_SCREENSHOTS", 600000);
  expectDriverPassed(run);

  const QRegularExpressionMatch figures =
      QRegularExpression(QStringLiteral(R"(label mean ([0-9.]+) fps over (\d+) readings, shown ([0-9.]+) fps)"))
          .match(run.output);
  ASSERT_TRUE(figures.hasMatch()) << run.output.toStdString();
  std::printf("%s\n", qPrintable(figures.captured(0)));
  const double label = figures.captured(1).toDouble(), shown = figures.captured(3).toDouble();
  ASSERT_GT(figures.captured(2).toInt(), 4) << "the label gave a rate while playing";
  ASSERT_GT(shown, 0);
  EXPECT_NEAR(label / shown, 1.0, 0.10) << run.output.toStdString();

  QFile sound(dir.filePath(QStringLiteral("sound.raw")));
  ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
  const RampReading heard = readRamp(sound.readAll());
  EXPECT_GT(heard.heard, 4 * 48000) << "seconds of the ramp were heard";
  EXPECT_EQ(heard.skips, 0) << "the sound jumped ahead";
  EXPECT_EQ(heard.repeats, 0) << "the sound went back";
}
