#pragma once
// One tab of a tab view: its label, identifier, view and view controller.
// Shared by the tab view and the buttons that stand for it.

#include "kit/VQViewController.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class VQTabViewItem {
public:
  explicit VQTabViewItem(const QVariant &identifier = QVariant()) : identifier_(identifier) {}

  const QString &label() const { return label_; }
  void setLabel(const QString &label) { label_ = label; }
  const QVariant &identifier() const { return identifier_; }
  void setIdentifier(const QVariant &identifier) { identifier_ = identifier; }
  QWidget *view() const { return viewController_ ? viewController_->view() : view_.data(); }
  void setView(QWidget *view) { view_ = view; }
  VQViewController *viewController() const { return viewController_; }
  void setViewController(VQViewController *controller) { viewController_ = controller; }

private:
  QString label_;
  QVariant identifier_;
  QPointer<QWidget> view_;
  QPointer<VQViewController> viewController_;
};

using VQTabViewItemRef = std::shared_ptr<VQTabViewItem>;
