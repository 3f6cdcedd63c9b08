#pragma once
// A group row of the inspector: a header with the group's title and its
// active, disclosure and reset buttons, and the child controls placed under
// it in the group's layout. The view is y-down with the header at the top;
// frames are set by applyLayout (no layout managers).

#include "inspector/VQParamCtrl.h"

#include <QList>
#include <QPointer>
#include <QRectF>

class QLabel;
class VQPlatformButton;

class VQInspectorGroupCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  // Code 4 is measured and laid out like 1 and 3; only subclasses answer it.
  enum Layout { Vertical = 0, Horizontal = 1, Grid = 2, Flow = 3, Custom = 4 };

  explicit VQInspectorGroupCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("group"); }
  static VQInspectorGroupCtrl *createCtrl() { return new VQInspectorGroupCtrl; }
  // Always a new group: groups never come from the control cache.
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *) { return made<VQInspectorGroupCtrl>(info); }
  // A new group of the class, configured; the inspector places its view.
  template <class Group> static VQParamCtrl *made(const QVariantMap &info) {
    auto *ctrl = new Group;
    ctrl->configureWithInfo(info);
    return ctrl;
  }

  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &) override {}
  bool isGroup() const override { return true; }
  QSize getSize() const override;
  virtual void applyLayout();
  virtual Layout layout() const;
  static constexpr int headerHeight = 20;

  void setActive(bool active);
  bool active() const { return active_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool disclosureIsOpen() const { return disclosureIsOpen_; }
  void setDisclosureIsOpen(bool open);
  void addChild(VQParamCtrl *child);
  const QList<VQParamCtrl *> &children() const { return children_; }
  // The rectangle snapped outwards to the device pixel grid of the view.
  QRectF integralRect(const QRectF &rect) const;
  // The provisional frame for the open state, until the next layout pass.
  void adjustSizeForDisclosure();

  // The header buttons' actions.
  void toggleDisclosure();
  void toggleActive();
  void resetPressed();

  QLabel *titleLabel() const { return titleLabel_; }
  VQPlatformButton *activeButton() const { return activeButton_; }
  VQPlatformButton *disclosureButton() const { return disclosureButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }
  QWidget *headerView() const { return headerView_; }
  QWidget *tableView() const { return tableView_; }
  void setTableView(QWidget *table) { tableView_ = table; }

protected:
  // Button visibility and tool tips from "groupInfo".
  void viewDidLoad();
  // The group view's frame.
  void setFrame(const QRectF &frame);
  void sendGroupEvent(const QString &action, const QString &key, bool value);
  QSizeF headerSize() const;

  bool disclosureIsOpen_ = true;
  bool active_ = true;
  int rows_ = 0;
  int columns_ = 0;
  QLabel *titleLabel_ = nullptr;
  VQPlatformButton *activeButton_ = nullptr;
  VQPlatformButton *disclosureButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
  QWidget *headerView_ = nullptr;
  QPointer<QWidget> tableView_;
  QList<VQParamCtrl *> children_;
};
