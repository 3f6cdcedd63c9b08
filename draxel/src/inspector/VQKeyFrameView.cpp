/*
 * Lays out, draws and drives a small keyframe control that lives inside a placeholder widget of a
 * row. addToView records the resting frame and makes the placeholder the parent; setCtrlSize then
 * moves and resizes that parent, and the view fills it from its origin. Enter and leave events
 * call expand and shrink, which switch size, arrows and tracking rectangle together. Clicks and
 * menu choices pass through setInterpolation before keyFrameHandler runs, while the arrows just
 * call their own handlers.
 */
#include "inspector/VQKeyFrameView.h"

#include "inspector/VQInspectorWidgets.h"
#include "theme/VQImage.h"
#include "ui/VQButtons.h"
#include "ui/VQMenu.h"

#include <QAction>
#include <QEnterEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int collapsedWidth = 20;
constexpr int expandedWidth = 40;
constexpr int rowHeight = 20;

// The tag is the VQInterpolation value that a choice sets. The image names recur in
// setInterpolation, so a renamed icon has to change in both places.
struct MenuEntry {
  const char *title;
  const char *image;
  int tag;
};
constexpr MenuEntry menuEntries[] = {
    {"No Animation", "KFIconAnimSmallAlt2-N", VQNoAnimation},
    {"No Keyframe", "KFIconLinear-NAlt", VQNoKeyFrame},
    {"Linear", "KFIconLinear-N", VQLinearKeyFrame},
    {"Smooth", "KFIconSmooth-N", VQSmoothKeyFrame},
};

// The part of the widget's rectangle that its ancestors leave in sight (a
// row cut by the pane's scroll view or by its own bounds), in its coordinates.
QRect unclippedRect(const QWidget *widget) {
  QRect shown = widget->rect();
  QPoint origin;
  // origin grows into the widget's position within each ancestor, and the ancestor's rectangle is
  // moved back by it. A row at y -5 in its pane gives origin (0, -5), so the pane's top lands at 5
  // and the row's first five lines drop out.
  for (const QWidget *child = widget; !child->isWindow() && child->parentWidget(); child = child->parentWidget()) {
    origin += child->pos();
    shown &= child->parentWidget()->rect().translated(-origin);
  }
  return shown;
}

VQPlatformButton *makeArrow(QWidget *parent, const QString &image, const QByteArray &action, QObject *target) {
  VQPlatformButton *button = VQMakeImageButton(parent, image);
  button->setTarget(target);
  // The action is plain text that matches a slot's name, so the compiler won't notice when a
  // renamed slot leaves it behind.
  button->setAction(action);
  return button;
}

} // namespace

VQKeyFrameView::VQKeyFrameView(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  smallFrame_ = QRect(0, 0, collapsedWidth, rowHeight);
  largeFrame_ = QRect(0, 0, expandedWidth, rowHeight);
  expandedView_ = new QWidget(this);
  expandedView_->setGeometry(largeFrame_);
  // A child of the view and not of expandedView_, so hiding expandedView_ doesn't hide this arrow;
  // setExpandedAlpha, expand and shrink handle it separately. The right arrow simply follows
  // expandedView_.
  prevArrowButton_ = makeArrow(this, QStringLiteral("KFArrowLeftTemplate"), "previousKeyPressed", this);
  prevArrowButton_->setGeometry(0, 4, 10, 12);
  nextArrowButton_ = makeArrow(expandedView_, QStringLiteral("KFArrowRightTemplate"), "nextKeyPressed", this);
  nextArrowButton_->setGeometry(30, 4, 10, 12);
  // Created after expandedView_, so it stacks above that view, which spans the full 40 points.
  keyFramePopUp_ = new VQClickHoldButton(this);
  keyFramePopUp_->resize(16, 16);
  keyFramePopUp_->awakeFromNib();
  keyFramePopUp_->setTarget(this);
  keyFramePopUp_->setAction("keyFrameChanged");
  keyFramePopUp_->setFocusPolicy(Qt::NoFocus);
  // setInterpolation walks the menu's actions, so the menu has to exist before a mode is set.
  keyFramePopUp_->setMenu(keyframeTypeMenu());
}

