#pragma once
// What the library pane's views show of the viewed node, filtered by media
// type, active tags and search text, and how their edits reach the document.

#include "library/VQDocumentProtocol.h"
#include "story/VQStoryNode.h"

#include <QStringList>

#include <memory>
#include <optional>

class VQStory;

// Hands changed assets to the document as one undoable "clickEvent" edit.
void VQSubmitAssetChanges(VQDocumentProtocol *doc, const QList<std::shared_ptr<VQObject>> &changed,
                          const QString &title, QObject *sender);

// A view's filters and its cached result.
class VQAssetViewState {
public:
  explicit VQAssetViewState(const std::shared_ptr<VQStory> &story) : story_(story) {}

  VQStoryNodePtr viewRoot() const;
  void setViewRoot(const VQStoryNodePtr &node) { viewRoot_ = node; }
  void setTypeFilter(const QStringList &types) { typeFilter_ = types; }
  QStringList typeFilter() const { return typeFilter_; }
  void setFlattened(bool flat) { flattened_ = flat; }
  void setTagFiltering(bool on) { tagFiltering_ = on; }
  bool tagFiltering() const { return tagFiltering_; }
  QString searchFilter() const { return searchFilter_; }
  void setSearchFilter(const QString &text) { searchFilter_ = text; }
  void setDocDelegate(VQDocumentProtocol *doc) { doc_ = doc; }
  VQDocumentProtocol *docDelegate() const { return doc_; }
  void clearCache() { cached_.reset(); }
  // The nodes shown, sorted by name; computed once until clearCache.
  const QList<VQStoryNodePtr> &nodes();
  std::shared_ptr<VQStory> story() const { return story_.lock(); }

private:
  std::weak_ptr<VQStory> story_;
  VQStoryNodePtr viewRoot_;
  QStringList typeFilter_{QStringLiteral("all")};
  bool flattened_ = false, tagFiltering_ = false;
  QString searchFilter_;
  VQDocumentProtocol *doc_ = nullptr;
  std::optional<QList<VQStoryNodePtr>> cached_;
};
