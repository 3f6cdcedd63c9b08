/*
 * Turns a computed curve into geometry ready for drawing and answers hit tests against it.
 * VQLayoutCurve() builds the layout, and the two point tests take it back, so clicks are measured
 * with the same yOf() and keyPoint() mapping that placed the lines and handles. The remaining
 * functions place key labels and choose colours, plot point names and channel letters. Nothing is
 * kept between calls except constant tables.
 */
#include "clip_view/VQCurveLayout.h"

#include "theme/VQColorAdditions.h"

#include <QDebug>

#include <cmath>

VQCurveLayout VQLayoutCurve(const VQCurveInfo &info, const QRectF &ui) {
  VQCurveLayout l;
  l.ui = ui;
  l.margin = info.isArc ? 4 : 0;
  // At least one sample and one component are assumed, so an empty curve still yields a path; the
  // point lookup below reads missing samples as 0.
  l.length = std::max(1, info.length);
  l.vectorSize = std::max(1, info.vectorSize);
  // The width is divided by the sample count, not by the gaps: 100 samples over 300 points are 3
  // apart and the last lies at 297. With one or two samples the step is the whole width.
  const double s = l.length >= 3 ? l.width() / l.length : l.width();
  const auto point = [&](int i, int c) {
    // All components of a sample lie together: with three components, component 1 of sample 2 is
    // at 2 * 3 + 1 = 7.
    const size_t at = size_t(i) * size_t(l.vectorSize) + size_t(c);
    return at < info.points.size() ? info.points[at] : 0.0;
  };
  for (int c = 0; c < l.vectorSize; ++c) {
    QPainterPath path(QPointF(l.x0(), l.yOf(point(0, c))));
    for (int i = 1; i < l.length; ++i)
      path.lineTo(l.x0() + i * s, l.yOf(point(i, c)));
    l.channelCurves.push_back(path);
  }
  if (info.isStatic) {
    // The level line's handles sit half a width in, without the UI origin.
    for (size_t c = 0; c < info.handles.size(); ++c)
      l.handles.push_back({QRectF(l.width() / 2 - 4, l.yOf(point(0, int(c))) - 4, 8, 8), info.handles[c]});
  } else {
    // An arc starts level at its first key's height, or at value 0 when it has no keys.
    const double y0 = info.handles.empty() ? l.yOf(0) : l.yOf(info.handles.front().y);
    if (info.isArc) {
      l.arcStroke.moveTo(l.x0(), y0);
      // arcStroke is only the upper line, while arcPath also runs down to a base 5 percent of the
      // height above the bottom, 10 points for a height of 200, to enclose an area.
      l.arcPath = QPainterPath(QPointF(l.x0(), l.ui.bottom() - 0.05 * l.ui.height()));
      l.arcPath.lineTo(l.x0(), y0);
    }
    double yl = y0;
    // Points are joined in list order, so the handles must come sorted by time.
    for (const VQKeyframeHandle &k : info.handles) {
      const QPointF q = l.keyPoint(k.x, k.y);
      l.handles.push_back({QRectF(q.x() - 4, q.y() - 4, 8, 8), k});
      if (info.isArc) {
        l.arcStroke.lineTo(q);
        l.arcPath.lineTo(q);
      }
      yl = q.y();
    }
    if (info.isArc) {
      const double xe = l.x0() + s * l.length;
      l.arcStroke.lineTo(xe, yl);
      l.arcPath.lineTo(xe, yl);
      l.arcPath.lineTo(xe, l.ui.bottom() - 0.05 * l.ui.height());
    }
  }
  if (info.rangeInfo) {
    const VQCurveRange &r = *info.rangeInfo;
    l.minString = QString::asprintf("%g", r.minValue);
    l.maxString = QString::asprintf("%g", r.maxValue);
    l.minLine = QLineF(ui.left(), l.yOf(r.minY), ui.right(), l.yOf(r.minY));
    l.maxLine = QLineF(ui.left(), l.yOf(r.maxY), ui.right(), l.yOf(r.maxY));
  }
  return l;
}

// Returns the component nearest to the point at the sample under it, or -1. The optional list
// receives every component within tolerance, for curves that overlap.
int VQCurveNearestToPoint(const VQCurveInfo &info, const VQCurveLayout &l, const QPointF &p,
                          std::vector<int> *within) {
  if (within)
    within->clear();
  if (info.points.empty() || info.length < 2)
    return -1;
  const double r = std::round(p.x() - l.ui.x());
  const double step = l.ui.width() / info.length;
  const double fraction = step > 0 ? r / step : -1;
  // The finite test comes before the cast because converting NaN or infinity to an integer is
  // undefined. With a step of 3, x = 10 falls on sample 3. A curve of two samples is always
  // measured at its first.
  const long long i = info.length == 2 ? 0 : (std::isfinite(fraction) ? (long long)std::trunc(fraction) : -1);
  const double tolerance = l.vectorSize == 1 ? 4 : 2;
  if (i < 0 || i >= info.length) {
    qDebug("clicked outside range");
    return -1;
  }
  // Starts above the tolerance so that the first hit is taken; the strict comparison below then
  // leaves a tie with the lower component.
  double best = 2 * tolerance;
  int answer = -1;
  for (int c = 0; c < l.vectorSize; ++c) {
    const size_t at = size_t(i) * size_t(l.vectorSize) + size_t(c);
    if (at >= info.points.size())
      break;
    const double d = std::abs(p.y() - l.yOf(info.points[at]));
    if (d <= tolerance) {
      if (within)
        within->push_back(c);
      if (d < best) {
        best = d;
        answer = c;
      }
    }
  }
  return answer;
}

