/*
 * Keeps FX group rows in step with the viewer's on-screen controls and lays out the colour group.
 * The transform and framing constructors register observers; a notification that passes
 * concernsThisDocument reaches a handler, which finds its child by parameter name, and showValue
 * writes the converted components into that child's sliders. Children once found stay cached in
 * QPointer fields until configureWithInfo clears them. The colour group observes nothing; its
 * getSize and applyLayout both start a second row at the fourth child, so that break has to change
 * in both.
 */
#include "inspector/VQEffectGroupCtrls.h"

#include "inspector/VQTextSlider.h"
#include "inspector/VQVectorCtrl.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"
#include "viewer/VQOSC.h"
#include "viewer/VQViewerBase.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

double degreesFromRadians(double radians) { return radians * 180.0 / 3.141592653589793; }
double radiansFromDegrees(double degrees) { return degrees * 3.141592653589793 / 180.0; }

VQParamCtrl *VQOSCFollowingGroupCtrl::findChild(const QString &name) const {
  for (VQParamCtrl *child : children())
    if (child->paramName() == name)
      return child;
  return nullptr;
}

// The field is a cache filled on first use. A QPointer turns null when its child is destroyed, so
// the next call searches again; a failed search leaves it null and is repeated on the next call. A
// cached child is not checked against name again.
VQParamCtrl *VQOSCFollowingGroupCtrl::childNamed(QPointer<VQParamCtrl> &field, const QString &name) const {
  if (!field)
    field = findChild(name);
  return field;
}

// Compares documents rather than viewers, so a control in another viewer of the same document
// still counts. An object that is not a VQOSC, or one without a viewer, leaves sender null.
bool VQOSCFollowingGroupCtrl::concernsThisDocument(const VQNotification &note) const {
  const auto *osc = qobject_cast<const VQOSC *>(note.object);
  QObject *sender = osc && osc->viewer() ? VQDocumentRegistry::documentForWidget(osc->viewer()) : nullptr;
  QObject *mine = view() ? VQDocumentRegistry::documentForWidget(view()) : nullptr;
  return !sender || !mine || sender == mine;
}

// A "degree" unit takes precedence over "scale". With a scale of (1920, 1080), three components
// (0.5, 0.25, 2) show as 960, 270 and 2: the third stays unscaled unless there are four
// components, when the list repeats as x, y, x, y. Scale entries that are absent count as 1. A
// null child or one of another type is ignored.
void VQOSCFollowingGroupCtrl::showValue(VQParamCtrl *child, const VQVector &value, int components) {
  auto *vector = qobject_cast<VQVector4DCtrl *>(child);
  if (!vector)
    return;
  const QVariantMap info = child->paramInfo();
  const bool degrees = info.value(VQParamKey::unit).toString() == QLatin1String("degree");
  const QVariantList scale = info.value(VQParamKey::scale).toList();
  for (int i = 0; i < components; ++i) {
    double v = value.at(i);
    if (degrees)
      v = degreesFromRadians(v);
    else if (components == 4 || i < 2)
      v *= scale.value(i % 2, 1.0).toDouble();
    if (VQTextSliderCtrl *slider = vector->textSlider(i))
      slider->setValue(v);
  }
}

VQTransformFXCtrl::VQTransformFXCtrl(QObject *parent) : VQOSCFollowingGroupCtrl(parent) {
  // Wraps a member handler in the document check, so the handlers themselves do not filter; a
  // direct call to one updates the sliders whatever the document.
  auto center = [this](const QString &name, void (VQTransformFXCtrl::*handler)(const VQNotification &)) {
    VQNotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this, handler](const VQNotification &note) {
      if (concernsThisDocument(note))
        (this->*handler)(note);
    });
  };
  center(VQNTransformOSCTranslationDidChangeNotification, &VQTransformFXCtrl::translationOSCChanged);
  center(VQNTransformOSCRotationDidChangeNotification, &VQTransformFXCtrl::rotationOSCChanged);
  center(VQNTransformOSCScaleDidChangeNotification, &VQTransformFXCtrl::scaleOSCChanged);
}

void VQTransformFXCtrl::configureWithInfo(const QVariantMap &info) {
  VQOSCFollowingGroupCtrl::configureWithInfo(info);
  // Cleared so that the next notification looks the children up by name again; a QPointer alone
  // would keep an old child for as long as it exists.
  translationCtrl_ = rotationCtrl_ = scaleCtrl_ = nullptr;
}

