/*
 * Builds one inspector group, a fixed header above a list of child controls, and does its geometry
 * by hand. getSize reports the room the group wants, and applyLayout places the children and sets
 * the group view's frame. Both depend on the open state and on the layout named in paramInfo_. A
 * press on a header button goes through toggleDisclosure, toggleActive or resetPressed, which
 * change the local state first, where there is one, and then tell the delegate through
 * effectChanged.
 */
#include "inspector/VQInspectorGroupCtrl.h"

#include "inspector/VQInspectorDelegate.h"
#include "inspector/VQInspectorWidgets.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QWidget>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcGroup, "velmora.inspector.group")

namespace {
// A 16 pixel button placed at y 2 sits centred in the 20 pixel header, with 2 pixels above and
// below.
VQPlatformButton *headerButton(QWidget *parent, const QString &image, int x) {
  return VQMakeImageButton(parent, image, QRect(x, 2, 16, 16));
}
} // namespace

VQInspectorGroupCtrl::VQInspectorGroupCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *group = makeRow();
  group->setFixedSize(440, headerHeight);
  group->setAttribute(Qt::WA_StyledBackground, false);
  group->setFocusPolicy(Qt::NoFocus);
  headerView_ = new QWidget(group);
  headerView_->setObjectName(QStringLiteral("VQInspectorGroup.header"));
  headerView_->setGeometry(0, 0, 440, headerHeight);
  disclosureButton_ = headerButton(headerView_, QStringLiteral("DisclosureOpen"), 4);
  activeButton_ = headerButton(headerView_, QStringLiteral("GroupActive"), 24);
  titleLabel_ = labelView();
  // The label comes from the base class's row and moves into the header here. Qt hides a widget
  // when its parent changes, so the show() below is needed.
  titleLabel_->setParent(headerView_);
  titleLabel_->setGeometry(46, 0, 300, headerHeight);
  titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titleLabel_->show();
  resetButton_ = headerButton(headerView_, QStringLiteral("ResetTemplate"), 416);
  keyframingButton()->hide();
  connect(disclosureButton_, &QAbstractButton::clicked, this, [this] { toggleDisclosure(); });
  connect(activeButton_, &QAbstractButton::clicked, this, [this] { toggleActive(); });
  connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetPressed(); });
}

// An empty map stops after the base class has seen it, leaving the active state, grid size and
// buttons as they were. A missing row or column count reads as 0.
void VQInspectorGroupCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  setActive(VQParamBool(info.value(VQParamKey::value), false));
  rows_ = info.value(VQParamKey::rows).toInt();
  columns_ = info.value(VQParamKey::columns).toInt();
  viewDidLoad();
}

// Sends no event, so code can set the state without echoing it to the delegate; toggleActive adds
// the event. active_ starts out true, so a first call with true returns before it touches the
// button.
void VQInspectorGroupCtrl::setActive(bool active) {
  if (active == active_)
    return;
  active_ = active;
  // The button shows "on" while the group is off.
  activeButton_->setState(active ? VQPlatformButton::Off : VQPlatformButton::On);
}

// Changes only the flag and the button's look. Resizing and the event belong to toggleDisclosure,
// and a caller that sets the state directly has to trigger a layout itself.
void VQInspectorGroupCtrl::setDisclosureIsOpen(bool open) {
  if (open == disclosureIsOpen_)
    return;
  disclosureIsOpen_ = open;
  // The button shows "on" while the group is closed.
  disclosureButton_->setState(open ? VQPlatformButton::Off : VQPlatformButton::On);
  disclosureButton_->setImage(VQImage::imageNamed(open ? QStringLiteral("DisclosureOpen") : QStringLiteral("DisclosureClosed")));
}

void VQInspectorGroupCtrl::viewDidLoad() {
  // Without groupInfo the buttons keep the visibility they have and get no tool tips. Within it,
  // an absent hideActive or hideReset reads as false, so that button is shown.
  if (!paramInfo_.contains(VQParamKey::groupInfo))
    return;
  const QVariantMap groupInfo = paramInfo_.value(VQParamKey::groupInfo).toMap();
  activeButton_->setVisible(!groupInfo.value(VQParamKey::hideActive).toBool());
  resetButton_->setVisible(!groupInfo.value(VQParamKey::hideReset).toBool());
  const QString name = capitalized(paramName());
  activeButton_->setToolTip(QStringLiteral("Enable/Disable %1").arg(name));
  disclosureButton_->setToolTip(QStringLiteral("Show/Hide %1 Controls").arg(name));
  resetButton_->setToolTip(QStringLiteral("Reset %1").arg(name));
}

