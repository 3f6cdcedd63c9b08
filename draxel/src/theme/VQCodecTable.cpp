/*
 * Turns two constant arrays into look-up maps from code to display name or chroma format. Each map
 * is filled by a lambda that initialises a function-local static, so it is built at the first call
 * and the returned reference stays good until the program's statics are destroyed.
 */
#include "theme/VQCodecTable.h"

namespace {
// One row feeds both video maps, so a code found in one is found in the other.
struct VideoRow {
  const char *code;
  const char *name;
  const char *chroma;
};
// Codes are matched exactly, case and blanks included: "rle " needs its trailing blank to make
// four characters.
const VideoRow kVideo[] = {
    {"apch", "ProRes 422 HQ", "4:2:2"},
    {"apcn", "ProRes 422", "4:2:2"},
    {"apco", "ProRes 422 PROXY", "4:2:2"},
    {"apcs", "ProRes 422 LT", "4:2:2"},
    {"ap4h", "ProRes 4444", "4:4:4"},
    {"ap4x", "ProRes 4444 XQ", "4:4:4"},
    {"avc1", "H.264", "4:2:0"},
    {"davc", "H.264", "4:2:0"},
    {"h264", "H.264", "4:2:0"},
    {"x264", "H.264", "4:2:0"},
    {"vssh", "H.264", "4:2:0"},
    {"dvhp", "DVCProHD", "4:2:2"},
    {"dv5n", "GVG DVCPro", "4:2:2"},
    {"jpeg", "Photo JPEG", "4:2:0"},
    {"mjpa", "Motion JPEG-A", "4:2:0"},
    {"mjpb", "Motion JPEG-B", "4:2:0"},
    {"mjpg", "Motion JPEG", "4:2:0"},
    {"mj2c", "Motion JPEG 2000", "4:2:0"},
    {"mp2v", "MPEG-2", "4:2:0"},
    {"mp4v", "MPEG-4", "4:2:0"},
    {"mx5p", "GVG IMX", "4:2:0"},
    {"redc", "REDCode", "4:4:4"},
    {"rle ", "QuickTime RLE", "4:4:4"},
    {"v210", "Uncompressed 10-bit 4:2:2", "4:2:2"},
    {"2vuy", "Uncompressed 8-bit 4:2:2", "4:2:2"},
};
// Mixes four-character codes with file extensions, so one format may have several keys, such as
// "aac" and "aac ".
const char *const kAudio[][2] = {
    {"aiff", "Uncompressed PCM AIFF"},
    {"wav", "Uncompressed PCM WAV"},
    {"lpcm", "Uncompressed PCM WAV"},
    {".mp3", "Compressed MPEG Layer-3"},
    {"mp3", "Compressed MPEG Layer-3"},
    {"m4a", "Compressed Apple AAC"},
    {"aac", "Compressed Apple AAC"},
    {"aac ", "Compressed Apple AAC"},
};
} // namespace

const QMap<QString, QString> &VQCodecTable::videoCodecs() {
  static const QMap<QString, QString> table = [] {
    QMap<QString, QString> t;
    // Insert replaces an existing key, so if a code were listed twice the later row would win.
    for (const VideoRow &row : kVideo)
      t.insert(QString::fromLatin1(row.code), QString::fromLatin1(row.name));
    return t;
  }();
  return table;
}

const QMap<QString, QString> &VQCodecTable::videoChroma() {
  static const QMap<QString, QString> table = [] {
    QMap<QString, QString> t;
    for (const VideoRow &row : kVideo)
      t.insert(QString::fromLatin1(row.code), QString::fromLatin1(row.chroma));
    return t;
  }();
  return table;
}

const QMap<QString, QString> &VQCodecTable::audioCodecs() {
  static const QMap<QString, QString> table = [] {
    QMap<QString, QString> t;
    for (const auto &row : kAudio)
      t.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
    return t;
  }();
  return table;
}

// Despite the method's name these are the map's keys, not display names. QMap sorts them, so
// "2vuy" comes first whatever the array order.
QStringList VQCodecTable::videoCodecNames() { return videoCodecs().keys(); }
QStringList VQCodecTable::audioCodecNames() { return audioCodecs().keys(); }
