#pragma once
// The shape of a transition clip's blend over its bed: triangles for a
// linear blend, eased areas otherwise, in translucent light grey. Shapes are
// worked out with y growing upward from the rectangle's bottom edge.

#include <QPainterPath>
#include <QRectF>

class QPainter;

struct VQTransitionShape {
  int kind = 0;      // 0 cross dissolve, 1 dip to colour, 2 fade in, 3 fade out
  int ease = 0;      // 0 constant, 1 ease in, 2 ease out, 3 ease in and out
  double curve = 0;  // ease strength in percent
  double cutX = -1;  // the cut's x in the view
};

// The area of an ease over r (x, y its left and bottom): shape 2 rises from
// the bottom left, shape 3 falls from the top left. cut is an x, or -1.
QPainterPath VQEaseShape(const QRectF &r, int shape, int ease, double curve, double cut);
// Draws the transition over the UI rectangle of a view of that height.
void VQDrawTransition(QPainter &painter, const VQTransitionShape &shape, const QRectF &ui, double viewHeight);
