#include "inspector/VQInspectorGroupCtrl.h"

#include "inspector/VQInspectorWidgets.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"

#include <QLabel>
#include <QTableView>
#include <QWidget>

#include <cmath>

namespace {

VQPlatformButton *headerButton(QWidget *parent, const QString &image, int x) {
  return VQMakeImageButton(parent, image, QRect(x, 2, 16, 16));
}

} // namespace

VQInspectorGroupCtrl::VQInspectorGroupCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  headerView_ = row;
  disclosureButton_ = headerButton(row, QStringLiteral("DisclosureOpen"), 4);
  activeButton_ = headerButton(row, QStringLiteral("GroupActive"), 24);
  activeButton_->setButtonType(VQPlatformButton::Toggle);
  titleLabel_ = labelView();
  titleLabel_->setGeometry(46, 0, 300, 20);
  titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  resetButton_ = headerButton(row, QStringLiteral("ResetTemplate"), 416);
  keyframingButton()->hide();
}

VQParamCtrl *VQInspectorGroupCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  auto *ctrl = new VQInspectorGroupCtrl(parent);
  ctrl->view()->setParent(parent);
  ctrl->view()->show();
  ctrl->configureWithInfo(info);
  return ctrl;
}

void VQInspectorGroupCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  setActive(VQParamBool(info.value(VQParamKey::value), true));
  rows_ = info.value(VQParamKey::rows).toInt();
  columns_ = info.value(VQParamKey::columns).toInt();
  viewDidLoad();
}

void VQInspectorGroupCtrl::setActive(bool active) {
  active_ = active;
  // The button shows "on" while the group is off.
  activeButton_->setState(active ? VQPlatformButton::Off : VQPlatformButton::On);
}

void VQInspectorGroupCtrl::viewDidLoad() {
  const QVariantMap groupInfo = paramInfo_.value(VQParamKey::groupInfo).toMap();
  activeButton_->setVisible(!groupInfo.value(VQParamKey::hideActive).toBool());
  resetButton_->setVisible(!groupInfo.value(VQParamKey::hideReset).toBool());
  const QString name = capitalized(paramName());
  activeButton_->setToolTip(QStringLiteral("Enable/Disable %1").arg(name));
  disclosureButton_->setToolTip(QStringLiteral("Show/Hide %1 Controls").arg(name));
  resetButton_->setToolTip(QStringLiteral("Reset %1").arg(name));
}

void VQInspectorGroupCtrl::addChild(VQParamCtrl *child) {
  if (child)
    children_.append(child);
}

QRectF VQInspectorGroupCtrl::integralRect(const QRectF &rect) const {
  const double scale = view() ? view()->devicePixelRatioF() : 1.0;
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
  return Vertical;
}
