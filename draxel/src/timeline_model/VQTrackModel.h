#pragma once
// The observable model of one track: the committed engine track, its fields
// and the sorted list of its segment models. Changes mark engine keys
// invalid; `base` builds the new engine track from the committed dictionary
// and the invalid keys, `commitBase` installs it. The track keeps its own
// begin and end equal to the span of its segments by observing them.

#include "kit/VQObservable.h"
#include "library/VQObject.h"
#include "timeline_model/VQSegmentKinds.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_track.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class VQTrackModel;
using VQTrackModelPtr = std::shared_ptr<VQTrackModel>;
using VQSegmentList = std::vector<VQSegmentModelPtr>;

class VQTrackModel : public VQObservable {
public:
  // Over a new empty engine track.
  VQTrackModel();
  explicit VQTrackModel(const vq_sptr<zi_track> &track);
  // Engine segments reuse models of the pool: same engine segment, same
  // clip object, or same clip uid, tried in that order for each model.
  VQTrackModel(const vq_sptr<zi_track> &track, const VQSegmentList &existingSegments);
  ~VQTrackModel() override;

  // Null when the object holds no engine track.
  static VQTrackModelPtr newWithTrack(const std::shared_ptr<VQObject> &object);
  // One segment per asset, end to end from 0.
  static VQTrackModelPtr newWithAssets(const std::vector<std::shared_ptr<VQObject>> &assets);
  // New models of the committed track's segments (pending changes are not copied).
  VQTrackModelPtr copy() const;

  static const QStringList &invalidatableKeys();

  // Mirror.
  void invalidateKey(const QString &key);
  void invalidate();
  // Asks the segments too; an invalid segment marks "segments" invalid.
  bool isValid();
  std::optional<QSet<QString>> invalidKeys() const { return invalidKeys_; }
  vq_sptr<zi_track> base();
  void commitBase();
  // Commits a track already built by `base` (the one the owner's new
  // timeline holds), so the model and the timeline share one engine track.
  void commitBuilt(const vq_sptr<zi_track> &built);
  std::shared_ptr<VQObject> trackObject();
  vq_sptr<zi_track> _track() const { return track_; }
  vq_sptr<zi_dict> dict() const { return dict_; }
  QString uid() const;
  void updateWithTrack(const vq_sptr<zi_track> &track, const VQSegmentList &existingSegments);

  // Fields with side effects.
  double timescale() const { return timescale_; }
  void setTimescale(double rate);
  bool isDisabled() const { return disabled_; }
  void setDisabled(bool on);
  bool isLocked() const { return locked_ || extLocked_; }
  void setLocked(bool on);
  bool isExtLocked() const { return extLocked_; }
  void setExtLocked(bool on);
  bool isMuted() const { return muted_; }
  void setMuted(bool on);
  double audioGain() const { return audioGain_; }
  void setAudioGain(double gain);

  std::shared_ptr<VQObject> libraryObject() const { return VQObject::newWithObject(lib_); }
  void setLibrary(const std::shared_ptr<VQObject> &library);

  // The segment list.
  const VQSegmentList &segments() const { return segments_; }
  void setSegments(const VQSegmentList &segments);
  void setSegmentsIfNeeded(VQSegmentList segments);
  void updateContentTiming();
  // Drops the segments an edit left without length (or inverted).
  void concludeEditingOperation();

  // Metadata written into the next built track.
  void setMetaObject(const QVariant &value, const QString &key);
  // The committed track's entry: numbers as single precision, strings, else wrappers.
  QVariant metaoObjectForKey(const QString &key) const;
  QVariantMap meta() const;
  void setMeta(const QVariantMap &meta);

  // Placement and shifting, snapped to the track's frame grid.
  void insertSegment(const VQSegmentModelPtr &segment, double bgn, double end, quint64 mode);
  void moveSegment(const VQSegmentModelPtr &segment, double bgn, double end, quint64 mode);
  void moveSegmentsFrom(const VQSegmentModelPtr &first, const VQSegmentModelPtr &last, double delta);
  void _shiftFrom(const VQSegmentModelPtr &first, const VQSegmentModelPtr &last, double delta);

