/*
 * Turns an export settings map into the numbers an encoder needs: a codec preset, a picture size
 * fitted inside it, an average bit rate and an exact frame duration.
 * videoSettingsForExportSettings() does the main work, and videoBitRateForSettings() takes its
 * answer and scales the rate by quality. Separate height tables give the file, Vimeo and YouTube
 * rates, which go through the same quality factor. Nothing is kept between calls beyond the
 * constant tables and the name list.
 */
#include "export/VQExportConstants.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {
using RateTable = std::vector<std::pair<double, double>>; // height → bits per second, rising

// Rows must stay in rising height: bitRateForHeight() returns the first one high enough and
// doubles the last one's rate beyond the table.
const RateTable kFileUpTo30 = {{240, 500000},    {360, 2000000},   {480, 2500000},  {720, 5000000},
                               {1080, 10000000}, {1440, 20000000}, {2160, 40000000}};
const RateTable kFileAbove30 = {{240, 1000000},   {360, 5000000},   {480, 5000000},  {720, 10000000},
                                {1080, 20000000}, {1440, 30000000}, {2160, 60000000}};
const RateTable kVimeo = {{240, 500000},    {360, 2000000},   {480, 2000000},  {720, 5000000},
                          {1080, 10000000}, {1440, 20000000}, {2160, 30000000}};
const RateTable kYouTube = {{240, 500000},   {360, 1000000},   {480, 2500000},  {720, 5000000},
                            {1080, 8000000}, {1440, 16000000}, {2160, 40000000}};

// Answers 0 when no row has exactly this height; the callers pass that on or, for files, fall back
// to bitRateForHeight().
double exactRow(const RateTable &table, double height) {
  for (const auto &[h, rate] : table)
    if (h == height) return rate;
  return 0;
}

// The first row at least as high (whole pixels), else twice the highest rate.
double bitRateForHeight(const RateTable &table, double height) {
  // The clamp comes before the cast because a double outside the range of int64_t has no defined
  // conversion. A height of 800 picks the 1080 row; NaN counts as 0 and picks the 240 row.
  const int64_t wanted = std::isfinite(height) ? int64_t(std::clamp(height, -1e15, 1e15)) : 0;
  for (const auto &[h, rate] : table)
    if (int64_t(h) >= wanted) return rate;
  return double(int32_t(2 * table.back().second));
}

// The NTSC rates snap to n·1000/1001.
bool isNtsc(double rate) {
  for (double ntsc : {24000.0 / 1001, 30000.0 / 1001, 60000.0 / 1001})
    if (std::fabs(rate - ntsc) < 0.01) return true;
  return false;
}

// A rate that is zero, negative, not finite, or a million or more becomes 30, which keeps the
// denominators built from it positive and within int32_t.
double usableRate(double rate) { return std::isfinite(rate) && rate > 0 && rate < 1e6 ? rate : 30.0; }

// Preset encoder settings: (max width, max height, average bit rate, profile).
struct Preset {
  int width, height;
  double bitRate;
  const char *profile;
};
Preset presetFor(const QString &codec, double height) {
  const bool uhd = height > 1080;
  if (codec == VQVideoCodecType::HEVC) return uhd ? Preset{3840, 2160, 24e6, "main"} : Preset{1920, 1080, 6e6, "main"};
  return uhd ? Preset{3840, 2160, 40e6, "high"} : Preset{1920, 1080, 10e6, "high"};
}
} // namespace

// The order is relied on: VQExportFileViewController turns pop-up positions into these names and
// back.
const QStringList &VQExportConstants::qualityNames() {
  static const QStringList names = {"Best", "Better", "Good", "Auto", "Custom"};
  return names;
}

double VQExportConstants::qualityFactor(const QString &quality) {
  if (quality == QLatin1String("Good")) return 0.5;
  if (quality == QLatin1String("Best")) return 2.0;
  return 1.0;
}

