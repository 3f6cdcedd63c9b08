/*
 * Fills a transition's blend as one or more translucent grey areas. VQDrawTransition flips the
 * painter so that y grows upward, insets the rectangle, then picks plain triangles for ease 0 or
 * outlines from VQEaseShape for the rest. The painter's state is saved first and restored last, so
 * the flip does not reach the caller.
 */
#include "clip_view/VQTransitionDrawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QPainterPath VQEaseShape(const QRectF &r, int shape, int ease, double curve, double cut) {
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  QPainterPath path;
  double base = y, sign = 1;
  if (shape == 3) {
    path.moveTo(x + w, y);
    path.lineTo(x, y);
    path.lineTo(x, y + h);
    base = y + h;
    sign = -1;
  } else {
    path.moveTo(x + w, y + h);
    path.lineTo(x + w, y);
    path.lineTo(x, y);
  }
  if (!(w > 0))
    return path;
  const double c = curve / 100;
  // The exponent grows from 1 at curve 0 to 2 at 50 and 3 at 100 or more; a negative curve gives
  // 1, a straight line.
  const double n = c < 0 ? 1 : 1 + 2 * std::min(1.0, c);
  const double uc = (cut - x) / w;
  const bool split = ease == 3 && cut > 0;
  const auto smooth = [n](double b) { return std::pow(b, n) / (std::pow(1 - b, n) + std::pow(b, n)); };
  // A width of 10 is sampled at 0, 4 and 8; closing the path draws the rest to the right-hand
  // start point.
  for (double xs = x; xs <= x + w; xs += 4) {
    const double u = (xs - x) / w;
    double v;
    if (split) {
      // Bends the horizontal axis so that the halfway value falls on the cut: with uc 0.25, u
      // 0.125 becomes 0.25, u 0.25 becomes 0.5 and u 0.625 becomes 0.75.
      const double s = uc > u ? u / uc * 0.5 : (u - uc) / (1 - uc) * 0.5 + 0.5;
      v = smooth(std::clamp(s, 0.0, 1.0));
    } else if (ease == 0) {
      v = u;
    } else {
      const double b = std::clamp(u, 0.0, 1.0);
      v = ease == 1 ? std::pow(b, n) : ease == 2 ? std::pow(b, 1 / n) : ease == 3 ? smooth(b) : b;
    }
    path.lineTo(xs, base + sign * v * h);
  }
  path.closeSubpath();
  return path;
}

namespace {
QColor grey(double alpha) { return QColor::fromRgbF(0.9f, 0.9f, 0.9f, float(alpha)); }

void fillTriangle(QPainter &painter, double alpha, QPointF a, QPointF b, QPointF c) {
  QPainterPath path(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  painter.fillPath(path, grey(alpha));
}
} // namespace

void VQDrawTransition(QPainter &painter, const VQTransitionShape &t, const QRectF &ui, double viewHeight) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Shapes are worked out upward from the bottom edge.
  painter.translate(0, viewHeight);
  painter.scale(1, -1);
  const QRectF up(ui.x(), viewHeight - ui.bottom(), ui.width(), ui.height());
  const QRectF R = up.adjusted(0, 4, 0, -4);
  const double X = R.x(), Y = R.y(), W = R.width(), H = R.height(), cut = t.cutX;
  const int curve = int(t.curve);
  if (t.ease != 0) {
    if (t.kind == 2 || t.kind == 3) {
      painter.fillPath(VQEaseShape(R, t.kind, t.ease, curve, -1), grey(0.4));
    } else {
      QRectF left = R, right = R;
      double at = cut;
      if (t.kind == 1) {
        // A dip falls fully before the cut and rises after it, each side eased over its own width;
        // otherwise both shapes cover the whole width and overlap.
        left = QRectF(X, Y, cut - X, H);
        right = QRectF(cut, Y, X + W - cut, H);
        at = -1;
      }
      painter.fillPath(VQEaseShape(left, 3, t.ease, curve, at), grey(0.2));
      painter.fillPath(VQEaseShape(right, 2, t.ease, curve, at), grey(0.4));
    }
  } else if (t.kind == 2) {
    fillTriangle(painter, 0.4, {X, Y}, {X + W, Y + H}, {X + W, Y});
  } else if (t.kind == 3) {
    fillTriangle(painter, 0.4, {X, Y}, {X, Y + H}, {X + W, Y});
  } else {
    // At the bottom edge the apex flattens the middle triangle to nothing, so a dip shows only
    // two.
    const QPointF apex(cut, t.kind == 1 ? Y : Y + H * 0.5);
    fillTriangle(painter, 0.3, {X, Y}, {X, Y + H}, apex);
    fillTriangle(painter, 0.1, {X, Y}, apex, {X + W, Y});
    fillTriangle(painter, 0.4, {X + W, Y + H}, {X + W, Y}, apex);
  }
  painter.restore();
}
