/*
 * Parses and formats the small strings used for settings, screenplay keys, video sizes and codecs.
 * Resolution labels are either keys of the resolution table or text starting with "Custom" that
 * carries the size itself, and the functions here must agree on that layout. Codec names come from
 * look-up tables.
 */
#include "theme/VQStringAdditions.h"

#include "kit/VQVideoFormats.h"
#include "theme/VQCodecTable.h"

#include <QLocale>
#include <QStringList>
#include <QVariantList>

#include <charconv>
#include <cmath>

namespace VQAdditions {

// Case is ignored but blanks are not trimmed, and any text outside these four counts as off.
bool isEnabled(const QString &string) {
  const QString lower = string.toLower();
  return lower == QLatin1String("yes") || lower == QLatin1String("1") || lower == QLatin1String("true") ||
         lower == QLatin1String("on");
}

VQComparisonResult VQScreenplayInfoKeyCompare(const QString &key, const QString &other) {
  static const char *const kTitlePageKeys[] = {"Title", "Credit", "Author", "Source", "Notes", "Copyright"};
  // Without this a key would sort after itself, which no sort can rely on.
  if (key.compare(other, Qt::CaseInsensitive) == 0)
    return VQOrderedSame;
  // Title-page keys compare greater than all others, and an earlier one greater than a later one:
  // "Title" against "Author" is descending, and the reverse call ascending. A descending sort
  // therefore puts them first, in the order listed.
  for (const char *titleKey : kTitlePageKeys) {
    if (key.compare(QLatin1String(titleKey), Qt::CaseInsensitive) == 0)
      return VQOrderedDescending;
    if (other.compare(QLatin1String(titleKey), Qt::CaseInsensitive) == 0)
      return VQOrderedAscending;
  }
  const int order = key.compare(other, Qt::CaseInsensitive);
  return order < 0 ? VQOrderedAscending : VQOrderedDescending;
}

QString repeatTimes(const QString &string, quint64 count) {
  if (string.isEmpty() || count == 0)
    return QStringLiteral("");
  return string.repeated(qsizetype(count));
}

namespace {
// A number as C's strtod reads it: leading blanks skipped, trailing text
// ignored, 0 when there is no number.
double leadingNumber(const QString &text) {
  const QByteArray bytes = text.toLatin1();
  const char *begin = bytes.constData();
  const char *end = begin + bytes.size();
  while (begin != end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
    ++begin;
  // from_chars takes a minus sign but no plus sign, so a plus is stepped over here. It also
  // ignores the locale, so the decimal separator is always a point.
  if (begin != end && *begin == '+')
    ++begin;
  double value = 0;
  const auto result = std::from_chars(begin, end, value);
  return result.ec == std::errc() ? value : 0.0;
}

bool isCustom(const QString &label) { return label.startsWith(QLatin1String("Custom")); }
QString withoutCustom(const QString &label) { return QString(label).remove(QStringLiteral("Custom")); }
} // namespace

QString videoResolutionWithSize(quint32 width, quint32 height) {
  const QVariantMap &table = VQVideoResolutionTable();
  // The map runs in key order, so when several labels share a size the first by key is returned.
  for (auto it = table.begin(); it != table.end(); ++it) {
    const QVariantList size = it.value().toList();
    if (size.size() == 2 && size[0].toLongLong() == width && size[1].toLongLong() == height)
      return it.key();
  }
  // The " x " with blanks is what sizeWithVideoResolution splits on; changing it here alone would
  // make custom labels read back as 0 x 0.
  return QStringLiteral("%1 %2 x %3").arg(QStringLiteral("Custom")).arg(width).arg(height);
}

QString videoResolutionWithHeight(quint32 height) {
  const QVariantMap &table = VQVideoResolutionTable();
  for (auto it = table.begin(); it != table.end(); ++it) {
    const QVariantList size = it.value().toList();
    if (size.size() == 2 && size[1].toLongLong() == height)
      return it.key();
  }
  return {};
}

QString sizeAsStringWithVideoResolution(const QString &label) {
  if (isCustom(label))
    return withoutCustom(label);
  const QVariantList size = VQVideoResolutionTable().value(label).toList();
  if (size.size() != 2)
    return {};
  return size[0].toString() + QLatin1Char('x') + size[1].toString();
}

QSizeF sizeWithVideoResolution(const QString &label) {
  QStringList parts;
  if (isCustom(label)) {
    // "Custom 1280 x 720" loses its prefix and splits into " 1280" and "720"; leadingNumber skips
    // the blank left in front.
    parts = withoutCustom(label).split(QStringLiteral(" x "));
  } else {
    for (const QVariant &n : VQVideoResolutionTable().value(label).toList())
      parts << n.toString();
  }
  // An unknown label yields no parts and ends here as 0 x 0, as does a custom label without
  // exactly one separator.
  if (parts.size() != 2)
    return QSizeF(0, 0);
  return QSizeF(leadingNumber(parts[0]), leadingNumber(parts[1]));
}

// In these three look-ups the code doubles as the default, so an unknown code is returned
// unchanged.
QString videoCodecWithCode(const QString &code) { return VQCodecTable::videoCodecs().value(code, code); }
QString audioCodecWithCode(const QString &code) { return VQCodecTable::audioCodecs().value(code, code); }
QString videoChromaWithCode(const QString &code) { return VQCodecTable::videoChroma().value(code, code); }

} // namespace VQAdditions
