/*
 * Provides the common part of an inspector row: the label, the keyframe controls, the stored
 * parameter record and the events to the delegate. configureWithInfo sets a row up and ends in the
 * virtual updateValue, which later changes also use. The record in paramInfo_ is the shared state:
 * events take name, parent and default from it, so it has to be current before a handler runs.
 * Without a delegate, events are dropped.
 */
#include "inspector/VQParamCtrl.h"

#include "inspector/VQInspectorDelegate.h"
#include "inspector/VQKeyFrameView.h"
#include "inspector/VQLabel.h"
#include "inspector/VQTextEdit.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"
#include "ui/VQButtons.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPalette>

using namespace VQAdditionsQuestionable;

namespace {
Q_LOGGING_CATEGORY(lcParamCtrl, "velmora.inspector")
} // namespace

// Tells a missing or null entry from a stored false, which toBool alone would not: an absent
// "editable" can thus mean true.
bool VQParamBool(const QVariant &value, bool fallback) {
  if (!value.isValid() || value.isNull())
    return fallback;
  return value.toBool();
}

VQParamCtrl::VQParamCtrl(QObject *parent) : VQViewController(parent) {}

VQParamCtrl::~VQParamCtrl() {
  // A field losing the focus as its row goes must not commit to a control
  // already half destroyed.
  if (auto *edit = qobject_cast<VQTextEdit *>(textView_))
    edit->action = nullptr;
  // The row goes with its control (a cached control outlives many parents).
  delete view();
}

