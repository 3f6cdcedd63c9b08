#pragma once
// The observable model of one segment of a track: a clip placed between two
// track times, showing one stretch of its source. It mirrors one committed
// engine segment; setters mark the engine keys they change, `base` builds the
// segment with those changes and `commitBase` makes it the committed one.
//
// Models are shared by identity (track lists, reuse pools, cut pairs), so
// they live in shared pointers. Observers of a key are told before and after
// every setter call, changed or not.

#include "kit/VQObservable.h"
#include "library/VQObject.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class VQClipModel;
class VQSegmentModel;
using VQSegmentModelPtr = std::shared_ptr<VQSegmentModel>;

class VQSegmentModel : public VQObservable, public std::enable_shared_from_this<VQSegmentModel> {
public:
  explicit VQSegmentModel(const vq_sptr<zi_segment> &segment = {});
  ~VQSegmentModel() override;

  // A plain segment model of the wrapped segment; null when it wraps none.
  static VQSegmentModelPtr newWithSegment(const std::shared_ptr<VQObject> &object);
  // The whole clip from track time 0.
  static VQSegmentModelPtr newWithClip(const std::shared_ptr<VQClipModel> &clip);
  // A segment of the clip made from the asset; safe on worker threads.
  static VQSegmentModelPtr newWithAsset(const std::shared_ptr<VQObject> &asset);
  // A gap clip titled "Gap" of length end - start, from track time 0.
  static VQSegmentModelPtr gapSegmentWithAsset(const std::shared_ptr<VQObject> &asset,
                                               const std::shared_ptr<VQObject> &graph, double start,
                                               double end);
  // The eight mirrored keys, in the order `base` writes them.
  static const QStringList &mirroredKeys();

  // A model of a copy of the current segment whose clip has a new uid; no
  // library, arc, media range or inherited flags.
  virtual VQSegmentModelPtr copy() const;

  // Mirror.
  void invalidate();
  void invalidateKey(const QString &key);
  bool isValid() const { return !invalidKeys_.has_value(); }
  std::optional<QSet<QString>> invalidKeys() const { return invalidKeys_; }
  vq_sptr<zi_segment> base() const;
  void commitBase();
  // Commits a segment already built by `base` (the one the owner's new track
  // holds), so the model and the track share one engine segment.
  void commitBuilt(const vq_sptr<zi_segment> &built);
  vq_sptr<zi_segment> _segment() const { return segment_; }
  vq_sptr<zi_dict> dict() const { return dict_; }
  void updateWithSegment(const vq_sptr<zi_segment> &segment);
  std::shared_ptr<VQObject> segmentObject() const;

  // Library.
  void setLibrary(const std::shared_ptr<VQObject> &library);
  std::shared_ptr<VQObject> libraryObject() const;
  std::shared_ptr<VQObject> handleObject() const;
  bool isGroup() const;

  // Setters of the mirrored keys.
  void setBgn(double t);
  void setEnd(double t);
  void setSrcIn(double t);
  void setSrcOut(double t);
  void setClip(const std::shared_ptr<VQObject> &clip);
  void setDisabled(bool on);
  void setLocked(bool on);
  void setMuted(bool on);
  void setTitle(const QString &title);

  // Frame setters: the time snapped to the grid of the rate / frame n at the rate.
  void setBgn(double t, double rate);
  void setEnd(double t, double rate);
  void setBgnSample(int64_t n, double rate);
  void setEndSample(int64_t n, double rate);
  void setSrcInSample(int64_t n, double rate);
  void setSrcOutSample(int64_t n, double rate);

