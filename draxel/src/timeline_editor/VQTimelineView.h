#pragma once
// The view of one timeline tab: the header column on the left, the canvas
// with one lane per track in a scroll area on the right, and the floating
// views that scroll only horizontally (ruler, parent markers, playhead).
// It lays the rows out, answers which row lies under a point, reorders rows
// by dragging a header, shows the rubber band of a box selection and moves
// the playhead. Other presses and keys go to its delegate.

#include "timeline_editor/VQTimelineSmallViews.h"
#include "timeline_editor/VQTrackView.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QScrollArea;
class VQDemiView;
class VQHandleView;
class VQParentBarView;
class VQTimeBarView;
class VQTimelineView;

class VQTimelineViewDelegateProtocol {
public:
  virtual ~VQTimelineViewDelegateProtocol() = default;
  virtual bool shouldReorderTrackAtIndex(VQTimelineView *, qsizetype index) = 0;
  // Entry k: the former row of the track now at row k.
  virtual void didReorderTracksWithOrder(VQTimelineView *, const QList<qsizetype> &order) = 0;
  virtual QList<double> timeMarkerPositionsForRect(VQTimelineView *, const QRectF &canvasRect) = 0;
  virtual QStringList timeMarkerLabelsForPositions(VQTimelineView *, const QList<double> &positions) = 0;
  // Events the view does not use: presses, drags and releases on empty
  // canvas (mapped to canvas coordinates), keys.
  virtual void timelineViewPassesEvent(VQTimelineView *, QEvent *) {}
};

class VQTimelineView : public QWidget {
  Q_OBJECT
public:
  explicit VQTimelineView(QWidget *parent = nullptr);
  ~VQTimelineView() override;

  static constexpr int kHeaderWidth = 150;
  static constexpr double trackVerticalSpacing = 2;
  static constexpr double headerHorizontalSpacing = 0;
  static constexpr double extraWidth = 400;
  static constexpr int kParentBarHeight = 21;

  VQTimelineViewDelegateProtocol *delegate = nullptr;

  const QList<VQTrackView *> &trackViews() const { return trackViews_; }
  // The lanes place their boxes once the zoom that holds them is done and
  // scrolled: not at the old scroll first, then again at the new one.
  class BoxPlacingHold {
  public:
    explicit BoxPlacingHold(VQTimelineView *view);
    ~BoxPlacingHold();
    BoxPlacingHold(const BoxPlacingHold &) = delete;
    BoxPlacingHold &operator=(const BoxPlacingHold &) = delete;

  private:
    QList<QPointer<VQTrackView>> lanes_;
  };
  const QList<VQTrackHeaderView *> &headerViews() const { return headerViews_; }
  // Same views again: no new layout.
  void setRows(const QList<VQTrackView *> &lanes, const QList<VQTrackHeaderView *> &headers);
  void layoutRows();

  VQTimelineCanvasView *canvasView() const { return canvas_; }
  VQTimelineContainerView *headerContainerView() const { return headerColumn_; }
  VQTimeBarView *timeBarView() const { return ruler_; }
  QScrollArea *scrollView() const { return scroll_; }
  VQPlayheadView *playheadView() const { return playhead_; }
  VQParentBarView *parentBarView() const { return parentBar_; }
  VQHandleView *parentInView() const { return parentIn_; }
  VQHandleView *parentOutView() const { return parentOut_; }
  VQHandleView *parentEditBlockerView() const { return editBlocker_; }
  VQHandleView *timelineOriginMarkerView() const { return originMarker_; }
  VQDemiView *parentInDemiView() const { return parentInDemi_; }
  VQDemiView *parentOutDemiView() const { return parentOutDemi_; }

  // Playhead x from the canvas's left edge, stored as a whole number + 0.5.
  double playheadPosition() const { return playheadPosition_; }
  void setPlayheadPosition(double x);
  // The canvas is at least this wide (the timeline's end plus room).
  double canvasMinimumWidth() const { return canvasMinWidth_; }
  void setCanvasMinimumWidth(double width);
  // Places a marker view over the canvas x (viewport child; null hides it).
  void placeMarker(QWidget *marker, std::optional<double> canvasX);

  // Point in this view's coordinates; -1 for none.
  qsizetype trackIndexAtPoint(const QPointF &point) const;
  VQTrackView *trackViewAtPoint(const QPointF &point) const;
  qsizetype indexForTrackView(VQTrackView *lane) const { return trackViews_.indexOf(lane); }
  // The top of the first lane below the ruler and the parent bar.
  double rowsTop() const;
  // Places the parent bar under the ruler (hidden: no room) and the rows below it.
  void parentBarDidChangeVisibility();

  // Canvas coordinates.
  void startBoxSelection(const QPointF &canvasPoint);
  void modifyBoxSelection(const QPointF &canvasPoint);
  void endBoxSelection();
  QRectF selectionRect() const { return selectionRect_; }
  bool isBoxSelecting() const { return boxSelection_ != nullptr; }
  bool isReorderingTracks() const { return reordering_; }

signals:
  void horizontalScrollChanged();

protected:
  void resizeEvent(QResizeEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  // The pointer entering or leaving the whole view (hover scrubbing, razor).
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  // Drags over any part of the view go to the delegate.
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void passToDelegate(QEvent *event);
  void placeFloatingViews();
  // Boxes a drag step left out of sight come to their places once the sight moves.
  void lanesPlaceWaitingBoxes();
  void updateCanvasSize();
  QList<qsizetype> reorderedRows() const;
  void beginTrackReordering(qsizetype row, const QPointF &point);
  void modifyTrackOrder(const QPointF &point);
  void endTrackReordering();

  QScrollArea *scroll_ = nullptr;
  VQTimelineCanvasView *canvas_ = nullptr;
  QWidget *headerClip_ = nullptr;
  VQTimelineContainerView *headerColumn_ = nullptr;
  VQTimeBarView *ruler_ = nullptr;
  VQPlayheadView *playhead_ = nullptr;
  VQParentBarView *parentBar_ = nullptr;
  VQHandleView *parentIn_ = nullptr, *parentOut_ = nullptr, *editBlocker_ = nullptr, *originMarker_ = nullptr;
  VQDemiView *parentInDemi_ = nullptr, *parentOutDemi_ = nullptr;
  QList<VQTrackView *> trackViews_;
  QList<VQTrackHeaderView *> headerViews_;
  QList<QPointer<QWidget>> markers_;
  double playheadPosition_ = 0.5;
  double canvasMinWidth_ = 0;
  QRectF selectionRect_;
  QPointF boxAnchor_;
  QPointer<VQBoxSelectionView> boxSelection_;
  // Header drag: the row, where its header began and the press.
  bool reordering_ = false;
  qsizetype draggedRow_ = -1;
  double draggedOrigin_ = 0, pressY_ = 0, draggedTop_ = 0;
};
