#pragma once
// A pop-up button drawn as a dark rounded box with its title and the
// pop-up triangles at its right end.

#include "theme/VQImage.h"
#include "ui/VQPopUpButtons.h"

class VQChannelPopUpButton : public VQPopUpButton {
  Q_OBJECT
public:
  using VQPopUpButton::VQPopUpButton;

  // Loaded on first drawing.
  const VQImage &triangles() const { return triangles_; }
  void setTriangles(const VQImage &image) { triangles_ = image; }
  // Where the box, the title and the triangles are drawn.
  QRectF boxRect() const;
  QPointF titleOrigin(const QSizeF &titleSize) const;
  QRectF triangleRect() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  VQImage triangles_;
};