void VQExportConstants::frameDurationForFrameRate(double frameRate, int64_t &num, int64_t &den) {
  const double rate = usableRate(frameRate);
  const int64_t n = int64_t(std::ceil(rate));
  if (double(n) == rate) {
    // 25 gives 100/2500. 29.97 rounds up to n = 30 and gives 1001/30000 below, while 12.5 takes
    // the last branch and gives 1000/12500.
    num = 100, den = 100 * n;
  } else if (isNtsc(rate)) {
    num = 1001, den = 1000 * n;
  } else {
    // Any other fractional rate keeps its own speed, to a thousandth of a frame.
    num = 1000, den = std::max<int64_t>(1, std::llround(rate * 1000));
  }
}

int32_t VQExportConstants::timeScaleForFrameRate(double frameRate) {
  int64_t num = 0, den = 0;
  frameDurationForFrameRate(frameRate, num, den);
  return int32_t(std::min<int64_t>(den, INT32_MAX));
}

QVariantMap VQExportConstants::videoSettingsForExportSettings(const QVariantMap &settings) {
  const QString codec = settings.value(VQExportKey::VideoCodec).toString();
  double width = settings.value(VQExportKey::VideoSizeX).toDouble();
  double height = settings.value(VQExportKey::VideoSizeY).toDouble();
  QVariantMap plain{{VQVideoSetting::Codec, codec}, {VQVideoSetting::Width, width}, {VQVideoSetting::Height, height}};
  // Other codecs get no Compression entry, which videoBitRateForSettings() then reads as a rate of
  // 0.
  if (codec != VQVideoCodecType::H264 && codec != VQVideoCodecType::HEVC) return plain;

  const double rate = settings.value(VQExportKey::VideoFrameRate).toDouble();
  int64_t num = 0, den = 0;
  frameDurationForFrameRate(rate == 0 ? 30.0 : rate, num, den);
  // Chosen by the height asked for, before fitting: 4096 x 2160 takes the 3840 x 2160 preset, is
  // scaled by 0.9375 and ends as 3840 x 2024, because 2025 is rounded down to an even number.
  const Preset preset = presetFor(codec, height);
  // The preset's size is a maximum: a larger picture is fitted inside it.
  if (width > preset.width || height > preset.height) {
    const double scale = std::min(preset.width / width, preset.height / height);
    width = std::floor(width * scale / 2) * 2;
    height = std::floor(height * scale / 2) * 2;
  }
  const QVariantMap compression{
      {VQVideoSetting::AverageBitRate, preset.bitRate},
      {VQVideoSetting::Profile, QString::fromLatin1(preset.profile)},
      {VQVideoSetting::MaxKeyFrameIntervalDuration, 2.0},
      {VQVideoSetting::FrameDuration, QVariantList{qlonglong(num), qlonglong(den)}},
  };
  return {{VQVideoSetting::Codec, codec},
          {VQVideoSetting::Width, width},
          {VQVideoSetting::Height, height},
          {VQVideoSetting::Compression, compression}};
}

double VQExportConstants::videoBitRateForSettings(const QVariantMap &settings) {
  const QVariantMap video = videoSettingsForExportSettings(settings);
  const double rate = video.value(VQVideoSetting::Compression).toMap().value(VQVideoSetting::AverageBitRate).toDouble();
  return rate * qualityFactor(settings.value(VQExportKey::VideoQuality).toString());
}

double VQExportConstants::videoBitRateForFile(double height, double frameRate, const QString &quality) {
  const RateTable &table = frameRate > 30 ? kFileAbove30 : kFileUpTo30;
  double rate = exactRow(table, height);
  if (rate == 0) rate = bitRateForHeight(table, height);
  return rate * qualityFactor(quality);
}

// Unlike the file rates, a height without a row of its own answers 0 here and for YouTube.
double VQExportConstants::videoBitRateForVimeo(double height, double frameRate, const QString &quality) {
  return exactRow(kVimeo, height) * (frameRate > 30 ? 2.0 : 1.0) * qualityFactor(quality);
}

double VQExportConstants::videoBitRateForYouTube(double height, double frameRate, const QString &quality) {
  return exactRow(kYouTube, height) * (frameRate > 30 ? 2.0 : 1.0) * qualityFactor(quality);
}

void VQExportConstants::dumpSettings(const QVariantMap &settings) { qInfo().noquote() << "settings =" << settings; }
