/*
 * Shows a parameter's choices in a pop-up menu or a segmented control and turns the user's pick
 * into a change event. Records come in through configureWithInfo, whose base version already calls
 * the virtual updateValue; the pop-up rows then fill their menu and select the value again. User
 * actions run the other way: a widget signal calls a handler, which builds an event and passes it
 * to sendValueChanged. The widgets are made in the constructors, so the other methods use them
 * without a null check.
 */
#include "inspector/VQMenuCtrl.h"

#include "inspector/VQParamCtrlPlacing.h"
#include "inspector/VQInspectorWidgets.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"
#include "ui/VQSegmentedControl.h"

#include <QAction>
#include <QLineEdit>

namespace VQMenuRows {

// The menu is made with the pop-up as its parent, so it goes with it. It must be set before the
// constructors connect to popUpMenu().
VQDarkPopUpButton *makePopUp(QWidget *parent, const QRect &frame) {
  auto *popUp = new VQDarkPopUpButton(parent);
  popUp->setPopUpMenu(new VQMenu(QString(), popUp));
  popUp->awakeFromNib();
  popUp->setGeometry(frame);
  return popUp;
}

// Clears and refills the same menu object instead of making a new one, because the rows connect to
// its triggered signal once, in their constructors. The previous actions are gone after this, so
// the selection has to be made anew.
void fill(VQDarkPopUpButton *popUp, const QStringList &titles) {
  VQMenu *menu = popUp->popUpMenu();
  menu->clear();
  for (const QString &title : titles)
    menu->addAction(title);
  popUp->setPopUpMenu(menu);
}

bool selectTitle(VQDarkPopUpButton *popUp, const QVariant &value) {
  // The type is checked before the text: a number 2 does not select an entry titled "2". With
  // equal titles the first one wins.
  if (value.metaType().id() != QMetaType::QString)
    return false;
  const QList<QAction *> items = popUp->popUpMenu()->actions();
  for (int i = 0; i < items.size(); ++i)
    if (items[i]->text() == value.toString()) {
      popUp->selectItemAtIndex(i);
      return true;
    }
  return false;
}

} // namespace VQMenuRows

namespace {


} // namespace

VQMenuCtrl::VQMenuCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  optionView_ = VQMenuRows::makePopUp(row, QRect(contentLeft, 5, 160, 22));
  auto *text = new QLineEdit(row);
  text->setGeometry(contentLeft + 166, 5, 120, 22);
  text->setFrame(false);
  text->setReadOnly(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextView(text);
  // The lambda passes optionView_ as the sender because the signal comes from the menu, while
  // optionChanged accepts nothing but the pop-up.
  connect(optionView_->popUpMenu(), &QMenu::triggered, this, [this] { optionChanged(optionView_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQMenuCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQMenuCtrl>(info, parent);
}

void VQMenuCtrl::configureWithInfo(const QVariantMap &info) {
  // The base call runs updateValue while the menu still has its former entries, so a selection
  // made there may find nothing or be wiped by the refill. That is why the value is selected once
  // more after fill.
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  VQMenuRows::fill(optionView_, info.value(VQParamKey::valueOptions).toStringList());
  VQMenuRows::selectTitle(optionView_, info.value(VQParamKey::value));
  setTextValue(QString(), info.value(VQParamKey::textStyle).toString(), QString(), textView());
}

void VQMenuCtrl::updateValue(const QVariantMap &info) {
  VQMenuRows::selectTitle(optionView_, info.value(VQParamKey::value));
  // A record without the editable key leaves the row enabled.
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  // Last, because it replaces paramInfo_ with this record; the handlers read the parameter's name
  // from there.
  VQParamCtrl::updateValue(info);
}

void VQMenuCtrl::setEnabled(bool enabled) { optionView_->setEnabled(enabled); }

void VQMenuCtrl::optionChanged(QObject *sender) {
  if (sender != optionView_)
    return;
  sendValueChanged({{VQParamKey::name, paramName()},
                    {VQParamKey::value, optionView_->titleOfSelectedItem()},
                    {VQParamKey::updateType, VQParamKey::clickEvent}});
}

VQMenuButtonCtrl::VQMenuButtonCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  menuButton_ = VQMenuRows::makePopUp(row, QRect(contentLeft, 5, 140, 22));
  iconButton_ = VQMakeImageButton(row, QStringLiteral("LinkTemplate"), QRect(contentLeft + 144, 8, 16, 16));
  // As a toggle the button holds its own on or off state, which iconButtonPressed reads after the
  // click.
  iconButton_->setButtonType(VQPlatformButton::Toggle);
  precisionButton_ = VQMakeImageButton(row, QStringLiteral("Inspector-Sensitivity-1"), QRect(contentLeft + 250, 8, 18, 16));
  resetButton_ = VQMakeImageButton(row, QStringLiteral("ResetTemplate"), QRect(contentLeft + 272, 8, 16, 16));
  connect(menuButton_->popUpMenu(), &QMenu::triggered, this, [this] { menuChanged(menuButton_); });
  connect(iconButton_, &QAbstractButton::clicked, this, [this] { iconButtonPressed(iconButton_); });
  connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetButtonPressed(resetButton_); });
}

