#pragma once
// Holds the clip view of one segment, keeps it over the segment's time range
// at the tab's zoom and feeds it its picture and waveform tiles, the curve
// of the chosen animation channel, the keyframe selection and every
// keyframe edit, each gesture one undo step.

#include "clip_view/VQAnimationCurve.h"
#include "clip_view/VQClipEditingHost.h"
#include "clip_view/VQSegmentThumbnails.h"
#include "clip_view/VQSegmentView.h"
#include "kit/VQObservable.h"
#include "kit/VQViewController.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_model/VQSegmentModel.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class QMenu;
class QToolButton;
class VQChannelPopup;
class VQKeyframeBar;
class VQTrackView;
class VQVolumeControl;

// The keyframes on both sides of the playhead: the last component of the
// one before it, the first component of the one at or after it.
struct VQNearestKeys {
  std::optional<VQKeyframeHandle> prevKey, nextKey;
  double xPos = 0; // playhead as a fraction of the segment
};

// The keyframe number of a handle record: its index over its vector size, or -1.
int VQKeyframeIndexOfHandle(const VQKeyframeHandle *record);
// A copy of the value with element i set to v (two to four elements), else a
// one-element value v.
vq_sptr<zi_value> VQValueWithComponent(const vq_sptr<zi_value> &value, int i, double v);

class VQSegmentViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQSegmentViewController(const VQSegmentModelPtr &segment, QObject *parent = nullptr);
  ~VQSegmentViewController() override;

  const VQSegmentModelPtr &segment() const { return segment_; }
  // The clip's box widget, made when the clip holds none (taken from its
  // lane's spares and placed there): what acts on the box asks for it here.
  VQSegmentView *segmentView() const;
  // The box widget while the clip holds one: a long lane gives widgets only
  // to the boxes near its part in sight, the others are numbers alone.
  VQSegmentView *liveView() const { return view_; }
  // Where the box goes in its lane, with or without a widget.
  struct Placement {
    double bgn = 0, width = 0, offset = 0;
  };
  const Placement &placement() const { return placement_; }
  // The clip's disabled flag as its box last showed it.
  bool showsDisabled() const { return showsDisabled_; }
  // Moves the box by points (a ripple preview) while its clip stays.
  void setBgnOffset(double points);
  // The lane the box belongs to, which places its widget and keeps spares.
  VQTrackView *lane() const;
  void setLane(VQTrackView *lane);
  // The widget back to the lane's spares, its title bar and tiles let go,
  // unless something of it is in use (selected, dragged, focused, a curve,
  // a pop-over, a transition's or story arc's box); true when it went.
  bool letViewGo();
  VQSegmentThumbnails *thumbnails() const { return thumbnails_; }
  // Without followsChanges, whoever holds the box passes the converter's
  // changes on through followConverter: a row does it once for all its boxes.
  void setConverter(VQTimeToScreenConverter *converter, bool followsChanges = true);
  // After a new zoom or origin: new numbers, the placing left to the lane;
  // with laneShowsTiles the tiles wait until the lane brings the box into
  // sight, otherwise they are laid out again now.
  void followConverter(bool laneShowsTiles = false);
  void setDelegate(VQSegmentViewDelegate *delegate);
  VQSegmentViewDelegate *delegate() const { return delegate_; }
  // What keyframe edits ask of the timeline; not owned. A tab's rows give
  // their clips the tab's own.
  void setEditingHost(VQClipEditingHost *host) { host_ = host; }
  VQClipEditingHost *editingHost() const { return host_; }
  // The box is in sight (or near it): its title bar is made if it was not.
  void viewCameIntoSight();
  // The box is far out of sight: its title bar goes unless something of it
  // is in use (a shown curve, a chosen channel, an open volume pop-over).
  void viewWentOutOfSight();
  // Begin x and width from the segment's times; title and flags from the model.
  void updateViewConstraints();
  // The box's title, flags and numbers, leaving its placing to the lane.
  void updateConstraintNumbers();
  // The numbers that follow the segment's times alone (begin, width, a
  // transition's shape), for a box whose title and flags stay.
  void updateTimeConstraints();
  // Begin and width alone, for a box whose clip stays and is no transition.
  void updatePlacementConstraints();
  void hideAnimationControls();
  // The bar's lock: the clip locked or unlocked as one undo step.
  void lockPressed(bool on);
  // Tiles are laid out again for the new size (track resized, collapsed, expanded).
  void invalidateThumbnails();
  // The tiles take the aspect of the project's picture format of the view's
  // window; a change lays them out again.
  void updateThumbnailAspectRatio();
  QVariantMap encodeUIState() const;
  void restoreUIState(const QVariantMap &state);
  // The channels chosen last and the shown channel of a controller this one
  // replaces (the same clip after an edit).
  // An open volume pop-over moves over too, so that keys keep stepping it.
  void takeOverFrom(VQSegmentViewController &other);

  // ---- curve ----
  void animPressed();
  bool isArc() const { return segment_ && segment_->isArc(); }
  vq_sptr<zi_pin> channelPin() const { return channelPin_; }
  QVariantMap selectedPinInfo() const { return selectedPinInfo_; }
  double minValue() const { return curve_.minValue(); }
  double maxValue() const { return curve_.maxValue(); }
  double valueRange() const { return curve_.maxValue() - curve_.minValue(); }
  double timeRange() const { return segment_ ? segment_->end() - segment_->bgn() : 0; }
  double fps() const { return host_ ? host_->fps() : 24.0; }
  bool editingHandleSelected() const { return host_ && host_->editingHandleSelected(); }
  // Computes and shows the curve of the channel while it shows; else marks it stale.
  void updateView();

  // ---- channel menu ----
  QMenu *channelMenu();
  QMenu *channelsForNode(const vq_sptr<zi_node> &node, const vq_sptr<zi_graph> &graph, const QString &name);
  static QString nodeName(const vq_sptr<zi_node> &node);
  bool hasAudio() const;
  void channelSelected(QAction *item);
  QAction *channelMenuItemWithTitle(const QString &title) const;
  void aboutToPopup();
  QList<QVariantMap> recentPins() const { return recentPins_; }
  QToolButton *channelPopup() const;
  // The clip's effect graph, or none for a story-arc clip.
  vq_sptr<zi_graph> graphForClip();

  // ---- keyframe selection ----
  void timeChanged(double seconds);
  std::optional<VQNearestKeys> keyFramesNearestToTime(double seconds);
  void selectNearest(const std::optional<VQNearestKeys> &nearest);
  void selectKeyframe(const VQKeyframeHandle &record);
  void prevKeyPressed();
  void nextKeyPressed();
  std::optional<VQKeyframeHandle> selectedKeyInfo() const { return selectedKeyInfo_; }
  std::optional<VQNearestKeys> nearestKeys() const { return nearestKeys_; }
  const std::vector<VQKeyframeHandle> &keyFrames() const { return keyFrames_; }
  QWidget *keyframeView() const;

  // ---- keyframe edits ----
  void addKeyframe(double x);
  void deleteSelectedKeyframe();
  void deleteKeyframe(const VQKeyframeHandle &record);
  void adjustKeyframe(const VQKeyframeHandle &record, double value, double time);
  // One drag event: the keyframe's new timeline time and display value.
  std::optional<std::pair<double, double>> dragKeyframe(double dx, double dy, double px, double py,
                                                        const VQKeyframeHandle &record);
  void endDragKeyframe();
  void interpolationChanged(int kind);
  // The keyframe button's own click: removes the selected keyframe or adds one.
  void keyframeButtonClicked();
  void plotPointChanged(int type, bool remove = false);
  QMenu *keyframeMenu(QWidget *parent);
  QMenu *plotPointMenu(QWidget *parent);
  static QString modifyPrefix(const QString &notes, int type);

  // ---- volume ----
  // Opens the volume pop-over beside the sender with the clip's level.
  void showVolmeControl(QWidget *sender);
  VQVolumeControl *volumeControl() const { return volumeControl_; }
  // The clip's sound level in decibels at the playhead; none without a gain node.
  std::optional<double> soundLevel();
  // A new level: while dragging only shown in the viewer, otherwise one undo step.
  void soundLevelChanged(double decibels, bool dragging);
  // The dragged level becomes one undo step.
  void endSoundLevelDrag();

  // ---- transitions ----
  // A transition of the kind at the clip's begin or end, through the tab.
  void addTransition(bool atStart, int kind);
  // Of a transition clip: its node's values with "cut-point" as the cut's x
  // in the view (plus 0.5) and "clipEdges" (1: a clip adjoins its begin, +2:
  // its end); empty for any other clip.
  QVariantMap transitionInfo() const;
  // The kind titles offered for clip edges 1 (fade out), 2 (fade in), else all.
  static QStringList transitionsForEdges(int edges);
  VQChannelPopup *transitionPopup() const;
  void resetTransitionPopup();
  void initTransitionPopup();
  void updateTransition();
  void frameChanged();
  QRectF rectForTransitionName(const QString &title) const;
  void transitionPopupChanged(QAction *item);
  // The kind in the item's data; other senders are ignored.
  void transitionChanged(QAction *sender);
  void changeTransitionKind(int kind);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The widget made or taken from the lane's spares and given this clip's
  // look, numbers and place.
  VQSegmentView *makeView();
  bool isViewInUse() const;
  // Begin and width from the times, the tiles left alone; false without a
  // box, segment or converter.
  bool setPlacementNumbers();
  void converterDidChange();
  void observeSegment();
  void updateTransitionShape();
  // The title bar's controls sit at its right end, as wide as they need.
  void placeBar();
  // The title bar's controls, made on first use: most boxes of a long
  // timeline are never seen.
  VQKeyframeBar *bar() const;
  VQKeyframeBar *makeBar();
  void updateBarLock();
  void updateKeyframeCtrl();
  void updateKeyframeCtrlAtTime(double seconds);
  void updateViewOnDrag();
  void updateAnimCurve();
  void showCurve(bool on);
  void updateTime();
  std::optional<VQCurveInfo> computeCurve();
  vq_sptr<zi_pin> linkedPin(const vq_sptr<zi_graph> &graph) const;
  vq_sptr<zi_context> graphContext(double segmentTime) const;
  vq_sptr<zi_library> library() const;
  std::optional<std::pair<double, double>> updateKeyframe(double px, double py, const VQKeyframeHandle &record);
  void setKeyframe(const VQKeyframeHandle &record, double value, double segmentTime);
  // Hands the edited pin on: a new clip for the viewer, or none.
  std::shared_ptr<VQObject> postUpdate(bool drag, bool keyCountChanged);
  // A story arc's edited curve goes into its asset's metadata.
  void postArcUpdate(bool drag, bool keyCountChanged);
  void updateDocument(const std::shared_ptr<VQObject> &clip, bool keyCountChanged, const QString &title = {});
  // The edit of a whole gesture posted and concluded.
  void finishEdit(bool keyCountChanged);
  // The graph context at the playhead the nearest keys were taken at, or none.
  vq_sptr<zi_context> nearestKeysContext() const;
  // A key there holding the curve's value; false when there was no place for it.
  bool addKeyframeAtNearestKeys(int interpolation, const QString &notes);
  void finishAndSelect(bool keyCountChanged, std::optional<int> handle);
  void stepKeyframe(bool forward);
  vq_sptr<zi_vpin> nodePin() const;
  // The clip's graph with its gain node set to the level at the playhead.
  vq_sptr<zi_graph> graphWithSoundLevel(double decibels);
  void connectVolumeControl();
  void adoptVolumeControl(VQSegmentViewController &other);
  double levelEditTime() const;
  void selectTransitionItem(const QString &title);

  VQSegmentModelPtr segment_;
  QPointer<VQSegmentView> view_;
  Placement placement_;
  bool showsDisabled_ = false;
  QPointer<VQTrackView> lane_;
  VQSegmentViewDelegate *delegate_ = nullptr;
  VQSegmentThumbnails *thumbnails_;
  QPointer<VQTimeToScreenConverter> converter_;
  QMetaObject::Connection converterLink_;
  // The title bar's buttons to this clip, let go with the bar.
  QList<QMetaObject::Connection> barLinks_;
  double lastScale_ = 0;
  QPointer<QWidget> formatWindow_; // the window whose format the tiles follow
  VQClipEditingHost *host_ = nullptr;
  std::vector<VQObservationToken> segmentTokens_;

  VQKeyframeBar *bar_ = nullptr;
  mutable VQChannelPopup *transitionPopup_ = nullptr;
  VQVolumeControl *volumeControl_ = nullptr; // made when first shown; a child of the view
  std::optional<double> draggedLevel_;
  VQAnimationCurve curve_;
  vq_sptr<zi_pin> channelPin_;
  QVariantMap selectedPinInfo_;
  QList<QVariantMap> recentPins_;
  std::optional<VQKeyframeHandle> selectedKeyInfo_;
  std::optional<VQNearestKeys> nearestKeys_;
  std::vector<VQKeyframeHandle> keyFrames_;
  vq_sptr<zi_graph> clipGraph_; // the fallback graph, made once
  double playheadTime_ = 0;
  bool draggingKeyframe_ = false, firstDragEvent_ = false;
  bool animCurveNeedsUpdate_ = true;
  // The edited clip of a drag, taken by the segment when the drag ends.
  std::shared_ptr<VQObject> draggedClip_;
};
