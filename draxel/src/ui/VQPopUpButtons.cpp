// Pop-up buttons.

#include "ui/VQPopUpButtons.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQImageAdditions.h"
#include "theme/VQStyleSheet.h"
#include "ui/VQButtons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

using namespace VQAdditionsQuestionable;

namespace {
VQImage triangleImage() { return VQImage::imageNamed(QStringLiteral("PopUpTriangles-A")); }
} // namespace

// ---- cell ----

void VQPopUpButtonCell::awakeFromNib(VQPopUpButton *button) {
  // With no colour name set, the text is two-thirds grey, 170 of 255 in each channel.
  const QColor color = ssTextColorName.isEmpty() ? QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3)
                                                 : VQStyleSheet::fetchNSColor(ssTextColorName);
  assignTextColor(button, color);
}

void VQPopUpButtonCell::assignTextColor(VQPopUpButton *button, const QColor &color) { button->setItemTextColor(color); }

bool VQPopUpButtonCell::drawBorderAndBackground(QPainter &painter, const QRectF &frame) const {
  // All three parts are needed. False tells the button's paintEvent that nothing was drawn, and it
  // falls back on the normal push button look.
  if (startCap.isNull() || centerFill.isNull() || endCap.isNull())
    return false;
  VQAdditions::drawThreePartImage(painter, frame, startCap, centerFill, endCap);
  drawTriangles(painter, frame);
  return true;
}

void VQPopUpButtonCell::drawTriangles(QPainter &painter, const QRectF &frame) const {
  if (triangles.isNull())
    return;
  const QSizeF size = triangles.size();
  // Leaves 5 at the right: an image 9 wide in a frame 100 wide starts at 86. The position is
  // counted from 0, not from frame.x(), so the frame is expected to start at the left edge.
  triangles.draw(painter, QRectF(QPointF(frame.width() - size.width() - 5, 0), size));
}

// ---- base ----

VQPopUpButton::VQPopUpButton(QWidget *parent) : QPushButton(parent) {}

void VQPopUpButton::setPopUpMenu(VQMenu *menu) {
  menu_ = menu;
  // The first item becomes the default only if nothing is selected and the menu already has items,
  // so fill the menu before passing it in.
  if (menu && selected_ < 0 && !menu->actions().isEmpty())
    selected_ = 0;
  if (menu)
    connect(menu, &QMenu::triggered, this, [this](QAction *action) {
      // A pull-down menu keeps its selection when an item is chosen. An action from a submenu is
      // not in this list, so its index is -1 and selectItemAtIndex ignores it.
      if (!pullsDown_)
        selectItemAtIndex(int(menu_->actions().indexOf(action)));
    });
  // The colour may have been set before there was a menu; this applies it to the new one.
  setItemTextColor(itemTextColor_);
  update();
}

void VQPopUpButton::selectItemAtIndex(int index) {
  if (!menu_ || index < 0 || index >= menu_->actions().size())
    return;
  selected_ = index;
  update();
}

QString VQPopUpButton::titleOfSelectedItem() const {
  // The range is checked again here because the menu may have lost items since the selection was
  // made.
  if (!menu_ || selected_ < 0 || selected_ >= menu_->actions().size())
    return QString();
  return menu_->actions().at(selected_)->text();
}

// Items are shown in one plain colour.
void VQPopUpButton::setItemTextColor(const QColor &color) {
  // Stored before the early return, so that a colour given without a menu is kept for
  // setPopUpMenu.
  itemTextColor_ = color;
  if (!menu_ || !color.isValid())
    return;
  QPalette p = menu_->palette();
  p.setColor(QPalette::Text, color);
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::ButtonText, color);
  menu_->setPalette(p);
}

// Takes ownership of the cell and wakes it at once, which replaces an item colour set earlier with
// the cell's. A null cell brings back the plain push button.
void VQPopUpButton::setCell(std::unique_ptr<VQPopUpButtonCell> cell) {
  cell_ = std::move(cell);
  if (cell_)
    cell_->awakeFromNib(this);
  update();
}

void VQPopUpButton::mousePressEvent(QMouseEvent *event) {
  // The base class is not called, so a press does not put the button in its down state; it opens
  // the menu at the pointer.
  if (menu_)
    menu_->popup(event->globalPosition().toPoint());
  event->accept();
}

void VQPopUpButton::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  if (cell_ && cell_->drawBorderAndBackground(painter, QRectF(rect()))) {
    painter.setPen(itemTextColor_.isValid() ? itemTextColor_ : palette().color(QPalette::ButtonText));
    painter.drawText(rect().adjusted(10, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, titleOfSelectedItem());
    return;
  }
  // The base class opens its own painter on this widget, so this one has to end first.
  painter.end();
  // setText does nothing when the text is unchanged, so calling it while painting does not lead to
  // endless repaints.
  setText(titleOfSelectedItem());
  QPushButton::paintEvent(event);
}

// ---- dark ----

void VQDarkPopUpButton::awakeFromNib() { triangles_ = triangleImage(); }

