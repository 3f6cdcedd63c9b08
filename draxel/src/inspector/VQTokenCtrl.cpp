/*
 * Edits a list of words as tokens, with completion, in one of two modes. The token field calls
 * back into the control as its delegate: completionsForSubstring() stores its matches, and
 * representedObjectForEditingString() later reads them to turn typed text into a tag. In tag mode
 * tokens may stand for tag objects and go to the delegate's tagsChanged(); otherwise they are
 * joined with commas and sent as an ordinary value change.
 */
#include "inspector/VQTokenCtrl.h"

#include "inspector/VQInspectorDelegate.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "library/VQTagNode.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"

#include <QLineEdit>

VQTokenCtrl::VQTokenCtrl(bool tagMode, QObject *parent) : VQParamCtrl(parent), tagMode_(tagMode) {
  QWidget *row = makeRow();
  tokenEditor_ = new VQTokenField(row);
  tokenEditor_->setGeometry(contentLeft, 5, 440 - contentLeft - 6, 22);
  tokenEditor_->setDelegate(this);
  tokenEditor_->setCompletionDelay(0.1);
  tokenEditor_->setAttribute(Qt::WA_MacShowFocusRect, false);
  connect(tokenEditor_, &VQTokenField::tokensChanged, this, &VQTokenCtrl::tokensEdited);
  keyframingButton()->hide();
}

VQParamCtrl *VQTokenCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQTokenCtrl>(info, parent);
}

void VQTokenCtrl::configureWithInfo(const QVariantMap &info) {
  VQParamCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  // An empty info returns before this, leaving the editor as it was. Otherwise a missing editable
  // key makes it read-only.
  setEnabled(VQParamBool(info.value(VQParamKey::editable), false));
}

// Empty pieces are skipped but spaces are kept: "a,,b" gives "a" and "b", while "a, b" gives "a"
// and " b". A value that is neither list nor text gives no tokens.
QVariantList VQTokenCtrl::tokensOfValue(const QVariant &value) {
  if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList)
    return value.toList();
  if (value.metaType().id() == QMetaType::QString) {
    QVariantList tokens;
    for (const QString &word : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
      tokens << word;
    return tokens;
  }
  return {};
}

void VQTokenCtrl::updateValue(const QVariantMap &info) {
  // Taken from info directly, because options() reads paramInfo_, which need not hold the new info
  // before the base call below.
  matcher_.setNames(info.value(VQParamKey::valueOptions).toStringList());
  // Without the blocker, loading the tokens could reach tokensEdited() and be reported as a user's
  // edit.
  const QSignalBlocker blocker(tokenEditor_);
  tokenEditor_->setObjectValue(tokensOfValue(info.value(VQParamKey::value)));
  VQParamCtrl::updateValue(info);
}

void VQTokenCtrl::setEnabled(bool enabled) {
  QPalette palette = tokenEditor_->palette();
  palette.setColor(QPalette::Base, enabled ? VQAdditionsQuestionable::VQTextEditBG()
                                           : VQAdditionsQuestionable::VQTextEditBGDisabled());
  tokenEditor_->setPalette(palette);
  tokenEditor_->setReadOnly(!enabled);
  tokenEditor_->setFrame(enabled);
}

QStringList VQTokenCtrl::completionsForSubstring(VQTokenField *, const QString &substring, int) {
  matcher_.setNames(options());
  // Kept in a member because representedObjectForEditingString() needs the same list once the
  // token is finished.
  matches_ = matcher_.matches(substring);
  if (!matches_.isEmpty())
    return matches_;
  // With no match, word mode falls back to offering the whole list, whereas tag mode offers
  // nothing except for the two special inputs.
  if (!tagMode_)
    return options();
  // "." or "/" lists every tag.
  return substring == QLatin1String(".") || substring == QLatin1String("/") ? options() : QStringList();
}

QVariant VQTokenCtrl::representedObjectForEditingString(VQTokenField *, const QString &string) {
  if (!tagMode_)
    return string;
  if (!delegate())
    return string;
  QString name = string;
  // The first stored match that begins with the typed text wins: "fo" with matches "forest" and
  // "fog" becomes "forest". The prefix is tested again because the matches may stem from an
  // earlier substring.
  for (const QString &match : std::as_const(matches_))
    if (VQPrefixMatcher::beginsWith(match, string)) {
      if (!match.isEmpty())
        name = match;
      break;
    }
  const VQTagNodePtr tag = delegate()->tagWithName(name);
  // A name without a tag stays plain text, so the token list can hold tags and strings side by
  // side.
  return tag ? QVariant::fromValue(tag) : QVariant(string);
}

QString VQTokenCtrl::displayStringForRepresentedObject(VQTokenField *, const QVariant &object) {
  if (tagMode_ && object.canConvert<VQTagNodePtr>())
    if (const VQTagNodePtr tag = object.value<VQTagNodePtr>())
      return tag->name;
  return object.toString();
}

// Tag edits are passed on without a comparison, with the token objects themselves as the value.
// Words are compared with the stored value first, so an unchanged list sends nothing.
void VQTokenCtrl::tokensEdited() {
  if (!delegate())
    return;
  if (tagMode_) {
    // Tag tree and assets' tags change together: one undo step.
    delegate()->tagsChanged({{VQParamKey::name, paramName()},
                             {VQParamKey::value, tokenEditor_->objectValue()},
                             {VQParamKey::updateType, VQParamKey::clickEvent}},
                            this);
    return;
  }
  QStringList words;
  for (const QVariant &token : tokenEditor_->objectValue())
    words << token.toString();
  const QString text = words.join(QLatin1Char(','));
  const QVariant old = paramInfo_.value(VQParamKey::value);
  // The stored value may be text or a list, so both are brought to comma-joined form: "a,b" and
  // the list "a", "b" count as equal. The new value is sent as text either way.
  const QString oldText = old.metaType().id() == QMetaType::QString ? old.toString()
                                                                     : old.toStringList().join(QLatin1Char(','));
  if (text == oldText)
    return;
  sendValueChanged(baseEvent(text, VQParamKey::clickEvent));
}

VQTagCtrl::VQTagCtrl(QObject *parent) : VQTokenCtrl(true, parent) {
  // The base constructor cannot reach this class's getSize(), so the height of 300 is applied
  // here.
  view()->setFixedSize(getSize());
  tokenEditor()->setGeometry(contentLeft, 5, 440 - contentLeft - 6, 22);
}

VQParamCtrl *VQTagCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQTagCtrl>(info, parent);
}
