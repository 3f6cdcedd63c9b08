#pragma once
// A window without title bar or frame, moved by dragging its background, with
// a painted rounded background. Keys it does not use go to a handler first.
#include <QColor>
#include <QWidget>

#include <functional>

class VQBorderlessWindow : public QWidget {
  Q_OBJECT
public:
  explicit VQBorderlessWindow(const QColor &background, QWidget *parent = nullptr);
  // Answers true when the key was used.
  std::function<bool(QKeyEvent *)> keyHandler;
  std::function<void()> closeHandler;
  const QColor &background() const { return background_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  QColor background_;
};
