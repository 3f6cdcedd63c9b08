/*
 * Paints the plain widgets of a timeline tab: flat backgrounds, dashed ruler lines and the
 * overlays drawn over them. They hold no timeline logic; whoever owns them sets geometry and
 * fields such as color or edgeType, and the next paint picks those up. The canvas instead asks its
 * markerPositions callback for line positions while it repaints. The overlays share one helper
 * that lets mouse presses fall through and refuses focus.
 */
#include "timeline_editor/VQTimelineSmallViews.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
void passMouseThrough(QWidget *view) {
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  view->setFocusPolicy(Qt::NoFocus);
}
} // namespace

VQTimelineContainerView::VQTimelineContainerView(QWidget *parent) : QWidget(parent) {
  // The paint handler must cover the whole dirty rectangle, since Qt no longer erases it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void VQTimelineContainerView::paintEvent(QPaintEvent *event) {
  QPainter(this).fillRect(event->rect(), VQStyleSheet::fetchNSColor(QStringLiteral("bgLower")));
}

VQTimelineCanvasView::VQTimelineCanvasView(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  backgroundColor = VQStyleSheet::fetchNSColor(QStringLiteral("bgLower"));
  dashedLineColor = VQStyleSheet::fetchNSColor(QStringLiteral("labelTextDisabled"));
}

void VQTimelineCanvasView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  painter.fillRect(dirty, backgroundColor);
  if (!markerPositions || lineWidth <= 0)
    return;
  QPen pen(dashedLineColor, lineWidth);
  // Qt measures dashes in pen widths, so dividing by lineWidth keeps dashes and gaps 2 pixels
  // long: a width of 4 gives 0.5, and 0.5 x 4 is 2. The early return above keeps the divisor above
  // zero.
  pen.setDashPattern({2 / lineWidth, 2 / lineWidth});
  painter.setPen(pen);
  for (double x : markerPositions(QRectF(dirty)))
    if (rectForLineAt(x).intersects(QRectF(dirty)))
      painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
}

VQBoxSelectionView::VQBoxSelectionView(QWidget *parent) : QWidget(parent) { passMouseThrough(this); }

void VQBoxSelectionView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Half a pixel in on all sides, so the one-pixel outline stays inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.fillRect(r, QColor::fromRgbF(0.55f, 0.55f, 0.55f, 0.55f));
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(r);
}

VQPlayheadView::VQPlayheadView(QWidget *parent) : QWidget(parent), color(VQAdditionsQuestionable::VQPlayHeadColor()) {
  passMouseThrough(this);
}

void VQPlayheadView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // At width 7, 3.5 rounds to 4: the halo fills columns 2 to 4 and the line column 3, the middle
  // one.
  const int c = int(std::lround(width() / 2.0));
  QColor faded = color;
  faded.setAlphaF(0);
  QLinearGradient fg(0, 0, 0, height());
  fg.setColorAt(0, color);
  fg.setColorAt(0.65, color);
  fg.setColorAt(1, faded);
  QColor halo = VQAdditionsQuestionable::VQPlayHeadBGColor();
  halo.setAlphaF(0.25f);
  QColor haloFaded = halo;
  haloFaded.setAlphaF(0);
  QLinearGradient bg(0, 0, 0, height());
  bg.setColorAt(0, halo);
  bg.setColorAt(0.65, halo);
  bg.setColorAt(1, haloFaded);
  painter.fillRect(QRectF(c - 2, 0, 3, height()), bg);
  painter.fillRect(QRectF(c - 1, 0, 1, height()), fg);
}

VQMarkerLineView::VQMarkerLineView(QWidget *parent) : QWidget(parent), color(VQAdditionsQuestionable::VQMarkerLineOverlayColor()) {
  passMouseThrough(this);
}

void VQMarkerLineView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), color);
  const int x = edgeType == 1 ? int(std::lround(double(width()))) - 1 : 0;
  painter.fillRect(QRect(x, 0, 1, height()), VQAdditionsQuestionable::VQMarkerLineOverlayEdgeColor());
}

VQRazorView::VQRazorView(QWidget *parent) : QWidget(parent) { passMouseThrough(this); }

void VQRazorView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::red, 2));
  // A pen 2 wide centred on x = 1 fills columns 0 and 1.
  painter.drawLine(QPointF(1, 0), QPointF(1, height()));
}
