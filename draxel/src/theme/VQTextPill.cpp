/*
 * Sizes, colours and paints the capsule, as a widget or straight into a list cell. setIndex stores
 * text, level and size flag first, because the colour, font and frame steps after it read them.
 * paintInCell runs the same steps on one shared pill and paints with its colour, font and size.
 */
#include "theme/VQTextPill.h"

#include "kit/VQGeometry.h"
#include "theme/VQColorAdditions.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

VQTextPill::VQTextPill(QWidget *parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
}

void VQTextPill::setIndex(const QString &index, const QString &level, const QString &name, bool large) {
  setText(index);
  level_ = level;
  large_ = large;
  _setBGColor();
  _setFont();
  _setRect();
  setToolTip(QStringLiteral("%1 %2: %3").arg(level, index, name));
  update();
}

void VQTextPill::resize() {
  _setFont();
  _setRect();
}

// A small pill has scale 1. A large one gets 1 per 50 pixels of container width, so 100 pixels
// give 2, and no container gives 0.
double VQTextPill::_calcScale() const {
  if (!large_)
    return 1.0;
  const QWidget *container = parentWidget();
  return container ? container->width() / 50.0 : 0.0;
}

QSizeF VQTextPill::_setFont() {
  QFont font = this->font();
  font.setBold(true);
  // Points are device-independent pixels.
  const double pixels = 11.0 * _calcScale();
  // Converts pixels to points: 11 pixels at 96 DPI are 8.25 points. The lower bound keeps the size
  // above zero, as QFont requires, when the scale is 0.
  font.setPointSizeF(std::max(pixels, 0.01) * 72.0 / logicalDpiY());
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  setPalette(palette);
  setAlignment(Qt::AlignCenter);
  return QFontMetricsF(font).size(Qt::TextSingleLine, text());
}

// The result picks the row of kByLevel in _setBGColor, so both tables must keep the same order and
// length. "Shot" gives 8; an unknown level shares row 0 with the empty one.
int VQTextPill::_levelIndex() const {
  static const char *const kLevels[] = {"",         "show",  "series", "season", "episode",
                                        "act",      "sequence", "scene", "shot",  "story group"};
  const QString lower = level_.toLower();
  for (int i = 0; i < int(std::size(kLevels)); ++i)
    if (lower == QLatin1String(kLevels[i]))
      return i;
  return 0;
}

void VQTextPill::_setBGColor() {
  using namespace VQAdditionsQuestionable;
  struct Tints {
    const QColor &(*disabled)();
    const QColor &(*enabled)();
  };
  static const Tints kByLevel[] = {
      {VQPlaylist30, VQPlaylist50}, {VQBlue30, VQBlue50},     {VQRed30, VQRed50},
      {VQGreen30, VQGreen50},       {VQBlue30, VQBlue50},     {VQOrange30, VQOrange50},
      {VQYellow30, VQYellow50},     {VQViolet30, VQViolet50}, {VQCyan30, VQCyan50},
      {VQOrange30, VQOrange75},
  };
  const Tints &tints = kByLevel[_levelIndex()];
  background_ = isEnabled() ? tints.enabled() : tints.disabled();
  update();
}

void VQTextPill::_setRect() {
  const double s = _calcScale();
  // One character's width is added as padding: "2.3" at scale 1 is (3 + 1) * 8 = 32 wide.
  const double w = (text().size() + 1) * 8 * s;
  const double h = 14 * s;
  const QWidget *container = parentWidget();
  const double containerHeight = container ? container->height() : 0;
  double x, y;
  const QRectF current = VQGeometry::flippedRect(QRectF(geometry()), containerHeight);
  if (!large_) {
    // Keeps the bottom edge and the centre: going from 40 wide to 32 moves x right by 4.
    x = current.x() + std::ceil(float((current.width() - w) / 2));
    y = current.y();
  } else {
    // Centres above the container's lowest 22 pixels. In a 100 by 100 container "2.3" is 64 by 28,
    // so x is 18 and y is (78 - 28) / 2 + 22 = 47 from the bottom.
    const double W = container ? container->width() : 0;
    const double H = (container ? container->height() : 0) - 22;
    x = (W - w) / 2;
    y = (H - h) / 2 + 22;
  }
  setGeometry(VQGeometry::flippedRect(QRectF(x, y, w, h), containerHeight).toRect());
}

void VQTextPill::paintEvent(QPaintEvent *event) {
  {
    // The enclosing block ends this painter before QLabel::paintEvent opens its own, as a widget
    // takes one active painter at a time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(capsule, background_);
  }
  QLabel::paintEvent(event);
}

int VQTextPill::paintInCell(QPainter *painter, const QRect &cell, const QString &index, const QString &level) {
  // One pill gives colour and size to every row; rows are painted, not widgets.
  static VQTextPill *pill = new VQTextPill;
  pill->setIndex(index, level, QString(), false);
  const QSize size = pill->size();
  const QRectF box(cell.x() + 2, cell.y() + (cell.height() - size.height()) / 2.0, size.width(), size.height());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(pill->backgroundColor());
  painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
  painter->setFont(pill->font());
  painter->setPen(Qt::black);
  painter->drawText(box, Qt::AlignCenter, pill->text());
  painter->restore();
  // Adds the 2 pixels left of the pill and 4 after it: a pill 32 wide takes 38.
  return size.width() + 6;
}
