/*
 * Formats numbers, escapes values and converts seconds to frames for the interchange documents.
 * The functions keep no state and can be called in any order, except that expandTabs is meant for
 * the finished document, since it replaces every tab, those inside inserted values included.
 */
#include "timeline_model/VQXMLText.h"

#include "vqbase/vq_time.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace VQXMLText {

namespace {
QString general(double value, int precision) {
  char text[64];
  // to_chars ignores the locale and writes no terminating zero, so the length comes from
  // result.ptr. At six digits the longest results, such as -1.23457e-308, are far below 64
  // characters.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
  return QString::fromLatin1(text, int(result.ptr - text));
}

bool allowedInXml(char32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}
} // namespace

QString g(double value) { return general(value, 6); }
QString g4(double value) { return general(value, 4); }

QString escaped(const QString &value) {
  QString out;
  out.reserve(value.size() + 8);
  const qsizetype n = value.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = value.at(i);
    switch (c.unicode()) {
    case '&': out += QLatin1String("&amp;"); continue;
    case '<': out += QLatin1String("&lt;"); continue;
    case '>': out += QLatin1String("&gt;"); continue;
    case '"': out += QLatin1String("&quot;"); continue;
    default: break;
    }
    // A complete surrogate pair is copied whole; tested one half at a time, both halves would be
    // dropped as lone surrogates.
    if (c.isHighSurrogate() && i + 1 < n && value.at(i + 1).isLowSurrogate()) {
      out += c;
      out += value.at(++i);
      continue;
    }
    if (allowedInXml(c.unicode())) out += c;
  }
  return out;
}

QString expandTabs(const QString &document) {
  QString out = document;
  out.replace(QLatin1Char('\t'), QLatin1String("    "));
  return out;
}

int32_t frames(double seconds, double rate) {
  const double product = seconds * rate;
  // NaN fails every comparison, so it is caught before the range tests. Those come before the
  // conversion because casting an out-of-range double to an integer is undefined.
  if (std::isnan(product)) return 0;
  if (product >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (product <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(vq_time_to_frames(seconds, rate));
}

} // namespace VQXMLText
