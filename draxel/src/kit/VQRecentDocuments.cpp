/*
 * Keeps the recent paths in the defaults and holds no copy of its own: a change reads the list,
 * edits it and writes it back whole.
 */
#include "kit/VQRecentDocuments.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Adding and removing must both go through this, or two spellings of one path would not match:
// "/a/b/../c" is kept as "/a/c". Symbolic links are not resolved.
QString normalized(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
} // namespace

VQRecentDocuments::VQRecentDocuments(VQDefaults &defaults, int maximum)
    : defaults_(defaults), maximum_(std::max(1, maximum)) {}

QStringList VQRecentDocuments::paths() const { return defaults_.stringListForKey(DefaultsKey); }

void VQRecentDocuments::noteDocument(const QString &path) {
  const QString p = normalized(path);
  QStringList list = paths();
  // Taking out the old entry first avoids duplicates: noting c in [a, b, c] gives [c, a, b] and
  // drops nothing.
  list.removeAll(p);
  list.prepend(p);
  while (list.size() > maximum_)
    list.removeLast();
  defaults_.setObject(DefaultsKey, list);
}

void VQRecentDocuments::removeDocument(const QString &path) {
  QStringList list = paths();
  if (list.removeAll(normalized(path)) > 0)
    defaults_.setObject(DefaultsKey, list);
}

void VQRecentDocuments::clear() { defaults_.removeObjectForKey(DefaultsKey); }
