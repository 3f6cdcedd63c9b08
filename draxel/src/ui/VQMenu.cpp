/*
 * Builds menus whose items are drawn by widgets of their own. The menu holds colours and state
 * images; each item view finds its menu by walking up its parents and reads them again at every
 * paint. An item and its view point at each other, and setView makes that link. Highlighting is a
 * flag in each view, set on entering or showing, and the menu clears it in the other views.
 * Drawing is worked out with y up and flipped just before painting.
 */
#include "ui/VQMenu.h"

#include "kit/VQGeometry.h"
#include "theme/VQImageAdditions.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

VQMenu::VQMenu(const QString &title, QWidget *parent) : QMenu(title, parent) {
  // Qt does not read the fontconfig aliases the program ships.
  static const bool substituted = [] {
    // The static initialiser runs this once, when the first menu is built, and the substitution
    // then holds for the whole application.
    QFont::insertSubstitution(QStringLiteral("Helvetica Neue"), QStringLiteral("Liberation Sans"));
    return true;
  }();
  Q_UNUSED(substituted);
  // The platform's menus keep 4 points above the first item and below the last.
  setContentsMargins(0, 4, 0, 4);
}

// Plain actions, such as those from separatorItem, fail the cast and are skipped. The sender is
// left alone, so the view just entered keeps its highlight.
void VQMenu::clearHighlights(QObject *sender) {
  for (QAction *action : actions())
    if (auto *item = qobject_cast<VQMenuItem *>(action); item && item->view() && item->view() != sender)
      item->view()->clearHighlight();
}

void VQMenu::paintEvent(QPaintEvent *event) {
  QMenu::paintEvent(event);
  if (!bgColor.isValid())
    return;
  // The first and last item views reach into the margins: their backgrounds
  // are painted here, where the views themselves cannot draw.
  QPainter painter(this);
  for (QAction *action : actions()) {
    auto *item = qobject_cast<VQMenuItem *>(action);
    VQMenuItemView *view = item ? item->view() : nullptr;
    if (!view || !view->isVisible())
      continue;
    // For a first item 22 high the rectangle runs from 0 to 26 with y up, which is -4 to 22 with y
    // down: the extra 4 land in the margin above the view.
    const QRectF inView = VQGeometry::flippedRect(view->backgroundRect(), view->height());
    painter.fillRect(inView.translated(view->pos()), bgColor);
  }
}

VQMenuItem::VQMenuItem(const QString &title, QObject *parent) : QWidgetAction(parent) { setText(title); }

VQMenuItem *VQMenuItem::itemWithTitle(const QString &title, const QKeySequence &keyEquivalent, const QFont &,
                                      QObject *parent) {
  auto *item = new VQMenuItem(title, parent);
  item->setShortcut(keyEquivalent);
  return item;
}

QAction *VQMenuItem::separatorItem(QObject *parent) {
  auto *separator = new QAction(parent);
  separator->setSeparator(true);
  return separator;
}

// The view reads its title, state and flags through this back pointer, so a view that was never
// passed here draws no title. setDefaultWidget hands ownership of the view to the action.
void VQMenuItem::setView(VQMenuItemView *view) {
  view_ = view;
  if (view)
    view->item_ = this;
  setDefaultWidget(view);
}

void VQImageView::setImage(const VQImage &image) {
  image_ = image;
  update();
}

void VQImageView::setDarkBackground(bool dark) {
  dark_ = dark;
  update();
}

void VQImageView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  VQAdditions::drawInRect(image_, painter, QRectF(rect()), dark_ ? QColor(Qt::white) : QColor(Qt::black));
}

VQMenuItemView::VQMenuItemView(const QRect &frame, QWidget *parent) : QWidget(parent) {
  setGeometry(frame);
  // The minimum size is what makes the menu's layout give the item at least this much room.
  setMinimumSize(frame.size());
  imageView_ = new VQImageView(this);
  imageView_->setGeometry(QRect(QPoint(0, 0), frame.size()));
  // Without this the image view would take the mouse events over its area, and a release there
  // would not reach this view's handler.
  imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setMouseTracking(true);
}

// Gives nullptr while the view is not inside a VQMenu, so each caller has to check the result.
VQMenu *VQMenuItemView::menu() const {
  for (QWidget *up = parentWidget(); up; up = up->parentWidget())
    if (auto *found = qobject_cast<VQMenu *>(up))
      return found;
  return nullptr;
}

void VQMenuItemView::setImageView(VQImageView *view) {
  imageView_ = view;
  if (view)
    view->setParent(this);
}

void VQMenuItemView::clearHighlight() {
  if (!mouseOver_)
    return;
  mouseOver_ = false;
  update();
}

// A menu can open with this item already active, in which case no enter event need follow; the
// highlight is taken from the menu's active action instead.
void VQMenuItemView::showEvent(QShowEvent *event) {
  VQMenu *owner = menu();
  if (owner && item_ && owner->activeAction() == item_)
    mouseOver_ = true;
  QWidget::showEvent(event);
}

void VQMenuItemView::enterEvent(QEnterEvent *event) {
  mouseOver_ = true;
  update();
  if (VQMenu *owner = menu())
    owner->clearHighlights(this);
  QWidget::enterEvent(event);
}

void VQMenuItemView::leaveEvent(QEvent *event) {
  clearHighlight();
  QWidget::leaveEvent(event);
}

void VQMenuItemView::mouseReleaseEvent(QMouseEvent *) {
  // Closing the menu can run code that deletes the item. The guarded local copy turns null in that
  // case, and it does not depend on this view still being there. The menu is closed first so that
  // the action runs with it out of the way.
  QPointer<VQMenuItem> item = item_;
  if (VQMenu *owner = menu())
    owner->close();
  if (item)
    item->trigger();
}

