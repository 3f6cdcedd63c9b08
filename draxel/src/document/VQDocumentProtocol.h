#pragma once
// What the models ask of a project's document. The document is a QObject so
// notifications can name it as their sender; found with dynamic_cast.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class VQAsset;
class VQStory;
class VQStoryNode;
class VQTagNode;

class VQDocumentProtocol : public QObject {
public:
  using QObject::QObject;
  ~VQDocumentProtocol() override = default;

  // Installs a change (assets and nodes) as a new library value.
  virtual void updateAssets(const QVariantMap &change) = 0;
  // Writes the story's tag nodes into engine tags and reads them back.
  virtual void tagsChanged() = 0;
  virtual VQStory *story() = 0;

  // Outline state the document remembers; documents without outlines ignore it.
  virtual void selectTags(const QList<std::shared_ptr<VQTagNode>> &) {}
  virtual void expandItem(const std::shared_ptr<VQTagNode> &, const QString &) {}
  virtual void collapseItem(const std::shared_ptr<VQTagNode> &, const QString &) {}

  // The story nodes whose timelines use the asset; documents without
  // timelines answer none.
  virtual bool timelineUsesAsset(const std::shared_ptr<VQAsset> &) const { return false; }
  virtual QList<std::shared_ptr<VQStoryNode>> timelinesUsingAsset(const std::shared_ptr<VQAsset> &) const { return {}; }
};
