#pragma once
// The glowing line of a story arc: its paths, limited to the view's width,
// a white glow and line each composited with the plot points' gradient in a
// layer of their own, and the blur the glow is made with.

#include "clip_view/VQCurveLayout.h"

#include <QGradientStops>
#include <QImage>
#include <QPainterPath>

struct VQStoryArcPaths {
  QPainterPath area; // under the arc, the drawing's clip
  QPainterPath line; // the arc's upper line
  QPainterPath glow; // the line moved sideways, the glow's spine
  QRectF bounds;     // of the area
  double scale = 1;  // the view's height over 144, within 0.35 and 1.35
};

// Points at or right of limitX are left out of lines.
QPainterPath VQLimitedPath(const QPainterPath &path, double limitX);
// Each line point moved by offset along its segment's normal, toward the
// top of the view for a segment running right; curves are left out.
QPainterPath VQOffsetPath(const QPainterPath &path, double offset, double limitX);
// Built once per curve change; none without an arc.
VQStoryArcPaths VQStoryArcPathsFor(const VQCurveLayout &layout, const QRectF &bounds);
// The gradient's colour of a plot-point type.
QColor VQStoryArcColor(int type);
// One stop per handle at its x (below 1), in its plot point's colour.
QGradientStops VQStoryArcStops(const VQCurveLayout &layout);
// The arc drawn into a transparent image of the given size.
QImage VQRenderStoryArc(const VQStoryArcPaths &paths, const QGradientStops &stops, const QSize &size);
// Three box passes of about the radius over every channel.
void VQBlurImage(QImage &image, int radius);
