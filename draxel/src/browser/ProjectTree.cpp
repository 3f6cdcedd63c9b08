/*
 * Builds the tree in one recursive pass of the constructor; once it is whole, the root starts a
 * second pass that gives each node its path of titles. A field of the wrong type costs only that
 * field, while an unreadable document gives no tree at all. Lookup and writing walk the same child
 * lists.
 */
#include "browser/ProjectTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

#include <cmath>

namespace {
QString textOf(const QJsonObject &node, const char *key) {
  const QJsonValue value = node.value(QLatin1String(key));
  return value.isString() ? value.toString() : QString();
}

// Whole numbers only; anything else (fractions, values past 64 bits) reads as absent.
qint64 ratingOf(const QJsonObject &node) {
  const QJsonValue value = node.value(QLatin1String("rating"));
  if (!value.isDouble()) return 0;
  const double number = value.toDouble();
  // The bound lies just under 2^53, so an accepted number is an exact integer and the cast cannot
  // overflow. 4.0 gives 4, while 4.5 and 1e16 give 0.
  if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15) return 0;
  return qint64(number);
}
} // namespace

std::unique_ptr<ProjectTree> ProjectTree::initWithJSONData(const QByteArray &data) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError) {
    qWarning().noquote() << QStringLiteral("Error initializing document from JSON: %1").arg(error.errorString());
    return nullptr;
  }
  if (!document.isObject()) {
    qWarning("Error initializing document from JSON: the top level is not an object");
    return nullptr;
  }
  return std::make_unique<ProjectTree>(document.object());
}

ProjectTree::ProjectTree(const QJsonObject &node, int depth)
    : title(textOf(node, "name")), level(textOf(node, "level")), notes(textOf(node, "notes")),
      rating(ratingOf(node)) {
  // The root has depth 0, so nodes at depth 256 are kept but get no children. This also bounds the
  // recursion.
  if (depth < MaxDepth)
    for (const QJsonValue &child : node.value(QLatin1String("children")).toArray())
      if (child.isObject()) children.append(std::make_shared<ProjectTree>(child.toObject(), depth + 1));
  // Only the root does this, after its descendants exist.
  if (depth == 0) setPathComponents({title});
}

void ProjectTree::setPathComponents(const QStringList &components) {
  pathComponents = components;
  // Below "Film", the child "Act 1" gets "Film", "Act 1". Paths are stored, so a title changed
  // later needs a new call.
  for (const auto &child : children) child->setPathComponents(components + QStringList{child->title});
}

ProjectTree *ProjectTree::getChildWithTitle(const QString &wanted) const {
  for (const auto &child : children)
    if (child->title == wanted) return child.get();
  return nullptr;
}

ProjectTree *ProjectTree::nodeWithPathComponents(const QStringList &components) {
  ProjectTree *node = this;
  // The path begins with this node's own title. Among siblings with equal titles only the first is
  // followed.
  if (components.isEmpty() || components.first() != title) return nullptr;
  for (qsizetype i = 1; node && i < components.size(); ++i) node = node->getChildWithTitle(components[i]);
  return node;
}

QJsonObject ProjectTree::toJSON() const {
  QJsonArray list;
  for (const auto &child : children) list.append(child->toJSON());
  return {{QStringLiteral("name"), title},
          {QStringLiteral("level"), level},
          {QStringLiteral("notes"), notes},
          {QStringLiteral("rating"), rating},
          {QStringLiteral("children"), list}};
}

QByteArray ProjectTree::generateJSONData() const { return QJsonDocument(toJSON()).toJson(QJsonDocument::Indented); }