QRectF VQDarkPopUpButton::textRect() const {
  // The text area ends where triangleRect begins: for a button 100 wide and an image 9 wide, both
  // are at 81.
  return QRectF(0, 0, width() - (triangles_.size().width() + 10), height());
}

QRectF VQDarkPopUpButton::triangleRect() const {
  const QSizeF size = triangles_.size();
  return QRectF(QPointF(width() - size.width() - 10, 2), size);
}

void VQDarkPopUpButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is 0.5 wide and centred on the outline, so an inset of 0.25 keeps the whole stroke
  // inside the widget.
  const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setPen(QPen(VQTextEditStroke(), 0.5));
  painter.setBrush(VQTextEditBG());
  painter.drawRoundedRect(bounds, 2, 2);
  QFont font = this->font();
  font.setPointSizeF(12);
  painter.setFont(font);
  painter.setPen(normalGrey());
  painter.drawText(textRect().adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, titleOfSelectedItem());
  triangles_.draw(painter, triangleRect());
}

void VQDarkPopUpButton::drawBezel(QPainter &painter, const QRectF &frame, VQImage &triangles) {
  const QRectF field(frame.x(), frame.y() + 2.5, frame.width() - 4, 20);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(field, 2, 2);
  painter.fillPath(path, VQTextEditBG());
  painter.strokePath(path, QPen(VQTextEditStroke(), 1.0));
  painter.restore();
  // The image is passed by reference and loaded when it is null, so a caller that keeps it pays
  // for the lookup once.
  if (triangles.isNull())
    triangles = triangleImage();
  triangles.draw(painter, QRectF(QPointF(frame.width() - triangles.size().width() - 10, 1), triangles.size()));
}

// ---- glossy ----

void VQGlossyPopUpButton::awakeFromNib() {
  showingMenu_ = false;
  // As a pull-down, choosing an item leaves the selection alone, and paintEvent shows the button's
  // own text rather than an item's title.
  setPullsDown(true);
}

void VQGlossyPopUpButton::setPopUpMenu(VQMenu *menu) {
  VQPopUpButton::setPopUpMenu(menu);
  showingMenu_ = false;
  if (!menu)
    return;
  // The pressed look follows the menu's visibility. The mouse handler does not mark the button as
  // down, so these two signals are what switch it.
  connect(menu, &QMenu::aboutToShow, this, [this] {
    showingMenu_ = true;
    update();
  });
  connect(menu, &QMenu::aboutToHide, this, [this] {
    showingMenu_ = false;
    update();
  });
}

void VQGlossyPopUpButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRectF r(rect());
  // Drawn with the origin at the bottom left, like the plain buttons.
  const auto down = [&](const QRectF &up) { return QRectF(up.x(), r.height() - up.y() - up.height(), up.width(), up.height()); };
  VQButton::drawDefaultBorder(painter, r);
  if (showingMenu_)
    VQGlossyButton::drawPressed(painter, r);
  else
    VQGlossyButton::drawNormal(painter, r);
  const QColor tint = showingMenu_ ? pressedGrey() : normalGrey();
  const QString title = text();
  // Cleared first, so that a missing image or title leaves an empty rectangle rather than the one
  // from an earlier paint. Both are kept with y up.
  lastImageRect_ = lastTitleRect_ = QRectF();
  double iw = 0;
  if (!image_.isNull()) {
    const QSizeF size = image_.size();
    iw = size.width();
    // Without a title the image is centred, then moved 6 left, away from the triangles: 16 wide in
    // a button 60 wide, it starts at 16. With a title it starts at 8.
    const double x = title.isEmpty() ? r.x() + (r.width() - iw) / 2 - 6 : r.x() + 8;
    lastImageRect_ = QRectF(QPointF(x, r.y() + (r.height() - size.height()) / 2), size);
    VQAdditions::drawInRect(image_, painter, down(lastImageRect_), tint);
  }
  if (!title.isEmpty()) {
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPointSizeF(12);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(title), metrics.height());
    // After an image 16 wide, which ends at 24, the title starts at 32, a gap of 8.
    const double x = image_.isNull() ? r.x() + 11 : r.x() + iw + 16;
    lastTitleRect_ = QRectF(QPointF(x, r.y() + (r.height() - size.height()) / 2 - 2.5), size);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(down(lastTitleRect_), Qt::AlignLeft | Qt::AlignVCenter, title);
  }
  const VQImage triangles = triangleImage();
  const QSizeF ts = triangles.size();
  triangles.draw(painter, down(QRectF(QPointF(r.x() + r.width() - ts.width() - 8, r.y() + (r.height() - ts.height()) / 2), ts)));
}

// ---- icon ----

void VQIconPopUpButton::paintEvent(QPaintEvent *) {
  if (image_.isNull())
    return;
  QPainter painter(this);
  // The 4 taken from each side turn a button of 24 by 24 into an image area of 16 by 16.
  image_.draw(painter, QRectF(rect()).adjusted(4, 4, -4, -4));
}
