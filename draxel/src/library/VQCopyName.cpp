/*
 * Names a copy by splitting any copy suffix off the name, then counting one past the highest
 * number among siblings with the same base.
 */
#include "library/VQCopyName.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
const QRegularExpression::PatternOptions kCopyOptions =
    QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
}

QString VQNameOfCopy(const QString &n, const QStringList &siblingNames) {
  // The lazy first group takes the shortest base that fits: "Scene copy 3" gives "Scene", and
  // "Scene copy copy" gives "Scene copy".
  static const QRegularExpression copyPattern(QStringLiteral("^(.+?)(\\scopy\\s*)(\\d*)$"), kCopyOptions);
  const QRegularExpressionMatch baseMatch = copyPattern.match(n);
  const QString b = baseMatch.hasMatch() ? baseMatch.captured(1) : n;
  const bool endsWithCopy = n.endsWith(QLatin1String(" copy"));
  if (!endsWithCopy && n == b && !siblingNames.contains(n + QLatin1String(" copy")))
    return n + QLatin1String(" copy");
  // The base is matched literally: names may hold "(" and the like.
  const QRegularExpression numbered(
      QStringLiteral("^(%1)(\\scopy\\s*)(\\d*)$").arg(QRegularExpression::escape(b)), kCopyOptions);
  // Stays -1 when no sibling has a number. With "Scene copy 2" and "Scene copy 5" it ends at 5,
  // giving "Scene copy 6"; gaps are not filled.
  qint64 m = -1;
  for (const QString &sibling : siblingNames) {
    const QRegularExpressionMatch match = numbered.match(sibling);
    if (!match.hasMatch() || match.captured(3).isEmpty()) continue;
    m = std::max(m, match.captured(3).toLongLong());
  }
  if (m == -1)
    return endsWithCopy ? QStringLiteral("%1 2").arg(n) : QStringLiteral("%1 copy %2").arg(b).arg(2);
  return QStringLiteral("%1 copy %2").arg(b).arg(m + 1);
}
