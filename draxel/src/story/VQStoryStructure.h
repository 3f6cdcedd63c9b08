#pragma once
// The ordered story levels of a project, root first ("Project/Show/Scene/Shot"),
// and the level a new child of a story node gets.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class VQStoryNode;
class VQStoryStructure;
using VQStoryStructurePtr = std::shared_ptr<VQStoryStructure>;

class VQStoryStructure {
public:
  VQStoryStructure() = default;
  // The parts between separators, empty parts kept; a null text gives none.
  VQStoryStructure(const QString &text, const QString &separator);
  static VQStoryStructurePtr structureWithString(const QString &text);
  static VQStoryStructurePtr structureWithString(const QString &text, const QString &separator);

  // index -1 appends.
  void insertLevel(const QString &level, qint32 index);
  void removeLevel(const QString &level);
  qint64 levelCount() const { return levels_.size(); }
  qint64 levelIndex(const QString &level) const { return levels_.indexOf(level); }
  // Null (no value) out of range.
  std::optional<QString> levelName(qint64 index) const;
  std::optional<QString> root() const { return levelName(0); }
  std::optional<QString> parentLevel(const QString &level) const;
  // Follows the fixed chain Show, Scene, Shot whatever the levels; none at or
  // below a shot.
  static std::optional<QString> childLevel(const VQStoryNode *node);
  QString stringValue() const { return levels_.join(QLatin1Char('/')); }

  const QStringList &levels() const { return levels_; }
  void setLevels(const QStringList &levels) { levels_ = levels; }

private:
  QStringList levels_;
};
