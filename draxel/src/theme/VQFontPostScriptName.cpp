/*
 * Walks an sfnt font's table directory to its "name" table and filters the PostScript name records
 * in place. The data keeps its size and every offset stays valid; only name bytes and their
 * record's length field change.
 */
#include "theme/VQFontPostScriptName.h"

#include <QtEndian>

namespace {
bool isPostScriptNameChar(char16_t c) {
  // Printable ASCII without blanks and the PostScript delimiters.
  return c > 32 && c < 127 && !QByteArrayView("[](){}<>/%").contains(char(c));
}

quint16 read16(const QByteArray &data, qsizetype at) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(data.constData()) + at);
}
} // namespace

QByteArray VQFontDataWithValidPostScriptName(QByteArray data) {
  if (data.size() < 12) return data;
  const int tables = read16(data, 4);
  // The directory follows the 12-byte header with 16 bytes per table; data too short for it is
  // returned as it came.
  if (12 + qsizetype(tables) * 16 > data.size()) return data;
  for (int t = 0; t < tables; ++t) {
    const qsizetype record = 12 + qsizetype(t) * 16;
    if (data.mid(record, 4) != "name") continue;
    const qsizetype table = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(data.constData()) + record + 8);
    if (table + 6 > data.size()) return data;
    const int count = read16(data, table + 2);
    const qsizetype strings = table + read16(data, table + 4);
    for (int r = 0; r < count; ++r) {
      const qsizetype entry = table + 6 + qsizetype(r) * 12;
      if (entry + 12 > data.size()) return data;
      // Each 12-byte record holds its name ID at byte 6, its length at 8 and its string offset at
      // 10, counted from the string area.
      if (read16(data, entry + 6) != 6) continue;
      const bool wide = read16(data, entry) == 0 || read16(data, entry) == 3; // Unicode and Windows: UTF-16
      const int length = read16(data, entry + 8);
      const qsizetype at = strings + read16(data, entry + 10);
      // A string reaching past the end skips this record only.
      if (at + length > data.size()) continue;
      // Kept characters move to the front of the record's own bytes; the record gets shorter.
      QByteArray kept;
      // For UTF-16 the condition needs a whole pair, so an odd last byte is not read.
      for (int i = 0; i + (wide ? 1 : 0) < length; i += wide ? 2 : 1) {
        const char16_t c = wide ? read16(data, at + i) : char16_t(uchar(data.at(at + i)));
        if (!isPostScriptNameChar(c)) continue;
        if (wide) kept += '\0';
        kept += char(c);
      }
      // Replaces as many bytes as it writes, so nothing after them moves. A UTF-16 "A B" of 6
      // bytes becomes "AB" in the first 4, the length becomes 4, and the last 2 bytes stay behind
      // unused.
      data.replace(at, kept.size(), kept);
      qToBigEndian<quint16>(quint16(kept.size()), reinterpret_cast<uchar *>(data.data()) + entry + 8);
    }
  }
  return data;
}