// Less than 2 points off on each axis, a smaller square than the 8 point handle that is drawn.
bool VQPointOnKeyPoint(const VQCurveLayout &l, const QPointF &p, double x, double y) {
  const QPointF k = l.keyPoint(x, y);
  return std::abs(p.x() - k.x()) < 2 && std::abs(p.y() - k.y()) < 2;
}

QRectF VQKeyLabelRect(const QSizeF &text, double sampleHeight, const QRectF &handle, bool up, const QRectF &ui) {
  double w = text.width(), h = text.height();
  if (w > 250) {
    // Text wider than 250 wraps, and each counted line adds half a sample height: a width of 600
    // gives ceil(1.4) + 1 = 3, so 1.5 sample heights more.
    h += sampleHeight / 2 * (std::ceil((w - 250) / 250) + 1);
    w = 250;
  }
  // Above the handle (bottom 2 points over its top), or below it.
  QRectF r(handle.right() + 8, up ? handle.top() - 2 - h : handle.bottom() + 2, w, h);
  if (r.right() > ui.right() - 2)
    r.moveRight(ui.right() - 2);
  if (r.top() < ui.top() + 24)
    r.moveTop(ui.top() + 24);
  // Applied last, so for a label too tall for the space the bottom limit wins over the top one.
  if (r.bottom() > ui.bottom() - 2)
    r.moveBottom(ui.bottom() - 2);
  return r;
}

QColor VQCurveColor(int component, int count) {
  static const QColor red = QColor::fromRgbF(0.96f, 0.33f, 0.31f), green = QColor::fromRgbF(0.40f, 0.85f, 0.33f),
                      blue = QColor::fromRgbF(0.33f, 0.58f, 0.98f), grey = QColor::fromRgbF(0.92f, 0.92f, 0.92f);
  if (count < 2)
    return VQAdditionsQuestionable::VQAnimationPlot();
  switch (component) {
  case 0: return red;
  case 1: return green;
  case 2: return count >= 3 ? blue : VQAdditionsQuestionable::VQAnimationPlot();
  case 3: return count >= 3 ? grey : VQAdditionsQuestionable::VQAnimationPlot();
  default: return VQAdditionsQuestionable::VQAnimationPlot();
  }
}

// The position in this list is the plot point type, and VQPlotPointColor() uses the same numbers,
// so reordering it would change both names and colours.
const QStringList &VQPlotPointNames() {
  static const QStringList names{"SETUP", "CONFLICT", "CLIMAX", "RESOLUTION"};
  return names;
}

QString VQPlotPointName(int type) {
  const QStringList &names = VQPlotPointNames();
  return type >= 0 && type < names.size() ? names[type] : QString();
}

int VQPlotPointTypeForString(const QString &notes) {
  const QStringList &names = VQPlotPointNames();
  for (int i = 0; i < names.size(); ++i)
    if (notes.startsWith(names[i]))
      return i;
  // Notes that begin with none of the names, empty ones included, give the same 0 as SETUP.
  return 0;
}

QColor VQPlotPointColor(int type) {
  using namespace VQAdditionsQuestionable;
  switch (type) {
  case 1: return VQArcColorGreen();
  case 2: return VQArcColorRed();
  case 3: return VQArcColorBlue();
  default: return VQArcColorCyan();
  }
}

QString VQChannelAbbreviation(const QStringList &names, int index) {
  if (index < 0 || index >= names.size())
    return {};
  const QString name = names[index].toUpper();
  static const std::pair<const char *, const char *> words[] = {{"RED", "R"},  {"GREEN", "G"}, {"BLUE", "B"},
                                                                {"OPACITY", "A"}, {"LEFT", "L"}, {"RIGHT", "R"},
                                                                {"TOP", "T"},  {"BOTTOM", "B"}};
  // The first word in table order wins, so "Bottom Left" gives L and not B. A name with none of
  // the words gives its last character, as X for "Position X".
  for (const auto &[word, letter] : words)
    if (name.contains(QLatin1String(word)))
      return QString::fromLatin1(letter);
  return name.isEmpty() ? QString() : name.right(1);
}
