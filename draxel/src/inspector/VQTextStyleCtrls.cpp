/*
 * Builds two inspector rows: a multi-line text field that sends its text as it changes, and a pair
 * of pop-ups for a font's family and face. Values come in through updateValue(), which writes the
 * widgets; user edits leave through sendValueChanged(), after a comparison with the paramInfo_
 * held by the control. Family and face names come from a replaceable provider. The filtered family
 * list is cached for the process, apart from the provider, so forgetInstalledFonts() has to follow
 * a change of provider before the list reflects it.
 */
#include "inspector/VQTextStyleCtrls.h"

#include "inspector/VQInspectorWidgets.h"
#include "inspector/VQMenuCtrl.h"
#include "inspector/VQParamCtrlPlacing.h"
#include "kit/VQPresenter.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"

#include <QAction>
#include <QCollator>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcFonts, "velmora.inspector.fonts")

const VQFontProvider *&sharedProvider() {
  // Handed out by reference so that setShared() can assign it; null means the font database is
  // used.
  static const VQFontProvider *provider = nullptr;
  return provider;
}

// The optional tells "not built yet" from "built and empty", so a machine with no usable family is
// not scanned again on each call.
std::optional<QStringList> &installedFamilies() {
  static std::optional<QStringList> families;
  return families;
}

// These faces are looked up by family alone in shownWeights(), since fonts often leave such a word
// out of their full name. The comparison ignores case.
bool isPlainFace(const QString &face) {
  static const QStringList plain{"regular", "normal", "book", "chancery"};
  return plain.contains(face.toLower());
}

} // namespace

QStringList VQFontProvider::families() const { return QFontDatabase::families(); }
QStringList VQFontProvider::faces(const QString &family) const { return QFontDatabase::styles(family); }

// The family must match exactly, but the face is compared without regard to case. An empty face
// asks only whether the family exists.
bool VQFontProvider::hasFont(const QString &family, const QString &face) const {
  if (!QFontDatabase::families().contains(family))
    return false;
  return face.isEmpty() || QFontDatabase::styles(family).contains(face, Qt::CaseInsensitive);
}

// The replacement is looked up on each call, so setShared() takes effect at once, and the object
// given to it must outlive its use here.
const VQFontProvider &VQFontProvider::shared() {
  static const VQFontProvider database;
  return sharedProvider() ? *sharedProvider() : database;
}

void VQFontProvider::setShared(const VQFontProvider *provider) { sharedProvider() = provider; }

VQFancyStringCtrl::VQFancyStringCtrl(QObject *parent) : VQStringCtrl(parent) {
  // While the base constructor runs, virtual calls do not reach this class's getSize(), so the
  // height of 98 is applied here.
  view()->setFixedSize(getSize());
  textView()->hide();
  fancyTextView_ = new QPlainTextEdit(view());
  fancyTextView_->setGeometry(contentLeft, 5, 440 - contentLeft - 28, 86);
  // Tab moves the focus on instead of typing a tab character, and the focus loss then ends editing
  // through eventFilter().
  fancyTextView_->setTabChangesFocus(true);
  QPalette palette = fancyTextView_->palette();
  palette.setColor(QPalette::Text, Qt::white);
  palette.setColor(QPalette::Base, VQAdditionsQuestionable::VQTextEditBG());
  fancyTextView_->setPalette(palette);
  // Two filters are needed: focus events arrive at the edit itself, while mouse events arrive at
  // its viewport.
  fancyTextView_->installEventFilter(this);
  fancyTextView_->viewport()->installEventFilter(this);
  connect(fancyTextView_, &QPlainTextEdit::textChanged, this, &VQFancyStringCtrl::textDidChange);
}

VQParamCtrl *VQFancyStringCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::cached<VQFancyStringCtrl>(info, parent);
}

