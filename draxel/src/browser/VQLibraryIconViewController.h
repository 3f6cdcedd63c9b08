#pragma once
// The library pane's icon grid: the children of one library node as
// thumbnail tiles in a VQCollectionView. It supplies the tiles, makes
// missing pictures on its own queue ("Library Thumbnails", six at a time),
// reports the selection to the document, turns the tiles' renames, trims and
// scrub positions into library edits, and handles drags out of and drops
// onto the grid (files imported, tiles moved or copied, tags applied, a
// container opened when a drag rests on it).

#include "browser/VQCollectionView.h"
#include "browser/VQThumbnailCells.h"
#include "kit/VQTimerSource.h"
#include "library/VQDocumentProtocol.h"
#include "story/VQStoryNode.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VQAsset;
class VQLibrary;
class VQOperationQueue;
class VQStory;

class VQLibraryIconViewController : public QObject, public VQCollectionViewDelegate, public VQThumbnailGridDelegate {
  Q_OBJECT
public:
  static constexpr const char *kTileIdentifier = "library.asset.thumbnail";
  // Seconds a drag rests on a container before it opens.
  static constexpr double kHoverExpandDelay = 2.0;
  using Thumbnailer = std::function<QImage(const std::shared_ptr<VQAsset> &, double time,
                                           const std::shared_ptr<VQLibrary> &, QSize)>;

  explicit VQLibraryIconViewController(const std::shared_ptr<VQStory> &story, QObject *parent = nullptr);
  ~VQLibraryIconViewController() override;

  VQCollectionView *view() const { return view_; }
  void setView(VQCollectionView *view);
  // Tiles of 2 x scale + 100 by 0.5625 x that + 20; false when unchanged.
  bool setThumbnailScale(double scale);
  double thumbnailSize() const { return thumbnailSize_; }
  QSize tileSize() const;
  void clearCache();
  void refresh();
  void restoreState();
  QList<VQStoryNodePtr> filteredChildrenOfNode(const VQStoryNodePtr &node) const;
  QList<VQStoryNodePtr> visibleNodesForNode(const VQStoryNodePtr &node);
  void clearMediaPlayers();
  // New pictures for the selected tiles that show the node.
  void refreshNode(const VQStoryNodePtr &node);
  QImage thumbnailImageForNode(const VQStoryNodePtr &node, double time);
  // Sends the edit to the document of the view's window as one undo step.
  void updateAssets(const QList<std::shared_ptr<VQObject>> &changed, const QString &title, QObject *view,
                    bool redraw);
  void insertText(const QString &text);

  // --- what the tiles ask for
  void expandNode(const VQStoryNodePtr &node) override;
  // Web addresses and existing local pictures, movies and sounds only.
  void openFile(const VQStoryNodePtr &node) override;
  bool renameNode(const VQStoryNodePtr &node, const QString &newName) override;
  void trimNode(const VQStoryNodePtr &node, double in, double out) override;
  QImage updateNode(const VQStoryNodePtr &node, double scrubTime) override;

  // --- data source and delegate of the collection view
  int numberOfItems(VQCollectionView *view) override;
  VQThumbnailCtrl *itemForIndex(VQCollectionView *view, int item) override;
  QSet<int> shouldChangeHighlight(VQCollectionView *view, const QSet<int> &items, bool forSelection) override;
  void didSelectItems(VQCollectionView *view, const QSet<int> &items) override;
  // A selection put back from the project's settings reaches the document
  // at the first click on it.
  void didClickSelectedItem(VQCollectionView *view, int item) override;
  void didDeselectItems(VQCollectionView *view, const QSet<int> &items) override;
  void insertText(VQCollectionView *, const QString &text) override { insertText(text); }

