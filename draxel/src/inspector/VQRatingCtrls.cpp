/*
 * Lays out rating marks alone or beside a menu, an index or a version list, and turns each user
 * choice into an edit event. The constructors build the widgets once and connect their change
 * signals; configureWithInfo or updateValue later fills them from the row's record. A handler then
 * pairs the control's current text with a parameter name from paramInfo_ and passes the event to
 * sendValueChanged. Rows that show several parameters keep them apart by numbered keys, so the
 * value key a control is filled from and the name key its handler sends must stay matched.
 */
#include "inspector/VQRatingCtrls.h"

#include "inspector/VQLevelIndicator.h"
#include "inspector/VQMenuCtrl.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "nodes/VQParamKeys.h"
#include "story_view/VQVersionPopUp.h"
#include "theme/VQStyleSheet.h"
#include "theme/VQTextPill.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace {

// A rating, a menu choice or a version: one complete edit, one undo step.
QVariantMap choiceEvent(const QVariant &name, const QString &value) {
  return {{VQParamKey::name, name}, {VQParamKey::value, value}, {VQParamKey::updateType, VQParamKey::clickEvent}};
}

// The constructors pass 0 because they have no record yet; the real rating arrives when the row is
// filled. They also connect ratingChanged only after this returns, so the initial value cannot
// reach a handler.
VQLevelIndicator *makeIndicator(QWidget *parent, int x, int y, const QVariant &rating) {
  auto *indicator = new VQLevelIndicator(parent);
  indicator->move(x, y);
  indicator->setValue(rating.toInt());
  indicator->setPlaceholdersVisible(true);
  return indicator;
}

// The label is a child of parent, which deletes it, so callers may drop the returned pointer. The
// colour is set on a copy of the label's own palette, which leaves its other roles as they were.
QLabel *caption(QWidget *parent, const QString &text, const QRect &frame) {
  auto *label = new QLabel(text, parent);
  label->setGeometry(frame);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")));
  label->setPalette(palette);
  return label;
}

} // namespace

