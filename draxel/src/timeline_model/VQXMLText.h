#pragma once
// Text pieces of the interchange documents: numbers as C's printf writes them
// in the C locale (whatever the user's locale), values made safe for XML, and
// the final tab expansion.

#include <QString>

#include <cstdint>

namespace VQXMLText {

// "%g" (six significant digits) and "%.4g".
QString g(double value);
QString g4(double value);

// One value inserted into a template: & < > and " become entities and
// characters XML 1.0 forbids (controls other than tab, line feed and
// carriage return, lone surrogates, U+FFFE and U+FFFF) are left out.
QString escaped(const QString &value);

// The finished document: every tab becomes four blanks.
QString expandTabs(const QString &document);

// Seconds times rate rounded to the nearest frame, saturated to 32 bits;
// NaN counts as frame 0.
int32_t frames(double seconds, double rate);

} // namespace VQXMLText