  // Queries (exact comparisons of times; the list is sorted by bgn).
  bool containsSegment(const VQSegmentModelPtr &segment) const;
  bool isEmpty() const { return segments_.empty(); }
  qsizetype indexAtTime(double t) const;
  VQSegmentList segmentsAtTime(double t) const;
  VQSegmentModelPtr segmentAtTime(double t) const;
  // Segments with an edge in [t - d, t + d], in list order; none gives nullopt.
  std::optional<VQSegmentList> segmentsAtTime(double t, double within) const;
  std::shared_ptr<VQSegmentPair> segmentsAtCutPoint(double t) const;
  VQSegmentModelPtr findSegmentWithClip(const vq_sptr<zi_clip> &clip) const;
  VQSegmentModelPtr segmentWithClip(const std::shared_ptr<VQObject> &clip) const;
  VQSegmentList findSegmentsWithHandle(const vq_sptr<zi_handle> &handle) const;
  bool gapAtTime(double t, double *gapBgn, double *gapEnd) const;
  bool gapAtIndex(qsizetype index, double *gapBgn, double *gapEnd) const;
  VQSegmentModelPtr previousSegment(const VQSegmentModelPtr &segment) const;
  VQSegmentModelPtr nextSegment(const VQSegmentModelPtr &segment) const;
  VQSegmentModelPtr previousAdjoiningSegment(const VQSegmentModelPtr &segment) const;
  VQSegmentModelPtr nextAdjoiningSegment(const VQSegmentModelPtr &segment) const;

  // Plain properties.
  double bgn() const { return bgn_; }
  void setBgn(double t);
  double end() const { return end_; }
  void setEnd(double t);
  double duration() const { return end_ - bgn_; }
  QString title() const;
  void setTitle(const QString &title);
  QVariantMap mediatypes() const;
  void setMediatypes(const QVariantMap &types);
  bool hasPendingUpdates() const { return hasPendingUpdates_; }
  void setHasPendingUpdates(bool on);
  bool isEditing() const { return editing_; }
  void setEditing(bool on);

  // Edge edits, one gesture step each. Every step starts again from the
  // committed engine segments and works in whole frames of the track.
  void overwriteIn(const VQSegmentModelPtr &segment, double v, bool transition);
  void overwriteOut(const VQSegmentModelPtr &segment, double v, bool transition);
  void rippleIn(const VQSegmentModelPtr &segment, double v, bool checkRange);
  void rippleOut(const VQSegmentModelPtr &segment, double v, bool checkRange);
  void rollIn(const VQSegmentModelPtr &segment, double v, bool checkRange);
  void rollOut(const VQSegmentModelPtr &segment, double v, bool checkRange);
  void prepareToSlide(const VQSegmentModelPtr &segment);
  void slide(const VQSegmentModelPtr &segment, double v, bool checkRange);
  void slip(const VQSegmentModelPtr &segment, double v, bool checkRange);
  void transitionRollIn(const VQSegmentModelPtr &transition, double v);
  void transitionRollOut(const VQSegmentModelPtr &transition, double v);
  // The cut of a transition at track time v (kept inside the transition).
  void transitionEditCut(const VQSegmentModelPtr &transition, double v);
  // Keeps the cut at its track time after the begin moved by -delta.
  void adjustCutPoint(const VQSegmentModelPtr &transition, double delta);
  // Where the media beside a transition starts (next) and ends (previous).
  int64_t transitionMinBgn(const VQSegmentModelPtr &transition, double rate) const;
  int64_t transitionMaxEnd(const VQSegmentModelPtr &transition, double rate) const;