VQRatingViewController::VQRatingViewController(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  ratingView_ = makeIndicator(row, contentLeft, 8, 0);
  // Passing this as the context object ends the connection when the controller is destroyed, so
  // the captured pointer is not used after that.
  connect(ratingView_, &VQLevelIndicator::ratingChanged, this, [this] { ratingChanged(ratingView_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQRatingViewController::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQRatingViewController>(info, parent);
}

void VQRatingViewController::updateValue(const QVariantMap &info) {
  // toInt gives 0 for a missing value or for text that is no number.
  ratingView_->setValue(info.value(VQParamKey::value).toInt());
  // A record without the editable key falls back to true here.
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

void VQRatingViewController::setEnabled(bool enabled) { ratingView_->setEnabled(enabled); }

// The rating travels as the indicator's text, not as a number. A call naming another sender does
// nothing.
void VQRatingViewController::ratingChanged(QObject *sender) {
  if (sender == ratingView_)
    sendValueChanged(choiceEvent(paramInfo_.value(VQParamKey::name), ratingView_->stringValue()));
}

VQMenuRatingCtrl::VQMenuRatingCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  // The menu ends 140 past contentLeft, the caption runs from 148 to 198 and the marks start at
  // 200; widening one means moving those after it.
  menuButton_ = VQMenuRows::makePopUp(row, QRect(contentLeft, 5, 140, 22));
  caption(row, tr("Rating:"), QRect(contentLeft + 148, 6, 50, 20));
  ratingView_ = makeIndicator(row, contentLeft + 200, 8, 0);
  // The connection belongs to the menu object the button has now. Giving the button another menu
  // later would leave its choices without a handler.
  connect(menuButton_->popUpMenu(), &QMenu::triggered, this, [this] { menuChanged(menuButton_); });
  connect(ratingView_, &VQLevelIndicator::ratingChanged, this, [this] { ratingChanged(ratingView_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQMenuRatingCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQMenuRatingCtrl>(info, parent);
}

void VQMenuRatingCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  // The titles have to be in the menu before one of them can be selected.
  VQMenuRows::fill(menuButton_, info.value(VQParamKey::valueOptions).toStringList());
  VQMenuRows::selectTitle(menuButton_, info.value(VQParamKey::value));
  ratingView_->setValue(info.value(VQParamKey::value2).toInt());
}

void VQMenuRatingCtrl::setEnabled(bool enabled) {
  menuButton_->setEnabled(enabled);
  ratingView_->setEnabled(enabled);
}

// The menu's edit goes out under name, matching the value it was filled from; the rating beside it
// uses name2 and value2.
void VQMenuRatingCtrl::menuChanged(QObject *sender) {
  if (sender == menuButton_)
    sendValueChanged(choiceEvent(paramInfo_.value(VQParamKey::name), menuButton_->titleOfSelectedItem()));
}

void VQMenuRatingCtrl::ratingChanged(QObject *sender) {
  if (sender == ratingView_)
    sendValueChanged(choiceEvent(paramInfo_.value(VQParamKey::name2), ratingView_->stringValue()));
}

VQIndexRatingCtrl::VQIndexRatingCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  caption(row, tr("Index"), QRect(contentLeft, 2, 60, 14));
  caption(row, tr("Rating"), QRect(contentLeft + 80, 2, 60, 14));
  index_ = new VQTextPill(row);
  index_->setGeometry(contentLeft, 20, 44, 16);
  rating_ = makeIndicator(row, contentLeft + 80, 20, 0);
  connect(rating_, &VQLevelIndicator::ratingChanged, this, [this] { ratingChanged(rating_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQIndexRatingCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQIndexRatingCtrl>(info, parent);
}

void VQIndexRatingCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  // The pill gets the index text together with the names that identify the row. The rating is
  // therefore read from value2, and its handler sends name2.
  index_->setIndex(info.value(VQParamKey::value).toString(), info.value(VQParamKey::name).toString(),
                   info.value(VQParamKey::parentName).toString(), false);
  rating_->setValue(info.value(VQParamKey::value2).toInt());
}

// Only the marks follow the enabled state; the pill is left as it is.
void VQIndexRatingCtrl::setEnabled(bool enabled) { rating_->setEnabled(enabled); }

void VQIndexRatingCtrl::ratingChanged(QObject *sender) {
  if (sender == rating_)
    sendValueChanged(choiceEvent(paramInfo_.value(VQParamKey::name2), rating_->stringValue()));
}

VQIndexVersionRatingCtrl::VQIndexVersionRatingCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  caption(row, tr("Index"), QRect(contentLeft, 2, 60, 14));
  caption(row, tr("Version"), QRect(contentLeft + 66, 2, 80, 14));
  caption(row, tr("Rating"), QRect(contentLeft + 190, 2, 60, 14));
  index_ = new QLineEdit(row);
  index_->setGeometry(contentLeft, 18, 60, 22);
  // The index is for reading only: no signal of this field is connected, so it sends no edit.
  index_->setReadOnly(true);
  version_ = new VQVersionPopUpButton(row);
  // The menu must be in place before popUpMenu() is used for the connection below.
  version_->setPopUpMenu(new VQMenu(QString(), version_));
  version_->awakeFromNib();
  version_->setGeometry(contentLeft + 66, 18, 116, 22);
  rating_ = makeIndicator(row, contentLeft + 190, 21, 0);
  connect(version_->popUpMenu(), &QMenu::triggered, this, [this] { versionChanged(version_); });
  connect(rating_, &VQLevelIndicator::ratingChanged, this, [this] { ratingChanged(rating_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQIndexVersionRatingCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQIndexVersionRatingCtrl>(info, parent);
}

void VQIndexVersionRatingCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  index_->setText(info.value(VQParamKey::value).toString());
  VQMenu *menu = version_->popUpMenu();
  // The menu is emptied and refilled rather than replaced, because the constructor's triggered
  // connection is bound to this object.
  menu->clear();
  for (const QString &title : info.value(VQParamKey::valueOptions).toStringList())
    menu->addAction(title);
  version_->setPopUpMenu(menu);
  const QVariant chosen = info.value(VQParamKey::value2);
  // Without a string in value2 nothing is selected here, and the same holds for a title not in the
  // list. The loop runs to the end, so among equal titles the last one stays selected: for "A",
  // "B", "A" and the choice "A", index 0 is selected first and then 2.
  if (chosen.metaType().id() == QMetaType::QString) {
    const QList<QAction *> items = menu->actions();
    for (int i = 0; i < items.size(); ++i)
      if (items[i]->text() == chosen.toString())
        version_->selectItemAtIndex(i);
  }
  rating_->setValue(info.value(VQParamKey::value3).toInt());
}

void VQIndexVersionRatingCtrl::setEnabled(bool enabled) {
  version_->setEnabled(enabled);
  rating_->setEnabled(enabled);
}

// Here name belongs to the index, so the version is sent under name2 and the rating under name3.
void VQIndexVersionRatingCtrl::versionChanged(QObject *sender) {
  if (sender == version_)
    sendValueChanged(choiceEvent(paramInfo_.value(VQParamKey::name2), version_->titleOfSelectedItem()));
}

void VQIndexVersionRatingCtrl::ratingChanged(QObject *sender) {
  if (sender == rating_)
    sendValueChanged(choiceEvent(paramInfo_.value(VQParamKey::name3), rating_->stringValue()));
}
