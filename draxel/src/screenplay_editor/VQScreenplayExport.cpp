/*
 * Gathers the text of a story subtree by a recursive walk that hands one list and one set of ids
 * down through its calls, joins the list at the end, and saves a finished string to disk as UTF-8.
 */
#include "screenplay_editor/VQScreenplayExport.h"

#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayTextJoin.h"

#include <QSaveFile>
#include <QSet>
#include <QStringList>

namespace {
void collectTexts(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library,
                  const VQScreenplayNodeLookup &lookup, QSet<QString> &path, QStringList &texts) {
  if (!node || !library) return;
  const VQScreenplayNodePtr entry = lookup(node);
  if (entry && entry->isShot()) return;
  if (entry) texts << entry->text();
  const QString id = VQQString(node->_node_id());
  if (path.contains(id)) return; // a damaged tree that loops
  path.insert(id);
  const vq_sptr<zi_array> children = node->_children();
  for (uint64_t i = 0; children && i < children->_count(); ++i)
    if (const vq_sptr<zi_string> childId = vq_query<zi_string>(children->_element(i)))
      collectTexts(library->_node(childId), library, lookup, path, texts);
  // The set holds just the ids between the starting node and this one, so a node reached again
  // through another branch still gives its text.
  path.remove(id);
}
} // namespace

QString VQScreenplayExportText(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library,
                               const VQScreenplayNodeLookup &lookup) {
  QStringList texts;
  QSet<QString> path;
  collectTexts(node, library, lookup, path, texts);
  return VQScreenplayJoinTexts(texts);
}

bool VQScreenplayWriteFountain(const QString &path, const QString &text, QString *error) {
  QSaveFile file(path);
  const QByteArray bytes = text.toUtf8();
  // A short write counts as failure. Without commit() QSaveFile discards its temporary file, and a
  // file already at path stays as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