void VQFancyStringCtrl::updateValue(const QVariantMap &info) {
  const QString text = info.value(VQParamKey::value).toString();
  // Rewriting an equal text would throw away the caret and the undo history, which matters when a
  // value just typed comes back as an update.
  if (text != fancyTextView_->toPlainText()) {
    // With the signals blocked, the new text does not run textDidChange() and get posted as if the
    // user had typed it.
    const QSignalBlocker blocker(fancyTextView_);
    fancyTextView_->setPlainText(text);
  }
  const bool editable = VQParamBool(info.value(VQParamKey::editable), false);
  enableTextView(editable);
  VQStringCtrl::updateValue(info);
  // Set after the base update, so this choice is the one that stands.
  revealButton()->setVisible(editable);
}

void VQFancyStringCtrl::enableTextView(bool enabled) {
  QPalette palette = fancyTextView_->palette();
  palette.setColor(QPalette::Base, enabled ? VQAdditionsQuestionable::VQTextEditBG()
                                           : VQAdditionsQuestionable::VQTextEditBGDisabled());
  fancyTextView_->setPalette(palette);
  fancyTextView_->setReadOnly(!enabled);
  // Must follow setReadOnly(), which chooses interaction flags of its own and leaves mouse
  // selection on for read-only text. In the other order a disabled field could still be selected.
  fancyTextView_->setTextInteractionFlags(enabled ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
}

void VQFancyStringCtrl::textDidChange() {
  const QTextCursor cursor = fancyTextView_->textCursor();
  // Stored as start and length, not start and end: a selection from 3 to 7 becomes {3, 4}, and a
  // bare caret at 5 becomes {5, 0}. It is set before postText(), which sends it along.
  selectedRange_ = {quint64(cursor.selectionStart()), quint64(cursor.selectionEnd() - cursor.selectionStart())};
  postText(fancyTextView_->toPlainText());
}

void VQFancyStringCtrl::textDidEndEditing(bool byReturn) {
  if (byReturn)
    return;
  const QString text = fancyTextView_->toPlainText();
  // Ending the edit puts the range behind the last character, so "Hello" gives {5, 0}. If the text
  // was already stored, postText() drops it and nothing is sent.
  selectedRange_ = {quint64(text.size()), 0};
  postText(text);
}

// Common exit for typing and for the end of editing. Only a parameter whose stored value is a
// string is ever sent, and a text equal to it is dropped, which keeps a focus loss after typing
// from sending the same value twice.
void VQFancyStringCtrl::postText(const QString &text) {
  const QVariant old = paramInfo_.value(VQParamKey::value);
  if (old.metaType().id() != QMetaType::QString || old.toString() == text)
    return;
  const QVariant minValue = paramInfo_.value(VQParamKey::minValue);
  // A minValue that reads as 0 forbids an empty text. Without that key, or with another number,
  // the empty text is sent like any other.
  if (text.isEmpty() && minValue.isValid() && minValue.toInt() == 0) {
    // The text may not be emptied: the previous one comes back.
    const QSignalBlocker blocker(fancyTextView_);
    fancyTextView_->setPlainText(old.toString());
    return;
  }
  QVariantMap event = baseEvent(text, VQParamKey::clickEvent);
  event.insert(VQParamKey::range, QVariantList{selectedRange_.first, selectedRange_.second});
  sendValueChanged(event);
}

bool VQFancyStringCtrl::eventFilter(QObject *watched, QEvent *event) {
  if (!fancyTextView_) // still being built
    return VQStringCtrl::eventFilter(watched, event);
  // The event is only observed here and still goes on to the base filter, so the edit handles its
  // focus loss as usual.
  if (watched == fancyTextView_ && event->type() == QEvent::FocusOut)
    textDidEndEditing(false);
  if (watched == fancyTextView_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      !fancyTextView_->isReadOnly()) {
    // Returning true afterwards consumes the double-click, so the edit does not also select the
    // word under the mouse.
    popupEditor();
    return true;
  }
  return VQStringCtrl::eventFilter(watched, event);
}

// Sends the edited text straight to sendValueChanged(), without a range. The field is not written
// here; updateValue() is what puts a new text into it.
void VQFancyStringCtrl::popupEditor() {
  if (fancyTextView_->isReadOnly())
    return;
  const QString title = capitalized(paramInfo_.contains(VQParamKey::uiName) ? paramInfo_.value(VQParamKey::uiName).toString()
                                                                            : paramName());
  const VQAlert alert =
      VQEditorAlert(title, QStringLiteral("Edit %1").arg(title), fancyTextView_->toPlainText(), QSize(400, 200), 0);
  // Kept so that confirming the dialog without a change sends nothing.
  const QString before = alert.accessoryText;
  const VQAlertResponse response = VQPresenter::shared().runAlert(alert, view());
  if (response.button != VQAlertResponse::FirstButton || response.accessoryText == before)
    return;
  sendValueChanged(baseEvent(response.accessoryText, VQParamKey::clickEvent));
}

VQFontMenuCtrl::VQFontMenuCtrl(QObject *parent) : VQParamCtrl(parent) {
  QWidget *row = makeRow();
  fontFamilyMenu_ = VQMenuRows::makePopUp(row, QRect(contentLeft, 7, 170, 22));
  fontWeightMenu_ = VQMenuRows::makePopUp(row, QRect(contentLeft + 176, 7, 110, 22));
  connect(fontFamilyMenu_->popUpMenu(), &QMenu::triggered, this, [this] { fontFamilyChanged(fontFamilyMenu_); });
  connect(fontWeightMenu_->popUpMenu(), &QMenu::triggered, this, [this] { fontWeightChanged(fontWeightMenu_); });
  keyframingButton()->hide();
}

VQParamCtrl *VQFontMenuCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  return VQParamCtrlPlacing::made<VQFontMenuCtrl>(info, parent);
}

