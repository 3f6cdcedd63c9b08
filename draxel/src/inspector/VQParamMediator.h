#pragma once
// Stands between one selection (a library node or a timeline clip) and the
// inspector pane: builds the tabs' parameter lists and the summary header,
// says which library or clip changes concern the selection and moves it to
// a new document time. One mediator per selection, never reused.
//
// Used from the main thread and from the inspector's and the document's
// serial queues; a lock lets one thread at a time in.

#include "nodes/VQParam.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_transition.h"

#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VQObject;
class zi_animpin;
class VQParamCtrl;
class QWidget;

// A playhead step's result for the pane.
struct VQInspectorTimeStep {
  // The entries that follow time of the rows built before, in the tabs shown.
  QList<VQParamTimeValues> rows;
  // When the lists had to be built again: everything they show, as
  // updatedAssetInfo gives it (nothing, and no rows, when the clip is gone).
  std::optional<QVariantMap> rebuilt;
};

class VQParamMediator {
public:
  static std::shared_ptr<VQParamMediator> initWithAssets(const QVariantList &selection, const QVariantMap &context);
  static std::shared_ptr<VQParamMediator> initWithClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context);

  bool representsAsset(const QVariantList &changed) const;
  bool representsClip(const std::shared_ptr<VQObject> &object) const;
  bool representsProject() const;
  bool representsShow() const;

  QStringList tabNames() const;
  QVariantMap summary() const;
  QVariantList generalInfo() const;
  QVariantList tagInfo() const;
  QVariantList scriptInfo() const;
  QVariantList fxInfo() const;
  QVariantMap inspectorInfo() const;
  vq_sptr<zi_clip> clipFromContext() const;

  void setTime(double seconds);
  // The document's current library value into the context (read on the
  // main thread, so work queued after it evaluates against that value).
  void takeCurrentLibrary();
  // Nothing when the selected clip can no longer be found.
  std::optional<QVariantMap> updatedAssetInfo();
  // After setTime: the rows whose values follow the playhead (animated
  // inputs), at the new time, as {tab: records}. The lists are built again,
  // as updatedAssetInfo does, when the library differs from the one they
  // were built with.
  std::optional<QVariantMap> updatedTimeInfo();
  // The same step without copying a record: only the entries that follow
  // time, for the pane to set into the records its controls show. The
  // mediator's own records keep the time they were built or retimed at.
  VQInspectorTimeStep updatedTimeValues();
  // Whether updatedTimeInfo at the context's library only rereads the built
  // rows' animated inputs, rather than building the lists again.
  bool retimesBuiltRows() const;
  QVariantMap updatedClipInfo(const std::shared_ptr<VQObject> &object);

  virtual ~VQParamMediator() = default;
  // Edits. valueChanged answers false when nothing reached the document, so
  // the control reverts; the other handlers send what they changed.
  virtual bool valueChanged(const QVariantMap &event, QWidget *sender);
  virtual bool pinChanged(const QVariantMap &event, QWidget *sender);
  virtual void clipChanged(const QVariantMap &event, QWidget *sender);
  virtual void tagsChanged(const QVariantMap &event, QWidget *sender);
  virtual void effectChanged(const QVariantMap &event, QWidget *sender);
  virtual void animationChanged(const QVariantMap &event, QWidget *sender);
  virtual void arcChanged(const QVariantMap &event, QWidget *sender);
  virtual void arcOrderChanged(const QVariantMap &event, QWidget *sender);

  // The write-back of one effect edit: {"assets", "graph"[, "timeline"]};
  // nothing when no node could be edited.
  std::optional<QVariantMap> modifyEffect(const QVariantMap &event) const;
  // The named effect node with its value inputs fed by themselves again, or
  // switched on or off by the event's "active"; nothing without such a node.
  std::optional<QVariantMap> resetEffectNode(const QVariantMap &event) const;
  std::optional<QVariantMap> activateEffectNode(const QVariantMap &event) const;
  // Asks the document to show the selection again.
  void updateViewer() const;
  // The timeline time at which the selected clip's graph shows graph time t;
  // t itself when the clip is not on a timeline.
  double timelineTimeFromSegmentTime(double t) const;
  // The changed timeline asset of one clip field edit; empty when nothing changed.
  QVariantList modifyClip(const vq_sptr<zi_clip> &clip, const QString &key, const QVariant &value) const;
  // The shot-information tag an Info edit of name replaces (at most one).
  static QStringList shotInfoTags(const QString &name, const std::shared_ptr<class VQAsset> &asset);

  // The name the user reads for a row (its "uiName") or, with an empty name,
  // for the effect group of parentName; the given name when no row has it.
  QString userName(const QString &name, const QString &parentName) const;
  // userName of an event's "name" and "parentName".
  QString shownName(const QVariantMap &event) const;
  // The record of the row named so; empty when no row has that name.
  QVariantMap rowData(const QString &name, const QString &parentName) const;
  // The event with its number held within the range its row offers.
  QVariantMap withinRowRange(const QVariantMap &event) const;
  // Whether the event sets its row to the number it shows already.
  bool changesNothing(const QVariantMap &event) const;

  int32_t clipIndex() const;
  VQParamList params() const;
  VQParamList fx() const;
  QVariantMap context() const;
  void setContext(const QVariantMap &context);
  VQStoryNodePtr node() const { return node_.lock(); }
  vq_sptr<zi_clip> clip() const { return clipFromContext(); }
  vq_sptr<zi_handle> clipHandle() const;
  QThread *madeOn() const { return madeOn_; }

