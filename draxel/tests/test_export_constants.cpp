// Export settings tables: time scales, presets, bit rates, frame times and
// the per-run scheduler identity.

#include "export/VQExportConstants.h"
#include "export/VQExportQueue.h"
#include "export/zi_export_uid.h"
#include "theme/VQStringAdditions.h"

#include "vqbase/vq_class.h"

#include <gtest/gtest.h>

namespace {
// Leaving quality out passes an empty string, which the bit rate table below treats as a factor of
// 1.0.
QVariantMap videoSettings(const QString &codec, double width, double height, double rate, const QString &quality = {}) {
  return {{VQExportKey::VideoCodec, codec},
          {VQExportKey::VideoSizeX, width},
          {VQExportKey::VideoSizeY, height},
          {VQExportKey::VideoFrameRate, rate},
          {VQExportKey::VideoQuality, quality}};
}

// A missing compression map or a missing rate converts to 0, which is how the ProRes rows can be
// checked in the same table.
double averageRate(const QVariantMap &video) {
  return video.value(VQVideoSetting::Compression).toMap().value(VQVideoSetting::AverageBitRate).toDouble();
}
} // namespace

TEST(ExportConstantsTables, TimeScalesAndFrameDurations) {
  // num over den is the length of one frame in seconds, and den equals the time scale in each row.
  // For 29.97 that is 1001/30000; for 12.5 it is 1000/12500, or 0.08 s.
  struct Case {
    double rate;
    int32_t scale;
    int64_t num, den;
  } cases[] = {
      {30, 3000, 100, 3000},     {25, 2500, 100, 2500},     {29.97, 30000, 1001, 30000},
      {59.94, 60000, 1001, 60000}, {23.976, 24000, 1001, 24000}, {24, 2400, 100, 2400},
      // A fractional rate that is not NTSC keeps its speed.
      {12.5, 12500, 1000, 12500},
      // Nothing usable means 30 frames per second.
      {0, 3000, 100, 3000},      {-5, 3000, 100, 3000},     {std::nan(""), 3000, 100, 3000},
  };
  for (const Case &c : cases) {
    // Reset for each row, so a call that wrote nothing could not pass on the values of the row
    // before.
    int64_t num = 0, den = 0;
    VQExportConstants::frameDurationForFrameRate(c.rate, num, den);
    EXPECT_EQ(VQExportConstants::timeScaleForFrameRate(c.rate), c.scale) << c.rate;
    EXPECT_EQ(num, c.num) << c.rate;
    EXPECT_EQ(den, c.den) << c.rate;
  }
}

TEST(ExportConstantsTables, FrameTimes) {
  int64_t num = 0, den = 0;
  // Frame 30 at 29.97 starts at 30 × 1001 = 30030 ticks of 1/30000 s, or 1.001 s. Both numbers are
  // checked exactly, so an equal fraction in another scale would fail.
  VQExportQueue::frameTime(30, 29.97, num, den);
  EXPECT_EQ(num, 30030);
  EXPECT_EQ(den, 30000);
  VQExportQueue::frameTime(30, 25, num, den);
  EXPECT_DOUBLE_EQ(double(num) / double(den), 30.0 / 25.0);
  // 12.5 frames per second plays at its own speed against the sound.
  VQExportQueue::frameTime(25, 12.5, num, den);
  // 25 frames of 0.08 s each make 2 s.
  EXPECT_DOUBLE_EQ(double(num) / double(den), 2.0);
}

