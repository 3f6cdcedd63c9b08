/*
 * Paints a translucent shade over the widget's whole area. A paint event goes through one of the
 * radial presets, which passes eight colour components to drawRadialOverlay; the flat presets go
 * through drawFilled and are there for callers with their own painter and rectangle.
 */
#include "ui/VQWindowOverlay.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

VQWindowOverlay::VQWindowOverlay(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void VQWindowOverlay::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  drawAlternateDarkRadialOverlay(painter);
}

void VQWindowOverlay::drawFilled(QPainter &painter, const QRectF &rect, const QColor &color) {
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(rect, color);
  painter.restore();
}

void VQWindowOverlay::drawLightFlatOverlay(QPainter &painter, const QRectF &rect) {
  drawFilled(painter, rect, QColor::fromRgbF(0.75f, 0.75f, 0.75f, 0.8f));
}

void VQWindowOverlay::drawDarkFlatOverlay(QPainter &painter, const QRectF &rect) {
  drawFilled(painter, rect, QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.7f));
}

void VQWindowOverlay::drawLightRadialOverlay(QPainter &painter) {
  // White and opaque in the middle, fading to alpha 0, so the outer area stays clear.
  const double c[8] = {1, 1, 1, 1, 0.2, 0.2, 0.2, 0};
  drawRadialOverlay(painter, c);
}

void VQWindowOverlay::drawDarkRadialOverlay(QPainter &painter) {
  const double c[8] = {0.5, 0.5, 0.5, 0.7, 0, 0, 0, 0.5};
  drawRadialOverlay(painter, c);
}

void VQWindowOverlay::drawAlternateDarkRadialOverlay(QPainter &painter) {
  // Alpha is 0.7 at both stops, so only the brightness falls, from quarter grey to black.
  const double c[8] = {0.25, 0.25, 0.25, 0.7, 0, 0, 0, 0.7};
  drawRadialOverlay(painter, c);
}

void VQWindowOverlay::drawRadialOverlay(QPainter &painter, const double c[8]) {
  const QRectF bounds = rect();
  // The radius is the full shorter side, not half of it. At 800 by 600 it is 600, and the edge
  // colour is reached at 0.65 of that, 390 pixels from the centre.
  const float radius = float(std::min(bounds.width(), bounds.height()));
  QRadialGradient gradient(bounds.center(), radius);
  gradient.setColorAt(0.0, QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
  gradient.setColorAt(0.65, QColor::fromRgbF(float(c[4]), float(c[5]), float(c[6]), float(c[7])));
  gradient.setSpread(QGradient::PadSpread); // the edge colour fills the rest
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(bounds, gradient);
  painter.restore();
}