// The list holds plain pointers and this class does not delete them. The order of the calls is the
// order in which the children are placed.
void VQInspectorGroupCtrl::addChild(VQParamCtrl *child) {
  if (child)
    children_.append(child);
}

// Flooring the near edges and ceiling the far ones means the result never cuts into the input. At
// scale 2, a span from 0.3 to 10.3 becomes 0 to 10.5. A rectangle without width or height gives a
// null one at the origin.
QRectF VQInspectorGroupCtrl::integralRect(const QRectF &rect) const {
  if (!view() || rect.isEmpty())
    return QRectF();
  const double scale = view()->devicePixelRatioF();
  const double left = std::floor(rect.left() * scale) / scale;
  const double top = std::floor(rect.top() * scale) / scale;
  const double right = std::ceil(rect.right() * scale) / scale;
  const double bottom = std::ceil(rect.bottom() * scale) / scale;
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

VQInspectorGroupCtrl::Layout VQInspectorGroupCtrl::layout() const {
  const QString layout = paramInfo_.value(VQParamKey::layout).toString();
  if (layout == QLatin1String("horizontal"))
    return Horizontal;
  if (layout == QLatin1String("grid"))
    return Grid;
  if (layout == QLatin1String("flow"))
    return Flow;
  // A missing or unknown layout name ends up here as well.
  return Vertical;
}

QSizeF VQInspectorGroupCtrl::headerSize() const {
  return headerView_ ? QSizeF(headerView_->size()) : QSizeF(0, 0);
}

QSize VQInspectorGroupCtrl::getSize() const {
  const QSizeF header = headerSize();
  const double hw = header.width(), hh = header.height();
  // A closed group asks for its header's height only and reports width 0, so it never widens a
  // parent that takes the maximum of its children.
  if (!disclosureIsOpen_)
    return QSize(0, int(hh));
  double width = 0, height = 0;
  switch (layout()) {
  case Vertical:
    width = hw;
    // The 16 is the 8 pixel gap that applyLayout leaves above and below the children. Children 30
    // and 24 high give 20 + 16 + 54 = 90.
    height = hh + 16;
    for (VQParamCtrl *child : children_) {
      width = std::max(width, double(child->getSize().width()));
      height += child->getSize().height();
    }
    break;
  case Grid: {
    double cw = 0, ch = 0;
    for (VQParamCtrl *child : children_) {
      cw = std::max(cw, double(child->getSize().width()));
      ch = std::max(ch, double(child->getSize().height()));
    }
    // Every cell counts as large as the largest child, with a 20 pixel margin on both sides. Two
    // columns and two rows of 100 by 24 cells give 2 * 100 + 40 = 240 wide and 20 + 2 * 32 + 8 =
    // 92 high.
    width = columns_ * cw + 40;
    height = hh + rows_ * (ch + 8) + 8;
    break;
  }
  default: {
    double sum = 0, tallest = 0;
    for (VQParamCtrl *child : children_) {
      sum += child->getSize().width();
      tallest = std::max(tallest, double(child->getSize().height()));
    }
    width = std::max(hw, sum);
    height = hh + 16 + tallest;
  }
  }
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void VQInspectorGroupCtrl::setFrame(const QRectF &frame) {
  QWidget *group = view();
  // The constructor fixed the view's size, so a plain resize would be held to the old limits; the
  // fixed size itself has to be replaced.
  group->setFixedSize(frame.size().toSize());
  group->move(frame.topLeft().toPoint());
}

void VQInspectorGroupCtrl::applyLayout() {
  double y = headerSize().height();
  titleLabel_->setText(title());
  // rect() starts at 0, 0, so this puts the header back at the top left and keeps its size.
  headerView_->setGeometry(headerView_->rect());
  if (!disclosureIsOpen_)
    return;
  if (children_.isEmpty()) {
    qCInfo(lcGroup) << "applyLayout: no children";
    // Collapses the view to nothing. VQInspectorRowsView::reloadData sets its own size and
    // position right after this call, so a top-level group still gets its row.
    setFrame(QRectF());
    return;
  }
  // Nested groups go first, because the placement below reads the view sizes that their own
  // applyLayout sets.
  for (VQParamCtrl *child : children_)
    if (auto *group = qobject_cast<VQInspectorGroupCtrl *>(child))
      group->applyLayout();

  QWidget *groupView = view();
  switch (layout()) {
  case Vertical: {
    // Two passes: the first stacks the children and finds the widest, the second stretches them to
    // the final width, which is unknown until all are measured. Children 30 and 24 high start at
    // 28 and 58, and the group ends at 82 + 8 = 90, as getSize reports.
    y += 8;
    double widest = 0;
    QList<std::pair<QWidget *, QRectF>> placed;
    for (VQParamCtrl *child : children_) {
      QWidget *v = child->view();
      const double h = child->getSize().height();
      // Reparenting hides the widget, so the second pass shows each one again.
      if (v->parentWidget() != groupView)
        v->setParent(groupView);
      const double w = v->width();
      placed.append({v, integralRect(QRectF(0, y, w, h))});
      widest = std::max(widest, w);
      y += h;
    }
    y += 8;
    setFrame(QRectF(0, 0, widest, y));
    // Each child spans the group's width, as the leading and trailing edges tie them.
    for (auto &[v, frame] : placed) {
      v->setGeometry(QRectF(frame.left(), frame.top(), groupView->width(), frame.height()).toRect());
      v->show();
    }
    break;
  }
  case Grid: {
    y += 8;
    double x = 20, rowHeight = 0, widestRow = 0;
    int column = 0;
    for (VQParamCtrl *child : children_) {
      QWidget *v = child->view();
      const double w = child->getSize().width();
      if (v->parentWidget() != groupView)
        v->setParent(groupView);
      const double h = v->height();
      v->setGeometry(integralRect(QRectF(x, y, w, h)).toRect());
      v->show();
      rowHeight = std::max(rowHeight, h);
      x += w;
      // A full row moves on by its height plus 8 and restarts at the left margin. With two
      // columns, widths 100 and 120 sit at x 20 and 120, the row ends at 240, and a height of 24
      // takes y from 28 to 60.
      if (++column == columns_) {
        widestRow = std::max(widestRow, x);
        y += rowHeight + 8;
        column = 0;
        x = 20;
      }
    }
    y += rowHeight;
    setFrame(QRectF(0, 0, widestRow, y));
    break;
  }
  default: {
    double x = 0, rowHeight = 0;
    for (VQParamCtrl *child : children_) {
      QWidget *v = child->view();
      const double w = child->getSize().width();
      const double h = v->height();
      v->setGeometry(integralRect(QRectF(x, y, w, h)).toRect());
      rowHeight = std::max(rowHeight, h);
      x += w;
    }
    y += rowHeight;
    setFrame(QRectF(0, 0, x, y));
  }
  }
}

// Estimates 30 pixels per child while open, so four children give 120, without measuring them.
// setFrame also moves the view to its parent's origin, where it stays until a layout pass places
// it.
void VQInspectorGroupCtrl::adjustSizeForDisclosure() {
  const QSizeF header = headerSize();
  if (disclosureIsOpen_)
    setFrame(QRectF(0, 0, header.width(), 30.0 * children_.size()));
  else
    setFrame(QRectF(0, 0, header.width(), header.height()));
}

void VQInspectorGroupCtrl::sendGroupEvent(const QString &action, const QString &key, bool value) {
  // Without a delegate the state change made by the caller still stands; it just goes unreported.
  if (!delegate())
    return;
  const QVariantMap event{{QStringLiteral("action"), action},
                          {VQParamKey::parentName, paramInfo_.value(VQParamKey::parentName)},
                          {key, value}};
  delegate()->effectChanged(event, this);
}

// The flag flips before the event goes out, so a receiver that asks disclosureIsOpen() during the
// call sees the same value the event carries.
void VQInspectorGroupCtrl::toggleDisclosure() {
  setDisclosureIsOpen(!disclosureIsOpen_);
  adjustSizeForDisclosure();
  sendGroupEvent(QStringLiteral("toggleDisclosure"), QStringLiteral("disclosureIsOpen"), disclosureIsOpen_);
}

void VQInspectorGroupCtrl::toggleActive() {
  setActive(!active_);
  sendGroupEvent(QStringLiteral("activateNode"), QStringLiteral("active"), active_);
}

// Keeps no state of its own: the reset is left to the delegate, and the value is the constant
// true.
void VQInspectorGroupCtrl::resetPressed() { sendGroupEvent(QStringLiteral("resetNode"), QStringLiteral("reset"), true); }
