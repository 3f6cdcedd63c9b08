/*
 * Paints the dark panels and places the backdrop of the dark tab view. The panels get their colour
 * from the palette or from a filled rounded path. The tab view measures its page area in
 * bottom-left coordinates, derives two layer rectangles from it and flips them back to place the
 * layers. That happens once, in awakeFromNib, so the tab view needs its final size and layout
 * before the call.
 */
#include "ui/VQThemedViews.h"

#include "kit/VQGeometry.h"
#include "theme/VQColorAdditions.h"

#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

using namespace VQAdditionsQuestionable;

VQDarkView::VQDarkView(QWidget *parent) : QWidget(parent) { setViewProperties(); }

void VQDarkView::setViewProperties() {
  QPalette p = palette();
  p.setColor(QPalette::Window, VQModalBG());
  setPalette(p);
  // Without this a child widget would not paint its palette's window colour.
  setAutoFillBackground(true);
}

VQDarkRoundedView::VQDarkRoundedView(QWidget *parent) : QWidget(parent) { setViewProperties(); }

void VQDarkRoundedView::setViewProperties() {
  // Leaves the corners outside the rounded path unpainted, so what lies behind shows there.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  update();
}

void VQDarkRoundedView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8.0, 8.0);
  painter.fillPath(path, VQModalBG());
}

void VQDarkRoundedView::resizeEvent(QResizeEvent *event) {
  // Children are clipped to the rounded bounds too.
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8.0, 8.0);
  // A mask does not follow the widget's size, so it is rebuilt on each resize.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
  QWidget::resizeEvent(event);
}

VQBackgroundLayer::VQBackgroundLayer(QWidget *parent, const QColor &background, const QColor &border,
                                     double radius, double borderWidth)
    : QWidget(parent), background_(background), border_(border), radius_(radius), borderWidth_(borderWidth) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VQBackgroundLayer::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so half the border width is taken off each side to keep the
  // stroke inside the widget: 0.25 for a border of 0.5.
  const qreal inset = borderWidth_ / 2;
  const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  QPainterPath path;
  path.addRoundedRect(r, radius_, radius_);
  painter.fillPath(path, background_);
  // A pen of width 0 would still draw a hairline, so a layer without a border skips the stroke.
  if (borderWidth_ > 0 && border_.isValid()) {
    painter.setPen(QPen(border_, borderWidth_));
    painter.drawPath(path);
  }
}

VQDarkTabView::VQDarkTabView(QWidget *parent) : QTabWidget(parent) {}

QRectF VQDarkTabView::contentRect() const {
  const QWidget *pages = findChild<QStackedWidget *>();
  // Falls back to the whole widget when no page stack is found.
  const QRectF r = pages ? QRectF(pages->geometry()) : QRectF(rect());
  return VQGeometry::flippedRect(r, height());
}

void VQDarkTabView::awakeFromNib() {
  const QRectF c = contentRect();
  const QRectF outer(c.x() - 5, c.y() - 20, c.width() + 10, c.height() - 10);
  // Relative to the outer layer, the inner one lies 2 in from each side, 3 above the bottom and 8
  // below the top.
  const QRectF inner(c.x() - 3, c.y() - 17, c.width() + 6, c.height() - 21);
  outer_ = new VQBackgroundLayer(this, VQModalBG(), QColor(), 0, 0);
  inner_ = new VQBackgroundLayer(this, VQDarkTabViewBG(), QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f), 5.0, 0.5);
  outer_->setGeometry(VQGeometry::flippedRect(outer, height()).toRect());
  inner_->setGeometry(VQGeometry::flippedRect(inner, height()).toRect());
  // Under the pages and the bar: inner above outer, both below the rest.
  inner_->lower();
  // lower() sends a widget beneath all its siblings, so the one lowered last ends up at the very
  // bottom.
  outer_->lower();
  // Children added to a parent that is already visible stay hidden until shown.
  outer_->show();
  inner_->show();
}

VQTabButton::VQTabButton(const QString &identifier, QWidget *parent)
    : VQPlatformButton(parent), identifier_(identifier) {
  setObjectName(identifier);
  setGeometry(0, 0, 24, 20);
}
