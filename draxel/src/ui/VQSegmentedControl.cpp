/*
 * Draws a row of labels and icons as a breadcrumb and turns clicks into a selection. Widths are
 * not stored: hit testing, size hint and painting each measure the segments again, so their
 * paddings and the 2 px left margin must stay the same in all of them. Painting works with y up
 * and flips each shape just before it is drawn.
 */
#include "ui/VQSegmentedControl.h"

#include "kit/VQGeometry.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImageAdditions.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace VQAdditionsQuestionable;

VQSegmentedControl::VQSegmentedControl(QWidget *parent) : QWidget(parent) {}

void VQSegmentedControl::setSegmentCount(int count) {
  // A negative count means none. Segments that remain keep their content; new ones are empty and
  // take no width until they get a label or image.
  segments_.resize(size_t(std::max(0, count)));
  if (selected_ >= count)
    selected_ = -1;
  updateGeometry();
  update();
}

QString VQSegmentedControl::labelForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[size_t(segment)].label : QString();
}

void VQSegmentedControl::setLabel(const QString &label, int segment) {
  if (segment < 0 || segment >= segmentCount())
    return;
  segments_[size_t(segment)].label = label;
  updateGeometry();
  update();
}

VQImage VQSegmentedControl::imageForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[size_t(segment)].image : VQImage();
}

void VQSegmentedControl::setImage(const VQImage &image, int segment) {
  if (segment < 0 || segment >= segmentCount())
    return;
  segments_[size_t(segment)].image = image;
  updateGeometry();
  update();
}

// An index out of range clears the selection. No signal is sent from here; only a click emits one.
void VQSegmentedControl::setSelectedSegment(int segment) {
  selected_ = segment >= 0 && segment < segmentCount() ? segment : -1;
  update();
}

void VQSegmentedControl::setContrastLastItem(bool contrast) {
  contrastLastItem_ = contrast;
  update();
}

// An image wins over a label. The padding is 8 px on each side of an image and 11 px on each side
// of a label, the same offsets paintEvent() uses.
double VQSegmentedControl::segmentWidth(const Segment &segment) const {
  if (!segment.image.isNull())
    return segment.image.size().width() + 16;
  if (!segment.label.isEmpty())
    return QFontMetricsF(font()).size(Qt::TextSingleLine, segment.label).width() + 22;
  return 0;
}

// A label 40 px wide followed by a 16 px icon gives the spans (2, 62) and (64, 32).
std::vector<VQSegmentedControl::Span> VQSegmentedControl::segmentSpans() const {
  std::vector<Span> spans;
  double x = 2;
  for (const Segment &segment : segments_) {
    const double w = segmentWidth(segment);
    spans.push_back(w > 0 ? Span{x, w} : Span{});
    x += w;
  }
  return spans;
}

// The selected test comes first, so a selected last segment gets the pressed colour. With three
// segments and the first selected, the colours are pressed, normal and pressed alt.
QColor VQSegmentedControl::titleColor(int i) const {
  const int last = segmentCount() - 1;
  if (i == selected_)
    return VQTextPressed();
  if (i == last)
    return selected_ >= 0 ? VQTextPressedAlt() : VQTextPressed();
  return VQTextNormal();
}

// Only x counts. Where two spans meet, at 64 for example, the point belongs to the right one.
int VQSegmentedControl::segmentAt(const QPointF &point) const {
  const std::vector<Span> spans = segmentSpans();
  for (int i = 0; i < int(spans.size()); ++i)
    if (spans[size_t(i)].width > 0 && point.x() >= spans[size_t(i)].x &&
        point.x() < spans[size_t(i)].x + spans[size_t(i)].width)
      return i;
  return -1;
}

QSize VQSegmentedControl::sizeHint() const {
  // The 2 px margin at both ends.
  double w = 4;
  for (const Segment &segment : segments_)
    w += segmentWidth(segment);
  return QSize(int(std::ceil(w)), std::max(22, QFontMetrics(font()).height() + 6));
}

void VQSegmentedControl::mousePressEvent(QMouseEvent *event) {
  const int segment = segmentAt(event->position());
  if (segment < 0)
    return;
  // Selected before the signal, so a slot already reads the new selection. Clicking the selected
  // segment emits again.
  setSelectedSegment(segment);
  emit segmentClicked(segment);
}

void VQSegmentedControl::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double H = height();
  const QRectF B(0, 0, width(), H); // y up; converted where drawn
  const auto down = [H](const QRectF &r) { return VQGeometry::flippedRect(r, H); };
  const auto downPoint = [H](double x, double y) { return VQGeometry::flippedPoint(QPointF(x, y), H); };
  QPainterPath arrows;
  QPen arrowPen(VQBreadcrumbArrow(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  double x = B.x() + 2;
  const int n = segmentCount();
  for (int i = 0; i < n; ++i) {
    const Segment &segment = segments_[size_t(i)];
    const QColor color = titleColor(i);
    double W = 0;
    if (!segment.image.isNull()) {
      const QSizeF size = segment.image.size();
      W = size.width() + 16;
      // Filled before the content, which would otherwise be covered.
      if (i == selected_)
        painter.fillRect(down(QRectF(x, B.y() + 1, W, B.height() - 2)), selectedGreyBG());
      const QRectF target(x + 8, B.y() + (B.height() - size.height()) / 2, size.width(), size.height());
      VQAdditions::drawInRect(segment.image, painter, down(target), color);
    } else if (!segment.label.isEmpty()) {
      const QSizeF size = QFontMetricsF(font()).size(Qt::TextSingleLine, segment.label);
      W = size.width() + 22;
      if (i == n - 1 && contrastLastItem_) {
        // Two halves, lighter on top, over the inset bounds.
        const QRectF R = B.adjusted(2, 2, -2, -2);
        // The first half is the upper one, as y points up here: at a height of 22 it spans 11 to
        // 20 and the second 2 to 11.
        const QRectF halves[2] = {QRectF(x, R.y() + R.height() / 2, W, R.height() / 2),
                                  QRectF(x, R.y(), W, R.height() / 2)};
        const QColor shades[2] = {QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.2f), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.2f)};
        for (int h = 0; h < 2; ++h) {
          QPainterPath half;
          half.addRoundedRect(down(halves[h]), 2, 2);
          painter.fillPath(half, shades[h]);
        }
      }
      if (i == selected_)
        painter.fillRect(down(QRectF(x, B.y() + 1, W, B.height() - 2)), selectedGreyBG());
      // Starts 11 px in but keeps the full width, so left-aligned text has room to spare. The 0.5
      // lowers the text by half a pixel.
      const QRectF label(x + 11, B.y() + (B.height() - size.height()) / 2 - 0.5, W, size.height());
      painter.setPen(color);
      painter.setFont(font());
      painter.drawText(down(label), Qt::AlignLeft | Qt::AlignVCenter, segment.label);
    }
    x += W;
    if (i != n - 1) {
      // At a height of 22, m is 12 and the arrow runs through y 14.5, 11 and 7.5, so its tip sits
      // at mid-height, 4 px to the right of the segment's end.
      const double m = B.y() + B.height() / 2 + 1;
      arrows.moveTo(downPoint(x, m + 2.5));
      arrows.lineTo(downPoint(x + 4, m - 1));
      arrows.lineTo(downPoint(x, m - 4.5));
      painter.strokePath(arrows, arrowPen);
    }
  }
}
