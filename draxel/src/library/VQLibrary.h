#pragma once
// A document's library: the engine library value and the root of its story
// node mirror. Edits compute changed assets and nodes and return them; only
// the install operations change the value held here.

#include "library/VQAsset.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

#include "vqbase/vq_library.h"

class VQStory;
class VQStoryNode;
class VQStoryStructure;
using VQStoryNodePtr = std::shared_ptr<VQStoryNode>;
using VQObjectList = QList<std::shared_ptr<VQObject>>;

class VQLibrary : public std::enable_shared_from_this<VQLibrary> {
public:
  // An empty library, no root, no story.
  VQLibrary();
  // Not read yet: the factories below read at once.
  VQLibrary(const vq_sptr<zi_library> &library, const std::shared_ptr<VQStory> &story);

  // A new project's chain of story nodes, one per level of the structure.
  static std::shared_ptr<VQLibrary> libraryWithStructure(const VQStoryStructure &structure,
                                                         const QVariantMap &settings,
                                                         const std::shared_ptr<VQStory> &story);
  static std::shared_ptr<VQLibrary> libraryWithLibrary(const vq_sptr<zi_library> &library,
                                                       const std::shared_ptr<VQStory> &story);
  // Builds the story node mirror from the library's root.
  void readLibrary();

  vq_sptr<zi_library> library() const;
  vq_sptr<zi_library> base() const { return library(); }
  VQStoryNodePtr rootNode() const;
  void setRootNode(const VQStoryNodePtr &root);
  std::shared_ptr<VQStory> story() const { return story_.lock(); }
  void setStory(const std::shared_ptr<VQStory> &story) { story_ = story; }
  QString name() const;

  // Installs; the story node objects of the changed assets and nodes are
  // brought up to date (assets, then every reset, then every update).
  std::optional<QList<VQStoryNodePtr>> replaceAsset(const std::shared_ptr<VQObject> &object);
  QList<VQStoryNodePtr> replaceAssets(const vq_sptr<zi_array> &assets, const vq_sptr<zi_array> &nodes);

  // The asset with one metadata text changed ("F/L" reaches one level into
  // the dictionary under F); nothing is installed.
  static vq_sptr<zi_asset> modifyAsset(const vq_sptr<zi_asset> &asset, const QString &key, const QString &value);
  // The node's new asset (one entry); the node takes it and the value in place.
  VQObjectList modifyNode(const VQStoryNodePtr &node, const QString &key, const QString &value);

private:
  void setLibrary(const vq_sptr<zi_library> &library);

  mutable std::mutex lock_;
  vq_sptr<zi_library> library_;
  VQStoryNodePtr rootNode_;
  std::weak_ptr<VQStory> story_;
};
