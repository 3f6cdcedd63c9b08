/*
 * Connects three format rows to parameter records: configureWithInfo puts a record's value into
 * the widgets, and a user's choice goes out through sendValueChanged as an event with name, value
 * and updateType. The frame rate row matches its menu by formatted title, and the ratio row adds a
 * button that returns to the default. The video format row delegates to a VQVideoFormatCtrl, which
 * reports back through formatChanged and customFormatChanged. An empty record ends each
 * configureWithInfo right after the base class call.
 */
#include "inspector/VQFormatCtrls.h"

#include "inspector/VQNumberText.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"
#include "timeline_model/VQNormalizedFrameRate.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

namespace {

bool selectTitle(VQDarkPopUpButton *popUp, const QString &title) { return VQMenuRows::selectTitle(popUp, title); }

// The record may hold the rate as text or as a number; both end up as a double before a title is
// made.
double rateOf(const QVariant &value) {
  return value.metaType().id() == QMetaType::QString ? VQNumberText::leadingDouble(value.toString()) : value.toDouble();
}

} // namespace

VQParamCtrl *VQFrameRateViewController::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQFrameRateViewController>(info, parent);
}

QString VQFrameRateViewController::titleForRate(double rate) { return VQNumberText::format("%.5g", rate); }

void VQFrameRateViewController::configureWithInfo(const QVariantMap &info) {
  VQMenuCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  optionView()->setEnabled(VQParamBool(info.value(VQParamKey::editable), false));
  const QString title = titleForRate(rateOf(info.value(VQParamKey::value)));
  QString text = QStringLiteral("fps");
  // Entries are found by title, so the rate must format exactly as the menu spells it: 24000/1001
  // becomes "23.976". A rate with no entry selects "Custom" and moves into the label, so 12.5
  // shows as "12.5 fps" beside the menu instead of plain "fps".
  if (!selectTitle(optionView(), title)) {
    selectTitle(optionView(), QStringLiteral("Custom"));
    text = title + QStringLiteral(" fps");
  }
  setTextValue(text, info.value(VQParamKey::textStyle).toString(), QString(), textView());
}

void VQFrameRateViewController::optionChanged(QObject *sender) {
  if (sender != optionView())
    return;
  // The rate is read back from the title's text and normalized before sending, because a title
  // carries only five significant digits. It goes out as text with six decimals.
  const double rate = VQNormalizedFrameRate(VQNumberText::leadingDouble(optionView()->titleOfSelectedItem()));
  sendValueChanged({{VQParamKey::name, paramName()},
                    {VQParamKey::value, VQNumberText::format("%f", rate)},
                    {VQParamKey::updateType, VQParamKey::clickEvent}});
}

// Goes back to the rate in paramInfo_, with the same fallback to "Custom" as configureWithInfo,
// and sends no event itself.
void VQFrameRateViewController::revertChange() {
  if (!selectTitle(optionView(), titleForRate(rateOf(paramInfo_.value(VQParamKey::value)))))
    selectTitle(optionView(), QStringLiteral("Custom"));
}

VQAspectRatioCtrl::VQAspectRatioCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  menuButton_ = VQMenuRows::makePopUp(row, QRect(contentLeft, 9, 140, 22));
  resetButton_ = new VQPlatformButton(row);
  resetButton_->setImage(VQImage::imageNamed(QStringLiteral("ResetTemplate")));
  resetButton_->setImageOnly(true);
  resetButton_->setBordered(false);
  // The menu ends at contentLeft + 140, which leaves a gap of 8 before the button.
  resetButton_->setGeometry(contentLeft + 148, 12, 16, 16);
  connect(menuButton_->popUpMenu(), &QMenu::triggered, this, [this] { menuChanged(menuButton_); });
  connect(resetButton_, &QAbstractButton::clicked, this, [this] { resetButtonPressed(resetButton_); });
}

VQParamCtrl *VQAspectRatioCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQAspectRatioCtrl>(info, parent);
}

void VQAspectRatioCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  // The menu has to be filled before a title can be selected in it.
  VQMenuRows::fill(menuButton_, info.value(VQParamKey::valueOptions).toStringList());
  VQMenuRows::selectTitle(menuButton_, info.value(VQParamKey::value));
  // The reset button shows only while the value differs from the default; menuChanged applies the
  // same test to the new title.
  resetButton_->setHidden(info.value(VQParamKey::value).toString() == info.value(VQParamKey::defaultValue).toString());
  keyframingButton()->hide();
}

void VQAspectRatioCtrl::menuChanged(QObject *sender) {
  if (sender != menuButton_)
    return;
  const QString title = menuButton_->titleOfSelectedItem();
  resetButton_->setHidden(title == paramInfo_.value(VQParamKey::defaultValue).toString());
  sendValueChanged({{VQParamKey::name, paramName()}, {VQParamKey::value, title}, {VQParamKey::updateType, VQParamKey::clickEvent}});
}

// Accepts a click from any button, not just resetButton_. The event is sent first; the menu and
// the button are then brought to the default here.
void VQAspectRatioCtrl::resetButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  const QVariant defaultValue = paramInfo_.value(VQParamKey::defaultValue);
  sendValueChanged(baseEvent(defaultValue, QStringLiteral("reset")));
  VQMenuRows::selectTitle(menuButton_, defaultValue);
  resetButton_->hide();
}

VQParamCtrl *VQFormatCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQFormatCtrl>(info, parent);
}

void VQFormatCtrl::configureWithInfo(const QVariantMap &info) {
  VQCustomParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  // Each configuration with a non-empty record builds a new chooser, so a pointer obtained from
  // videoFormatCtrl() must not be kept across it. The delegate is set before showFormat hands over
  // the first value.
  delete videoFormatCtrl_;
  videoFormatCtrl_ = new VQVideoFormatCtrl(this);
  videoFormatCtrl_->setDelegate(this);
  replaceCustomView(videoFormatCtrl_->view());
  QPalette palette = videoFormatCtrl_->view()->palette();
  palette.setColor(QPalette::Window, VQAdditionsQuestionable::VQInspectorBG());
  videoFormatCtrl_->view()->setPalette(palette);
  showFormat(info.value(VQParamKey::value), VQParamBool(info.value(VQParamKey::editable), false));
}

// The enabled state is applied even when the value is not a string; the format itself is then left
// as it was. An editable row goes through setFormat, a read-only one through setFixedFormat.
void VQFormatCtrl::showFormat(const QVariant &value, bool enabled) {
  if (!videoFormatCtrl_)
    return;
  setEnabled(enabled);
  if (value.metaType().id() != QMetaType::QString)
    return;
  if (enabled)
    videoFormatCtrl_->setFormat(value.toString());
  else
    videoFormatCtrl_->setFixedFormat(value.toString());
}

void VQFormatCtrl::updateValue(const QVariantMap &info) {
  showFormat(info.value(VQParamKey::value), VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

void VQFormatCtrl::setEnabled(bool enabled) {
  // No chooser exists until the first configuration with a non-empty record.
  if (videoFormatCtrl_)
    videoFormatCtrl_->videoFormatPopUp()->setEnabled(enabled);
}

void VQFormatCtrl::formatChanged(QObject *) {
  const QString format = videoFormatCtrl_->getFormat();
  // The custom entry waits for a size.
  if (format.startsWith(QLatin1String("Custom")))
    return;
  sendValueChanged({{VQParamKey::name, paramName()}, {VQParamKey::value, format}, {VQParamKey::updateType, VQParamKey::clickEvent}});
}

// Sends whatever getFormat returns, without the "Custom" test of formatChanged, since a size has
// been given by now. Both callbacks need an existing chooser, which holds when the chooser itself
// calls them.
void VQFormatCtrl::customFormatChanged(QObject *) {
  sendValueChanged({{VQParamKey::name, paramName()},
                    {VQParamKey::value, videoFormatCtrl_->getFormat()},
                    {VQParamKey::updateType, VQParamKey::clickEvent}});
}
