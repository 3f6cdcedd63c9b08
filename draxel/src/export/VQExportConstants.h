#pragma once
// The export settings dictionary's keys, the quality names and bit-rate
// tables, the movie time scale of a frame rate and the encoder settings a
// settings dictionary asks for. Stateless; safe from any thread.

#include <QString>
#include <QVariantMap>

#include <cstdint>

namespace VQExportKey {
inline const QString NameValid = QStringLiteral("name.valid");
inline const QString Overwrite = QStringLiteral("overwrite");
inline const QString Title = QStringLiteral("title");
inline const QString Upload = QStringLiteral("upload");
inline const QString Login = QStringLiteral("login");
inline const QString Password = QStringLiteral("password");
inline const QString Save = QStringLiteral("save");
inline const QString Path = QStringLiteral("path");
inline const QString Video = QStringLiteral("video");
inline const QString Audio = QStringLiteral("audio");
inline const QString Privacy = QStringLiteral("privacy");
inline const QString Category = QStringLiteral("category");
inline const QString VideoSizeX = QStringLiteral("video.size.x");
inline const QString VideoSizeY = QStringLiteral("video.size.y");
inline const QString VideoFormatIndex = QStringLiteral("video.format.index");
inline const QString VideoFrameRate = QStringLiteral("video.framerate");
inline const QString VideoCodec = QStringLiteral("video.codec");
inline const QString VideoQuality = QStringLiteral("video.quality");
inline const QString VideoBitRate = QStringLiteral("video.bitrate");
inline const QString AudioChannels = QStringLiteral("audio.channels");
inline const QString AudioSampleRate = QStringLiteral("audio.samplerate");
inline const QString AudioCodec = QStringLiteral("audio.codec");
inline const QString AudioQuality = QStringLiteral("audio.quality");
inline const QString AudioEncoding = QStringLiteral("audio.encoding");
inline const QString AudioBitRate = QStringLiteral("audio.bitrate");
// Keys of the information the document opens the window with.
inline const QString LongTitle = QStringLiteral("longtitle");
inline const QString Duration = QStringLiteral("duration");
// Seconds of story placeholders after the last picture, when there are any.
inline const QString DurationPlaceholders = QStringLiteral("duration.placeholders");
inline const QString VideoFormatName = QStringLiteral("video.format.name");
} // namespace VQExportKey

// Video codec types, the four-character codes the movie stores.
namespace VQVideoCodecType {
inline const QString H264 = QStringLiteral("avc1");
inline const QString HEVC = QStringLiteral("hvc1");
inline const QString ProRes422 = QStringLiteral("apcn");
inline const QString ProRes4444 = QStringLiteral("ap4h");
} // namespace VQVideoCodecType

// Keys of the encoder settings videoSettingsForExportSettings answers.
namespace VQVideoSetting {
inline const QString Codec = QStringLiteral("codec");
inline const QString Width = QStringLiteral("width");
inline const QString Height = QStringLiteral("height");
inline const QString Compression = QStringLiteral("compression");
// Inside Compression:
inline const QString AverageBitRate = QStringLiteral("averageBitRate");
inline const QString Profile = QStringLiteral("profile");
inline const QString MaxKeyFrameIntervalDuration = QStringLiteral("maxKeyFrameIntervalDuration");
inline const QString FrameDuration = QStringLiteral("frameDuration"); // [num, den] seconds
} // namespace VQVideoSetting

class VQExportConstants {
public:
  static const QStringList &qualityNames(); // "Best", "Better", "Good", "Auto", "Custom"
  static double qualityFactor(const QString &quality);

  static QVariantMap videoSettingsForExportSettings(const QVariantMap &settings);
  static double videoBitRateForSettings(const QVariantMap &settings);
  static int32_t timeScaleForFrameRate(double frameRate);
  // The duration of one frame as num/den seconds, on the time scale above.
  static void frameDurationForFrameRate(double frameRate, int64_t &num, int64_t &den);
  static double videoBitRateForFile(double height, double frameRate, const QString &quality);
  static double videoBitRateForVimeo(double height, double frameRate, const QString &quality);
  static double videoBitRateForYouTube(double height, double frameRate, const QString &quality);
  static void dumpSettings(const QVariantMap &settings);
};
