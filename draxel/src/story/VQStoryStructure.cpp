/*
 * Holds level names split from a text and answers position and neighbour queries by index in that
 * list. Lookups outside the list give no value instead of failing.
 */
#include "story/VQStoryStructure.h"

#include "story/VQStoryNode.h"

VQStoryStructure::VQStoryStructure(const QString &text, const QString &separator) {
  if (!text.isNull()) levels_ = text.split(separator, Qt::KeepEmptyParts);
}

VQStoryStructurePtr VQStoryStructure::structureWithString(const QString &text) {
  return structureWithString(text, QStringLiteral("/"));
}

VQStoryStructurePtr VQStoryStructure::structureWithString(const QString &text, const QString &separator) {
  return std::make_shared<VQStoryStructure>(text, separator);
}

void VQStoryStructure::insertLevel(const QString &level, qint32 index) {
  if (index < 0 || index > levels_.size())
    levels_.append(level);
  else
    levels_.insert(index, level);
}

void VQStoryStructure::removeLevel(const QString &level) { levels_.removeAll(level); }

std::optional<QString> VQStoryStructure::levelName(qint64 index) const {
  if (index < 0 || index >= levels_.size()) return std::nullopt;
  return levels_.at(index);
}

std::optional<QString> VQStoryStructure::parentLevel(const QString &level) const {
  const qint64 index = levelIndex(level);
  // Index 0 (the root) and -1 (an unknown level) both have no parent. In Project/Show/Scene, Scene
  // is at 2 and gives Show.
  return index > 0 ? levelName(index - 1) : std::nullopt;
}

std::optional<QString> VQStoryStructure::childLevel(const VQStoryNode *node) {
  if (!node) return QStringLiteral("Show");
  // The first level that the node is not below wins, so a node below Show but not below Scene gets
  // Scene.
  for (const char *level : {"Show", "Scene", "Shot"})
    if (!node->isBelow(QLatin1String(level))) return QLatin1String(level);
  return std::nullopt;
}