  // Plain properties.
  double bgn() const { return bgn_; }
  double end() const { return end_; }
  double srcIn() const { return srcIn_; }
  double srcOut() const { return srcOut_; }
  const std::shared_ptr<VQObject> &clip() const { return clip_; }
  const QString &title() const { return title_; }
  std::shared_ptr<VQObject> arc() const { return arc_; }
  void setArc(const std::shared_ptr<VQObject> &arc);
  QVariantMap mediatypes() const { return mediatypes_; }
  void setMediatypes(const QVariantMap &types);
  double mediaBgn() const { return mediaBgn_; }
  double mediaEnd() const { return mediaEnd_; }
  void setMediaBgn(double t);
  void setMediaEnd(double t);
  bool canExtendPastRange() const { return canExtendPastRange_; }
  void setCanExtendPastRange(bool on);
  bool hasPendingUpdates() const { return hasPendingUpdates_; }
  void setHasPendingUpdates(bool on);
  bool isExtLocked() const { return extLocked_; }
  void setExtLocked(bool on);
  bool isExtDisabled() const { return extDisabled_; }
  void setExtDisabled(bool on);

  // Derived.
  bool isDisabled() const { return disabled_ || extDisabled_; }
  bool isLocked() const { return locked_ || extLocked_; }
  bool isMuted() const { return muted_; }
  bool isTrimmable() const { return !canExtendPastRange_; }
  double duration() const { return end_ - bgn_; }
  double srcDuration() const { return srcOut_ - srcIn_; }
  double head() const { return srcIn_ - mediaBgn_; }
  double tail() const { return mediaEnd_ - srcOut_; }

  // Evaluation and kinds.
  std::shared_ptr<VQObject> pin() const;
  std::shared_ptr<VQObject> contextForTime(double x) const;
  QString uid() const;
  bool isArc() const;
  bool isTransition() const;
  // {"transition-type", "cut-point", "speed", "curve"} of a transition clip; empty otherwise.
  QVariantMap transitionInfo() const;

  // Story-arc points, in track frames.
  int64_t _timeOfArcPoint(int64_t index, double rate) const;
  int64_t clampRippleIn(int64_t n, double rate) const;
  int64_t clampRippleOut(int64_t n, double rate) const;
  bool checkTimings(double rate) const;

  QVariant valueForKey(const QString &key) const override;

protected:
  // The clip remade with range [0, e - b] from its "bgn" b and "end" e, placed
  // at [0, e - b] on the track showing clip time b to e; flags merged over.
  static vq_sptr<zi_segment> segmentPlacingClip(const vq_sptr<zi_clip> &made, const vq_sptr<zi_dict> &flags = {});
  // The current segment copied, its clip made again without "uid".
  vq_sptr<zi_segment> copiedSegment() const;

private:
  vq_sptr<zi_clip> engineClip() const; // the clip `clip` wraps
  vq_sptr<zi_segment> buildPending() const;
  vq_sptr<zi_handle> committedHandle() const;
  vq_sptr<zi_asset> assetOfCommittedClip() const;
  vq_sptr<zi_array> arcKeyframes() const;
  void setTime(const QString &key, double &field, double value);
  void setFlag(const QString &key, bool &field, bool value);

  vq_sptr<zi_segment> segment_;
  vq_sptr<zi_dict> dict_;
  vq_sptr<zi_library> lib_;
  bool disabled_ = false;
  bool locked_ = false;
  std::optional<QSet<QString>> invalidKeys_;
  // The segment `base` built last, until a mirrored value changes: drag
  // steps that land on the same frame build nothing again.
  mutable vq_sptr<zi_segment> built_;
  bool extLocked_ = false;
  bool extDisabled_ = false;
  bool muted_ = false;
  bool hasPendingUpdates_ = false;
  bool canExtendPastRange_ = false;
  std::shared_ptr<VQObject> clip_;
  QString title_;
  std::shared_ptr<VQObject> arc_;
  double bgn_ = 0, end_ = 0, srcIn_ = 0, srcOut_ = 0;
  QVariantMap mediatypes_;
  double mediaBgn_ = 0, mediaEnd_ = 0;
};

// The clip an asset becomes on a timeline: its handle, default graph and
// title, the part of the media to use, stills of the default length.
// Reads only immutable engine values and the defaults: safe on worker threads.
vq_sptr<zi_clip> VQClipFromAsset(const vq_sptr<zi_asset> &asset);
