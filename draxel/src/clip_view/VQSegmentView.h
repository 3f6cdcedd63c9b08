#pragma once
// The clip view of one segment in a track lane: its bed, its picture and
// waveform strips, its title bar and the drop highlights, placed by its
// begin and width numbers. Clicks go to its delegate, which decides what
// they select.

#include "clip_view/VQCurveLayout.h"
#include "clip_view/VQSegmentEdgeView.h"
#include "clip_view/VQSegmentThumbnail.h"
#include "clip_view/VQStoryArcDrawing.h"
#include "clip_view/VQTransitionDrawing.h"
#include "kit/VQClickCounter.h"
#include "kit/VQHoverTracker.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QMenu;
class VQSegmentView;
class VQSegmentViewController;

class VQSegmentViewDelegate {
public:
  virtual ~VQSegmentViewDelegate() = default;
  virtual bool shouldSelect(VQSegmentView *) { return true; }
  virtual bool shouldUnselect(VQSegmentView *) { return true; }
  virtual void segmentViewDidSelect(VQSegmentView *) {}
  virtual void segmentViewDidUnselect(VQSegmentView *) {}
  // A press the clip does not use (a drag, a double-click) goes on here.
  virtual void segmentViewPassesPress(VQSegmentView *, QMouseEvent *) {}
  // The pointer moved with the button down after a press at `pressAt`
  // (window coordinates); true when a drag of the clip started.
  virtual bool segmentViewDragged(VQSegmentView *, const QPointF & /*pressAt*/, QMouseEvent *) { return false; }
  // A right click on a clip that shows no curve: the clip's commands at the pointer.
  virtual void segmentViewWantsClipMenu(VQSegmentView *, const QPoint & /*globalPosition*/) {}
};

// Asked before each paint which tiles to fetch and which to drop.
class VQSegmentViewThumbnailDelegate {
public:
  virtual ~VQSegmentViewThumbnailDelegate() = default;
  virtual void segmentViewWillDrawThumbnails(VQSegmentView *view) = 0;
};

class VQSegmentView : public QWidget {
  Q_OBJECT
public:
  explicit VQSegmentView(QWidget *parent = nullptr);
  ~VQSegmentView() override;
  // Back to a new box's state, for a lane handing it to another clip. Only a
  // box in no use goes back: not selected, dragged, edited or showing a curve.
  void clearForReuse();

  // x of the begin and width in the lane, as the controller sets them.
  double bgnConstraint = 0;
  double durationConstraint = 0;
  // Set while the controller has a title bar on the box: a lane passing
  // over thousands of boxes asks only those to let theirs go.
  bool holdsTitleBar = false;
  // The clip fills the frame; the user-interface rectangle is the frame
  // inset by this much.
  static constexpr int uiInset = 0;
  static constexpr double titleBarHeight = 16;
  // A box narrower than this shows its bed alone: no title bar, tiles or
  // controls. A lane draws such a box itself until it is pointed at.
  static constexpr int narrowestTitledWidth = 12;
  // The bed of a clip box, in the box's frame.
  static void drawPlainBed(QPainter &painter, const QRectF &r, bool transition, bool disabled);

  bool isSelected() const { return selected_; }
  void setSelected(bool on);
  bool isLocked() const { return locked_; }
  void setLocked(bool on);
  bool isDisabled() const { return disabled_; }
  bool isMuted() const { return muted_; }
  void setMuted(bool on);
  bool isTransition() const { return transition_; }
  double bgnOffset() const { return bgnOffset_; }
  void setBgnOffset(double points);
  bool showAnimation() const { return showAnimation_; }
  void setShowAnimation(bool on);
  // ---- transitions at the edges ----
  // Edge zones: w is half their width; side 0 is the clip's begin.
  QRectF leftEdgeRect(double w) const;
  QRectF rightEdgeRect(double w) const;
  QRectF upperEdgeRect(double w, int side) const;
  QRectF lowerEdgeRect(double w, int side) const;
  // The control over the hovered or selected edge zone, at most one per lane.
  void showEdgeView();
  void hideEdgeView();
  VQSegmentEdgeView *edgeView() const { return edgeView_; }
  // The edge control's action: a transition of its kind at its edge.
  void addTransition();
  // A transition clip's menu of kinds, the current one checked; the caller owns it.
  QMenu *transitionMenu(int kind, int edges);
  void showTransitionMenu(const QPoint &globalPosition);
  static constexpr int kLeftEdge = -10, kLeftLowerEdge = -15, kRightEdge = -20, kRightLowerEdge = -25;
  QString title() const { return title_; }
  void setTitle(const QString &title);
  // Points at the right of the title bar that its buttons take; the title is elided before them.
  void setTitleRightInset(double inset);
  double titleRightInset() const { return titleRightInset_; }
  void setKind(bool transition, bool disabled);
  VQSegmentViewDelegate *delegate() const { return delegate_; }
  void setDelegate(VQSegmentViewDelegate *delegate) { delegate_ = delegate; }
  void setThumbnailDelegate(VQSegmentViewThumbnailDelegate *delegate) { thumbnailDelegate_ = delegate; }