  // --- drag and drop
  bool canDragItems(VQCollectionView *view, const QSet<int> &items) override;
  std::optional<QString> pasteboardWriterForItem(VQCollectionView *view, int item) override;
  Qt::DropAction validateDrop(VQCollectionView *view, const VQDragInfo &info, int &item,
                              VQDropOperation &operation) override;
  bool acceptDrop(VQCollectionView *view, const VQDragInfo &info, int item, VQDropOperation operation) override;
  void draggingExited(VQCollectionView *view) override;
  void timerDoneExpandNode(VQThumbnailView *itemView);

  // --- fields
  VQStoryNodePtr viewRoot() const;
  void setViewRoot(const VQStoryNodePtr &node);
  QString searchFilter() const;
  void setSearchFilter(const QString &text);
  QStringList typeFilter() const;
  void setTypeFilter(const QStringList &types);
  bool flattened() const { return flattened_; }
  void setFlattened(bool on) { flattened_ = on; }
  bool tagFiltering() const { return tagFiltering_; }
  void setTagFiltering(bool on) { tagFiltering_ = on; }
  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *doc) { docDelegate_ = doc; }
  std::shared_ptr<VQStory> story() const { return story_.lock(); }
  QSet<int> previousSelection() const { return previousSelection_; }
  VQStoryNodePtr dropItem() const { return dropItem_.lock(); }
  bool addingToSelection() const { return addingToSelection_; }
  // Every tile that has been given a node: placed and pooled.
  const std::vector<VQThumbnailCtrl *> &itemCache() const { return itemCache_; }
  static VQOperationQueue &thumbnailQueue();

  // The tiles in or near view, in grid order.
  QList<VQThumbnailCtrl *> tiles() const;
  // Pictures asked for and not yet back.
  int pendingPictures() const { return pending_; }
  // For tests: the hover's clock, the picture maker, what space does.
  void setTimerSource(VQTimerSource *timers) { timers_ = timers ? timers : &VQTimerSource::system(); }
  void setThumbnailer(Thumbnailer thumbnailer);
  std::function<void(QObject *sender)> togglePlayback;

signals:
  void picturesPendingChanged(int pending);

private:
  VQStoryNodePtr dropRoot() const;
  void _thumbnailInfoForNode(const VQStoryNodePtr &node, VQThumbnailCtrl *tile, VQThumbnailInfo *info);
  void pictureDone(quint64 generation);
  void reportSelection();
  void cancelHover();
  void setDropCounters(double value);
  VQDocumentProtocol *windowDocument() const;
  std::shared_ptr<VQLibrary> library() const;
  Thumbnailer thumbnailer() const;

  std::optional<VQTimerSource::Id> dropTimer_;
  std::vector<VQThumbnailCtrl *> itemCache_;
  VQStoryNodePtr cachedNode_;
  QList<VQStoryNodePtr> cachedResults_;
  bool flattened_ = false;
  bool tagFiltering_ = true;
  bool addingToSelection_ = false;
  std::weak_ptr<VQStory> story_;
  mutable std::mutex fieldsLock_;
  VQStoryNodePtr viewRoot_;
  QString searchFilter_;
  QStringList typeFilter_{QStringLiteral("all")};
  QPointer<VQDocumentProtocol> docDelegate_;
  std::weak_ptr<VQStoryNode> dropItem_;
  double thumbnailSize_ = -1.0;
  QSet<int> previousSelection_;
  // The grid shows a selection the document was not told of.
  bool selectionUnreported_ = false;
  QPointer<VQCollectionView> view_;
  VQTimerSource *timers_ = &VQTimerSource::system();
  // Where the drag is now (content coordinates); none once it has left.
  std::optional<QPointF> dragLocation_;
  int pending_ = 0;
  // Bumped by every refresh.
  quint64 generation_ = 0;
  // The pictures the tiles showed before the last refresh, by node id: a
  // node shows its old picture until its new one arrives.
  QHash<QString, QImage> previousPictures_;
  mutable std::mutex thumbnailerLock_;
  Thumbnailer thumbnailer_;
};
