#pragma once
// A font file's PostScript name (name ID 6) made valid: a name with blanks
// or other characters PostScript does not allow is dropped by the font
// engine, and printed PDFs then embed the font without a name.

#include <QByteArray>

// The sfnt data with every PostScript name record stripped of the characters
// a PostScript name cannot hold ("Courier Prime-Regular" becomes
// "CourierPrime-Regular"); data that is no sfnt comes back unchanged.
QByteArray VQFontDataWithValidPostScriptName(QByteArray data);
