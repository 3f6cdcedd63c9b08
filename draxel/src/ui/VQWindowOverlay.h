#pragma once
// A view that dims what lies under it, with a flat or a radial shade.

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

class VQWindowOverlay : public QWidget {
  Q_OBJECT
public:
  explicit VQWindowOverlay(QWidget *parent = nullptr);

  // show() and hide() are QWidget's; toggle does whichever changes the state.
  void toggle() { setVisible(isHidden()); }

  void drawLightFlatOverlay(QPainter &painter, const QRectF &rect);
  void drawDarkFlatOverlay(QPainter &painter, const QRectF &rect);
  void drawLightRadialOverlay(QPainter &painter);
  void drawDarkRadialOverlay(QPainter &painter);
  void drawAlternateDarkRadialOverlay(QPainter &painter);
  void drawFilled(QPainter &painter, const QRectF &rect, const QColor &color);
  // Centre colour then edge colour, each red, green, blue, alpha.
  void drawRadialOverlay(QPainter &painter, const double components[8]);

protected:
  void paintEvent(QPaintEvent *event) override;
};
