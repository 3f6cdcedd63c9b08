#pragma once
// The icon grid of the library pane in its plain form: what the viewed node
// holds, filtered by media type, active tags and search text, as tiles
// (picture or waveform, name, duration; "LOADING..." while the asset is
// still read).

#include "browser/VQThumbnailCells.h"
#include "document/VQDocumentProtocol.h"
#include "story/VQStoryNode.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class VQOperationQueue;
class VQStory;

// Hands changed assets to the document as one undoable "clickEvent" edit.
void VQSubmitAssetChanges(VQDocumentProtocol *doc, const QList<std::shared_ptr<VQObject>> &changed,
                          const QString &title, QObject *sender);

// The grid's filters and its cached result.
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

class VQAssetGridStandIn : public QObject, public VQAssetViewState, public VQThumbnailGridDelegate {
  Q_OBJECT
public:
  explicit VQAssetGridStandIn(const std::shared_ptr<VQStory> &story, QObject *parent = nullptr);
  ~VQAssetGridStandIn() override;
  QScrollArea *view() const { return view_; }
  void setView(QScrollArea *view);
  void refresh();
  // Tile width 2 x scale + 100, height 0.5625 x width + 20; false when unchanged.
  bool setThumbnailScale(double scale);
  double thumbnailScale() const { return scale_; }
  QSize tileSize() const;
  // Redraws the tiles that show the node.
  void refreshNode(const VQStoryNodePtr &node);
  void clearMediaPlayers() {}
  // The cells placed so far: those near the visible part of the grid.
  QList<VQThumbnailCtrl *> tiles() const;

  // The edits the cells ask for; each is one titled update of the document.
  void expandNode(const VQStoryNodePtr &node) override;
  // Web addresses and existing local pictures, movies and sounds only.
  void openFile(const VQStoryNodePtr &node) override;
  bool renameNode(const VQStoryNodePtr &node, const QString &newName) override;
  void trimNode(const VQStoryNodePtr &node, double in, double out) override;
  QImage updateNode(const VQStoryNodePtr &node, double scrubTime) override;
  QList<VQStoryNodePtr> selectedNodes() const;
  // Pictures still being made.
  int pendingPictures() const { return pending_; }
  static VQOperationQueue &thumbnailQueue();

signals:
  void selectionChanged(const QList<VQStoryNodePtr> &nodes);
  void nodeActivated(const VQStoryNodePtr &node);
  void picturesPendingChanged(int pending);

private:
  void layoutTiles();
  // Makes the tiles of the rows in or near view (and the first few).
  void ensureTiles();
  QPoint tilePosition(int index) const;
  VQThumbnailCtrl *makeCell(int index);
  void requestPicture(VQThumbnailCtrl *cell);
  void tileClicked(VQThumbnailCtrl *cell, Qt::KeyboardModifiers modifiers);
  bool eventFilter(QObject *watched, QEvent *event) override;

  QPointer<QScrollArea> view_;
  QList<VQStoryNodePtr> shown_;
  std::vector<VQThumbnailCtrl *> slots_; // one per shown node; null until made
  std::vector<VQThumbnailCtrl *> reusable_;
  QSet<VQStoryNodePtr> selected_;
  int columns_ = 1;
  double scale_ = 60;
  int pending_ = 0;
  // Bumped on every reload: pictures made for an older set are dropped.
  quint64 generation_ = 0;
};