TEST(ExportConstantsTables, PresetsByHeightAndCodec) {
  // The rows at 1080 and 1081 mark the edge: one line more moves H.264 from 10 to 40 Mbit/s. HEVC
  // has lower rates for the same sizes, and ProRes has none.
  struct Case {
    QString codec;
    double width, height, rate;
  } cases[] = {
      {VQVideoCodecType::H264, 1920, 1080, 10e6}, {VQVideoCodecType::H264, 1920, 1081, 40e6},
      {VQVideoCodecType::H264, 3840, 2160, 40e6}, {VQVideoCodecType::HEVC, 1920, 1080, 6e6},
      {VQVideoCodecType::HEVC, 3840, 2160, 24e6}, {VQVideoCodecType::ProRes422, 1920, 1080, 0},
      {VQVideoCodecType::ProRes4444, 3840, 2160, 0},
  };
  for (const Case &c : cases) {
    const QVariantMap video = VQExportConstants::videoSettingsForExportSettings(videoSettings(c.codec, c.width, c.height, 25));
    EXPECT_EQ(averageRate(video), c.rate) << c.codec.toStdString() << " " << c.height;
    EXPECT_EQ(video.value(VQVideoSetting::Codec).toString(), c.codec);
  }
  // ProRes is written with codec and size only.
  const QVariantMap prores =
      VQExportConstants::videoSettingsForExportSettings(videoSettings(VQVideoCodecType::ProRes422, 640, 360, 25));
  // QVariantMap keeps its keys sorted, so this list is alphabetical whatever the order of
  // insertion.
  EXPECT_EQ(prores.keys(), (QStringList{"codec", "height", "width"}));
  // A picture wider than the preset is fitted inside it, keeping even sides.
  const QVariantMap wide =
      VQExportConstants::videoSettingsForExportSettings(videoSettings(VQVideoCodecType::H264, 2560, 1080, 25));
  // 2560 has to shrink to 1920, a factor of 0.75, and the same factor takes the height from 1080
  // to 810, which is already even.
  EXPECT_EQ(wide.value(VQVideoSetting::Width).toDouble(), 1920);
  EXPECT_EQ(wide.value(VQVideoSetting::Height).toDouble(), 810);
  // A rate of 0 is taken as 30.
  const QVariantList duration = VQExportConstants::videoSettingsForExportSettings(
                                    videoSettings(VQVideoCodecType::H264, 1280, 720, 0))
                                    .value(VQVideoSetting::Compression)
                                    .toMap()
                                    .value(VQVideoSetting::FrameDuration)
                                    .toList();
  EXPECT_EQ(duration, (QVariantList{100, 3000}));
}

TEST(ExportConstantsTables, BitRatesByQualityAndDestination) {
  // The factor scales the preset's rate, so at 1080 lines "Good" gives 5 Mbit/s and "Best" 20.
  // "Auto", "Custom" and an empty name count the same as "Better".
  struct Quality {
    QString name;
    double factor;
  } qualities[] = {{"Good", 0.5}, {"Best", 2.0}, {"Better", 1.0}, {"Auto", 1.0}, {"Custom", 1.0}, {"", 1.0}};
  for (const Quality &q : qualities)
    EXPECT_EQ(VQExportConstants::videoBitRateForSettings(videoSettings(VQVideoCodecType::H264, 1920, 1080, 25, q.name)),
              10e6 * q.factor)
        << q.name.toStdString();
  // ProRes has a rate of 0, and "Best" must leave it so instead of inventing a target.
  EXPECT_EQ(VQExportConstants::videoBitRateForSettings(videoSettings(VQVideoCodecType::ProRes4444, 1920, 1080, 25, "Best")), 0);

  struct Case {
    // A function pointer lets one table drive the three destinations. At 1000 lines the file rate
    // falls in with 1080, while Vimeo and YouTube give 0. For files, going from 25 to 50 frames
    // per second doubles the rate.
    double (*rate)(double, double, const QString &);
    double height, fps;
    QString quality;
    double expected;
  } cases[] = {
      {VQExportConstants::videoBitRateForFile, 1080, 25, "Better", 10000000},
      {VQExportConstants::videoBitRateForFile, 1080, 50, "Better", 20000000},
      {VQExportConstants::videoBitRateForFile, 1000, 25, "Better", 10000000},
      {VQExportConstants::videoBitRateForFile, 2500, 25, "Better", 80000000},
      {VQExportConstants::videoBitRateForVimeo, 1000, 25, "Best", 0},
      {VQExportConstants::videoBitRateForYouTube, 1000, 25, "Best", 0},
      {VQExportConstants::videoBitRateForYouTube, 1080, 60, "Best", 32000000},
      {VQExportConstants::videoBitRateForVimeo, 720, 30, "Good", 2500000},
  };
  for (const Case &c : cases) EXPECT_EQ(c.rate(c.height, c.fps, c.quality), c.expected) << c.height << " " << c.fps;
}

TEST(ExportConstantsTables, SchedulerIdentityPerRun) {
  const vq_sptr<zi_export_uid> a = export_uid_create();
  const vq_sptr<zi_export_uid> b = export_uid_create();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  // The counters must be neighbours, so nothing else in the process may create an identity between
  // the two calls above.
  EXPECT_EQ(zi_export_uid::counterOf(b.get()), zi_export_uid::counterOf(a.get()) + 1);
  // Goes through the base pointer and back, and must arrive at the same object, which shows that
  // the class is registered for queries.
  EXPECT_EQ(vq_query<zi_export_uid>(vq_sptr<zi_object>(a)).get(), a.get());
  const vq_sptr<zi_dict> state = a->_state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->_count(), 2u);
  EXPECT_EQ(a->_compare(vq_sptr<zi_object>(a)), 0);
  EXPECT_NE(a->_compare(vq_sptr<zi_object>(b)), 0);
  // Two calls return the same factory, whereas two identities are never the same object.
  EXPECT_EQ(export_uid_factory(), export_uid_factory());
  EXPECT_TRUE(export_port());
}