private:
  struct Selection;
  Selection selectionData(const QVariantMap &event) const;
  std::optional<QVariantMap> updatedAssetsForGraph(const vq_sptr<zi_graph> &graph, const Selection &record) const;
  // A transition edit; a change of kind also moves the transition's span.
  std::optional<QVariantMap> updatedTransitionAssetsForGraph(const vq_sptr<zi_graph> &graph,
                                                             const vq_sptr<zi_transition> &transition,
                                                             const Selection &record, const QVariantMap &event) const;
  // The clip road of a graph edit: the clip with graph in a copy of its track
  // and timeline; adjust may then move the stored clip's segment.
  std::optional<QVariantMap> writeClipBack(const vq_sptr<zi_graph> &graph, const Selection &record,
                                           const std::function<void(zi_mtrack &, const vq_sptr<zi_clip> &)> &adjust) const;
  void sendKeyframeChange(const QVariantMap &event, QWidget *sender, const Selection &record);
  void jumpToKeyframe(const QVariantMap &event, const Selection &record, bool forward);
  // The engine asset of a library node or of the selected clip's handle.
  vq_sptr<zi_asset> selectedEngineAsset() const;
  void sendArc(const vq_sptr<zi_animpin> &arc, const QString &title, const QVariantMap &event, QWidget *sender);
  bool sendClipChange(const QVariantMap &event, QWidget *sender);
  bool changeNodeMetadata(const QVariantMap &event, QWidget *sender);
  bool changeClipAsset(const QVariantMap &event, QWidget *sender);
  QVariantList modifyAssetTiming(const VQStoryNodePtr &selected, const QVariantMap &event) const;
  // modifyClip on the timeline of timelineContext's "timelineHandle".
  QVariantList modifyClipIn(const QVariantMap &timelineContext, const vq_sptr<zi_clip> &clip, const QString &key,
                            const QVariant &value) const;
  // A timing edit of a node that is a clip of its parent's timeline: that
  // clip moves or changes length there, and the node's own length follows.
  // Nothing for a node not placed so.
  std::optional<QVariantList> retimeInParentTimeline(const VQStoryNodePtr &selected, const QVariantMap &event) const;

  QVariantList styled(const VQParamList &params) const;
  std::shared_ptr<class VQAsset> selectedAsset() const;
  vq_sptr<zi_clip> clipFromContextLocked() const;
  // The selected clip in the timeline that context's library holds.
  vq_sptr<zi_clip> clipInContext(const QVariantMap &context) const;
  QVariantMap inspectorInfoLocked() const;
  QStringList tabNamesLocked() const;
  QVariantMap summaryLocked() const;
  QVariantMap nodeSummary(const VQStoryNodePtr &node) const;
  QVariantMap clipSummary() const;
  // Remembers the time and library the lists were just built at.
  void noteBuiltLocked();

  mutable std::recursive_mutex lock_;
  int32_t clipIndex_ = 0;
  VQParamList params_;
  VQParamList fx_;
  QVariantMap context_;
  std::weak_ptr<VQStoryNode> node_;
  vq_sptr<zi_handle> clipHandle_;
  QThread *madeOn_ = nullptr;
  bool built_ = false;
  double builtTime_ = 0;
  vq_sptr<zi_library> builtLibrary_;
  std::optional<QStringList> builtTabs_;
};
