#pragma once
// The strip of icons at the upper right of a timeline tab: zoom out and in,
// the zoom slider (round(log2 scale x 1000)), the palette toggle and the
// edit-mode pop-up. In the sparse view the zoom-out button and the slider
// show only while the pointer is over the strip.

#include <QWidget>

class QComboBox;
class QSlider;
class QToolButton;

class VQTimelineUpperRHSIconsView : public QWidget {
  Q_OBJECT
public:
  explicit VQTimelineUpperRHSIconsView(QWidget *parent = nullptr);

  // The entries of the edit-mode pop-up, in order.
  enum EditMode { SelectMode = 0, RazorMode = 1, ScrubMode = 2 };
  QComboBox *editModePopup() const { return editMode_; }
  // Shows the mode in force without telling anyone.
  void showEditMode(EditMode mode);
  QToolButton *palettePaneToggle() const { return palette_; }
  QToolButton *zoomInButton() const { return zoomIn_; }
  QToolButton *zoomOutButton() const { return zoomOut_; }
  QSlider *zoomSlider() const { return slider_; }
  static int sliderValueForScale(double scale);
  static double scaleForSliderValue(int value);

  void hideIcons(bool hide);

public slots:
  // The bars are told of a sparse-view change with the sender, as every bar is.
  void sparseViewAction(QObject *sender = nullptr);

protected:
  void enterEvent(QEnterEvent *) override;
  void leaveEvent(QEvent *) override;

private:
  QComboBox *editMode_ = nullptr;
  QToolButton *palette_ = nullptr;
  QToolButton *zoomOut_ = nullptr;
  QToolButton *zoomIn_ = nullptr;
  QSlider *slider_ = nullptr;
};