void VQKeyFrameView::addToView(QWidget *placeholder) {
  if (!placeholder)
    return;
  if (QWidget *parent = placeholder->parentWidget()) {
    // Leaving and rejoining the parent makes the placeholder the last of its siblings. setParent
    // also hides it, hence the show() further down.
    placeholder->setParent(nullptr);
    placeholder->setParent(parent);
  }
  placeholder->raise();
  const QRect frame = placeholder->geometry();
  // A placeholder lower than 20 points counts as 20, so it isn't shifted up: height 16 gives
  // offset 0, height 30 gives 5.
  const int height = std::max(frame.height(), rowHeight);
  placeholder->setGeometry(frame.x() + int(std::floor((frame.width() - 20) / 2.0)),
                           frame.y() + int(std::floor((height - 20) / 2.0)), 20, 20);
  placeholder->show();
  // Stored before initGeometry, because setCtrlSize centres on it.
  restFrame_ = placeholder->geometry();
  // From here on the placeholder owns the view and deletes it along with itself.
  setParent(placeholder);
  initGeometry();
  show();
}

void VQKeyFrameView::initGeometry() {
  prevArrowButton_->setEnabled(true);
  nextArrowButton_->setEnabled(true);
  setInterpolation(0);
  setExpandedAlpha(0);
  trackingRect_ = QRect(QPoint(0, 0), smallFrame_.size()).adjusted(-4, -4, 4, 4);
  setCtrlSize(1);
}

void VQKeyFrameView::highlightBG(bool animated) {
  if (animatedBG_ == animated)
    return;
  animatedBG_ = animated;
  update();
}

// Size 1 is collapsed, any other value expanded. With a resting frame at x 100 and 20 wide,
// expanding starts at 100 + (20 - 40) / 2 = 90, and collapsing returns to 100.
void VQKeyFrameView::setCtrlSize(unsigned size) {
  ctrlSize_ = size;
  const int width = size == 1 ? collapsedWidth : expandedWidth;
  if (QWidget *holder = parentWidget()) {
    // Centred on where it rests, so widening and narrowing never drift.
    const QRect rest = restFrame_.isValid() ? restFrame_ : holder->geometry();
    QRect frame(rest.x() + int(std::floor((rest.width() - width) / 2.0)),
                rest.y() + int(std::floor((rest.height() - rowHeight) / 2.0)), width, rowHeight);
    // Widened at the edge of its row or of the pane, it moves inward so the
    // arrows stay in sight.
    if (QWidget *row = holder->parentWidget(); row && size != 1) {
      const QRect shown = unclippedRect(row);
      // Without this test clamp could get a lower bound above its upper one, which is undefined.
      // right() is the last column, hence the + 1: with columns 0 to 199 in sight, x stops at 160.
      if (shown.width() >= width)
        frame.moveLeft(std::clamp(frame.x(), shown.left(), shown.right() + 1 - width));
    }
    holder->setGeometry(frame);
  }
  setGeometry(0, 0, width, rowHeight);
  centrePopUp(size == 1 ? smallFrame_ : QRect(largeFrame_));
  update();
}

// The 16-point button lands at x 2 in the small frame and x 12 in the large one, between the
// arrows that end at 10 and start at 30.
void VQKeyFrameView::centrePopUp(const QRect &frame) {
  const QSize size = keyFramePopUp_->size();
  keyFramePopUp_->move(frame.x() + int(std::floor((frame.width() - size.width()) / 2.0)),
                       frame.y() + int(std::floor((frame.height() - size.height()) / 2.0)));
}

// Returns true only if the tracking rectangle changed, so a second call in a row gives false;
// shrink does the same.
bool VQKeyFrameView::expand() {
  setExpandedAlpha(1);
  setCtrlSize(2);
  prevArrowButton_->show();
  prevArrowButton_->raise();
  const QRect rect = largeFrame_.adjusted(-2, -8, 2, 8);
  if (rect == trackingRect_)
    return false;
  trackingRect_ = rect;
  return true;
}

bool VQKeyFrameView::shrink() {
  setExpandedAlpha(0);
  setCtrlSize(1);
  prevArrowButton_->hide();
  const QRect rect = QRect(QPoint(0, 0), smallFrame_.size()).adjusted(-4, -4, 4, 4);
  if (rect == trackingRect_)
    return false;
  trackingRect_ = rect;
  return true;
}

// The fades take no time: the expanded part is shown or hidden at once.
void VQKeyFrameView::setExpandedAlpha(double alpha) {
  expandedAlpha_ = alpha;
  expandedView_->setVisible(alpha > 0);
  if (alpha <= 0)
    prevArrowButton_->hide();
}

void VQKeyFrameView::mouseEntered() { expand(); }
void VQKeyFrameView::mouseExited() { shrink(); }
void VQKeyFrameView::enterEvent(QEnterEvent *) { mouseEntered(); }
void VQKeyFrameView::leaveEvent(QEvent *) { mouseExited(); }