  // Geometry of the strips, in view coordinates (y down).
  QRectF uiRect() const;
  QRectF vignetteRect() const;
  QSizeF thumbnailSize() const;
  double thumbnailAspectRatio() const { return thumbnailAspectRatio_; }
  void setThumbnailAspectRatio(double ratio) { thumbnailAspectRatio_ = ratio; }
  // The lists the view draws and the strip window it shows of them.
  void setThumbnailLists(const VQSegmentThumbnailList &pictures, const VQSegmentThumbnailList &sounds,
                         const QRectF &window);
  bool hasPictureList() const { return hasPictures_; }
  QRectF vignetteSrcRect() const { return vignetteSrcRect_; }
  // Opacity of each strip from the clip's flags.
  double pictureAlpha() const;
  double waveformAlpha() const;

  // Drop highlights.
  void setShowHighlights(bool on);
  void setHighlightFrame(bool on);
  void setHighlightBgn(bool on);
  void setHighlightEnd(bool on);
  void setReplacementImages(const QList<QImage> &images, bool fromTimeline);

  // Presses, moves and releases, also as the selection overlay above the
  // box hands them on.
  void pressAt(QMouseEvent *event);
  void moveAt(QMouseEvent *event);
  void releaseAt(QMouseEvent *event);

  // The blend a transition clip draws over its bed; cutFraction is the cut's
  // place along the clip.
  void setTransitionShape(const std::optional<VQTransitionShape> &shape, double cutFraction);

  // ---- the curve of the shown channel ----
  // Receives every keyframe edit and selection.
  void setController(VQSegmentViewController *controller) { controller_ = controller; }
  VQSegmentViewController *controller() const { return controller_; }
  // A new or changed curve; the selection survives unless the number of
  // handles changed.
  void updateCurve(const std::optional<VQCurveInfo> &info);
  // Lays the curve out again (after a change of curve or size).
  void recomputePath();
  const std::optional<VQCurveInfo> &curveInfo() const { return curveInfo_; }
  const VQCurveLayout &curveLayout() const { return layout_; }
  int hoverIndex() const { return hoverIndex_; }
  int selectedIndex() const { return selectedIndex_; }
  int curveIndex() const { return curveIndex_; }
  const std::vector<int> &selectedCurves() const { return selectedCurves_; }
  // [timeline seconds, display value] of the keyframe being dragged.
  std::optional<std::pair<double, double>> draggedValue() const { return draggedValue_; }
  int numberOfHandles() const { return int(layout_.handles.size()); }
  // The pointer-sensitive square of handle i: 16 points for one component, 8 for more.
  QRectF handleRect(int i) const;
  void selectHandle(int i);
  int curveNearestToPoint(const QPointF &p);
  bool pointOnPath(const QPointF &p) { return curveNearestToPoint(p) != -1; }
  // The handles the pointer finds, in the order they are tracked (later on top).
  void updateTrackingAreas();
  // Empties the areas until the pointer comes over the view: a zoom resizes
  // many boxes the pointer is nowhere near.
  void dropTrackingAreas();

