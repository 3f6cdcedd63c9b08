// The empty start-up reference: a minimal Qt Widgets program showing one
// window that draws nothing. It prints "first-paint" once the window has
// painted and runs on until ended, as velmora does when its first-paint probe
// is asked for.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class PaintReporter : public QWidget {
protected:
  void paintEvent(QPaintEvent *) override {
    if (reported_)
      return;
    reported_ = true;
    QTimer::singleShot(0, [] {
      std::fputs("first-paint\n", stdout);
      std::fflush(stdout);
    });
  }

private:
  bool reported_ = false;
};
} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  PaintReporter window;
  window.resize(720, 520);
  window.show();
  return app.exec();
}
