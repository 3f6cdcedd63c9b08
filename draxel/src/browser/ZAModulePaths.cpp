// How the cloud exchange names things: encoded project paths, packages, and
// titles that become file names.

#include "browser/ZAModule.h"

namespace {
// Tried from left to right, so a slash is used whenever no title contains one.
const QString kSeparators = QStringLiteral("/!@#$^&*()-_=+[]{}|;:',.<>?1234567890");
} // namespace

// The separator leads the path, which is how decodeProjectPath learns it: "A/B", "C" becomes
// "!A/B!C". There is no result when the titles use up all candidates.
std::optional<QString> ZAModule::generateProjectPathWithComponents(const QStringList &titles) {
  for (const QChar separator : kSeparators) {
    const bool used = std::any_of(titles.cbegin(), titles.cend(),
                                  [separator](const QString &title) { return title.contains(separator); });
    if (!used) return separator + titles.join(separator);
  }
  return std::nullopt;
}

QStringList ZAModule::decodeProjectPath(const QString &path) {
  // A separator alone names no title, so it decodes to an empty list, as an empty path does.
  if (path.size() < 2) return {};
  return path.mid(1).split(path.front());
}

bool ZAModule::compareAssetPathComponents(const QStringList &a, const QStringList &b) {
  if (a.size() < 2 || b.size() < 2) return false;
  return a.last() == b.last() && a[a.size() - 2] == b[b.size() - 2];
}

bool ZAModule::isSafeFileTitle(const QString &title) {
  // The title becomes a single file name, so it must not name a folder or contain a separator.
  return !title.isEmpty() && title != QLatin1String(".") && title != QLatin1String("..") &&
         !title.contains(QLatin1Char('/')) && !title.contains(QLatin1Char('\\')) && !title.contains(QChar(0));
}