QRectF VQMenuItemView::backgroundRect() const {
  QRectF bounds(0, 0, width(), height());
  VQMenu *owner = menu();
  if (!owner || !item_)
    return bounds;
  const QList<QAction *> actions = owner->actions();
  const int index = int(actions.indexOf(item_));
  const bool first = index == 0, last = index == actions.size() - 1;
  if (!first && !last)
    return bounds;
  // With y up, added height grows past the top edge, into the margin above the first item. The
  // last item is moved down by the same 4 to reach the margin below: a view 22 high gives 0 to 26
  // for the first item and -4 to 22 for the last.
  bounds.setHeight(bounds.height() + 4);
  if (last)
    bounds.translate(0, -4);
  return bounds;
}

void VQMenuItemView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const double H = height();
  const auto down = [H](const QRectF &r) { return VQGeometry::flippedRect(r, H); };
  const QRectF r(0, 0, width(), H); // y up
  VQMenu *owner = menu();
  const QColor bg = owner ? owner->bgColor : QColor();
  const bool subHeading = item_ && item_->subHeading();
  const bool multiState = item_ && item_->multiState();

  if (item_ && item_->isSeparator()) {
    painter.fillRect(rect(), bg);
    // In a view 22 high the line lies at 10 to 10.5 with y up, which is 11.5 to 12 from the top.
    painter.fillRect(down(QRectF(r.x(), r.y() + r.height() / 2 - 1, r.width(), 0.5)), Qt::black);
    return;
  }
  if (owner && item_) {
    const QRectF background = backgroundRect();
    if (background != r) {
      painter.setClipRect(down(background));
      painter.fillRect(down(background), bg);
    }
  }

  bool darkImage = false;
  // A sub-heading takes the plain branch even under the pointer, so it gets no highlight bar.
  if (mouseOver_ && !subHeading) {
    painter.fillRect(rect(), QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    if (r.height() > 1) {
      const double a = 0.16; // the control tint is blue
      // The sheen fades from one unit below the top edge to one unit above the bottom; at height
      // 22 that is from y 1 to y 21 on screen.
      QLinearGradient sheen(down(QRectF(r.x(), r.y() + r.height() - 1, 0, 0)).topLeft(),
                            down(QRectF(r.x(), r.y() + 1, 0, 0)).topLeft());
      sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(a)));
      sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
      painter.fillRect(rect(), sheen);
      painter.fillRect(down(QRectF(r.x(), r.y() + r.height() - 1, r.width(), 1)), QColor::fromRgbF(1, 1, 1, 0.1f));
    }
    titleColor_ = owner ? owner->selectedTextColor : QColor();
    darkImage = true;
  } else {
    painter.fillRect(rect(), bg);
    titleColor_ = owner ? (mouseOver_ ? owner->selectedTextColor : owner->textColor) : QColor();
    darkImage = mouseOver_;
  }

  // The indent follows the item's own on-image, not the menu's. Without one it is 16, so the title
  // starts at 28; a sub-heading loses 12 and starts at 16.
  double indent = item_ && !item_->onStateImage.isNull() ? std::trunc(item_->onStateImage.size().width()) : 16;
  QFont font = owner ? owner->font() : this->font();
  // This has to come after the highlight branch, since it replaces the colour chosen there.
  if (item_ && !item_->isEnabled() && owner)
    titleColor_ = owner->disabledColor;
  if (subHeading) {
    if (owner)
      titleColor_ = owner->disabledColor;
    // A QFont is sized either in points or in pixels, and the unused measure reads -1. The new
    // font takes over whichever one the menu's font has.
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : -1;
    const int pixels = font.pixelSize();
    font = QFont(QStringLiteral("Helvetica Neue"));
    if (size > 0)
      font.setPointSizeF(size);
    else
      font.setPixelSize(pixels);
    font.setItalic(true);
    indent -= 12;
  }
  const QString title = item_ ? item_->text() : QString();
  const QSizeF titleSize = QFontMetricsF(font).size(Qt::TextSingleLine, title);
  titleX_ = r.x() + indent + 12;
  painter.setFont(font);
  painter.setPen(titleColor_);
  painter.drawText(down(QRectF(QPointF(titleX_, r.y() + 2), titleSize)), Qt::AlignLeft | Qt::AlignTop, title);

  if (item_ && imageView_) {
    // The on and mixed images come from the menu. The off image comes from the menu only for a
    // multi-state item, otherwise from the item itself. Another state value leaves the last image
    // in place.
    const int state = item_->state();
    if (state == 1 && owner)
      imageView_->setImage(owner->onStateImage);
    else if (state == 0)
      imageView_->setImage(multiState && owner ? owner->offStateImage : item_->offStateImage);
    else if (state == -1 && owner)
      imageView_->setImage(owner->mixedStateImage);
    if (!imageView_->image().isNull())
      imageView_->setGeometry(
          down(QRectF(QPointF(r.x() + 4, r.y() + 4), imageView_->image().size())).toRect());
    imageView_->setDarkBackground(darkImage);
  }

  if (item_ && item_->menu()) {
    // In a view of 200 by 22 the corners are (190, 18), (196, 11) and (190, 4) from the top left,
    // a triangle pointing right.
    QPainterPath arrow(down(QRectF(r.x() + r.width() - 10, r.y() + 4, 0, 0)).topLeft());
    arrow.lineTo(down(QRectF(r.x() + r.width() - 4, r.y() + r.height() / 2, 0, 0)).topLeft());
    arrow.lineTo(down(QRectF(r.x() + r.width() - 10, r.y() + r.height() - 4, 0, 0)).topLeft());
    arrow.closeSubpath();
    painter.fillPath(arrow, QColor(Qt::lightGray));
  }
}
