/*
 * Runs the ffprobe program on a movie and sorts its JSON into the format and the first video and
 * audio streams. Any failure fills only the error and returns early.
 */
#include "ffprobe_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>

VQFfprobeReport VQFfprobe(const QString &path) {
  VQFfprobeReport report;
  QProcess ffprobe;
  // nb_frames from the movie's sample table; counting by decoding is the other reader's job.
  ffprobe.start("ffprobe", {"-v", "error", "-of", "json", "-show_streams", "-show_format", path});
  // The wait also fails when ffprobe cannot be started or takes longer than 60 s.
  if (!ffprobe.waitForFinished(60000) || ffprobe.exitStatus() != QProcess::NormalExit || ffprobe.exitCode() != 0) {
    report.error = QStringLiteral("ffprobe failed: %1 %2")
                       .arg(ffprobe.errorString(), QString::fromLocal8Bit(ffprobe.readAllStandardError()));
    return report;
  }
  QJsonParseError parse;
  const QJsonDocument json = QJsonDocument::fromJson(ffprobe.readAllStandardOutput(), &parse);
  if (!json.isObject()) {
    report.error = QStringLiteral("ffprobe's JSON: %1").arg(parse.errorString());
    return report;
  }
  report.format = json.object().value("format").toObject();
  for (const QJsonValue &value : json.object().value("streams").toArray()) {
    const QJsonObject stream = value.toObject();
    const QString type = stream.value("codec_type").toString();
    // Other stream types also land on the audio slot here, but the type check below keeps them
    // from being written; isEmpty keeps the first stream of each type.
    QJsonObject &slot = type == "video" ? report.video : report.audio;
    if ((type == "video" || type == "audio") && slot.isEmpty()) slot = stream;
  }
  return report;
}
