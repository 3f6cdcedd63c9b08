#pragma once
// The observable model of one timeline: the committed engine timeline, the
// story node and asset that hold it, the library they resolve in, and the
// track models. Changes mark engine keys invalid; `base` builds the new
// engine timeline from the committed dictionary and the invalid keys,
// `commitBase` installs it. The model never installs anything in the
// library: the editor collects the changed objects (`libraryUpdate`,
// `paletteUpdate`, `nodeUpdate`) and hands them to the document, which
// hands the new library back with `setLibrary`.
//
// Main thread, except that a drop-import worker may build and drop a whole
// model of its own.

#include "kit/VQObservable.h"
#include "library/VQObject.h"
#include "timeline_model/VQSegmentKinds.h"
#include "timeline_model/VQTimelineModelDelegate.h"
#include "timeline_model/VQTrackModel.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QSet>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class VQTimelineModel;
using VQTimelineModelPtr = std::shared_ptr<VQTimelineModel>;
using VQTrackList = std::vector<VQTrackModelPtr>;
using VQObjectArray = std::vector<std::shared_ptr<VQObject>>;

class VQTimelineModel : public VQObservable {
public:
  // Over the timeline with its track models; no library, node, handle,
  // title or metadata.
  explicit VQTimelineModel(const vq_sptr<zi_timeline> &timeline);
  ~VQTimelineModel() override;

  // ---- creation ----
  static VQTimelineModelPtr initWithTimeline(const vq_sptr<zi_timeline> &timeline);
  // Over the node's asset's timeline in the library; a model over a new
  // empty story group (no library, node or handle) when there is none.
  static VQTimelineModelPtr initWithNode(const vq_sptr<zi_storynode> &node, const std::shared_ptr<VQObject> &library);
  static VQTimelineModelPtr newWithNode(const std::shared_ptr<VQObject> &node, const std::shared_ptr<VQObject> &library);
  static VQTimelineModelPtr newWithHandle(const std::shared_ptr<VQObject> &handle,
                                          const std::shared_ptr<VQObject> &library);
  static VQTimelineModelPtr newEmptyTimelineWithLibrary(const std::shared_ptr<VQObject> &library);

  // "timescale" and "tracks".
  static const QSet<QString> &invalidatableKeys();

  // ---- engine mirror ----
  void invalidateKey(const QString &key);
  void invalidate();
  // Asks the tracks; an invalid track marks "tracks" invalid.
  bool isValid();
  std::optional<QSet<QString>> invalidKeys() const { return invalidKeys_; }
  // The committed timeline when nothing changed, else a new one.
  vq_sptr<zi_timeline> base();
  void commitBase();
  vq_sptr<zi_timeline> _timeline() const { return timeline_; }
  vq_sptr<zi_dict> dict() const { return dict_; }
  std::shared_ptr<VQObject> timelineObject();
  void setTimelineObject(const std::shared_ptr<VQObject> &object);

  vq_sptr<zi_dict> meta() const { return meta_; }
  void setMeta(const vq_sptr<zi_dict> &meta) { meta_ = meta; }
  std::shared_ptr<VQObject> metaObject() const { return VQObject::newWithObject(meta_); }
  vq_sptr<zi_handle> handle() const;
  void setHandle(const vq_sptr<zi_handle> &handle);
  // Makes a handle first when the model has none.
  std::shared_ptr<VQObject> handleObject();
  void setHandleObject(const std::shared_ptr<VQObject> &object);
  vq_sptr<zi_library> library() const { return lib_; }
  std::shared_ptr<VQObject> libraryObject() const { return VQObject::newWithObject(lib_); }
  vq_sptr<zi_storynode> node() const { return node_; }
  std::shared_ptr<VQObject> nodeObject() const { return VQObject::newWithObject(node_); }
  void setNodeObject(const std::shared_ptr<VQObject> &object);
  void invalidateMetaKey(const QString &key);
  bool isMetaValid() const { return !invalidMetaKeys_.has_value(); }
  std::optional<QSet<QString>> invalidMetaKeys() const { return invalidMetaKeys_; }

