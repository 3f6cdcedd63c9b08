#include "clip_view_test_support.h"

#include "library_fixtures.h"

#include <QApplication>
#include <QElapsedTimer>

namespace cvfix {

QString writeColourMovie(const QString &folder, const QString &size) {
  const QString path = folder + "/colours.mov";
  QStringList args;
  for (const char *colour : {"red", "lime", "blue"})
    args << "-f" << "lavfi" << "-i" << QStringLiteral("color=c=%1:size=%2:rate=25:duration=1").arg(colour, size);
  args << "-f" << "lavfi" << "-i" << "sine=frequency=440:sample_rate=48000:duration=3"
       << "-filter_complex" << "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]" << "-map" << "[v]" << "-map" << "3:a"
       << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-c:a" << "aac" << path;
  return libfix::ffmpeg(args) ? path : QString();
}

bool waitFor(const std::function<bool()> &done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

char dominantPrimary(QRgb c) {
  const int r = qRed(c), g = qGreen(c), b = qBlue(c);
  if (r > 150 && g < 90 && b < 90)
    return 'r';
  if (g > 150 && r < 90 && b < 90)
    return 'g';
  if (b > 150 && r < 90 && g < 90)
    return 'b';
  return '?';
}

} // namespace cvfix
