/*
 * Converts between doubles and text without the user's decimal comma. The printf-based functions
 * switch the calling thread to a shared C locale and back; the others use charconv, which ignores
 * locales.
 */
#include "inspector/VQNumberText.h"

#include <cfenv>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

namespace {

// Made once on first use and kept for the life of the process, so formatting does not build a
// locale for each number.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

} // namespace

namespace VQNumberText {

QString format(const char *format, double value, const QString &suffix) {
  QByteArray spec(format);
  // snprintf does not know "%@", so it is cut off and the suffix added afterwards: "%.0f%@" with
  // 45 and "°" gives "45°".
  const bool withSuffix = spec.endsWith("%@");
  if (withSuffix)
    spec.chop(2);
  char buffer[512];
  const locale_t previous = uselocale(cLocale());
  std::snprintf(buffer, sizeof buffer, spec.constData(), value);
  uselocale(previous);
  QString text = QString::fromLatin1(buffer);
  if (withSuffix)
    text += suffix;
  return text;
}

QString shortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so the length comes from its end pointer.
  return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

std::optional<double> parseDouble(const QByteArray &text) {
  double value = 0;
  const char *begin = text.constData();
  const char *end = begin + text.size();
  const auto result = std::from_chars(begin, end, value);
  // Trailing characters, blanks, a leading "+", empty text and overflow all give nothing.
  if (result.ec != std::errc() || result.ptr != end)
    return std::nullopt;
  return value;
}

double leadingDouble(const QString &text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  const char *begin = bytes.constData();
  const char *end = begin + bytes.size();
  // from_chars rejects a plus sign, so "+45" needs this step.
  if (begin != end && *begin == '+')
    ++begin;
  double value = 0;
  const auto result = std::from_chars(begin, end, value);
  return result.ec == std::errc() ? value : 0.0;
}

QString fractionDigits(double value, int maxFraction) {
  if (!std::isfinite(value))
    return shortest(value);
  const double scale = std::pow(10.0, maxFraction);
  double rounded = value;
  // 2.125 with 2 digits becomes 212.5, then 212, then 2.12. From 1e15 on, snprintf rounds alone.
  if (std::fabs(value * scale) < 1e15) {
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST); // ties to even
    rounded = std::nearbyint(value * scale) / scale;
    std::fesetround(mode);
  }
  char buffer[512];
  const locale_t previous = uselocale(cLocale());
  std::snprintf(buffer, sizeof buffer, "%.*f", maxFraction, rounded);
  uselocale(previous);
  QString text = QString::fromLatin1(buffer);
  // Without this test "50" would lose its zero.
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0')))
      text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
      text.chop(1);
  }
  // -0.001 with 2 digits ends up as "-0" here.
  if (text == QLatin1String("-0"))
    text = QStringLiteral("0");
  return text;
}

} // namespace VQNumberText
