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
class VQSegmentViewController;
class VQSelectionView;

class VQTrackView : public QWidget {
  Q_OBJECT
public:
  explicit VQTrackView(QWidget *parent = nullptr);

  static constexpr double defaultHeight = 64;
  static constexpr double collapsedHeight = 24;
  static constexpr double segmentVerticalInset = 6;

  // The lane's clip boxes, in track order. Each is numbers first: only the
  // boxes in sight (and those in use) hold a widget, which a box gets as it
  // comes into sight and gives back to the lane's spares a page away. A box
  // too narrow for more than its bed is drawn by the lane until pointed at.
  const QList<VQSegmentViewController *> &boxes() const { return boxes_; }
  // Installs the boxes (keeping the widgets of the ones already here),
  // restores the stacking order and lays them out.
  void setBoxes(const QList<VQSegmentViewController *> &boxes);
  // A selection outline now over one of this lane's boxes; it follows its
  // box whenever the lane lays the boxes out.
  void addOverlay(VQSelectionView *overlay);
  // The widget of the box drawn at the point (lane coordinates), made for a
  // box the lane draws itself; none over a gap or a widget's own box.
  VQSegmentView *widgetForPlainBoxAt(const QPoint &point);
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

  // Where a box goes in this lane, whether it holds a widget or not.
  QRect frameOf(const VQSegmentViewController &box) const;
  // Where a box widget belongs: its lane's place for its clip.
  static QRect frameOf(const VQSegmentView &view);
  // Places one box after its numbers changed (the others stay).
  void layoutBox(const VQSegmentViewController &box);
  // Places the boxes whose numbers changed in one go: the widgets near the
  // sight move, boxes without one are numbers already.
  void layoutChangedBoxes(const QList<VQSegmentViewController *> &boxes);
  // After a scroll or a new size: boxes coming into sight get widgets,
  // boxes a page or more away give theirs back.
  void followSight();
  // While held, changes and scrolls wait: a zoom lays the boxes out once,
  // at its new scroll, when it lets go.
  void holdPlacing(bool on);
  // A widget just made or taken for one of the lane's boxes: placed, shown
  // and stacked under the boxes in use.
  void adoptView(VQSegmentView *view);
  // Widgets let go by boxes out of sight wait here, hidden, for the boxes a
  // scroll brings in. Null when none waits.
  VQSegmentView *takeSpareView();
  // Takes the widget (cleared for another box) or deletes it when enough wait.
  void keepSpareView(VQSegmentView *view);
  // Title bars let go by boxes out of sight wait here the same way.
  VQKeyframeBar *takeSpareBar();
  void keepSpareBar(VQKeyframeBar *bar);

public slots:
  void layoutSegmentViews();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  // The pointer over a box the lane draws gives it its widget, which takes
  // the press that follows.
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *) override;

private:
  // The part of the lane in sight and the part whose boxes keep widgets, in
  // lane coordinates; none when no scroll area shows the lane.
  struct Sight {
    std::pair<int, int> shown, kept;
    bool rowShown = true, rowKept = true;
  };
  std::optional<Sight> sight() const;
  // One pass over boxes: widgets for those in sight, placed; widgets of
  // those beyond the kept part let go; with placeAll every widget placed.
  void passOverBoxes(const QList<VQSegmentViewController *> &boxes, bool placeAll);
  // Too narrow for more than its bed: drawn by the lane unless in use.
  bool isPlain(const QRect &frame) const;
  // Where the drop lands: the dragged pictures side by side in a bright frame.
  void paintHighlight(QPainter &painter);
  void overlaysFollow(const VQSegmentView *view);
  void overlaysFollowTheirBoxes();

  QList<VQSegmentViewController *> boxes_;
  QList<QPointer<VQSelectionView>> overlays_;
  QList<QPointer<VQKeyframeBar>> spareBars_;
  QList<QPointer<VQSegmentView>> spareViews_;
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
