#pragma once
// The viewer's volume popover: a slider between a silent and a full-volume
// button, shown beside the audio button. The level is one setting of the
// program (kept in the settings, never an undo step).

#include <QFrame>

#include <functional>

class QSlider;
class QToolButton;

class VQVolumePopover : public QFrame {
  Q_OBJECT
public:
  // setVolume receives every new level, 0 to 1.
  VQVolumePopover(std::function<void(double)> setVolume, QWidget *parent = nullptr);

  // The level kept in the settings, 1 until one is chosen.
  static double storedVolume();

  // Beside the button, towards its right where the screen leaves room.
  void showBeside(QWidget *button);
  // Follows a level set from elsewhere (the silent and full buttons).
  void showVolume(double volume);

  QSlider *slider() const { return slider_; }
  QToolButton *silentButton() const { return silent_; }
  QToolButton *fullButton() const { return full_; }

private:
  void apply(double volume);

  std::function<void(double)> setVolume_;
  QSlider *slider_ = nullptr;
  QToolButton *silent_ = nullptr, *full_ = nullptr;
};
