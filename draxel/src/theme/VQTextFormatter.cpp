/*
 * Judges text by length alone; validate turns the answer of isPartialStringValid into a validator
 * state.
 */
#include "theme/VQTextFormatter.h"

VQTextFormatter::VQTextFormatter(QObject *parent) : QValidator(parent) {}

bool VQTextFormatter::getObjectValue(QVariant *object, const QString &string, QString *) const {
  if (object)
    *object = string;
  return true;
}

bool VQTextFormatter::isPartialStringValid(const QString &proposed, QString *, QString *) const {
  return quint64(proposed.size()) <= maxLength_;
}

// Invalid, not Intermediate, makes a line edit refuse the change; exactly maxLength_ units still
// pass.
QValidator::State VQTextFormatter::validate(QString &input, int &) const {
  return isPartialStringValid(input, nullptr, nullptr) ? Acceptable : Invalid;
}
