/*
 * Draws a colour swatch and keeps it in step with a colour dialog that is made once and then
 * reused. setColor changes color_ from the program's side and emits nothing, while takeColor
 * receives the dialog's picks and emits colorChanged. The dialog has no parent widget, so the
 * destructor must delete it.
 */
#include "inspector/VQColorWell.h"

#include <QColorDialog>
#include <QPainter>

VQColorWell::VQColorWell(QWidget *parent) : QPushButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QPushButton::clicked, this, &VQColorWell::activate);
}

VQColorWell::~VQColorWell() { delete panel_; }

void VQColorWell::setColor(const QColor &color) {
  color_ = color;
  if (panel_ && panel_->currentColor() != color) {
    // Otherwise the dialog would report this change to takeColor, and a slightly rounded colour
    // would go out as the user's pick.
    const QSignalBlocker blocker(panel_);
    panel_->setCurrentColor(color);
  }
  update();
}

QColorDialog *VQColorWell::colorPanel() {
  if (!panel_) {
    panel_ = new QColorDialog(color_);
    panel_->setOption(QColorDialog::ShowAlphaChannel);
    panel_->setOption(QColorDialog::NoButtons);
    panel_->setModal(false);
    connect(panel_, &QColorDialog::currentColorChanged, this, &VQColorWell::takeColor);
  }
  return panel_;
}

void VQColorWell::takeColor(const QColor &color) {
  // The dialog may report one pick more than once.
  if (color == color_)
    return;
  color_ = color;
  update();
  emit colorChanged(color);
}

void VQColorWell::activate() {
  QColorDialog *panel = colorPanel();
  panel->setCurrentColor(color_);
  panel->show();
  panel->raise();
}

void VQColorWell::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(QColor(20, 20, 20), 1));
  painter.setBrush(QColor(60, 60, 60));
  painter.drawRoundedRect(frame, 3, 3);
  const QRectF swatch = frame.adjusted(3, 3, -3, -3);
  // Transparency shows over a checkerboard.
  painter.fillRect(swatch, QBrush(Qt::white));
  // Rows of cells are 4 high and start at x 0 and x 4 by turns; intersected trims the cells at the
  // edges.
  for (int y = 0; y < int(swatch.height()); y += 4)
    for (int x = (y / 4) % 2 * 4; x < int(swatch.width()); x += 8)
      painter.fillRect(QRectF(swatch.x() + x, swatch.y() + y, 4, 4).intersected(swatch), QColor(200, 200, 200));
  painter.fillRect(swatch, color_);
}
