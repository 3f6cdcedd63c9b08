#pragma once
// The project's story structure as shared with the companion application: a
// tree of titled nodes with a level, notes and a rating, read from and
// written to JSON, and found by their path of titles.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ProjectTree {
public:
  // Nesting deeper than this is dropped on reading.
  static constexpr int MaxDepth = 256;

  // The tree of a JSON document; null (and one log line) when the text is not
  // JSON or its top level is not an object.
  static std::unique_ptr<ProjectTree> initWithJSONData(const QByteArray &data);
  static std::unique_ptr<ProjectTree> initWithJSONString(const QString &text) {
    return initWithJSONData(text.toUtf8());
  }
  // One node and its children. Values of another JSON type than expected
  // read as absent; children that are not objects are skipped.
  explicit ProjectTree(const QJsonObject &node, int depth = 0);

  // Every node with all five keys, pretty-printed.
  QByteArray generateJSONData() const;
  QString generateJSONString() const { return QString::fromUtf8(generateJSONData()); }

  // The node whose titles from this one down are `components`; null when none.
  ProjectTree *nodeWithPathComponents(const QStringList &components);
  // The first child with exactly that title; null when none.
  ProjectTree *getChildWithTitle(const QString &title) const;

  const QString &getTitle() const { return title; }
  const QStringList &getPathComponents() const { return pathComponents; }
  const QList<std::shared_ptr<ProjectTree>> &getChildren() const { return children; }
  QString getPath() const { return pathComponents.join(QLatin1Char('/')); }
  // Stores the components and gives each descendant its own below them.
  void setPathComponents(const QStringList &components);

  QStringList pathComponents;
  QString title, level, notes;
  qint64 rating = 0;
  QList<std::shared_ptr<ProjectTree>> children;

private:
  QJsonObject toJSON() const;
};
