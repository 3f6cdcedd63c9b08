#pragma once
// What the ffprobe program (a reader independent of the export's own
// libavformat calls) says of a movie: its format and first video and sound
// streams, as ffprobe's JSON gives them.

#include <QJsonObject>
#include <QString>

struct VQFfprobeReport {
  QString error; // empty when ffprobe ran and its JSON was read
  QJsonObject format;
  QJsonObject video, audio;
};

VQFfprobeReport VQFfprobe(const QString &path);