void VQTransformFXCtrl::updateCtrl(VQParamCtrl *child, const VQVector &value) { showValue(child, value, 3); }

void VQTransformFXCtrl::translationOSCChanged(const VQNotification &note) {
  if (VQParamCtrl *child = childNamed(translationCtrl_, QStringLiteral("translation")))
    updateCtrl(child, note.payload.value<VQVector>());
}

void VQTransformFXCtrl::rotationOSCChanged(const VQNotification &note) {
  if (VQParamCtrl *child = childNamed(rotationCtrl_, QStringLiteral("rotation")))
    updateCtrl(child, note.payload.value<VQVector>());
}

void VQTransformFXCtrl::scaleOSCChanged(const VQNotification &note) {
  if (VQParamCtrl *child = childNamed(scaleCtrl_, QStringLiteral("scale")))
    updateCtrl(child, note.payload.value<VQVector>());
}

VQFramingFXCtrl::VQFramingFXCtrl(QObject *parent) : VQOSCFollowingGroupCtrl(parent) {
  VQNotificationCenter::defaultCenter().addObserver(this, VQNFramingOSCDidChangeNotification, nullptr,
                                                    [this](const VQNotification &note) {
                                                      if (concernsThisDocument(note))
                                                        framingOSCChanged(note);
                                                    });
}

void VQFramingFXCtrl::configureWithInfo(const QVariantMap &info) {
  VQOSCFollowingGroupCtrl::configureWithInfo(info);
  cropCtrl_ = nullptr;
}

// Four components, so the third and fourth are scaled by x and y as well.
void VQFramingFXCtrl::updateCtrl(VQParamCtrl *child, const VQVector &value) { showValue(child, value, 4); }

void VQFramingFXCtrl::framingOSCChanged(const VQNotification &note) {
  if (VQParamCtrl *child = childNamed(cropCtrl_, QStringLiteral("crop")))
    updateCtrl(child, note.payload.value<VQVector>());
}

VQColorFXCtrl::VQColorFXCtrl(QObject *parent) : VQInspectorGroupCtrl(parent) {
  contentView_ = new QWidget(view());
  contentView_->setObjectName(QStringLiteral("VQColorFX.content"));
}

// Children 0 to 2 form the first row, the rest the second. Five children of 100 by 80 give rows of
// 300 and 50 + 200 = 250, hence a width of 300 and a height of 160 plus the header.
QSize VQColorFXCtrl::getSize() const {
  double first = 0, firstHeight = 0, second = 0, secondHeight = 0;
  for (int i = 0; i < children().size(); ++i) {
    const QSize size = children()[i]->getSize();
    if (i < 3) {
      first += size.width();
      firstHeight = std::max(firstHeight, double(size.height()));
    } else {
      second += size.width() + (i == 3 ? size.width() / 2.0 : 0);
      secondHeight = std::max(secondHeight, double(size.height()));
    }
  }
  return QSize(int(std::max(first, second)), int(headerSize().height() + firstHeight + secondHeight));
}

void VQColorFXCtrl::applyLayout() {
  const double hh = headerSize().height();
  double x = 0, y = 0, rowHeight = 0, firstRow = 0;
  // Taken before the loop, so views moved into contentView_ below do not shift the indices of this
  // pass. Only direct children count as slots, not widgets nested inside them.
  const QList<QWidget *> holders = contentView_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
  for (int i = 0; i < children().size(); ++i) {
    VQParamCtrl *child = children()[i];
    const double w = child->getSize().width();
    // One slot per child; a child without one gets its own view placed.
    QWidget *v = i < holders.size() ? holders[i] : child->view();
    if (v->parentWidget() != contentView_)
      v->setParent(contentView_);
    const double h = v->height();
    rowHeight = std::max(rowHeight, h);
    // The fourth child starts the second row, indented by half its own width: with widths of 100
    // it lands at x = 50 and the fifth at 150.
    if (i == 3) {
      firstRow = x;
      y += rowHeight;
      x = w / 2;
    }
    const QRectF frame = integralRect(QRectF(x, y, w, h));
    v->setGeometry(frame.toRect());
    // Needed after setParent, which hides a widget.
    v->show();
    x += frame.width();
  }
  contentView_->setGeometry(QRectF(0, hh, firstRow, y + rowHeight).toRect());
  titleLabel()->setText(title());
  headerView()->setGeometry(headerView()->rect());
}
