#pragma once
// One track's row: the lane on the canvas that holds the clip boxes, and the
// header cell in the header column. The timeline view places both.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

class VQKeyframeBar;
class VQSegmentView;
class VQSelectionView;

class VQTrackView : public QWidget {
  Q_OBJECT
public:
  explicit VQTrackView(QWidget *parent = nullptr);

  static constexpr double defaultHeight = 64;
  static constexpr double collapsedHeight = 24;
  static constexpr double segmentVerticalInset = 6;

  const QList<VQSegmentView *> &segmentViews() const { return segmentViews_; }
  // A selection outline now over one of this lane's boxes; it follows its
  // box whenever the lane lays the boxes out.
  void addOverlay(VQSelectionView *overlay);
  // Installs the boxes (keeping the ones already there), restores the
  // stacking order and lays them out.
  void setSegmentViews(const QList<VQSegmentView *> &views);
  // Unselected boxes behind selected ones, anything else in front.
  void reorderSegmentViews();
  void hideEdgeViews();

  double expandedHeight() const { return height_; }
  void setExpandedHeight(double height);
  bool isCollapsed() const { return collapsed_; }
  void collapse();
  void expand();
  // The height the row takes.
  double rowHeight() const { return collapsed_ ? collapsedHeight : height_; }

  // The drop highlight: a range of the lane with the dragged pictures.
  bool highlight() const { return highlight_; }
  void setHighlight(bool on);
  QRectF highlightRange() const { return highlightRange_; }
  void setHighlightRange(double x, double width);
  void setHighlightImages(const QList<QImage> &images, bool fromTimeline);

  // Places one box after its numbers changed (the others stay).
  void layoutSegmentView(VQSegmentView *view);
  // Places the boxes whose numbers changed in one go. A box out of sight
  // both where it was and where it goes keeps its old place until the part
  // in sight changes: a drag step shifting hundreds of boxes, or a zoom
  // moving all of them, moves only the few on screen.
  void layoutChangedSegmentViews(const QList<VQSegmentView *> &views);
  // The boxes left waiting by a change that the sight now reaches; the
  // others keep waiting.
  void placeWaitingSegmentViews();
  // While held, changes and scrolls only leave boxes waiting: a zoom lays
  // the boxes out once, at its new scroll, when it lets go.
  void holdPlacing(bool on);
  // Where a box of a lane belongs, in its lane, whether placed or still
  // waiting out of sight: what reads boxes beyond the view reads this.
  static QRect frameOf(const VQSegmentView &view);
  // Title bars let go by boxes far out of sight wait here, hidden, for the
  // boxes a scroll brings in: scrolling a long timeline makes and deletes
  // none once a page of them waits. Null when none waits.
  VQKeyframeBar *takeSpareBar();
  // Takes the bar (reset for another box) or deletes it when enough wait.
  void keepSpareBar(VQKeyframeBar *bar);

public slots:
  void layoutSegmentViews();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *) override;

private:
  void placeSegmentView(VQSegmentView *view);
  // Places those of views in sight; tells whether any was left waiting.
  bool placeInSight(const QList<VQSegmentView *> &views);
  // The boxes in sight get what a box out of sight goes without (its title
  // bar's controls); with letFarOnesGo, boxes far away let it go.
  void completeBoxesInSight(bool letFarOnesGo = false);
  // Both in one pass over views, which a long lane reads once per scroll.
  bool passOverBoxes(const QList<VQSegmentView *> &views, bool place, bool complete, bool letFarOnesGo);
  QRect placeFor(const VQSegmentView &view) const;
  void overlaysFollow(const VQSegmentView *view);
  void overlaysFollowTheirBoxes();
  // The lane's x range on screen (with a margin for outlines); none when no
  // scroll area shows the lane.
  std::optional<std::pair<int, int>> spanInSight() const;

  QList<VQSegmentView *> segmentViews_;
  QList<QPointer<VQSelectionView>> overlays_;
  QList<QPointer<VQKeyframeBar>> spareBars_;
  bool boxesWaiting_ = false;
  bool placingHeld_ = false;
  bool highlight_ = false;
  QRectF highlightRange_;
  QList<QImage> highlightImages_;
  double height_ = defaultHeight;
  bool collapsed_ = false;
};

class VQTrackHeaderView : public QWidget {
  Q_OBJECT
public:
  explicit VQTrackHeaderView(QWidget *parent = nullptr) : QWidget(parent) {}
  QPointer<VQTrackView> trackView;

protected:
  void paintEvent(QPaintEvent *) override;
};
