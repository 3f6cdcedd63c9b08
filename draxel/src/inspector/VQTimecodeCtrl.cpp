/*
 * Shows up to four times side by side and turns edits back into clip changes. Times are held in
 * seconds: setUIValue() formats them through textForTime(), and textChanged() takes a field's text
 * back through secondsForText() and hands it to the delegate. Both directions depend on the
 * timeunit and timescale that come with the parameter. The labels serve twice, as captions and as
 * the names under which edits are sent.
 */
#include "inspector/VQTimecodeCtrl.h"

#include "inspector/VQInspectorDelegate.h"
#include "inspector/VQNumberText.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQStringAdditions.h"
#include "theme/VQStyleSheet.h"

#include <algorithm>
#include <QLabel>
#include <QLineEdit>

#include <cfenv>
#include <cmath>

VQTimecodeCtrl::VQTimecodeCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  QPalette captionPalette;
  captionPalette.setColor(QPalette::WindowText, VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")));
  // Four fields are always made, 72 wide at steps of 74; configureWithInfo() then shows the first
  // vectorSize of them.
  for (int i = 0; i < 4; ++i) {
    auto *field = new QLineEdit(row);
    field->setGeometry(contentLeft + i * 74, 4, 72, 22);
    // A whole timecode fits the narrow field.
    QFont small = field->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    field->setFont(small);
    setTextAlignment(VQParamKey::center, field);
    // This signal comes with Return or a loss of focus, not with each key, so a half-typed time is
    // not sent.
    connect(field, &QLineEdit::editingFinished, this, [this, field] { textChanged(field); });
    auto *caption = new QLabel(row);
    caption->setGeometry(contentLeft + i * 74, 28, 72, 14);
    caption->setAlignment(Qt::AlignCenter);
    caption->setPalette(captionPalette);
    fields_[i] = field;
    captions_[i] = caption;
  }
  keyframingButton()->hide();
}

VQParamCtrl *VQTimecodeCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQTimecodeCtrl>(info, parent);
}

// Any unit other than "Frames" and "Seconds", an empty one included, is shown as timecode.
QString VQTimecodeCtrl::textForTime(double seconds, const QString &unit, double timescale) {
  if (unit == QLatin1String("Frames")) {
    const double frames = seconds * timescale;
    if (!std::isfinite(frames))
      return QStringLiteral("0");
    // nearbyint() follows the thread's current rounding mode, so the mode is set first. Halves go
    // to the even number: 2.5 frames become 2 and 3.5 become 4. The mode stays set afterwards.
    std::fesetround(FE_TONEAREST);
    // The clamp keeps the number inside the range of qint64, because converting a larger double is
    // undefined.
    return QString::number(qint64(std::nearbyint(std::clamp(frames, -9.0e18, 9.0e18))));
  }
  if (unit == QLatin1String("Seconds"))
    return VQNumberText::format("%.4f", seconds);
  return VQAdditions::timecodeWithTimeInSeconds(seconds, timescale);
}

// Inverse of textForTime(), returning text. A unit other than "Timecode" and "Frames" passes the
// typed text through unchanged, which suits "Seconds", already in the right unit.
QString VQTimecodeCtrl::secondsForText(const QString &text, const QString &unit, double timescale) {
  if (unit == QLatin1String("Timecode"))
    return VQAdditions::timeInSecondsWithTimecode(text, timescale);
  if (unit == QLatin1String("Frames")) {
    // Without a rate frames have no duration.
    if (!(timescale != 0) || !std::isfinite(timescale))
      return QString();
    // For example, "48" at a timescale of 24 gives "2.000000".
    return VQNumberText::format("%f", VQNumberText::leadingDouble(text) / timescale);
  }
  return text;
}

void VQTimecodeCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  const int n = info.value(VQParamKey::vectorSize).toInt();
  const bool hasLabels = info.contains(VQParamKey::labels);
  const QStringList labels = info.value(VQParamKey::labels).toStringList();
  for (int i = 0; i < 4; ++i) {
    // The field index bounds the loop, so a vectorSize above 4 simply shows all four fields. A
    // label list that is too short gives empty captions.
    fields_[i]->setVisible(i < n);
    captions_[i]->setVisible(i < n && hasLabels);
    if (i < n && hasLabels)
      captions_[i]->setText(labels.value(i));
  }
  setUIValue(info);
}

void VQTimecodeCtrl::updateValue(const QVariantMap &info) {
  const bool editable = VQParamBool(info.value(VQParamKey::editable), false);
  for (QLineEdit *field : fields_)
    enableTextField(field, editable);
  setUIValue(info);
  VQParamCtrl::updateValue(info);
}

void VQTimecodeCtrl::setUIValue(const QVariantMap &info) {
  const QVariantList times = info.value(VQParamKey::value).toList();
  // Limited to the size of fields_, since n is used to index it below.
  const int n = std::clamp(info.value(VQParamKey::vectorSize).toInt(), 0, 4);
  const QString unit = info.value(VQParamKey::timeunit).toString();
  const double timescale = info.value(VQParamKey::timescale).toDouble();
  for (int i = 0; i < n; ++i) {
    // A time missing from the list reads as 0.
    const QString text = textForTime(times.value(i).toDouble(), unit, timescale);
    // An unchanged text is left alone, because setText() would move the caret and drop the
    // selection.
    if (fields_[i]->text() != text)
      fields_[i]->setText(text);
  }
}

// Only the lists of times are compared; unit, timescale and labels have no part in the result.
bool VQTimecodeCtrl::valueEqual(const QVariantMap &info) const {
  return info.value(VQParamKey::value).toList() == paramInfo_.value(VQParamKey::value).toList();
}

void VQTimecodeCtrl::textChanged(QLineEdit *field) {
  if (!delegate())
    return;
  const int found = int(std::find(fields_.begin(), fields_.end(), field) - fields_.begin());
  // A field that is not one of the four counts as the first, which keeps the index in range.
  const int index = found < 4 ? found : 0;
  const QString value = secondsForText(field->text(), paramInfo_.value(VQParamKey::timeunit).toString(),
                                       paramInfo_.value(VQParamKey::timescale).toDouble());
  // The change is named by the field's label, not by the parameter: with labels "In", "Out" and
  // "Duration", an edit in the second field is sent as "Out". The value is text and can be empty
  // when the typed frames cannot be converted.
  delegate()->clipChanged({{VQParamKey::name, paramInfo_.value(VQParamKey::labels).toList().value(index)},
                           {VQParamKey::value, value},
                           {VQParamKey::updateType, VQParamKey::clickEvent}},
                          this);
}
