#pragma once
// The clip bar's volume pop-over: a slider over the clip's sound level in
// decibels with its value written beside it. It reports each change and
// whether the knob is being dragged, so that a drag becomes one edit.

#include <QFrame>

class QLabel;
class QSlider;

class VQVolumeControl : public QFrame {
  Q_OBJECT
public:
  // The level's range in decibels, as the gain node declares it.
  static constexpr double kMinimum = -24, kMaximum = 12;

  explicit VQVolumeControl(QWidget *parent = nullptr);
  // Shown beside the sender's right edge, centred on it, kept on its screen.
  void showRelativeTo(QWidget *sender);
  // The level shown, clamped to the range; reports nothing.
  void setLevel(double decibels);
  double level() const;
  QSlider *slider() const { return slider_; }
  QLabel *readout() const { return readout_; }
  // "-6.0 dB", "+3.5 dB", "0.0 dB".
  static QString levelText(double decibels);

signals:
  // A new level; `dragging` while the knob is held.
  void levelChanged(double decibels, bool dragging);
  // The knob was let go.
  void dragFinished();

private:
  void showLevel();

  QSlider *slider_;
  QLabel *readout_;
};
