#pragma once
// Group rows of the FX tab that do more than a plain group: the transform
// and framing groups show the viewer's on-screen control values as the user
// drags them (display only, no change event), and the colour group lays its
// children out in two staggered rows.

#include "inspector/VQInspectorGroupCtrl.h"

#include <QPointer>

struct VQNotification;
class VQVector;

double degreesFromRadians(double radians);
double radiansFromDegrees(double degrees);

// A group that follows on-screen control notifications of its own document.
class VQOSCFollowingGroupCtrl : public VQInspectorGroupCtrl {
  Q_OBJECT
public:
  using VQInspectorGroupCtrl::VQInspectorGroupCtrl;
  Layout layout() const override { return Vertical; }
  // The first child whose parameter "name" is name; null when none.
  VQParamCtrl *findChild(const QString &name) const;

protected:
  // Whether a notification comes from a control of this group's document;
  // a sender or group whose document is unknown counts as the same one.
  bool concernsThisDocument(const VQNotification &note) const;
  // Shows the components in the child's sliders: degrees for "degree"
  // units, else scaled by the child's "scale" list (x, y, x, y).
  static void showValue(VQParamCtrl *child, const VQVector &value, int components);
  VQParamCtrl *childNamed(QPointer<VQParamCtrl> &field, const QString &name) const;
};

class VQTransformFXCtrl : public VQOSCFollowingGroupCtrl {
  Q_OBJECT
public:
  explicit VQTransformFXCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("transform.group"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *) { return made<VQTransformFXCtrl>(info); }
  void configureWithInfo(const QVariantMap &info) override;

  void translationOSCChanged(const VQNotification &note);
  void rotationOSCChanged(const VQNotification &note);
  void scaleOSCChanged(const VQNotification &note);
  void updateCtrl(VQParamCtrl *child, const VQVector &value);

private:
  QPointer<VQParamCtrl> translationCtrl_, rotationCtrl_, scaleCtrl_;
};

class VQFramingFXCtrl : public VQOSCFollowingGroupCtrl {
  Q_OBJECT
public:
  explicit VQFramingFXCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("framing.group"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *) { return made<VQFramingFXCtrl>(info); }
  void configureWithInfo(const QVariantMap &info) override;

  void framingOSCChanged(const VQNotification &note);
  void updateCtrl(VQParamCtrl *child, const VQVector &value);

private:
  QPointer<VQParamCtrl> cropCtrl_;
};

class VQColorFXCtrl : public VQInspectorGroupCtrl {
  Q_OBJECT
public:
  explicit VQColorFXCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("colour.group"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *) { return made<VQColorFXCtrl>(info); }

  Layout layout() const override { return Custom; }
  QSize getSize() const override;
  void applyLayout() override;
  QWidget *contentView() const { return contentView_; }

private:
  QWidget *contentView_ = nullptr;
};
