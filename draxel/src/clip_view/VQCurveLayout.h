#pragma once
// Where a channel's curve lies inside a clip view: one polyline per
// component, a handle rectangle per keyframe component, the dashed range
// lines with their numbers and the story-arc outline; the hit tests on them;
// and the names and colours of plot points and channels.
//
// Coordinates are the widget's (y down). A normalised value v sits
// 0.05·H + 0.7·H·v above the bottom of the UI rectangle U (H its height).

#include "clip_view/VQAnimationCurve.h"

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>

#include <optional>
#include <vector>

struct VQHandleEntry {
  QRectF rect; // 8 × 8 around the keyframe
  VQKeyframeHandle keyframe;
};

struct VQCurveLayout {
  QRectF ui;
  double margin = 0; // 4 points each side for a story arc
  std::vector<QPainterPath> channelCurves;
  std::vector<VQHandleEntry> handles;
  QPainterPath arcPath, arcStroke; // outline and line of a story arc with keyframes
  std::optional<QLineF> minLine, maxLine;
  QString minString, maxString;
  int length = 1, vectorSize = 1;

  double x0() const { return ui.x() + margin; }
  double width() const { return ui.width() - 2 * margin; }
  double yOf(double v) const { return ui.bottom() - (0.05 + 0.7 * v) * ui.height(); }
  // The normalised value at a widget height (the inverse of yOf).
  double valueAt(double y) const { return ((ui.bottom() - y) / ui.height() - 0.05) / 0.7; }
  QPointF keyPoint(double x, double y) const { return {x0() + x * width(), yOf(y)}; }
};

VQCurveLayout VQLayoutCurve(const VQCurveInfo &info, const QRectF &ui);

// The component whose curve passes nearest to p at p's sample (within 4
// points for one component, 2 for more), or -1; every component within that
// distance goes to `within`, in order.
int VQCurveNearestToPoint(const VQCurveInfo &info, const VQCurveLayout &layout, const QPointF &p,
                          std::vector<int> *within = nullptr);
// p lies strictly within 2 points of the key at (x fraction, normalised y).
bool VQPointOnKeyPoint(const VQCurveLayout &layout, const QPointF &p, double x, double y);

// Where the value label of a handle goes: right of it, above (up) or below,
// at most 250 points wide (taller by half a sample height per extra line),
// kept inside U on the right, top and bottom (bottom wins).
QRectF VQKeyLabelRect(const QSizeF &text, double sampleHeight, const QRectF &handle, bool up, const QRectF &ui);

QColor VQCurveColor(int component, int count);
const QStringList &VQPlotPointNames();
QString VQPlotPointName(int type);
int VQPlotPointTypeForString(const QString &notes);
QColor VQPlotPointColor(int type);
QString VQChannelAbbreviation(const QStringList &names, int index);
