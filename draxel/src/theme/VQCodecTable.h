#pragma once
// Display names and chroma subsampling of video codec four-character codes,
// and display names of audio codec codes and file extensions. Fixed tables,
// built once; safe from any thread. A code that is not present gives a null
// string from QMap::value.

#include <QMap>
#include <QString>
#include <QStringList>

class VQCodecTable {
public:
  static const QMap<QString, QString> &videoCodecs();
  static const QMap<QString, QString> &videoChroma();
  static const QMap<QString, QString> &audioCodecs();
  static QStringList videoCodecNames(); // the codes of videoCodecs
  static QStringList audioCodecNames(); // the codes of audioCodecs
};
