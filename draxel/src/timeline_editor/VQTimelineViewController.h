#pragma once
// One timeline tab: its model, converter, rows, selection, ruler, playhead
// and read-outs. Every edit the tab starts ends in the model's conclusion,
// which this controller turns into one library update for the document
// (one undo step per gesture).

#include "document/VQDocumentProtocol.h"
#include "kit/VQViewController.h"
#include "library/VQObject.h"
#include "story/VQParentBarView.h"
#include "story/VQStoryNode.h"
#include "timeline/VQTimelineEditorProtocols.h"
#include "timeline_editor/VQSelectionController.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimecodeDisplay.h"
#include "timeline_editor/VQTimelineControllerDelegate.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_model/VQTimelineModel.h"
#include "clip_view/VQSegmentView.h"
#include "ui/VQTabView.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class QEnterEvent;
class VQParentBarController;
class QLabel;
class QSlider;
class VQDelayedCalls;
class VQLibraryFacade;
class VQRazorView;
class VQSegmentViewController;
class VQTimeBarCtrl;
class VQTimelineUpperRHSIconsView;
class VQTrackViewController;

class VQTimelineViewController : public VQViewController,
                                 public VQTimelineViewControllerProtocol,
                                 public VQTimelineControllerDelegate,
                                 public VQSegmentViewDelegate,
                                 public VQSelectionControllerDelegate,
                                 public VQTimelineViewDelegateProtocol,
                                 public VQParentBarDelegate {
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

  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *delegate);
  VQTabView *tabView() const { return tabView_; }
  void setTabView(VQTabView *tabView) { tabView_ = tabView; }
  VQTimecodeDisplay *timecodeDisplay() const { return timecodeDisplay_; }
  void setTimecodeDisplay(VQTimecodeDisplay *display);

  std::shared_ptr<VQObject> nodeObject() const;
  std::shared_ptr<VQObject> libraryObject() const;
  std::shared_ptr<VQObject> timelineObject() const;
  void setTimelineModelWithNode(const std::shared_ptr<VQObject> &node);
  // The document installed a new library: the model and rows follow it.
  void libraryObjectDidChange(const std::shared_ptr<VQObject> &library);
  VQTimelineModelPtr representedObject() const { return model_; }
  void setRepresentedObject(const VQTimelineModelPtr &model);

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

  void zoomTimelineToFit(QObject *) { ++zoomsToFit; }
  void formatChanged(const QVariantMap &info) { formats << info; }
  void addTextSegment(const QVariant &request) { textRequests << request; }
  // The state the document completes into a frame request.
  QVariantMap currentState() const;

  // ---- selection ----
  VQSelectionController *selectionController() const { return selection_; }
  const VQSegmentList &selectedSegments() const { return selection_->selectedSegments(); }
  void selectSegment(const VQSegmentModelPtr &segment, bool extend);
  void selectSegments(const VQSegmentList &segments);
  void deselectSegment(const VQSegmentModelPtr &segment);
  void selectAll(QObject *sender);
  void deselectAll(QObject *sender);
  // VQObjects of the selected segments' clips.
  QVariantList selectedClips() const;
  void setSelectedClips(const QVariantList &clips);
  void selectClip(const std::shared_ptr<VQObject> &clip);
  QVariantList clipsAtTime(double seconds) const;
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
  void setPlayhead(double seconds);
  void reflectMovedPlayhead();
  void gotoPlayhead();
  void sendTimeChangedUpdate(double seconds);
  void updateDuration();
  void autoscrollTo(const QPointF &windowPoint);
  bool isFollowingPlayback() const { return player_ != nullptr; }

  // ---- pointer and keys ----
  bool razorEnabled() const { return razorEnabled_; }
  void enableRazorMode(QObject *sender = nullptr);
  void disableRazorMode(QObject *sender = nullptr);
  bool scrubbingEnabled() const { return scrubbingEnabled_; }
  void enableScrubbing(QObject *sender = nullptr);
  void disableScrubbing(QObject *sender = nullptr);
  void cancelOperation(QObject *sender = nullptr);
  void hideEdgeViews();
  VQTimeBarCtrl *timeBarCtrl() const { return timeBarCtrl_; }

  // ---- interface state ----
  QVariantMap encodeUIState() const;
  void restoreUIState(const QVariantMap &state);
  QObject *storyPathView() { return &pathBar_; }
  VQStoryNodePtr storyPathNode() const;
  QList<VQStoryNodePtr> storyPath() const { return storyPath_; }
  void updateStoryPath(const QList<VQStoryNodePtr> &nodes) { storyPath_ = nodes; }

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
  bool parentBarHiddenByUser() const { return parentBarHiddenByUser_; }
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
  QWidget *infoContainer() override;
  void selectionPassesEvent(QEvent *event) override;
  bool shouldReorderTrackAtIndex(VQTimelineView *view, qsizetype index) override;
  void didReorderTracksWithOrder(VQTimelineView *view, const QList<qsizetype> &order) override;
  QList<double> timeMarkerPositionsForRect(VQTimelineView *view, const QRectF &rect) override;
  QStringList timeMarkerLabelsForPositions(VQTimelineView *view, const QList<double> &positions) override;
  void timelineViewPassesEvent(VQTimelineView *view, QEvent *event) override;

  // Stand-ins for operations of later work, counted for the document tests.
  int zoomsToFit = 0;
  QList<QVariantMap> formats;
  QVariantList textRequests;

signals:
  void selectionDidChange();

private:
  VQTimelineViewController();
  void loadView();
  void updateTracks();
  void observeModel();
  void setNeedsUpdateDuration();
  void updateConverterForModel();
  void updateFrameRateLabel();
  void modifyBoxSelection();
  void mouseDown(QMouseEvent *event);
  void mouseDragged(QMouseEvent *event);
  void mouseUp(QMouseEvent *event);
  void mouseMoved(QMouseEvent *event);
  void pointerEntered(QEnterEvent *event);
  void keyDown(QKeyEvent *event);
  void showPointerTime(double seconds);
  void trackPointer(bool on);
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
  VQTimelineView *timelineView_ = nullptr;
  VQTimelineUpperRHSIconsView *icons_ = nullptr;
  VQParentBarController *parentBar_ = nullptr;
  bool parentBarHiddenByUser_ = false;
  QLabel *frameRateLabel_ = nullptr;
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
  QObject pathBar_;
  // Selection changes the project asked for itself.
  int quietSelection_ = 0;
  struct QuietSelection {
    explicit QuietSelection(VQTimelineViewController &tab) : tab(tab) { ++tab.quietSelection_; }
    ~QuietSelection() { --tab.quietSelection_; }
    VQTimelineViewController &tab;
  };
};
