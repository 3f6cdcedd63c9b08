#pragma once
// One timeline tab: its model, converter, rows, selection, ruler, playhead
// and read-outs. Every edit the tab starts ends in the model's conclusion,
// which this controller turns into one library update for the document
// (one undo step per gesture).

#include "kit/VQViewController.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQObject.h"
#include "story_view/VQParentBarView.h"
#include "story/VQStoryNode.h"
#include "timeline/VQTimelineEditorProtocols.h"
#include "timeline_editor/VQSelectionController.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimecodeDisplay.h"
#include "timeline_editor/VQTimelineControllerDelegate.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_model/VQTimelineModel.h"
#include "document/VQTimelineTab.h"
#include "clip_view/VQSegmentView.h"
#include "ui/VQTabView.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class QEnterEvent;
class VQParentBarController;
class QLabel;
class QSlider;
class VQDelayedCalls;
class VQLibraryFacade;
class VQRazorView;
class VQSegmentViewController;
class VQTimeBarCtrl;
class VQTimelineUpperLHSView;
class VQTimelineUpperRHSIconsView;
class VQTrackViewController;
class VQUndoManager;
class VQHandTool;
class VQPaletteViewController;
class VQTimelineDragDropController;
class QDropEvent;
struct VQDragInfo;

class VQTimelineViewController : public VQViewController,
                                 public VQTimelineViewControllerProtocol,
                                 public VQTimelineControllerDelegate,
                                 public VQSegmentViewDelegate,
                                 public VQSelectionControllerDelegate,
                                 public VQTimelineViewDelegateProtocol,
                                 public VQParentBarDelegate,
                                 public VQTimelineTab {
  Q_OBJECT
public:
  static constexpr double kDefaultScale = 50;       // points per second
  static constexpr double kMarkerSpacing = 180;     // points between ruler marks
  static constexpr double kDefaultFrameRate = 30000.0 / 1001.0;

  // The tab of a model; the document is its delegate.
  static VQTimelineViewController *timelineWithModel(const VQTimelineModelPtr &model, VQDocumentProtocol *delegate);
  // node: the engine story node shown (none: an empty timeline).
  static VQTimelineViewController *timelineWithNode(const std::shared_ptr<VQObject> &node,
                                                    const std::shared_ptr<VQObject> &library,
                                                    VQDocumentProtocol *delegate);
  ~VQTimelineViewController() override;

  QObject *tabObject() override { return this; }
  QWidget *view() const override { return VQViewController::view(); }
  // The timeline tab controller behind a document's tab, or none.
  static VQTimelineViewController *ofTab(VQTimelineTab *tab) { return dynamic_cast<VQTimelineViewController *>(tab); }

  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *delegate) override;
  VQTabView *tabView() const { return tabView_; }
  void setTabView(VQTabView *tabView) { tabView_ = tabView; }
  VQTimecodeDisplay *timecodeDisplay() const { return timecodeDisplay_; }
  void setTimecodeDisplay(VQTimecodeDisplay *display);

  std::shared_ptr<VQObject> nodeObject() const override;
  std::shared_ptr<VQObject> libraryObject() const;
  std::shared_ptr<VQObject> timelineObject() const override;
  void setTimelineModelWithNode(const std::shared_ptr<VQObject> &node) override;
  // The document installed a new library: the model and rows follow it.
  // A "dragEvent" update (live, during a drag) reaches the facade only.
  void libraryObjectDidChange(const std::shared_ptr<VQObject> &library, const QString &updateType = {});
  VQTimelineModelPtr representedObject() const override { return model_; }
  void setRepresentedObject(const VQTimelineModelPtr &model) override;

  // The model's rate, else the project's, else 29.97.
  double timescale() override;
  void verifyTimescale() override;
  double scaleX() const { return scaleX_; }
  // Only finite scales above 0 at which a frame fits the visible width.
  void setScaleX(double scale);
  double originTimeOffset() const;
  VQTimeToScreenConverter *converter() const { return converter_; }
  // Conversions against the canvas.
  double pointToTime(const QPointF &point, const QWidget *view) { return converter_->pointToTime(point, view); }
  double timeToXPoint(double seconds) override { return converter_->timeToXPoint(seconds, timelineView_->canvasView()); }
  double xPointToTime(double x) { return converter_->xPointToTime(x, timelineView_->canvasView()); }
  double lengthToDuration(double points) { return converter_->lengthToDuration(points); }
  double durationToLength(double seconds) { return converter_->durationToLength(seconds); }

  // The inspector changed a project format entry ({"name", "value"}).
  void formatChanged(const QVariantMap &info) { emit formatDidChange(info); }
  // The state the document completes into a frame request.
  QVariantMap currentState() const override;

  // ---- zoom, scrolling and playhead navigation ----
  static constexpr double zoomFactor = 1.5;
  static constexpr double timelineRightPadding = 40; // points kept free right of the content when fitting
  Q_INVOKABLE void zoomIn(QObject *sender = nullptr);
  Q_INVOKABLE void zoomOut(QObject *sender = nullptr);
  // Option (Alt) reverses; the pointer's time keeps its place on screen.
  void zoomAroundCursor(const QPointF &windowPoint, Qt::KeyboardModifiers modifiers);
  void zoomAroundTimestamp(double seconds, double factor);
  void zoomChanged(QObject *sender);
  Q_INVOKABLE void zoomToFit(QObject *sender = nullptr);
  void zoomTimelineToFit(QObject *sender = nullptr) override;
  void zoomSelectionToFit(QObject *sender = nullptr);
  void scrollView(double dx);
  void gotoTimestamp(double seconds);
  void scrollCentertoTimestamp(double seconds);
  double timestampAtCenter() const;
  void moveVerticalScrollerToTop();
  // The canvas's visible rectangle in canvas coordinates.
  QRectF visibleCanvasRect() const;
  // The hand tool runs from "h" until its release, Escape or losing focus.
  bool panEnabled() const;
  void interactivePan(QObject *sender = nullptr);
  void endPan();
  void jumpToPlayhead(QObject *sender = nullptr);
  void movePlayheadToPoint(QObject *sender = nullptr);
  Q_INVOKABLE void gotoBgn(QObject *sender = nullptr);
  Q_INVOKABLE void gotoEnd(QObject *sender = nullptr);
  Q_INVOKABLE void gotoPreviousPOI(QObject *sender = nullptr);
  Q_INVOKABLE void gotoNextPOI(QObject *sender = nullptr);
  Q_INVOKABLE void stepBackward(QObject *sender = nullptr);
  Q_INVOKABLE void stepForward(QObject *sender = nullptr);
  Q_INVOKABLE void changeTimescale(QObject *sender = nullptr);
  Q_INVOKABLE void navigationGoPrevious(QObject *sender = nullptr);
  Q_INVOKABLE void navigationGoNext(QObject *sender = nullptr);
  VQUndoManager *navigationManager() const { return navigationManager_; }
  VQPaletteViewController *paletteViewController() const { return palette_; }
  VQTimelineDragDropController *dragDropController() const { return dragDrop_; }
  // Shown instead of the rows while a drop waits for its import.
  QWidget *dropProgressIndicator() const { return dropProgress_; }
  Q_INVOKABLE void showPalette(QObject *sender = nullptr);
  Q_INVOKABLE void hidePalette(QObject *sender = nullptr);
  Q_INVOKABLE void showTabs(QObject *sender = nullptr);
  Q_INVOKABLE void hideTabs(QObject *sender = nullptr);
  bool parentBarHiddenByUser() const { return parentBarHiddenByUser_; }
  Q_INVOKABLE void showParentBar(QObject *sender = nullptr);
  Q_INVOKABLE void hideParentBar(QObject *sender = nullptr);
  // A window menu item acting on this tab, by its action name: "enabled",
  // and for a toggling pair "title", "action" and "checked" as the state is.
  Q_INVOKABLE QVariantMap menuItemState(const QString &action);
  // The delayed calls of zoom fitting and the nudge conclusions.
  VQDelayedCalls &clock() const;

  // ---- commands: one update and one undo step each ----
  // at: the track whose place the new one takes (none: the first place).
  void addTimelineVideoTrack(const VQTrackModelPtr &at = nullptr);
  void removeTimelineTrack(const VQTrackModelPtr &track);
  void duplicateTimelineTrack(const VQTrackModelPtr &track);
  // request: the viewer's text tool ({"location": QPointF}) or anything else.
  void addTextSegment(const QVariant &request) override;
  void addTransitionAtTime(double seconds, const VQSegmentModelPtr &segment, qint32 type) override;
  void fillGap(double seconds, const VQTrackModelPtr &track) override;
  // Command (Ctrl) lifts the clips and leaves gaps.
  void deleteSelection(Qt::KeyboardModifiers modifiers);
  // The size new text and gap clips are made for.
  QSizeF projectVideoFormat() const;

  // ---- look-ups and updates ----
  // The time of the frame n frames from the one nearest t.
  double offsetTime(double seconds, qint64 frameOffset);
  double nearestTime(double seconds) { return offsetTime(seconds, 0); }
  // A clip's graph replaced in a copy of the timeline for the viewer only;
  // the library and model stay. Answers the stored clip, or the given one.
  std::shared_ptr<VQObject> postUpdateToClip(const std::shared_ptr<VQObject> &clip,
                                             const std::shared_ptr<VQObject> &graph);
  bool hasVideoClip() const;
  // The same clip as stored in the given library's copy of this timeline.
  std::shared_ptr<VQObject> findClip(const std::shared_ptr<VQObject> &clip,
                                     const std::shared_ptr<VQObject> &library) const;
  // The child of this timeline's story node whose asset has the handle.
  std::shared_ptr<VQObject> nodeWithHandle(const std::shared_ptr<VQObject> &handle) const;
  // The segment shows a story-arc clip.
  bool segmentHasArc(const VQSegmentModelPtr &segment) const;
  // The project asks for the next clip's format and the timeline has no video yet.
  bool shouldUpdateProjectSettings() const;
  // Applies new project settings; a "project.video.frameRate" re-times the timeline.
  bool updateProjectSettings(const QVariantMap &settings);

  // ---- selection ----
  VQSelectionController *selectionController() const { return selection_; }
  const VQSegmentList &selectedSegments() const { return selection_->selectedSegments(); }
  void selectSegment(const VQSegmentModelPtr &segment, bool extend);
  void selectSegments(const VQSegmentList &segments);
  void deselectSegment(const VQSegmentModelPtr &segment);
  void selectAll(QObject *sender);
  // The project's own request: it is not told back.
  void deselectAll(QObject *sender) override;
  // The user's: the project hears of it, so what it exports or inspects follows.
  void clearSelection();
  // VQObjects of the selected segments' clips.
  QVariantList selectedClips() const override;
  void setSelectedClips(const QVariantList &clips);
  void selectClip(const std::shared_ptr<VQObject> &clip) override;
  QVariantList clipsAtTime(double seconds) const override;
  void updateSelectionViewForSegments(const VQSegmentList &segments) override;

  // ---- rows ----
  VQTimelineView *timelineView() override { return timelineView_; }
  const QList<VQTrackViewController *> &trackControllers() const { return rows_; }
  VQSegmentViewController *controllerForSegment(const VQSegmentModelPtr &segment) override;
  VQSegmentView *viewForSegmentModel(const VQSegmentModelPtr &segment) override;
  VQSegmentModelPtr modelForSegmentView(const VQSegmentView *view) const;
  QList<VQSegmentViewController *> segmentControllers() const;

  // ---- playhead ----
  double playhead() const { return playhead_; }
  void setPlayhead(double seconds) override;
  void reflectMovedPlayhead();
  void gotoPlayhead();
  void sendTimeChangedUpdate(double seconds);
  void updateDuration();
  void autoscrollTo(const QPointF &windowPoint);
  bool isFollowingPlayback() const { return player_ != nullptr; }

  // ---- pointer and keys ----
  bool razorEnabled() const { return razorEnabled_; }
  Q_INVOKABLE void enableRazorMode(QObject *sender = nullptr);
  Q_INVOKABLE void disableRazorMode(QObject *sender = nullptr);
  bool scrubbingEnabled() const { return scrubbingEnabled_; }
  Q_INVOKABLE void enableScrubbing(QObject *sender = nullptr);
  Q_INVOKABLE void disableScrubbing(QObject *sender = nullptr);
  void cancelOperation(QObject *sender = nullptr);
  void hideEdgeViews();
  VQTimeBarCtrl *timeBarCtrl() const { return timeBarCtrl_; }

  // ---- interface state ----
  QVariantMap encodeUIState() const override;
  // Waits in unrestoredUiState while the tab has no timeline (no rows).
  void restoreUIState(const QVariantMap &state) override;
  void reallyRestore(const QVariantMap &state);
  std::optional<QVariantMap> unrestoredUiState() const { return unrestoredUiState_; }
  VQSegmentViewController *segmentViewControllerForUID(const QString &uid) const;
  VQTrackViewController *trackViewControllerForUID(const QString &uid) const;
  QObject *storyPathView() override { return &pathBar_; }
  VQStoryNodePtr storyPathNode() const;
  QList<VQStoryNodePtr> storyPath() const { return storyPath_; }
  void updateStoryPath(const QList<VQStoryNodePtr> &nodes) override { storyPath_ = nodes; }

  // The clock of the arrow-nudge conclusions (tests hand in their own).
  void setClock(VQDelayedCalls *clock);
  VQLibraryFacade *libraryFacade() override { return facade_.get(); }

  // ---- editing-operation delegate ----
  void timelineWillPerformEditingOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &);
  void timelineDidPerformEditingOperation(VQTimelineModel *model,
                                          const std::shared_ptr<VQTimelineEditingInfo> &operation) override;
  void timelineDidBeginEditingOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &);
  void timelineDidConcludeEditingOperation(VQTimelineModel *model,
                                           const std::shared_ptr<VQTimelineEditingInfo> &argument);
  void timelineWillPerformPaletteOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &);
  void timelineDidPerformPaletteOperation(VQTimelineModel *model,
                                          const std::shared_ptr<VQTimelineEditingInfo> &operation);

  // ---- answered for the views ----
  VQParentEditing *parentEditor() override { return nullptr; }

  // The parent bar: where this timeline sits in its parent's.
  VQParentBarController *parentBarController() const { return parentBar_; }
  bool shouldDrawParentInOutMarkers() const;
  void updateParentInOutMarkers();
  VQTimelineViewControllerProtocol *timelineViewController() override { return this; }
  VQParentBarView *parentBarView() override;
  QWidget *parentInView() override;
  QWidget *parentOutView() override;
  QWidget *parentInHandleView() override { return parentInView(); }
  QWidget *parentOutHandleView() override { return parentOutView(); }
  QWidget *parentEditBlockerView() override;
  QWidget *timelineOriginMarkerView() override;
  VQDemiView *parentInDemiView() override;
  VQDemiView *parentOutDemiView() override;
  void razorCut(const VQTrackModelPtr &track, double seconds) override;
  void rowPassesPress(QMouseEvent *event) override;
  bool shouldSelect(VQSegmentView *) override;
  bool shouldUnselect(VQSegmentView *view) override { return shouldSelect(view); }
  void segmentViewDidSelect(VQSegmentView *view) override;
  void segmentViewDidUnselect(VQSegmentView *view) override;
  void segmentViewPassesPress(VQSegmentView *view, QMouseEvent *event) override;
  bool segmentViewDragged(VQSegmentView *view, const QPointF &pressAt, QMouseEvent *event) override;
  // Delete, delete leaving a gap, select all and deselect all, for the clip clicked and the selection.
  void segmentViewWantsClipMenu(VQSegmentView *view, const QPoint &globalPosition) override;
  QWidget *infoContainer() override;
  void selectionPassesEvent(QEvent *event) override;
  bool shouldReorderTrackAtIndex(VQTimelineView *view, qsizetype index) override;
  void didReorderTracksWithOrder(VQTimelineView *view, const QList<qsizetype> &order) override;
  QList<double> timeMarkerPositionsForRect(VQTimelineView *view, const QRectF &rect) override;
  QStringList timeMarkerLabelsForPositions(VQTimelineView *view, const QList<double> &positions) override;
  void timelineViewPassesEvent(VQTimelineView *view, QEvent *event) override;

