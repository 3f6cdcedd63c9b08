// The blend a transition clip draws over its bed: eased areas and the
// triangles of linear blends, with their alphas; and the bed itself, copied
// from its cached picture, looking as the bed painted directly.

#include "clip_view/VQClipBedDrawing.h"
#include "clip_view/VQTransitionDrawing.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The curve point drawn at x of an ease area over (0, 0, 100, 50).
double heightAt(const QPainterPath &path, double x) {
  for (int i = 3; i < path.elementCount(); ++i)
    if (std::abs(path.elementAt(i).x - x) < 1e-9)
      return path.elementAt(i).y;
  return NAN;
}

// The alpha drawn at a point of a 100 × 60 view (y down).
QImage drawn(const VQTransitionShape &shape) {
  QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  VQDrawTransition(painter, shape, QRectF(0, 0, 100, 60), 60);
  return image;
}

} // namespace

TEST(ClipViewTransitionDrawing, EaseAreasFollowTheirCurves) {
  const QRectF r(0, 0, 100, 50);
  struct Case {
    const char *what;
    int shape, ease;
    double curve, cut, x, want;
  } cases[] = {
      {"linear rise", 2, 0, 0, -1, 48, 0.48 * 50},
      {"ease in at full strength is u cubed", 2, 1, 100, -1, 48, std::pow(0.48, 3) * 50},
      {"ease out", 2, 2, 100, -1, 48, std::pow(0.48, 1.0 / 3) * 50},
      {"falling ease in and out is symmetric", 3, 3, 50, -1, 48, 50 - 50 * std::pow(0.48, 2) / (std::pow(0.52, 2) + std::pow(0.48, 2))},
      {"a split ease passes half way at the cut", 2, 3, 100, 40, 40, 25},
      {"a negative strength is linear", 2, 1, -20, -1, 48, 0.48 * 50},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(heightAt(VQEaseShape(r, c.shape, c.ease, c.curve, c.cut), c.x), c.want, 1e-9) << c.what;
  // An empty rectangle is just its outline.
  EXPECT_LE(VQEaseShape(QRectF(0, 0, 0, 50), 2, 1, 100, -1).elementCount(), 3); // no points over no width
}

TEST(ClipViewTransitionDrawing, LinearBlendsAreTrianglesAroundTheCut) {
  // A dip to colour: two triangles meeting at the cut on the bottom edge.
  const QImage dip = drawn({1, 0, 0, 50});
  EXPECT_EQ(qAlpha(dip.pixel(50, 8)), 0);                        // above the cut: open
  EXPECT_GT(qAlpha(dip.pixel(97, 8)), qAlpha(dip.pixel(3, 8)));  // the incoming side is the brighter
  EXPECT_NEAR(qAlpha(dip.pixel(97, 30)), 0.4 * 255, 3);
  EXPECT_NEAR(qAlpha(dip.pixel(3, 30)), 0.3 * 255, 3);
  // A cross dissolve: the apex halfway up, the faint triangle below it.
  const QImage cross = drawn({0, 0, 0, 50});
  EXPECT_EQ(qAlpha(cross.pixel(50, 10)), 0);
  EXPECT_NEAR(qAlpha(cross.pixel(50, 50)), 0.1 * 255, 3);
  // A fade in rises from the bottom left to the top right.
  const QImage fade = drawn({2, 0, 0, -1});
  EXPECT_NEAR(qAlpha(fade.pixel(95, 10)), 0.4 * 255, 3);
  EXPECT_EQ(qAlpha(fade.pixel(5, 10)), 0);
  // 4 points of the view's height stay clear top and bottom.
  EXPECT_EQ(qAlpha(fade.pixel(98, 1)), 0);
}

namespace {

// The bed as painted point by point: a flat rounded box when 30 points wide
// or less, else one with a vertical gradient and a dark rim.
void paintBedPointByPoint(QPainter &painter, const QRectF &r, const QColor &fill) {
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  if (r.width() <= 30) {
    path.addRoundedRect(r.adjusted(0, 1, 0, -1), 3, 3);
    painter.fillPath(path, fill);
    painter.setPen(QPen(Qt::black, 1));
  } else {
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, fill.lighter(135));
    gradient.setColorAt(1, fill);
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.fillPath(path, gradient);
    painter.setPen(QPen(QColor(0, 0, 0, 200), 1));
  }
  painter.drawPath(path);
}

QImage bedCanvas(qreal ratio) {
  QImage image(QSize(360, 70) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(40, 40, 44));
  return image;
}

// The largest difference of any channel of any pixel.
int largestChannelDifference(const QImage &a, const QImage &b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift : {0, 8, 16, 24})
        most = std::max(most, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
    }
  return most;
}

} // namespace

TEST(ClipViewBed, CopiedBedMatchesTheBedPaintedDirectly) {
  const QColor fills[] = {QColor(50, 50, 50), QColor(86, 78, 130).darker(130)};
  for (qreal ratio : {1.0, 2.0})
    for (const QColor &fill : fills)
      for (int width : {2, 12, 30, 31, 47, 300})
        // Twice: the first draw makes the cached picture, the second copies it.
        for (int round = 0; round < 2; ++round) {
          const QRectF r(7, 3, width, 52);
          QImage copied = bedCanvas(ratio), painted = bedCanvas(ratio);
          {
            QPainter painter(&copied);
            VQDrawClipBed(painter, r, fill);
          }
          {
            QPainter painter(&painted);
            paintBedPointByPoint(painter, r, fill);
          }
          EXPECT_LE(largestChannelDifference(copied, painted), 1)
              << "width " << width << " ratio " << ratio << " fill " << fill.name().toStdString() << " round " << round;
        }
}
