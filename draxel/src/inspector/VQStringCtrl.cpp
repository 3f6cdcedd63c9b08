/*
 * Builds inspector rows in their constructors and turns finished edits into events. In the string
 * row an edit that ends in the field runs the field's action, which leads to the virtual
 * textChanged, while the larger editor writes the field and sends the value itself.
 * configureWithInfo sets the tip and the length limit, and updateValue refreshes the text, its
 * look and whether it can be edited. The clip-name row keeps that layout and sends field edits to
 * the delegate's clipChanged instead.
 */
#include "inspector/VQStringCtrl.h"

#include "inspector/VQTextEdit.h"

#include "inspector/VQInspectorDelegate.h"
#include "inspector/VQInspectorWidgets.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "kit/VQPresenter.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"
#include "theme/VQTextFormatter.h"

#include <algorithm>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

VQStringCtrl::VQStringCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  auto *field = new VQTextEdit(row);
  // In a row 440 wide the field ends at x = 412 and the button spans 416 to 434, whatever
  // contentLeft is.
  field->setGeometry(contentLeft, 5, 440 - contentLeft - 28, 22);
  setTextView(field);
  // The call is virtual and made when an edit ends, so a subclass's textChanged receives it
  // although this constructor made the connection.
  field->action = [this](VQTextEdit *edited) { textChanged(edited); };
  field->doubleClickHandler = [this] { popupEditor(); };
  revealButton_ = new VQPlatformButton(row);
  revealButton_->setImage(VQImage::imageNamed(QStringLiteral("RevealTemplate")));
  revealButton_->setAlternateImage(VQImage::imageNamed(QStringLiteral("Reveal-P")));
  revealButton_->setButtonType(VQPlatformButton::MomentaryChange);
  revealButton_->setImageOnly(true);
  revealButton_->setBordered(false);
  revealButton_->setGeometry(440 - 24, 7, 18, 18);
  revealButton_->setToolTip(tr("Edit in a larger field"));
  connect(revealButton_, &QAbstractButton::clicked, this, [this] { popupEditor(); });
  keyframingButton()->hide();
}

VQParamCtrl *VQStringCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQStringCtrl>(info, parent);
}

void VQStringCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  textView()->setToolTip(info.value(VQParamKey::value2).toString());
  if (info.contains(VQParamKey::maxValue)) {
    auto *formatter = new VQTextFormatter(textView());
    // A negative limit becomes 0 before the cast; -1 cast directly to quint64 would turn into an
    // enormous limit.
    formatter->setMaxLength(quint64(std::max<qlonglong>(0, info.value(VQParamKey::maxValue).toLongLong())));
    // setValidator does not take ownership, so without this each new configuration would leave the
    // previous formatter alive as a child of the field.
    delete textView()->validator();
    textView()->setValidator(formatter);
  }
}

void VQStringCtrl::updateValue(const QVariantMap &info) {
  setTextValue(info.value(VQParamKey::value).toString(), info.value(VQParamKey::textStyle).toString(), QString(),
               textView());
  setTextAlignment(info.value(VQParamKey::textAlign).toString(), textView());
  const bool editable = VQParamBool(info.value(VQParamKey::editable), false);
  enableTextField(textView(), editable);
  revealButton_->setVisible(editable);
  VQParamCtrl::updateValue(info);
}

void VQStringCtrl::textChanged(QLineEdit *sender) {
  // A styled row shows the value restyled: unchanged text sends nothing.
  const QVariant old = paramInfo_.value(VQParamKey::value);
  // The field counts as editing from the moment it gains focus, so its action also runs when
  // nothing was typed. Comparing with the raw value would then report a change wherever the style
  // alters the text.
  if (sender->text() == styledText(old.toString(), paramInfo_.value(VQParamKey::textStyle).toString()))
    return;
  VQParamCtrl::textChanged(sender);
}

void VQStringCtrl::popupEditor() {
  // The field runs its double-click handler even when read-only, so the check has to be here.
  if (textView()->isReadOnly())
    return;
  const QString title = capitalized(paramInfo_.contains(VQParamKey::uiName) ? paramInfo_.value(VQParamKey::uiName).toString()
                                                                            : paramName());
  const VQAlert alert = VQEditorAlert(title, QStringLiteral("Edit %1").arg(title), textView()->text(), QSize(400, 120),
                                      paramInfo_.value(VQParamKey::maxValue).toInt());
  // Read before the alert runs, so the answer is compared with the text the user started from.
  const QString before = textView()->text();
  const VQAlertResponse response = VQPresenter::shared().runAlert(alert, view());
  if (response.button != VQAlertResponse::FirstButton || response.accessoryText == before)
    return;
  // setText does not run the field's action, hence the explicit send below.
  textView()->setText(response.accessoryText);
  sendValueChanged(baseEvent(response.accessoryText, VQParamKey::clickEvent));
}

VQParamCtrl *VQClipNameCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQClipNameCtrl>(info, parent);
}

void VQClipNameCtrl::textChanged(QLineEdit *sender) {
  // Without a delegate the new name goes nowhere and the edit is dropped.
  if (!delegate())
    return;
  delegate()->clipChanged({{VQParamKey::name, paramName()},
                           {VQParamKey::value, sender->text()},
                           {VQParamKey::updateType, VQParamKey::clickEvent}},
                          this);
}

VQCustomParamCtrl::VQCustomParamCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  customCtrlView_ = new QWidget(row);
  customCtrlView_->setGeometry(contentLeft, 4, 440 - contentLeft - 4, 24);
}

// The new view takes over the old one's parent and geometry, so the row's layout is kept and the
// row now owns the view. Passing the present view must do nothing, or it would be scheduled for
// deletion while still in use.
void VQCustomParamCtrl::replaceCustomView(QWidget *view) {
  if (!view || view == customCtrlView_)
    return;
  QWidget *old = customCtrlView_;
  view->setParent(old->parentWidget());
  view->setGeometry(old->geometry());
  // Changing a widget's parent hides it.
  view->show();
  customCtrlView_ = view;
  // Deferred deletion lets the old view finish an event it may be handling.
  old->deleteLater();
}

VQSeparatorCtrl::VQSeparatorCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  // In a constructor getSize resolves to this class's own version, 600 by 32. The label's 592
  // leaves 4 on each side.
  row->setFixedSize(getSize());
  labelView()->setGeometry(4, 6, 592, 20);
  labelView()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  keyframingButton()->hide();
}

VQParamCtrl *VQSeparatorCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQSeparatorCtrl>(info, parent);
}