signals:
  void selectionDidChange();
  void formatDidChange(const QVariantMap &info);
  // A fit of the whole timeline was asked for (the document asks after a new screenplay).
  void timelineFitRequested();

protected:
  // Arrow keys pressed anywhere in the tab reach the playhead commands.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  VQTimelineViewController();
  void loadView();
  void updateTracks();
  // The track header's menu: add, duplicate and delete.
  void showTrackMenu(const VQTrackModelPtr &track, const QPoint &globalPosition);
  // A tab whose story node was deleted shows the story's root.
  void validateNode();
  void observeModel();
  void setNeedsUpdateDuration();
  void updateConverterForModel();
  void updateFrameRateLabel();
  // The project settings' rates, ascending.
  static QList<double> frameRateTable();
  // The model takes the rate, brought to its exact fraction.
  void switchTimescale(double rate);
  // Back and forward are enabled as the history allows.
  void updateNavigationButtons();
  void modifyBoxSelection();
  void mouseDown(QMouseEvent *event);
  void mouseDragged(QMouseEvent *event);
  void mouseUp(QMouseEvent *event);
  void mouseMoved(QMouseEvent *event);
  void pointerEntered(QEnterEvent *event);
  // The engine track of a row for frame requests; from builtTimeline when it holds the model's tracks.
  std::shared_ptr<VQObject> trackPin(const VQTrackModelPtr &track, const std::shared_ptr<VQObject> &builtTimeline) const;
  void keyDown(QKeyEvent *event);
  void dragEvent(QDropEvent *event, QEvent::Type type);
  void dragLeft();
  // The clip box, lane or (for empty space) timeline view under a point of the timeline view.
  QWidget *dropTargetAt(const QPointF &inTimelineView) const;
  void runClipDrag(const VQDragInfo &drag);
  void showPointerTime(double seconds);
  void trackPointer(bool on);
  // The razor line at a canvas x, from the ruler's top to the lanes' bottom.
  void placeRazorLine(double canvasX);
  // The edit-mode pop-up follows the mode in force.
  void showEditMode();
  void cutTracks(const VQTrackList &tracks, double seconds);
  void selectionChanged();
  void playerWillStart(const QVariantMap &info, QObject *player);
  void playbackUpdate(const QVariantMap &info);
  void playerDidStop(QObject *player);
  QString trackName(qsizetype index) const;

  QPointer<VQDocumentProtocol> docDelegate_;
  QPointer<VQTabView> tabView_;
  QPointer<VQTimecodeDisplay> timecodeDisplay_;
  VQTimelineModelPtr model_;
  std::shared_ptr<VQTimelineModelDelegateProtocol> modelDelegate_;
  std::vector<VQObservationToken> modelTokens_;
  std::shared_ptr<VQLibraryFacade> facade_;
  VQTimeToScreenConverter *converter_ = nullptr;
  VQSelectionController *selection_ = nullptr;
  VQTimeBarCtrl *timeBarCtrl_ = nullptr;
  // The window owns it and may take it first: the controller outlives it while the window closes.
  QPointer<VQTimelineView> timelineView_;
  VQTimelineUpperRHSIconsView *icons_ = nullptr;
  VQParentBarController *parentBar_ = nullptr;
  QPointer<VQTimelineUpperLHSView> controls_;
  QPointer<VQRazorView> razorView_;
  QList<VQTrackViewController *> rows_;
  QList<QPointer<VQSegmentViewController>> cachedSVC_;
  bool editing_ = false;
  double scaleX_ = kDefaultScale;
  double playhead_ = 0;
  bool razorEnabled_ = false;
  bool scrubbingEnabled_ = false;
  bool isBoxSelecting_ = false;
  bool durationUpdatePending_ = false;
  bool playheadReportPending_ = false;
  QPointer<QObject> player_;
  double savedPlayhead_ = 0;
  QList<VQStoryNodePtr> storyPath_;
  VQDelayedCalls *clock_ = nullptr;
  VQHandTool *handTool_ = nullptr;
  VQPaletteViewController *palette_ = nullptr;
  VQTimelineDragDropController *dragDrop_ = nullptr;
  QWidget *dropProgress_ = nullptr;
  quint64 dragSequence_ = 0; // from the first enter into the tab until the drop or leaving it
  QPointer<QWidget> dragTarget_; // the view the pointer is over during a drag
  Qt::DropAction dragAction_ = Qt::IgnoreAction;
  VQUndoManager *navigationManager_ = nullptr;
  bool parentBarHiddenByUser_ = false;
  std::optional<QVariantMap> unrestoredUiState_;
  QObject pathBar_;
  // Selection changes the project asked for itself.
  int quietSelection_ = 0;
  struct QuietSelection {
    explicit QuietSelection(VQTimelineViewController &tab) : tab(tab) { ++tab.quietSelection_; }
    ~QuietSelection() { --tab.quietSelection_; }
    VQTimelineViewController &tab;
  };
};
