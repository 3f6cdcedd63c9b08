/*
 * Keeps the text a field was last given in a property on the QLineEdit, so no other object has to
 * track it. show() stores that text and commit() compares the field with it. After a commit the
 * caller must pass the new value to show(), or the next commit() returns it again.
 */
#include "inspector/VQTypedEntry.h"

#include "inspector/VQExpression.h"
#include "theme/VQColorAdditions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

namespace {
const char *const shownKey = "vqShownText";
const char *const refusedKey = "vqRefusedEntry";

void markRefused(QLineEdit *field, bool refused) {
  // Stopping here when nothing changes keeps repeated refusals from adding a connection each.
  if (field->property(refusedKey).toBool() == refused)
    return;
  field->setProperty(refusedKey, refused);
  QPalette palette = field->palette();
  palette.setColor(QPalette::Text, refused ? VQAdditionsQuestionable::VQArcColorRed()
                                           : VQAdditionsQuestionable::VQTextEditFG());
  field->setPalette(palette);
  if (refused)
    // The colour goes with the next keystroke.
    QObject::connect(field, &QLineEdit::textEdited, field, [field] { markRefused(field, false); },
                     Qt::SingleShotConnection);
}
} // namespace

namespace VQTypedEntry {

void show(QLineEdit *field, const QString &text) {
  field->setProperty(shownKey, text);
  markRefused(field, false);
  if (field->text() != text)
    field->setText(text);
}

std::optional<double> commit(QLineEdit *field, const QString &suffix) {
  const QString shown = field->property(shownKey).toString();
  QString typed = field->text().trimmed();
  if (field->text() == shown)
    return std::nullopt;
  // With the suffix "°", "45 °" is evaluated as "45".
  if (!suffix.isEmpty() && typed.endsWith(suffix))
    typed = typed.chopped(suffix.size()).trimmed();
  const std::optional<double> value = VQExpression::evaluate(typed);
  if (!value) {
    // With the shown text back, a second commit() for the same edit finds no change and does not
    // beep again.
    field->setText(shown);
    markRefused(field, true);
    QApplication::beep();
    return std::nullopt;
  }
  return *value + 0.0; // a typed -0 is 0
}

bool refused(const QLineEdit *field) { return field->property(refusedKey).toBool(); }

} // namespace VQTypedEntry