// Builds the row and makes it the view, which the destructor deletes together with the label and
// the keyframing area, its children. Meant to be called from a subclass constructor: by then
// getSize() and metaObject() resolve to that subclass, so its own size and class name are used.
QWidget *VQParamCtrl::makeRow() {
  auto *row = new QWidget;
  row->setObjectName(QString::fromLatin1(metaObject()->className()));
  row->setFixedSize(getSize());
  labelView_ = new VQLabel(row);
  labelView_->setGeometry(4, 6, labelWidth, 20);
  labelView_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette palette = labelView_->palette();
  palette.setColor(QPalette::WindowText, VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")));
  labelView_->setPalette(palette);
  keyframingButton_ = new QWidget(row);
  keyframingButton_->setGeometry(labelWidth + 6, 6, 24, 20);
  setView(row);
  return row;
}

// The handlers capture this, so they may run only while the control exists. The view has no place
// in the row until addAnimationCotrols adds it.
void VQParamCtrl::makeKeyFrameView() {
  keyFrameView_ = new VQKeyFrameView;
  keyFrameView_->keyFrameHandler = [this] { changeKeyFrame(); };
  keyFrameView_->previousKeyHandler = [this] { gotoPrevKeyFrame(); };
  keyFrameView_->nextKeyHandler = [this] { gotoNextKeyFrame(); };
}

QString VQParamCtrl::paramName() const { return paramInfo_.value(VQParamKey::name).toString(); }

void VQParamCtrl::configureWithInfo(const QVariantMap &info) {
  // An empty record changes nothing: the label, the title and the previous record stay.
  if (info.isEmpty()) {
    qCWarning(lcParamCtrl) << "no info" << paramInfo_;
    return;
  }
  // A uiName that is present but empty is taken as it is, giving a blank label without the colon,
  // and does not fall back to the name.
  const QString text = info.contains(VQParamKey::uiName) ? info.value(VQParamKey::uiName).toString()
                                                         : info.value(VQParamKey::name).toString();
  if (labelView_)
    setTextValue(text, info.value(VQParamKey::labelStyle).toString(), text.isEmpty() ? QString() : QStringLiteral(":"),
                 labelView_);
  // Stored before setTitle, because paramName() reads the title from it.
  paramInfo_ = info;
  setTitle(paramName());
  if (supportsAnimation())
    addAnimationCotrols(info);
  // Virtual, so a subclass's widgets are updated from here before the rest of its own
  // configureWithInfo runs.
  updateValue(info);
}

void VQParamCtrl::addAnimationCotrols(const QVariantMap &info) {
  if (!keyFrameView_)
    return;
  // A parameter without the animatable key counts as animatable. For an explicit false the view is
  // taken out of the row and its area hidden.
  if (info.contains(VQParamKey::animatable) && !VQParamBool(info.value(VQParamKey::animatable), true)) {
    keyFrameView_->setParent(nullptr);
    if (keyframingButton_)
      keyframingButton_->hide();
    return;
  }
  // The parent is compared so that configuring a row again does not add the view a second time.
  if (keyFrameView_->parentWidget() != keyframingButton_)
    keyFrameView_->addToView(keyframingButton_);
  else
    keyframingButton_->show();
}

// Replaces the whole record: keys missing from info are gone afterwards. valueEqual compares with
// the old record and so has to be asked before this.
void VQParamCtrl::updateValue(const QVariantMap &info) {
  paramInfo_ = info;
  if (keyFrameView_)
    applyKeyFrameState(info);
}

void VQParamCtrl::updateTimeValues(const QVariantMap &values) {
  // Set in place: after the first step the control's record is its own, so
  // no step copies it or frees one.
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    paramInfo_.insert(it.key(), it.value());
  // The argument is a cheap shared copy, so overrides read a stable record while paramInfo_ is
  // assigned. Once the temporary is gone, paramInfo_ owns its data alone again unless an override
  // kept a copy, and the next inserts need no detach.
  updateValue(QVariantMap(paramInfo_));
}

// Needs a keyFrameView_; updateValue checks that. An empty keyFrame map means the parameter is not
// animated: both arrows are off, the interpolation is VQNoAnimation and the background is not
// highlighted.
void VQParamCtrl::applyKeyFrameState(const QVariantMap &info) {
  const QVariantMap keyFrame = info.value(VQParamKey::keyFrame).toMap();
  const bool hasPrev = keyFrame.value(QStringLiteral("hasPrev")).toBool();
  const bool hasNext = keyFrame.value(QStringLiteral("hasNext")).toBool();
  keyFrameView_->setInterpolation(keyFrame.isEmpty() ? VQNoAnimation
                                                     : keyFrame.value(QStringLiteral("interpolation")).toInt());
  // Every playhead step comes here: only what changed is set again (a tip set
  // anew is an event, a background a repaint).
  const auto arrow = [](QWidget *button, bool enabled, const QString &tip) {
    button->setEnabled(enabled);
    if (button->toolTip() != tip)
      button->setToolTip(tip);
  };
  arrow(keyFrameView_->prevArrowButton(), hasPrev,
        hasPrev ? QStringLiteral("Previous Keyframe") : QStringLiteral("(no previous keyframe)"));
  arrow(keyFrameView_->nextArrowButton(), hasNext,
        hasNext ? QStringLiteral("Next Keyframe") : QStringLiteral("(no next keyframe)"));
  keyFrameView_->highlightBG(!keyFrame.isEmpty());
}

// Two records that both lack a value count as equal.
bool VQParamCtrl::valueEqual(const QVariantMap &info) const {
  return info.value(VQParamKey::value) == paramInfo_.value(VQParamKey::value);
}

// The first event of a gesture makes the undo step: "clickEvent" while the
// counter is 0, then "dragEvent" while dragging and "releaseEvent" at the end.
QString VQParamCtrl::processEvent(bool dragging, int *dragCount) {
  QString type = dragging ? VQParamKey::dragEvent : VQParamKey::releaseEvent;
  // Calls with dragging true, true, false, starting at 0, give click (count 1), drag (count 2) and
  // release (count 0). A single call without dragging gives click and leaves the count at 0, so
  // the next gesture starts fresh.
  if (*dragCount == 0)
    type = VQParamKey::clickEvent;
  *dragCount = dragging ? *dragCount + 1 : 0;
  return type;
}

// An invalid value leaves the value key out, which a receiver can tell from a value that is empty.
// An empty updateType is left out in the same way, as the keyframe events do.
QVariantMap VQParamCtrl::baseEvent(const QVariant &value, const QString &updateType) const {
  QVariantMap event{{VQParamKey::name, paramInfo_.value(VQParamKey::name)},
                    {VQParamKey::parentName, paramInfo_.value(VQParamKey::parentName)}};
  if (value.isValid())
    event.insert(VQParamKey::value, value);
  if (!updateType.isEmpty())
    event.insert(VQParamKey::updateType, updateType);
  return event;
}

void VQParamCtrl::sendValueChanged(const QVariantMap &event) {
  if (delegate_)
    delegate_->valueChanged(event, this);
}

void VQParamCtrl::changeKeyFrame() {
  if (!keyFrameView_ || !delegate_)
    return;
  // The view's current interpolation travels as the value; the action entry tells the delegate
  // what to do with it.
  QVariantMap event = baseEvent(keyFrameView_->interpolation(), QString());
  event.insert(QStringLiteral("action"), QStringLiteral("changeKeyFrame"));
  delegate_->animationChanged(event, this);
}

void VQParamCtrl::gotoPrevKeyFrame() {
  if (!delegate_)
    return;
  // A jump between keyframes changes no value, so the event has none.
  QVariantMap event = baseEvent(QVariant(), QString());
  event.insert(QStringLiteral("action"), QStringLiteral("gotoPrevKeyFrame"));
  delegate_->animationChanged(event, this);
}

void VQParamCtrl::gotoNextKeyFrame() {
  if (!delegate_)
    return;
  QVariantMap event = baseEvent(QVariant(), QString());
  event.insert(QStringLiteral("action"), QStringLiteral("gotoNextKeyFrame"));
  delegate_->animationChanged(event, this);
}

void VQParamCtrl::setInterpolationType() {
  if (!keyFrameView_ || !delegate_)
    return;
  // Carries the same data as changeKeyFrame and differs in the action alone.
  QVariantMap event = baseEvent(keyFrameView_->interpolation(), QString());
  event.insert(QStringLiteral("action"), QStringLiteral("setInterpolation"));
  delegate_->animationChanged(event, this);
}

void VQParamCtrl::resetButtonPressed(QObject *sender) {
  if (!qobject_cast<QAbstractButton *>(sender))
    return;
  QVariantMap event = baseEvent(paramInfo_.value(VQParamKey::defaultValue), VQParamKey::resetEvent);
  // Sent along even when the record has no vectorSize; the entry is then an invalid variant.
  event.insert(VQParamKey::vectorSize, paramInfo_.value(VQParamKey::vectorSize));
  sendValueChanged(event);
}

void VQParamCtrl::textChanged(QLineEdit *sender) {
  const QVariant old = paramInfo_.value(VQParamKey::value);
  const QString text = sender->text();
  // Handles string parameters alone, and text equal to the stored value sends nothing, so leaving
  // a field unchanged makes no edit.
  if (old.metaType().id() != QMetaType::QString || old.toString() == text)
    return;
  const QVariant minValue = paramInfo_.value(VQParamKey::minValue);
  // When the record has a minValue that converts to 0, an empty entry is not sent and the field
  // shows the stored text again. Without a minValue, empty text is sent like other text.
  if (text.isEmpty() && minValue.isValid() && minValue.toInt() == 0) {
    sender->setText(old.toString());
    return;
  }
  sendValueChanged(baseEvent(text, VQParamKey::clickEvent));
}

void VQParamCtrl::enableTextField(QLineEdit *field, bool enabled) {
  if (!field)
    return;
  const QColor background = enabled ? VQTextEditBG() : VQTextEditBGDisabled();
  // Rows call this on frequent updates, and a new palette means a repaint, so a field already in
  // the wanted state is left alone. Both the flag and the colour must match.
  if (field->isReadOnly() == !enabled && field->palette().color(QPalette::Base) == background)
    return;
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, enabled ? VQTextEditBG() : VQTextEditBGDisabled());
  field->setPalette(palette);
  // Read-only instead of disabled, so the text can still be selected and copied.
  field->setReadOnly(!enabled);
  if (auto *edit = qobject_cast<VQTextEdit *>(field))
    edit->setBezeled(enabled);
  else
    field->setFrame(enabled);
}