  // ---- fields with side effects ----
  double timescale() const { return timescale_; }
  void setTimescale(double rate);
  bool isEditing() const { return editing_; }
  void setEditing(bool on);
  bool isLocked() const { return locked_; }
  void setLocked(bool on);
  const VQTrackList &tracks() const { return tracks_; }
  void setTracks(const VQTrackList &tracks);

  // ---- plain properties ----
  double bgn() const { return bgn_; }
  void setBgn(double t);
  double end() const { return end_; }
  void setEnd(double t);
  double duration() const { return end_ - bgn_; }
  double parent_in() const { return parentIn_; }
  void setParent_in(double t);
  double parent_out() const { return parentOut_; }
  void setParent_out(double t);
  const VQSegmentList &palette() const { return palette_; }
  void setPalette(const VQSegmentList &palette);
  QString title() const { return title_; }
  void setTitle(const QString &title);
  double timestamp() const { return timestamp_; }
  void setTimestamp(double t);
  bool checkMediaTimerange() const { return checkMediaTimerange_; }
  void setCheckMediaTimerange(bool on);
  std::shared_ptr<VQTimelineModelDelegateProtocol> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<VQTimelineModelDelegateProtocol> &delegate) { delegate_ = delegate; }

  // ---- track list ----
  // index names the track before which the track lands, counted in the
  // list as it was.
  void insertTrack(const VQTrackModelPtr &track, qsizetype index);
  void removeTrack(const VQTrackModelPtr &track);
  void startObservingTrack(const VQTrackModelPtr &track);
  void stopObservingTrack(const VQTrackModelPtr &track);
  // Every track's times snapped to its rate, then committed.
  std::shared_ptr<VQObject> updateContentTiming();

  // ---- lookups ----
  VQTrackModelPtr trackContainingSegment(const VQSegmentModelPtr &segment) const;
  VQSegmentModelPtr segmentForClip(const std::shared_ptr<VQObject> &clip) const;
  bool containsSegment(const VQSegmentModelPtr &segment) const;
  VQSegmentModelPtr previousSegment(const VQSegmentModelPtr &segment) const;
  VQSegmentModelPtr nextSegment(const VQSegmentModelPtr &segment) const;
  VQSegmentModelPtr previousAdjoiningSegment(const VQSegmentModelPtr &segment) const;
  VQSegmentModelPtr nextAdjoiningSegment(const VQSegmentModelPtr &segment) const;

  // ---- editing ----
  // Ends an operation: every track drops its zero-length segments, the
  // timeline commits, the delegate hears of it. A null operation stands for
  // a change made outside an edit.
  void concludeEditingOperation(const std::shared_ptr<VQTimelineEditingInfo> &operation);
  // Clean-up after an operation, run by the conclusion before the tracks conclude.
  void finishEdit(const std::shared_ptr<VQTimelineEditingInfo> &operation);
  // One gesture: prepare once, a step per drag or key press, conclude once.
  void prepareEditingOperation(const std::shared_ptr<VQTimelineEditingInfo> &operation);
  void performEditingOperation(const std::shared_ptr<VQTimelineEditingInfo> &operation);
  // A key press: a count of exactly 1 prepares first.
  void makeEdit(const std::shared_ptr<VQTimelineEditingInfo> &operation, double value);
  void performEdit(const std::shared_ptr<VQTimelineEditingInfo> &operation, double value);
  void performPaletteOperation(const std::shared_ptr<VQTimelineEditingInfo> &operation);
  void paletteRippleIn(const VQSegmentModelPtr &segment, double v);
  void paletteRippleOut(const VQSegmentModelPtr &segment, double v);
  void paletteSlip(const VQSegmentModelPtr &segment, double offset);
  // Null ends stand for the first and the last palette segment.
  void paletteShiftFrom(const VQSegmentModelPtr &first, const VQSegmentModelPtr &last, double delta);
  void removeSegment(const VQSegmentModelPtr &segment, bool ripple);

  // ---- parent range ----
  std::shared_ptr<VQObject> parentNodeObj() const;
  // A new model of the parent node with its segment of this timeline kept
  // inside this timeline's range (one operation performed, not concluded);
  // null when there is nothing to repair.
  VQTimelineModelPtr updateParentInOut();

  // ---- refresh and write-back ----
  void setLibrary(const std::shared_ptr<VQObject> &library);
  void updateTimelineWithNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library);
  void updateWithTimeline(const vq_sptr<zi_timeline> &timeline);
  // The timeline's asset with the current timeline; empty without a timeline or handle.
  VQObjectArray libraryUpdate();
  // Arc assets whose range differs on the palette.
  VQObjectArray paletteUpdate();
  // New child nodes for the assets the node lacks, then the changed node.
  VQObjectArray nodeUpdate(const VQObjectArray &assets);

  // ---- editor queries ----
  // a, b and every segment edge within [a, b], ascending, duplicates kept.
  std::vector<double> timestampsOfInterestForRange(double a, double b) const;
  // For each edge of the segment, a track and a time at which the frame
  // beside the edge can be shown, looking into the parents' timelines.
  void viewableTracksForSegment(const VQSegmentModelPtr &segment, VQTrackModelPtr *inTrack, double *inTime,
                                VQTrackModelPtr *outTrack, double *outTime);

  // ---- interchange ----
  QString fcpxXmlString(QSizeF size);
  QString fcp7XmlString(QSizeF size);

  QVariant valueForKey(const QString &key) const override;

