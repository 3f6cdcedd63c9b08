// The start-up reference that shows text: Qt's own first Widgets program, a
// "Hello world!" push button at 100 x 30. Like velmora it reads the font
// configuration and lays out and draws text before its first paint, which
// the empty window (qt_window.cpp) never does. It prints "first-paint" once
// the button has painted and runs on until ended.

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {
class PaintReporter : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  void paintEvent(QPaintEvent *event) override {
    QPushButton::paintEvent(event);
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
  PaintReporter hello(QStringLiteral("Hello world!"));
  hello.resize(100, 30);
  hello.show();
  return app.exec();
}
