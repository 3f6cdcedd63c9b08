// Renders an SVG icon into an icon theme's sizes:
//   render_icons SVG NAME CONTEXT FOLDER SIZE...
// writes FOLDER/<size>x<size>/<CONTEXT>/<NAME>.png for each size.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv) {
  // Six counts the program name, the four fixed arguments and at least one size. Exit code 2
  // stands for bad arguments, 1 for a file that cannot be read or written.
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s SVG NAME CONTEXT FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  for (int i = 5; i < argc; ++i) {
    // Text that is not a number converts to 0 and is refused by the range check. Sizes are checked
    // one at a time, so icons written before a bad one stay on disk.
    const int size = QByteArray(argv[i]).toInt();
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the icon may not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    // Size 48 with context "apps" gives FOLDER/48x48/apps.
    const QString folder = QStringLiteral("%1/%2x%2/%3").arg(QString::fromLocal8Bit(argv[4])).arg(size).arg(QString::fromLocal8Bit(argv[3]));
    const QString file = QStringLiteral("%1/%2.png").arg(folder, QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(folder) || !image.save(file)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
