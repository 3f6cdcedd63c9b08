#pragma once
// The two ways a control class makes its control for the dispatch: taken
// from the shared cache, or made new each time. Either way its view goes
// into the parent and the control is configured with the dictionary.

#include "inspector/VQParamCtrl.h"
#include "inspector/VQParamCtrlCache.h"

#include <QWidget>

namespace VQParamCtrlPlacing {

inline void place(VQParamCtrl *ctrl, QWidget *parent) {
  if (QWidget *view = ctrl->view()) {
    if (view->parentWidget() != parent)
      view->setParent(parent);
    view->show();
  }
}

template <class Ctrl> VQParamCtrl *cached(const QVariantMap &info, QWidget *parent) {
  Ctrl *ctrl = VQParamCtrlCache::theCache().ctrlWithInfo<Ctrl>(info);
  place(ctrl, parent);
  ctrl->configureWithInfo(info);
  return ctrl;
}

template <class Ctrl> VQParamCtrl *made(const QVariantMap &info, QWidget *parent) {
  auto *ctrl = new Ctrl(parent);
  place(ctrl, parent);
  ctrl->configureWithInfo(info);
  return ctrl;
}

} // namespace VQParamCtrlPlacing
