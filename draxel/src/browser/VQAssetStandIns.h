#pragma once
// The asset list of the library pane in its plain form: what the viewed node
// holds, filtered by media type, active tags and search text, as a table
// (Name, Duration, Type, Size).

#include "browser/VQThumbnailCells.h"
#include "document/VQDocumentProtocol.h"
#include "story/VQStoryNode.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <memory>

class VQOperationQueue;
class VQStory;

// Hands changed assets to the document as one undoable "clickEvent" edit.
void VQSubmitAssetChanges(VQDocumentProtocol *doc, const QList<std::shared_ptr<VQObject>> &changed,
                          const QString &title, QObject *sender);

// The filters and the cached result both views share.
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

// Rows of what the library pane asks of both views.
class VQAssetListStandIn : public QObject, public VQAssetViewState {
  Q_OBJECT
public:
  explicit VQAssetListStandIn(const std::shared_ptr<VQStory> &story, QObject *parent = nullptr);
  QTreeWidget *view() const { return view_; }
  void setView(QTreeWidget *view);
  // Reloads and keeps the selected nodes selected.
  void refresh();
  void clearMediaPlayers() {}
  VQStoryNodePtr nodeAtRow(int row) const;
  QList<VQStoryNodePtr> selectedNodes() const;
  static QStringList columnTitles();

signals:
  void selectionChanged(const QList<VQStoryNodePtr> &nodes);
  void nodeActivated(const VQStoryNodePtr &node);

private:
  QPointer<QTreeWidget> view_;
  bool reloading_ = false;
};