void VQKeyFrameView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QString name = ctrlSize_ == 1 ? (animatedBG_ ? QStringLiteral("KeyFrameBG-Small-N") : QStringLiteral("KeyFrameBG-Small-D"))
                                      : QStringLiteral("KeyFrameBG-Large");
  const VQImage image = VQImage::imageNamed(name);
  const QRectF frame = ctrlSize_ == 1 ? QRectF(smallFrame_) : QRectF(largeFrame_);
  if (!image.isNull()) {
    image.draw(painter, frame);
    return;
  }
  // Without the theme's images: a rounded box, brighter when animated.
  painter.setPen(Qt::NoPen);
  painter.setBrush(animatedBG_ ? QColor(72, 72, 72) : QColor(40, 40, 40));
  painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void VQKeyFrameView::setInterpolation(int mode) {
  interpolationMode_ = mode;
  // Every refresh sets the mode again; redraw only what changed.
  const std::pair<int, bool> shown{mode, keyFramePopUp_->isEnabled()};
  if (shownMode_ == shown)
    return;
  shownMode_ = shown;
  // setChecked emits toggled and not triggered, so this doesn't loop back into
  // interpolationChanged.
  for (QAction *action : menu_->actions())
    action->setChecked(action->data().toInt() == mode);
  interpolationMode_ = mode;
  keyFramePopUp_->setToolTip(keyFramePopUp_->isEnabled() ? toolTipForInterpolation(mode) : QString());
  const char *icon = mode == VQSmoothKeyFrame ? "KFIconSmooth-N"
                     : mode == VQLinearKeyFrame ? "KFIconLinear-N"
                     : mode == VQNoKeyFrame     ? "KFIconLinear-NAlt"
                                                : "KFIconAnimSmallAlt2-N";
  keyFramePopUp_->setImage(VQImage::imageNamed(QString::fromLatin1(icon)));
}

QString VQKeyFrameView::toolTipForInterpolation(int mode) const {
  switch (mode) {
  case VQNoAnimation:
    return QStringLiteral("No Animation \nClick to add keyframe \nHold for menu");
  case VQNoKeyFrame:
    return QStringLiteral("No Keyframe \nClick to add keyframe \nHold for menu");
  case VQLinearKeyFrame:
    return QStringLiteral("Linear Keyframe \nClick to toggle interpolation \nHold for menu");
  case VQSmoothKeyFrame:
    return QStringLiteral("Smooth Keyframe \nClick to toggle interpolation \nHold for menu");
  default:
    return QString();
  }
}

VQMenu *VQKeyFrameView::keyframeTypeMenu() {
  if (menu_)
    return menu_;
  menu_ = new VQMenu(QStringLiteral("Keyframe"), this);
  for (const MenuEntry &entry : menuEntries) {
    QAction *action = menu_->addAction(QString::fromLatin1(entry.title));
    action->setData(entry.tag);
    action->setCheckable(true);
    const VQImage image = VQImage::imageNamed(QString::fromLatin1(entry.image));
    if (!image.isNull())
      action->setIcon(QIcon(QPixmap::fromImage(image.toImage(QSize(16, 16)))));
    connect(action, &QAction::triggered, this, [this, action] { interpolationChanged(action); });
  }
  return menu_;
}

QString VQKeyFrameView::stringForCurveType(int type) {
  static const char *names[] = {"None", "Linear", "Smooth", "Smoother"};
  // VQNoAnimation is -99 and so gives a null string; 3 has a name although the menu offers no such
  // mode.
  return type >= 0 && type <= 3 ? QString::fromLatin1(names[type]) : QString();
}

QString VQKeyFrameView::interpolationStr() const { return stringForCurveType(interpolationMode_); }

void VQKeyFrameView::keyFrameChanged(QObject *) {
  // A plain click: add a linear keyframe, or toggle linear and smooth.
  setInterpolation(interpolationMode_ == VQLinearKeyFrame ? VQSmoothKeyFrame : VQLinearKeyFrame);
  // The new mode is already stored, so the handler can read it through interpolation().
  if (keyFrameHandler)
    keyFrameHandler();
}

void VQKeyFrameView::interpolationChanged(QObject *sender) {
  auto *item = qobject_cast<QAction *>(sender);
  if (!item)
    return;
  setInterpolation(item->data().toInt());
  if (keyFrameHandler)
    keyFrameHandler();
}

void VQKeyFrameView::previousKeyPressed(QObject *) {
  if (previousKeyHandler)
    previousKeyHandler();
}

void VQKeyFrameView::nextKeyPressed(QObject *) {
  if (nextKeyHandler)
    nextKeyHandler();
}
