#pragma once
// Numbers typed into a plain numeric field: the field remembers the text it
// was last given, so ending an edit twice (Return, then focus leaving) or
// leaving it untouched commits nothing, and an entry that is no finite number
// is refused: the field shows its value again in the error colour, with a beep.

#include <QString>

#include <optional>

class QLineEdit;

namespace VQTypedEntry {

// Shows text in the field as its value.
void show(QLineEdit *field, const QString &text);
// The typed value to commit (arithmetic allowed, suffix ignored), or nothing.
std::optional<double> commit(QLineEdit *field, const QString &suffix = QString());
// Whether the field's last entry was refused.
bool refused(const QLineEdit *field);

} // namespace VQTypedEntry
