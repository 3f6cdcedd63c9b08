#pragma once
// One tab of a tab view: its label, identifier, view and view controller.
// Shared by the tab view, its bar and the buttons that stand for it. A null
// label means none was given; an empty one was given as empty.

#include "kit/VQViewController.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class VQTabViewItem : public QObject {
  Q_OBJECT
public:
  explicit VQTabViewItem(const QVariant &identifier = QVariant()) : identifier_(identifier) {}

  const QString &label() const { return label_; }
  void setLabel(const QString &label);
  const QVariant &identifier() const { return identifier_; }
  void setIdentifier(const QVariant &identifier) { identifier_ = identifier; }
  QWidget *view() const { return viewController_ ? viewController_->view() : view_.data(); }
  void setView(QWidget *view) { view_ = view; }
  VQViewController *viewController() const { return viewController_; }
  void setViewController(VQViewController *controller) { viewController_ = controller; }

  // The label follows the controller's title until unbound.
  void bindLabelToTitle(VQViewController *controller);
  void unbindLabel();

signals:
  void labelChanged(const QString &label);

private:
  QString label_;
  QVariant identifier_;
  QPointer<QWidget> view_;
  QPointer<VQViewController> viewController_;
  QMetaObject::Connection labelBinding_;
};

using VQTabViewItemRef = std::shared_ptr<VQTabViewItem>;
Q_DECLARE_METATYPE(VQTabViewItemRef)