VQParamCtrl *VQMenuButtonCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQMenuButtonCtrl>(info, parent);
}

void VQMenuButtonCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  VQMenuRows::fill(menuButton_, info.value(VQParamKey::valueOptions).toStringList());
  VQMenuRows::selectTitle(menuButton_, info.value(VQParamKey::value));
  keyframingButton()->hide();
  precisionButton_->hide();
  // The reset button shows only while the value differs from the default. Both are compared as
  // text, so a missing value and an empty one count as equal.
  resetButton_->setHidden(info.value(VQParamKey::value).toString() == info.value(VQParamKey::defaultValue).toString());
  resetButton_->setToolTip(QStringLiteral("Reset %1").arg(capitalized(paramName())));
  adjustIconButton();
}

void VQMenuButtonCtrl::updateValue(const QVariantMap &info) {
  VQMenuRows::selectTitle(menuButton_, info.value(VQParamKey::value));
  resetButton_->setHidden(info.value(VQParamKey::value).toString() == info.value(VQParamKey::defaultValue).toString());
  const bool showLock = info.value(VQParamKey::showLock).toBool();
  iconButton_->setVisible(showLock);
  // State and tool tip are touched only while the icon is shown. A record without a toolTip keeps
  // the previous tip.
  if (showLock) {
    iconButton_->setState(info.value(VQParamKey::value2).toInt() ? VQPlatformButton::On : VQPlatformButton::Off);
    if (info.contains(VQParamKey::toolTip))
      iconButton_->setToolTip(info.value(VQParamKey::toolTip).toString());
  }
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

void VQMenuButtonCtrl::setEnabled(bool enabled) {
  menuButton_->setEnabled(enabled);
  iconButton_->setEnabled(enabled);
  resetButton_->setEnabled(enabled);
}

// Keeps a gap of 4 pixels to the right of the menu: with the constructor's frame that is
// contentLeft + 140 + 4 = contentLeft + 144.
void VQMenuButtonCtrl::adjustIconButton() {
  const QRect menu = menuButton_->geometry();
  iconButton_->move(menu.x() + menu.width() + 4, iconButton_->y());
}

void VQMenuButtonCtrl::menuChanged(QObject *sender) {
  if (sender != menuButton_)
    return;
  sendValueChanged(baseEvent(menuButton_->titleOfSelectedItem(), VQParamKey::clickEvent));
}

void VQMenuButtonCtrl::iconButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  // The invalid value makes baseEvent leave the value key out, so the event carries the toggle's
  // state in value2 and says nothing about the menu's choice.
  QVariantMap event = baseEvent(QVariant(), VQParamKey::clickEvent);
  event.insert(VQParamKey::value2, iconButton_->state());
  sendValueChanged(event);
}

void VQMenuButtonCtrl::resetButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  // The default comes from the last record stored in paramInfo_. If that has none, the event goes
  // out without a value.
  sendValueChanged(baseEvent(paramInfo_.value(VQParamKey::defaultValue), QStringLiteral("reset")));
}

VQSegmentedCtrl::VQSegmentedCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  segmentedCtrl_ = new VQSegmentedControl(row);
  segmentedCtrl_->setSegmentCount(3);
  segmentedCtrl_->setLabel(tr("Left"), 0);
  segmentedCtrl_->setLabel(tr("Center"), 1);
  segmentedCtrl_->setLabel(tr("Right"), 2);
  segmentedCtrl_->setGeometry(contentLeft, 8, 200, 24);
  // Clicks send the event; updateValue sets the segment through setSelectedSegment.
  connect(segmentedCtrl_, &VQSegmentedControl::segmentClicked, this, [this] { indexChanged(segmentedCtrl_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQSegmentedCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQSegmentedCtrl>(info, parent);
}

// Swapping 1 and 2 is its own inverse, so updateValue and indexChanged share this one function.
// Value 1 lights segment 2 (Right), and a click on segment 1 (Center) sends value 2; 0 stays 0.
// Changing one direction alone would make a pick come back on another segment.
int VQSegmentedCtrl::segmentForValue(int value) { return value == 1 ? 2 : value == 2 ? 1 : value; }

void VQSegmentedCtrl::updateValue(const QVariantMap &info) {
  // A missing value or one that is no number converts to 0 and selects the first segment.
  segmentedCtrl_->setSelectedSegment(segmentForValue(info.value(VQParamKey::value).toInt()));
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

void VQSegmentedCtrl::setEnabled(bool enabled) { segmentedCtrl_->setEnabled(enabled); }

void VQSegmentedCtrl::indexChanged(QObject *sender) {
  if (sender != segmentedCtrl_)
    return;
  sendValueChanged(baseEvent(segmentForValue(segmentedCtrl_->selectedSegment()), VQParamKey::clickEvent));
}
