// The start-up reference that shows text: Qt's own first Widgets program, a
// "Hello world!" push button at 100 x 30. Like velmora it reads the font
// configuration and lays out and draws text before its first paint, which
// the empty window (qt_window.cpp) never does.

#include "first_paint_reporter.h"

#include <QApplication>
#include <QPushButton>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  FirstPaintReporter<QPushButton> hello(QStringLiteral("Hello world!"));
  hello.resize(100, 30);
  hello.show();
  return app.exec();
}
