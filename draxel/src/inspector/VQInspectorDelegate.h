#pragma once
// Receiver of the change events of parameter controls (the inspector view
// controller). Every method is optional; events are delivered synchronously,
// within the gesture that made them.

#include "library/VQTagNode.h"

#include <QString>
#include <QVariantMap>

class VQParamCtrl;

class VQInspectorDelegate {
public:
  virtual ~VQInspectorDelegate() = default;
  virtual void valueChanged(const QVariantMap &, VQParamCtrl *) {}
  virtual void clipChanged(const QVariantMap &, VQParamCtrl *) {}
  virtual void tagsChanged(const QVariantMap &, VQParamCtrl *) {}
  virtual void effectChanged(const QVariantMap &, VQParamCtrl *) {}
  virtual void animationChanged(const QVariantMap &, VQParamCtrl *) {}
  virtual void arcChanged(const QVariantMap &, VQParamCtrl *) {}
  virtual void arcOrderChanged(const QVariantMap &, VQParamCtrl *) {}
  // The tag of the document's story with that name (made when missing).
  virtual VQTagNodePtr tagWithName(const QString &) { return nullptr; }
};
