#pragma once
// Media files for the library tests, written at test time with the ffmpeg
// program and Qt's image writer, and a capture of the program's log lines.

#include <QColorSpace>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Collects every line logged through Qt while it lives.
class VQLogCapture {
public:
  VQLogCapture();
  ~VQLogCapture();
  QStringList lines() const;
  int count(const QString &line) const { return int(lines().count(line)); }
  void clear();
};

namespace libfix {
bool ffmpeg(const QStringList &args);
// H.264 with AAC sound, a test pattern of the given size and length.
QString writeMovie(const QTemporaryDir &dir, const QString &name, double seconds, const QString &size = "64x48");
// A sine WAV; 0 seconds gives a WAV without samples.
QString writeWav(const QTemporaryDir &dir, const QString &name, double seconds);
// A 16x8 PNG; with a valid colour space its ICC profile is embedded.
QString writePng(const QTemporaryDir &dir, const QString &name, const QColorSpace &space = QColorSpace());
QString writeText(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);
} // namespace libfix