  // Structural edits; nothing reaches the engine before the commit.
  struct InsertedTransition {
    std::shared_ptr<VQTransition> transition; // null: nothing was inserted
    std::shared_ptr<VQObject> asset;
  };
  // Lays the segments out end to end from t; answers the assets of the
  // transitions made for those that lost a neighbour.
  std::vector<std::shared_ptr<VQObject>> insertSegments(const VQSegmentList &segments, double t);
  VQSegmentList partialTransitions(const VQSegmentList &segments, double t, bool prepare);
  InsertedTransition _insertTransition(const VQSegmentModelPtr &transition);
  InsertedTransition insertTransitionOfType(qint32 type, double t);
  void deleteTransition(const VQSegmentModelPtr &transition, bool adjustPrev, bool adjustNext);
  void deleteSegment(const VQSegmentModelPtr &segment);
  void removeSegment(const VQSegmentModelPtr &segment, bool ripple);
  std::shared_ptr<VQSegmentPair> insertCutAt(double t);
  VQSegmentList deleteRangeBgn(double bgn, double end);

  // Every public edit of the track runs inside a hold. It defers the span
  // updates from member changes and the announcement of pending updates to
  // the end of the outermost hold: an edit moving thousands of segments
  // updates the span once, and an owner committing on that announcement
  // (dropping segments) never does so while the edit still holds them.
  class OperationHold {
  public:
    explicit OperationHold(VQTrackModel &track);
    ~OperationHold();
    OperationHold(const OperationHold &) = delete;
    OperationHold &operator=(const OperationHold &) = delete;

  private:
    VQTrackModel &track_;
  };

  // State of a slide in progress, written and read by the slide edit.
  qint64 deltaMin = 0, deltaMax = 0;
  double segment_bgn = 0, segment_end = 0;
  qint64 prev_bgn = 0, prev_end = 0, prev_in = 0;
  qint64 next_bgn = 0, next_end = 0, next_out = 0;

  QVariant valueForKey(const QString &key) const override;

  // Observation of members (bgn and end with an immediate first call).
  void startObservingSegment(const VQSegmentModelPtr &segment);
  void stopObservingSegment(const VQSegmentModelPtr &segment);

private:
  static std::shared_ptr<const KeyDependencyTable> dependencies();
  void adoptTrack(const vq_sptr<zi_track> &track);
  void observeSegment(const VQSegmentModelPtr &segment, bool initial);
  VQSegmentList modelsFor(const vq_sptr<zi_track> &track, const VQSegmentList *pool) const;
  void installList(VQSegmentList list);
  void place(const VQSegmentModelPtr &segment, double bgn, double end, bool insert);
  qsizetype indexOf(const VQSegmentModelPtr &segment) const;
  double minBgn() const;
  double maxEnd() const;
  // Lookups by binary search while begins are ascending and every time is a number.
  struct Index;
  const Index &index() const;
  void indexChanged() { indexDirty_ = true; }

  vq_sptr<zi_library> lib_;
  vq_sptr<zi_track> track_;
  vq_sptr<zi_dict> dict_;
  bool disabled_ = false;
  bool locked_ = false;
  std::optional<QSet<QString>> invalidKeys_;
  bool muted_ = false;
  bool extLocked_ = false;
  bool hasPendingUpdates_ = false;
  bool editing_ = false;
  double bgn_ = 0, end_ = 0;
  VQSegmentList segments_;
  double audioGain_ = 0;
  double timescale_ = 0;

  mutable std::recursive_mutex monitor_; // guards meta, title, mediatypes
  QString title_;
  QVariantMap mediatypes_;
  QVariantMap meta_;

  std::unordered_map<const VQSegmentModel *, std::vector<VQObservationToken>> observations_;
  mutable std::unique_ptr<Index> index_;
  mutable bool indexDirty_ = true;
  int operationHolds_ = 0;
  bool spanStale_ = false;
  bool pendingAnnouncementHeld_ = false;
};

// "Cross Dissolve", "Dip To Color", "Fade In", "Fade Out"; "Transition" otherwise.
QString VQTransitionTypeName(qint32 type);
