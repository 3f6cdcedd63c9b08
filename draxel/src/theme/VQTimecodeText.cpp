// Timecode text, kept apart from the other string services: it is the one
// that needs the engine, which the welcome window's side of the program does
// without.
#include "theme/VQStringAdditions.h"

#include "vqbase/vq_timecode.h"

#include <QLocale>

namespace VQAdditions {

QString timecodeWithTimeInSeconds(double seconds, double timescale) {
  char text[256];
  vq_timecode_format(text, sizeof text, seconds, timescale);
  return QString::fromLatin1(text);
}

QString timeInSecondsWithTimecode(const QString &timecode, double timescale) {
  if (timecode.isNull())
    return QStringLiteral("");
  double seconds = 0;
  if (vq_timecode_parse(timecode.toUtf8().constData(), &seconds, timescale) != 0)
    return QStringLiteral("");
  return QString::number(seconds, 'g', QLocale::FloatingPointShortest);
}

} // namespace VQAdditions