// Lowercases first, then raises the first letter after each blank: "DROP shadow" becomes "Drop
// Shadow". Other separators start no word, so "drop-shadow" becomes "Drop-shadow".
QString VQParamCtrl::capitalized(const QString &text) {
  QString result = text.toLower();
  bool wordStart = true;
  for (QChar &c : result) {
    if (c.isSpace()) {
      wordStart = true;
    } else if (wordStart) {
      c = c.toUpper();
      wordStart = false;
    }
  }
  return result;
}

// An unknown or empty style returns the text unchanged.
QString VQParamCtrl::styledText(const QString &value, const QString &style) {
  if (style == VQParamKey::capitalized)
    return capitalized(value);
  if (style == VQParamKey::uppercase)
    return value.toUpper();
  if (style == VQParamKey::lowercase)
    return value.toLower();
  return value;
}

void VQParamCtrl::setTextValue(const QString &value, const QString &style, const QString &decorator, QLabel *view) {
  // The decorator is added after styling, so its own letters keep their case.
  const QString text = styledText(value, style) + decorator;
  if (view && view->text() != text)
    view->setText(text);
}

void VQParamCtrl::setTextValue(const QString &value, const QString &style, const QString &decorator, QLineEdit *view) {
  const QString text = styledText(value, style) + decorator;
  // Setting the text of a QLineEdit moves the cursor to the end and clears the selection and the
  // undo history, so equal text is not set again.
  if (view && view->text() != text)
    view->setText(text);
}

// An unknown name leaves the alignment as it was. QLineEdit treats the justified setting as
// left-aligned.
void VQParamCtrl::setTextAlignment(const QString &alignment, QLineEdit *view) {
  if (!view)
    return;
  if (alignment == VQParamKey::center)
    view->setAlignment(Qt::AlignCenter);
  else if (alignment == VQParamKey::left)
    view->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  else if (alignment == VQParamKey::right)
    view->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  else if (alignment == VQParamKey::fill)
    view->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
}
