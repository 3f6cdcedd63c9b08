// The empty start-up reference: a minimal Qt Widgets program showing one
// window that draws nothing.

#include "first_paint_reporter.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  FirstPaintReporter<QWidget> window;
  window.resize(720, 520);
  window.show();
  return app.exec();
}
