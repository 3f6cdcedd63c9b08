#pragma once
// Check boxes of the dark theme: VQCheckBox can show an image of its own in
// the mixed state; VQDarkCheckBox takes the theme's title colour; the empty
// dial draws its track but no knob.

#include "theme/VQImage.h"

#include <QCheckBox>
#include <QSlider>

class QStyleOptionButton;

class VQCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit VQCheckBox(QWidget *parent = nullptr);
  const VQImage &mixedStateImage() const { return mixedStateImage_; }
  void setMixedStateImage(const VQImage &image);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  VQImage mixedStateImage_;
};

// The drawing step of a check box's indicator.
class VQCheckBoxCell {
public:
  // Draws the indicator of view into frame: a mixed VQCheckBox with its own
  // image shows that image, anything else draws as the style does.
  static void drawImage(QPainter &painter, const QRect &frame, const QCheckBox *view);
};

class VQDarkCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit VQDarkCheckBox(QWidget *parent = nullptr);
  void awakeFromNib();
  bool allowsVibrancy() const { return false; }
};

// The drawing step of the empty dial: no knob.
class VQEmptyDialCell {
public:
  static void drawKnob(QPainter &) {}
};

class VQEmptyDial : public QSlider {
  Q_OBJECT
public:
  explicit VQEmptyDial(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};
