// Opens the project named on the command line as velmora does and, without
// a click or a playhead move, waits for the viewer to put the frame under the
// playhead on screen: the viewer's area of the screen must show more than the
// flat colour of an empty viewer. "--project FILE.vqproj --out DIR".

#include "driver_checks.h"
#include "driver_program.h"

#include "document/VQDocument.h"
#include "shell/VQWindowController.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBase.h"

#include <QDir>
#include <QScreen>
#include <QSet>

#include <cstdio>
#include <cstring>

namespace {
using driver::check;
using driver::failures;
using driver::spinUntil;

QString projectArgument(int argc, char **argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--project") == 0) return QString::fromLocal8Bit(argv[i + 1]);
  return {};
}

// Colours in the viewer's area of the screen, read from the X server.
qsizetype coloursOnScreen(QWidget *viewer) {
  const QPoint at = viewer->mapToGlobal(QPoint(0, 0));
  const QImage shot = viewer->screen()->grabWindow(0, at.x(), at.y(), viewer->width(), viewer->height()).toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y) & 0xf0f0f0);
  return colours.size();
}
} // namespace

int main(int argc, char **argv) {
  const QString project = projectArgument(argc, argv);
  driver::DriverProgram program(argc, argv, {project});
  const QString folder = program.argumentAfter(QStringLiteral("--out"));
  VQDocument *document = nullptr;
  check(spinUntil([&] { return (document = program.session().frontEnd().documentAt(0)) && windowControllerOf(*document); }),
        "the project named on the command line opens");
  if (!document) return 1;
  QWidget *window = windowControllerOf(*document)->window();
  check(spinUntil([&] { return window->isVisible(); }), "its window is shown");
  VQViewerBase *viewer = windowControllerOf(*document)->playerViewController()->viewer();
  check(spinUntil([&] { return viewer->samples() && viewer->samples()->_count() > 0; }, 120000),
        "the frame under the playhead is rendered without a click");
  qsizetype colours = 0;
  check(spinUntil([&] { return (colours = coloursOnScreen(viewer)) > 4; }, 60000),
        "the viewer shows the picture on screen");
  std::printf("colours in the viewer: %lld\n", static_cast<long long>(colours));
  if (!folder.isEmpty()) viewer->screen()->grabWindow(0).toImage().save(QDir(folder).filePath(QStringLiteral("opened.png")));
  return failures ? 1 : 0;
}