// Built on the first call, then served from the cache. The collator sorts by the locale's rules
// without regard to case, so lower-case names do not end up behind the capitalized ones.
QStringList VQFontMenuCtrl::installedFonts() {
  if (!installedFamilies()) {
    QStringList families;
    for (const QString &family : VQFontProvider::shared().families())
      if (!family.startsWith(QLatin1Char('.')) && !family.startsWith(QLatin1String("STIX")) &&
          !family.startsWith(QLatin1String("Courier10")))
        families << family;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(families.begin(), families.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    installedFamilies() = families;
  }
  return *installedFamilies();
}

// Only drops the cache. Family menus already filled keep their items until updateFontMenu() runs
// again.
void VQFontMenuCtrl::forgetInstalledFonts() { installedFamilies().reset(); }

QStringList VQFontMenuCtrl::weightsForFont(const QString &family) { return VQFontProvider::shared().faces(family); }

// Keeps the face when the family has exactly that name, case included; otherwise takes the
// family's first face. With faces "Regular" and "Bold", asking for "Italic" gives "Regular". A
// family without faces gives an empty string.
QString VQFontMenuCtrl::nearestFont(const QString &family, const QString &face) {
  const QStringList faces = weightsForFont(family);
  if (faces.contains(face))
    return face;
  return faces.isEmpty() ? QString() : faces.first();
}

QStringList VQFontMenuCtrl::shownWeights(const QString &family) {
  QStringList shown;
  if (family.isEmpty())
    return shown;
  const VQFontProvider &fonts = VQFontProvider::shared();
  // Finds a lower-case letter followed directly by a capital, the place where a joined name gets
  // its space: "SemiBold" becomes "Semi Bold".
  static const QRegularExpression joined(QStringLiteral("([a-z])([A-Z])"));
  for (const QString &face : weightsForFont(family)) {
    // A plain face is asked for with an empty name, so it is shown whenever the family itself
    // exists.
    if (fonts.hasFont(family, isPlainFace(face) ? QString() : face)) {
      shown << face;
      continue;
    }
    QString spaced = face;
    spaced.replace(joined, QStringLiteral("\\1 \\2"));
    // If the spacing changed nothing, the same name has already failed above and a second lookup
    // is pointless.
    if (spaced.isEmpty() || spaced == face || !fonts.hasFont(family, spaced)) {
      qCDebug(lcFonts).noquote() << QStringLiteral("VQFontMenuCtrl: font not found %1 %2 or %3 %4")
                                       .arg(family, face, spaced)
                                       .arg(12);
      continue;
    }
    // The provider's own spelling is listed, not the spaced one, because updateValue() and
    // nearestFont() match against that spelling.
    shown << face;
  }
  return shown;
}

void VQFontMenuCtrl::configureWithInfo(const QVariantMap &info) {
  // The families have to be in the menu before one can be selected; updateValue() refills only the
  // weights menu.
  updateFontMenu();
  VQParamCtrl::configureWithInfo(info);
}

void VQFontMenuCtrl::updateFontMenu() {
  VQMenu *menu = fontFamilyMenu_->popUpMenu();
  // The menu is emptied and refilled, not replaced, because the constructor's triggered connection
  // belongs to this menu object.
  menu->clear();
  for (const QString &family : installedFonts()) {
    QAction *item = menu->addAction(family);
    item->setFont(QFont(family, 12));
  }
  fontFamilyMenu_->setPopUpMenu(menu);
}

void VQFontMenuCtrl::updateWeightsMenuForFont(const QString &family) {
  VQMenu *menu = fontWeightMenu_->popUpMenu();
  menu->clear();
  for (const QString &face : shownWeights(family)) {
    QAction *item = menu->addAction(face);
    QFont font(family, 12);
    font.setStyleName(face);
    item->setFont(font);
  }
  fontWeightMenu_->setPopUpMenu(menu);
}

void VQFontMenuCtrl::updateValue(const QVariantMap &info) {
  QVariant family = info.value(VQParamKey::value);
  const QVariant face = info.value(VQParamKey::value2);
  // A family that is not installed shows as the one fontconfig puts in its
  // place, which is also the one the title is drawn with.
  if (family.metaType().id() == QMetaType::QString && !installedFonts().contains(family.toString()))
    family = QFontInfo(QFont(family.toString())).family();
  // Comes before the face is selected below, since the faces on offer depend on the family. It
  // uses the substituted family, so both menus describe the same font. An empty family leaves the
  // weights menu empty.
  updateWeightsMenuForFont(family.toString());
  if (family.metaType().id() == QMetaType::QString && !VQMenuRows::selectTitle(fontFamilyMenu_, family))
    qCDebug(lcFonts) << "font not found:" << family.toString();
  if (face.metaType().id() == QMetaType::QString && !VQMenuRows::selectTitle(fontWeightMenu_, face))
    qCDebug(lcFonts) << "font weight not found:" << face.toString();
  // Here a missing editable key means enabled, unlike in the text control above, where it means
  // disabled.
  setEnabled(VQParamBool(info.value(VQParamKey::editable), true));
  VQParamCtrl::updateValue(info);
}

void VQFontMenuCtrl::setEnabled(bool enabled) {
  fontFamilyMenu_->setEnabled(enabled);
  fontWeightMenu_->setEnabled(enabled);
}

void VQFontMenuCtrl::fontFamilyChanged(QObject *sender) {
  if (sender != fontFamilyMenu_)
    return;
  const QString family = fontFamilyMenu_->titleOfSelectedItem();
  const QString current = paramInfo_.value(VQParamKey::value2).toString();
  // The new family may lack the current face. Going from "Bold" to a family with only "Regular"
  // and "Italic" yields "Regular".
  const QString face = nearestFont(family, current);
  QVariantMap event = baseEvent(family, VQParamKey::clickEvent);
  // A replaced face travels in the same event as the family, under name2 and value2, so the
  // receiver gets both at once. If the face carries over, only the family is sent.
  if (face != current) {
    event.insert(VQParamKey::name2, paramInfo_.value(VQParamKey::name2));
    event.insert(VQParamKey::value2, face);
  }
  sendValueChanged(event);
}

void VQFontMenuCtrl::fontWeightChanged(QObject *sender) {
  if (sender != fontWeightMenu_)
    return;
  QVariantMap event = baseEvent(fontWeightMenu_->titleOfSelectedItem(), VQParamKey::clickEvent);
  // The face belongs to the second parameter, so name2 takes the place of the event's name.
  event.insert(VQParamKey::name, paramInfo_.value(VQParamKey::name2));
  sendValueChanged(event);
}