  // ---- menus and their actions ----
  // The context menu for the current selection and hover, or null; the
  // caller owns it.
  QMenu *menuForEvent();
  // The menu shown last (by a right click or Meta-click), while it lives.
  QMenu *shownMenu() const;
  void interpolationChanged(int kind);
  void addKeyframe();
  void deleteKeyframe();
  void adjustKeyframeTime();
  void adjustKeyframeValue();
  void selectCurve(int component);
  // The modal value editor: the edited text, or value itself when cancelled.
  QString editValue(const QString &value, const QString &title);
  static QString plotPointMenuTitle() { return QStringLiteral("Plot Point Types"); }

signals:
  void showAnimationChanged(bool on);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override { pressAt(event); }
  void mouseMoveEvent(QMouseEvent *event) override { moveAt(event); }
  void mouseReleaseEvent(QMouseEvent *event) override { releaseAt(event); }
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  // Arrows move a selected keyframe before any window shortcut takes them.
  bool event(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // ---- curve drawing ----
  void drawRange(QPainter &painter) const;
  void drawCurve(QPainter &painter) const;
  void drawKeyFrames(QPainter &painter) const;
  // The arc's glow and line (rendered once per curve change), its plot
  // points and the selected and hovered handles.
  void drawStoryArc(QPainter &painter);
  void drawAnimHandle(QPainter &painter, int i) const;
  void drawHandle(QPainter &painter, int i, bool selected) const;
  void drawKeyInfo(QPainter &painter, double time, double value, const QRectF &handle, bool up,
                   const QString &notes, int index) const;
  double framesPerSecond() const;
  int plotPointTypeForHandle(int i) const;
  // ---- pointer ----
  bool handleClick(const QPointF &p);
  bool clickedOnKeyPointWithIndex(int i) const;
  bool selectedCurveOverlapsHandle(int i) const;
  void addTrackingAreaForTransitionHandles();
  void addTrackingRect(const QRectF &rect, int index);
  void handleEntered(const VQTrackingArea &area);
  void handleExited(const VQTrackingArea &area);
  void clearHover();
  void dragKeyframe(QMouseEvent *event);
  // Hands a drag of the pressed clip to the timeline, which moves the clip.
  void dragClip(QMouseEvent *event);
  // The mouse-up of a shown curve; false when the clip's selection is left alone.
  bool curveMouseUp(QMouseEvent *event, int clicks);
  void popUpMenu(const QPoint &globalPosition);
  QMenu *keyframeMenu();
  QMenu *addKeyframeMenu();
  void addCurveOptionsToMenu(QMenu *menu);
  // The handle a menu action acts on.
  int menuHandle() const;
  const VQKeyframeHandle *handleRecord(int i) const;

  void setFlag(bool &flag, bool on);
  void drawBed(QPainter &painter, const QRectF &r) const;
  void drawStrip(QPainter &painter, const VQSegmentThumbnailList &tiles, double height, const QRectF &dirty,
                 const QColor &background, double alpha) const;
  void drawTitleBar(QPainter &painter, const QRectF &r) const;
  void drawHighlights(QPainter &painter, const QRectF &r) const;

  VQSegmentViewDelegate *delegate_ = nullptr;
  VQSegmentViewThumbnailDelegate *thumbnailDelegate_ = nullptr;
  QString title_;
  double titleRightInset_ = 0;
  bool selected_ = false, locked_ = false, showAnimation_ = false, muted_ = false;
  bool transition_ = false, disabled_ = false;
  bool pressed_ = false, wasSelectedAtPress_ = false;
  QPointF pressAt_; // window coordinates
  bool showHighlights_ = false, highlightFrame_ = false, highlightBgn_ = false, highlightEnd_ = false;
  double bgnOffset_ = 0;
  double thumbnailAspectRatio_ = 0;
  VQSegmentThumbnailList pictures_, sounds_;
  bool hasPictures_ = false;
  QRectF vignetteSrcRect_;
  QList<QImage> replacementImages_;
  bool replacementFromTimeline_ = false;

  std::optional<VQTransitionShape> transitionShape_;
  double cutFraction_ = 0.5;
  VQSegmentViewController *controller_ = nullptr;
  std::optional<VQCurveInfo> curveInfo_;
  VQCurveLayout layout_;
  VQStoryArcPaths arcPaths_;
  QImage arcImage_;
  int hoverIndex_ = -1, selectedIndex_ = -1, curveIndex_ = -1;
  std::vector<int> selectedCurves_;
  std::optional<std::pair<double, double>> draggedValue_;
  VQHoverTracker tracker_;
  bool trackingAreasDropped_ = false;
  VQClickCounter clicks_;
  QPointF mouseDownLocation_, lastPos_;
  std::optional<QPointF> pointer_; // where the pointer was last seen over the view
  bool curvePress_ = false; // the press went to the curve, not the clip
  bool passedPress_ = false; // the press went on to the timeline (razor mode): so does its release
  bool doublePress_ = false;
  int menuHover_ = -1;      // the handle hovered when the context menu opened
  QPointer<QMenu> shownMenu_;
  QPointer<VQSegmentEdgeView> edgeView_;
  bool edgeAtStart_ = false; // the edge the control was last shown at
};

// Draws the images across the rectangle: as tiles of the aspect ratio (16:9
// when it is not positive), cycling through them, or side by side at their
// own widths, each shown without a 5-pixel border.
void VQDrawImageStrip(QPainter &painter, const QList<QImage> &images, bool tiled, const QRectF &rect,
                      double aspectRatio);
