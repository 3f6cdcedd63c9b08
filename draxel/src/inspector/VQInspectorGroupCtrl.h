#pragma once
// A group row of the inspector: a header with the group's title and its
// active, disclosure and reset buttons, and the child controls placed under
// it in the group's layout.

#include "inspector/VQParamCtrl.h"

#include <QList>
#include <QRectF>

class QLabel;
class QTableView;
class VQPlatformButton;

class VQInspectorGroupCtrl : public VQParamCtrl {
  Q_OBJECT
public:
  enum Layout { Vertical = 0, Horizontal = 1, Grid = 2, Flow = 3 };

  explicit VQInspectorGroupCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("group"); }
  static VQInspectorGroupCtrl *createCtrl() { return new VQInspectorGroupCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  void configureWithInfo(const QVariantMap &info) override;
  bool isGroup() const override { return true; }
  QSize getSize() const override { return {440, headerHeight}; }
  static constexpr int headerHeight = 20;

  void setActive(bool active);
  bool active() const { return active_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool disclosureIsOpen() const { return disclosureIsOpen_; }
  void setDisclosureIsOpen(bool open) { disclosureIsOpen_ = open; }
  void addChild(VQParamCtrl *child);
  const QList<VQParamCtrl *> &children() const { return children_; }
  // The rectangle rounded outwards to the device pixel grid of the view.
  QRectF integralRect(const QRectF &rect) const;
  Layout layout() const;

  QLabel *titleLabel() const { return titleLabel_; }
  VQPlatformButton *activeButton() const { return activeButton_; }
  VQPlatformButton *disclosureButton() const { return disclosureButton_; }
  VQPlatformButton *resetButton() const { return resetButton_; }
  QWidget *headerView() const { return headerView_; }
  QTableView *tableView() const { return tableView_; }
  void setTableView(QTableView *table) { tableView_ = table; }

protected:
  // Button visibility and tool tips from the dictionary.
  void viewDidLoad();

  bool disclosureIsOpen_ = true;
  bool active_ = true;
  int rows_ = 0;
  int columns_ = 0;
  QLabel *titleLabel_ = nullptr;
  VQPlatformButton *activeButton_ = nullptr;
  VQPlatformButton *disclosureButton_ = nullptr;
  VQPlatformButton *resetButton_ = nullptr;
  QWidget *headerView_ = nullptr;
  QTableView *tableView_ = nullptr;
  QList<VQParamCtrl *> children_;
};
