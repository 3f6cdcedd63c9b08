#pragma once
// Numbers as text for the inspector's fields, always in the C locale whatever
// the user's locale is, so typed and shown numbers read back the same.

#include <QByteArray>
#include <QString>

#include <optional>

namespace VQNumberText {

// printf-style formatting of one double ("%.4g", "%f"), with "%@" in the
// format standing for the suffix.
QString format(const char *format, double value, const QString &suffix = QString());
// The shortest text that reads back as the same double ("12", "0.5").
QString shortest(double value);
// A whole decimal number ("1.5", "-2e3"); nothing when the text is not one.
std::optional<double> parseDouble(const QByteArray &text);
// The number at the start of the text after blanks ("45°" -> 45), 0 when none.
double leadingDouble(const QString &text);
// At most maxFraction fraction digits, rounded half to even, trailing zeros
// dropped: 2.125 with 2 -> "2.12", 50 with 0 -> "50".
QString fractionDigits(double value, int maxFraction);

} // namespace VQNumberText