private:
  static std::shared_ptr<const KeyDependencyTable> dependencies();
  // The record's segment, or null after logging what it held instead.
  static VQSegmentModelPtr editedSegment(const std::shared_ptr<VQTimelineEditingInfo> &operation);
  void symmetricTransitionEdit(const VQTrackModelPtr &track, const VQSegmentModelPtr &transition, double v,
                               bool drivenByIn);
  void adoptTimeline(const vq_sptr<zi_timeline> &timeline);
  // The pending timeline; only after isValid answered NO.
  vq_sptr<zi_timeline> buildBase();
  void takeTitleAndMeta(const vq_sptr<zi_asset> &asset);
  void updateSpan();
  double minBgn() const;
  double maxEnd() const;
  void trackHasPendingUpdates(VQTrackModel *track);

  vq_sptr<zi_library> lib_;
  vq_sptr<zi_timeline> timeline_;
  vq_sptr<zi_dict> dict_;
  vq_sptr<zi_storynode> node_;
  std::optional<QSet<QString>> invalidKeys_;
  bool editing_ = false;
  bool locked_ = false;
  bool checkMediaTimerange_ = false;
  // Set while the model itself hands values to its tracks (a new list, a
  // timeline adopted from the library): that is no user change to commit.
  bool holdCommits_ = false;
  double bgn_ = 0, end_ = 0;
  double parentIn_ = 0, parentOut_ = 0;
  VQTrackList tracks_;
  VQSegmentList palette_;
  std::weak_ptr<VQTimelineModelDelegateProtocol> delegate_;
  QString title_;
  double timescale_ = 0;
  double timestamp_ = 0;
  vq_sptr<zi_handle> handle_;
  std::optional<QSet<QString>> invalidMetaKeys_;
  vq_sptr<zi_dict> meta_;

  std::unordered_map<const VQTrackModel *, std::vector<VQObservationToken>> observations_;
};

// The drop of a story node whose asset holds a timeline: an asset of that
// node's handle and metadata whose object is the timeline as a model builds
// it, at 29.97 when it has no rate. Null for no stashed node or no timeline.
// Safe on the drop-import worker threads.
std::shared_ptr<VQObject> VQTimelineFromStashedNode(const QString &key, const std::shared_ptr<VQObject> &library);
// The first segment of the model's tracks (in order) showing the node's asset.
VQSegmentModelPtr VQSegmentsWithHandle(const VQTimelineModelPtr &model, const std::shared_ptr<VQObject> &node);
