/*
 * Mirrors an engine segment in editable fields and turns edits back into an engine segment. The
 * setters change a field, tell observers and note its key as pending; base() then builds a segment
 * from the committed one plus the pending keys and keeps it until the next edit. commitBase makes
 * that result the committed segment, while updateWithSegment adopts one from outside and drops
 * what was pending. A library, set separately, resolves the clip's handle to an asset, which
 * supplies the media range and tells groups and arcs apart.
 */
#include "timeline_model/VQSegmentModel.h"

#include "timeline_model/VQTransitionNodes.h"
#include "timeline_model/VQClipModel.h"
#include "timeline_model/VQEngineReading.h"
#include "library/VQEngineBridge.h"
#include "library/VQMediaAssets.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_mclip.h"
#include "vqtimeline/vq_transition.h"

#include <cmath>
#include <utility>

namespace {

// These names serve twice: observers are told under them, and the set of pending keys holds them.
// buildPending translates them to engine keys.
const QString kBgn = QStringLiteral("bgn");
const QString kEnd = QStringLiteral("end");
const QString kSrcIn = QStringLiteral("srcIn");
const QString kSrcOut = QStringLiteral("srcOut");
const QString kClip = QStringLiteral("clip");
const QString kDisabled = QStringLiteral("disabled");
const QString kLocked = QStringLiteral("locked");
const QString kMuted = QStringLiteral("muted");

// Doubles differ unless ==; NaN differs from itself.
bool sameTime(double a, double b) { return a == b; }

// Null for a null object and for one that holds no clip.
vq_sptr<zi_clip> clipOf(const std::shared_ptr<VQObject> &object) {
  return object ? vq_query<zi_clip>(object->base()) : nullptr;
}

} // namespace

// Moves the clip to begin at 0 and keeps its former range as the source range. A clip from 2 to 5
// becomes a clip from 0 to 3 in a segment from 0 to 3, with source in 2 and source out 5. Without
// a clip all times are 0.
vq_sptr<zi_segment> VQSegmentModel::segmentPlacingClip(const vq_sptr<zi_clip> &made, const vq_sptr<zi_dict> &flags) {
  const double b = made ? made->_begin() : 0.0;
  const double e = made ? made->_end() : 0.0;
  const double d = vq_time_sub(e, b);
  vq_sptr<zi_clip> clip;
  if (made)
    clip = zi_clip::create(made->_state()->_merge(
        vq_dict_of({{zi_clip::kBeginKey(), VQDoubleValue(0.0)}, {zi_clip::kEndKey(), VQDoubleValue(d)}})));
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_segment::kClipKey(), clip},
                                      {zi_segment::kBeginKey(), VQDoubleValue(0.0)},
                                      {zi_segment::kEndKey(), VQDoubleValue(vq_time_add(0.0, d))},
                                      {zi_segment::kSrcInKey(), VQDoubleValue(b)},
                                      {zi_segment::kSrcOutKey(), VQDoubleValue(e)}});
  // Merged after the times, so the caller's flags are added to the finished dictionary.
  if (flags)
    dict = dict->_merge(flags);
  return zi_segment::create(dict);
}

// The complete set of keys that can be pending. Its order is also the order in which buildPending
// collects them, so a new mirrored field needs an entry here and a branch there.
const QStringList &VQSegmentModel::mirroredKeys() {
  static const QStringList keys{kBgn, kEnd, kSrcIn, kSrcOut, kClip, kDisabled, kLocked, kMuted};
  return keys;
}

// Fields are filled directly rather than through the setters, so a new model has nothing pending.
// A null segment is allowed and leaves the times at their defaults.
VQSegmentModel::VQSegmentModel(const vq_sptr<zi_segment> &segment) {
  // Built once and shared by all models. It ties extDisabled to disabled, extLocked to locked, and
  // clip to pin.
  static const auto dependencies = std::make_shared<const KeyDependencyTable>(
      KeyDependencyTable{{QStringLiteral("extDisabled"), {kDisabled}},
                         {QStringLiteral("extLocked"), {kLocked}},
                         {kClip, {QStringLiteral("pin")}}});
  setSharedKeyDependencies(dependencies);
  segment_ = segment;
  dict_ = segment ? segment->_state() : nullptr;
  if (segment) {
    bgn_ = segment->_begin();
    end_ = segment->_end();
    srcIn_ = segment->_src_in();
    srcOut_ = segment->_src_out();
  }
  vq_sptr<zi_clip> clip = segment ? segment->_clip() : nullptr;
  clip_ = VQObject::newWithObject(clip);
  locked_ = VQIntForKey(dict_, zi_segment::kLockedKey()) != 0;
  disabled_ = VQIntForKey(dict_, zi_segment::kDisabledKey()) != 0;
  muted_ = VQIntForKey(dict_, zi_segment::kMutedKey()) != 0;
  // Without a clip the title stays null, a state that setTitle and updateWithSegment treat apart
  // from an empty one.
  if (clip)
    title_ = VQStringOf(clip->_title());
}

VQSegmentModel::~VQSegmentModel() = default;

// Gives null when the object holds no segment, whereas the constructor accepts a null segment and
// makes an empty model.
VQSegmentModelPtr VQSegmentModel::newWithSegment(const std::shared_ptr<VQObject> &object) {
  vq_sptr<zi_segment> segment = object ? vq_query<zi_segment>(object->base()) : nullptr;
  if (!segment)
    return nullptr;
  return std::make_shared<VQSegmentModel>(segment);
}

// Uses only the clip's length: a clip from 2 to 5 gives 0 to 3 on the track and 0 to 3 in the
// source. The clip itself goes in as it is, unlike in segmentPlacingClip.
VQSegmentModelPtr VQSegmentModel::newWithClip(const std::shared_ptr<VQClipModel> &model) {
  vq_sptr<zi_clip> clip = model ? model->clip() : nullptr;
  const double d = clip ? vq_time_sub(clip->_end(), clip->_begin()) : vq_time_sub(0, 0);
  return std::make_shared<VQSegmentModel>(zi_segment::create(clip, 0.0, vq_time_add(0.0, d), 0.0, vq_time_add(0.0, d)));
}

VQSegmentModelPtr VQSegmentModel::newWithAsset(const std::shared_ptr<VQObject> &object) {
  vq_sptr<zi_asset> asset = object ? vq_query<zi_asset>(object->base()) : nullptr;
  vq_sptr<zi_clip> clip = VQClipFromAsset(asset);
  vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  // The flags are texts in the asset's meta, and just "1" counts as on. The engine stores the
  // opposite of "enabled", so an asset with "enabled" set to "0" gives a disabled segment.
  const bool enabled = VQEntryIsString(meta, VQKey("enabled"), "1");
  const bool muted = VQEntryIsString(meta, VQKey("muted"), "1");
  const bool locked = VQEntryIsString(meta, VQKey("locked"), "1");
  vq_sptr<zi_segment> segment =
      segmentPlacingClip(clip, vq_dict_of({{zi_segment::kDisabledKey(), VQIntValue(enabled ? 0 : 1)},
                                           {zi_segment::kMutedKey(), VQIntValue(muted ? 1 : 0)},
                                           {zi_segment::kLockedKey(), VQIntValue(locked ? 1 : 0)}}));
  return newWithSegment(VQObject::newWithObject(segment));
}

// The asset supplies only the handle; the graph comes from its own object. As with transitions,
// start and end matter only by their difference, so 3 and 5 give a gap from 0 to 2.
VQSegmentModelPtr VQSegmentModel::gapSegmentWithAsset(const std::shared_ptr<VQObject> &asset,
                                                      const std::shared_ptr<VQObject> &graphObject, double start,
                                                      double end) {
  vq_sptr<zi_graph> graph = graphObject ? vq_query<zi_graph>(graphObject->base()) : nullptr;
  vq_sptr<zi_asset> engineAsset = asset ? vq_query<zi_asset>(asset->base()) : nullptr;
  vq_sptr<zi_handle> handle = engineAsset ? engineAsset->_handle() : nullptr;
  vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), handle},
                                                      {zi_clip::kBeginKey(), VQDoubleValue(0.0)},
                                                      {zi_clip::kEndKey(), VQDoubleValue(end - start)},
                                                      {zi_clip::kTitleKey(), VQKey("Gap")},
                                                      {zi_clip::kGraphKey(), graph}}));
  // The range is read back from the clip that was made, so a null clip leads to a segment of
  // length 0.
  const double b = clip ? clip->_begin() : 0.0;
  const double e = clip ? clip->_end() : 0.0;
  return std::make_shared<VQSegmentModel>(zi_segment::create(clip, 0.0, vq_time_add(0.0, e - b), b, e));
}

// Starts from base(), so pending edits are part of the copy. With no segment the result is null,
// and copy() then returns an empty model.
vq_sptr<zi_segment> VQSegmentModel::copiedSegment() const {
  vq_sptr<zi_segment> seg = base();
  if (!seg)
    return nullptr;
  vq_sptr<zi_segment> copied = vq_query<zi_segment>(seg->_copy());
  if (!copied)
    return nullptr;
  vq_sptr<zi_clip> clip = copied->_clip();
  // The uid is taken out of the clip's state before the clip is made again, so that the copy does
  // not carry the uid of the original.
  vq_sptr<zi_clip> fresh = clip ? zi_clip::create(clip->_state()->_without_key(zi_clip::kUIDKey())) : nullptr;
  return zi_segment::create(copied->_state()->_merge(vq_dict_of({{zi_segment::kClipKey(), fresh}})));
}

// Only the segment is carried over. The library, the media range and the other fields outside the
// segment start afresh, so the copy needs its own setLibrary.
VQSegmentModelPtr VQSegmentModel::copy() const { return std::make_shared<VQSegmentModel>(copiedSegment()); }

// ---- mirror ----

void VQSegmentModel::invalidateKey(const QString &key) {
  // A segment built earlier no longer matches the fields.
  built_.reset();
  // The set exists only while something is pending. buildPending dereferences it without a test
  // and relies on that.
  if (!invalidKeys_)
    invalidKeys_.emplace();
  invalidKeys_->insert(key);
  // Comes last, so an observer of this flag already finds the key in the set.
  setHasPendingUpdates(true);
}

void VQSegmentModel::invalidate() {
  // Marks all mirrored keys, so the next base() writes every field. Flags and clip are among them,
  // which rules out the short way through movedSegment.
  built_.reset();
  const QStringList &keys = mirroredKeys();
  invalidKeys_ = QSet<QString>(keys.begin(), keys.end());
}

namespace {
// The order of the members matters: buildPending fills them by position from bgn_, end_, srcIn_
// and srcOut_.
struct SegmentTimes {
  double bgn, end, srcIn, srcOut;
};

// Edit steps change times only: a record of the committed segment takes
// them without a dictionary made and merged per segment and step. Null when
// other keys are pending too.
vq_sptr<zi_segment> movedSegment(const vq_sptr<zi_segment> &committed, const QSet<QString> &invalid,
                                 const SegmentTimes &times) {
  // The short way needs a committed segment to start from; a model without one is built from a
  // dictionary.
  if (!committed)
    return nullptr;
  // One pass over the few pending keys, comparing rather than hashing: a
  // step asks this of every segment it moved.
  std::pair<double zi_msegment::*, double> writes[4];
  size_t count = 0;
  for (const QString &key : invalid) { // distinct keys: four writes at most
    if (key == kBgn)
      writes[count++] = {&zi_msegment::begin, times.bgn};
    else if (key == kEnd)
      writes[count++] = {&zi_msegment::end, times.end};
    else if (key == kSrcIn)
      writes[count++] = {&zi_msegment::src_in, times.srcIn};
    else if (key == kSrcOut)
      writes[count++] = {&zi_msegment::src_out, times.srcOut};
    else
      return nullptr;
  }
  // The record starts from the committed segment, so whatever is not written below is carried
  // over. With only bgn and end pending, at 4 and 7, two writes are made and the source times stay
  // as committed. It is made only after all keys proved to be times.
  vq_sptr<zi_msegment> record = zi_msegment::create(committed);
  if (!record)
    return nullptr;
  for (size_t i = 0; i < count; ++i)
    (*record).*writes[i].first = writes[i].second;
  return record->_segment();
}
} // namespace

vq_sptr<zi_segment> VQSegmentModel::base() const {
  // With nothing pending the committed segment itself is returned. Otherwise the built one is
  // kept, so repeated calls between two edits give the same object rather than a new one each
  // time.
  if (isValid())
    return segment_;
  if (!built_)
    built_ = buildPending();
  return built_;
}

vq_sptr<zi_segment> VQSegmentModel::buildPending() const {
  // Tried first because it is cheaper; null means another key is pending or no record could be
  // made, and the dictionary is used instead.
  if (vq_sptr<zi_segment> moved = movedSegment(segment_, *invalidKeys_, {bgn_, end_, srcIn_, srcOut_}))
    return moved;
  vq_sptr<zi_array> keyArray, valueArray;
  std::vector<vq_sptr<zi_object>> keys, values;
  // Keys and values are two parallel lists, so every branch must add exactly one entry to each. A
  // key without a branch would be left out of the result.
  for (const QString &key : mirroredKeys()) {
    if (!invalidKeys_->contains(key))
      continue;
    if (key == kBgn) {
      keys.emplace_back(zi_segment::kBeginKey());
      values.emplace_back(VQDoubleValue(bgn_));
    } else if (key == kEnd) {
      keys.emplace_back(zi_segment::kEndKey());
      values.emplace_back(VQDoubleValue(end_));
    } else if (key == kSrcIn) {
      keys.emplace_back(zi_segment::kSrcInKey());
      values.emplace_back(VQDoubleValue(srcIn_));
    } else if (key == kSrcOut) {
      keys.emplace_back(zi_segment::kSrcOutKey());
      values.emplace_back(VQDoubleValue(srcOut_));
    } else if (key == kClip) {
      keys.emplace_back(zi_segment::kClipKey());
      values.emplace_back(engineClip());
    } else if (key == kDisabled) {
      keys.emplace_back(zi_segment::kDisabledKey());
      values.emplace_back(VQIntValue(disabled_ ? 1 : 0));
    } else if (key == kLocked) {
      keys.emplace_back(zi_segment::kLockedKey());
      values.emplace_back(VQIntValue(locked_ ? 1 : 0));
    } else if (key == kMuted) {
      keys.emplace_back(zi_segment::kMutedKey());
      values.emplace_back(VQIntValue(muted_ ? 1 : 0));
    }
  }
  vq_sptr<zi_dict> changes = zi_dict::create(vq_array_from(keys), vq_array_from(values));
  // Merging over the committed state keeps entries this model does not mirror. Without a committed
  // segment the pending values are all there is.
  vq_sptr<zi_dict> merged = dict_ ? dict_->_merge(changes) : changes;
  return vq_query<zi_segment>(zi_class::create_instance(merged));
}

// The fields do not change here, since they already hold the edited values; only the segment
// behind them does.
void VQSegmentModel::commitBase() { commitBuilt(base()); }

void VQSegmentModel::commitBuilt(const vq_sptr<zi_segment> &built) {
  // Emptied first, so the argument must not be a reference to built_ itself. commitBase passes the
  // separate pointer that base() returned.
  built_.reset();
  segment_ = built;
  dict_ = segment_ ? segment_->_state() : nullptr;
  invalidKeys_.reset();
  // Announced after the pending keys are gone, so an observer that calls base() gets the committed
  // segment.
  setHasPendingUpdates(false);
}

std::shared_ptr<VQObject> VQSegmentModel::segmentObject() const { return VQObject::newWithObject(base()); }

void VQSegmentModel::updateWithSegment(const vq_sptr<zi_segment> &segment) {
  // The new segment wins over pending edits, which are discarded rather than merged.
  built_.reset();
  segment_ = segment;
  dict_ = segment ? segment->_state() : nullptr;
  // A null segment sets all times to 0. This array, the fields and the keys below are matched by
  // position.
  const double times[] = {segment ? segment->_begin() : 0.0, segment ? segment->_end() : 0.0,
                          segment ? segment->_src_in() : 0.0, segment ? segment->_src_out() : 0.0};
  double *fields[] = {&bgn_, &end_, &srcIn_, &srcOut_};
  const QString timeKeys[] = {kBgn, kEnd, kSrcIn, kSrcOut};
  // Uses setValue instead of setBgn and its kin, because those would mark the keys as pending
  // although the values come from the segment just adopted. Observers hear only of times that
  // differ.
  for (int i = 0; i < 4; ++i)
    if (!sameTime(times[i], *fields[i]))
      setValue(timeKeys[i], *fields[i], times[i]);
  // Exactly 1 here: the model itself only writes 1 or 0.
  const struct {
    const QString &key;
    bool &field;
    const vq_sptr<zi_string> &engineKey;
  } flags[] = {{kLocked, locked_, zi_segment::kLockedKey()},
               {kDisabled, disabled_, zi_segment::kDisabledKey()},
               {kMuted, muted_, zi_segment::kMutedKey()}};
  for (const auto &flag : flags) {
    const bool on = VQIntForKey(dict_, flag.engineKey) == 1;
    if (on != flag.field)
      setValue(flag.key, flag.field, on);
  }
  vq_sptr<zi_clip> clip = segment ? segment->_clip() : nullptr;
  const QString title = clip ? VQStringOf(clip->_title()) : QString();
  // In Qt a null string equals an empty one, so null is tested separately and a title never set
  // before is assigned in every case.
  if (title_.isNull() || title_ != title)
    setValue(QStringLiteral("title"), title_, title);
  // Compares the clip objects by address: an equal clip in a new object still counts as new.
  if (engineClip().get() != clip.get()) {
    // "pin" alone: a new clip object of an adopted segment is not a pending edit.
    willChangeValueForKey(QStringLiteral("pin"));
    clip_ = VQObject::newWithObject(clip);
    didChangeValueForKey(QStringLiteral("pin"));
  }
  invalidKeys_.reset();
  built_.reset(); // an observer may have built from the values half taken
}

// ---- library ----

vq_sptr<zi_handle> VQSegmentModel::committedHandle() const {
  // Reads the committed segment, so a clip given to setClip has no effect here before it is
  // committed.
  vq_sptr<zi_clip> clip = segment_ ? segment_->_clip() : nullptr;
  return clip ? clip->_handle() : nullptr;
}

void VQSegmentModel::setLibrary(const std::shared_ptr<VQObject> &libraryObject) {
  vq_sptr<zi_library> fresh = libraryObject ? vq_query<zi_library>(libraryObject->base()) : nullptr;
  vq_sptr<zi_handle> handle = committedHandle();
  // The old asset must be looked up before lib_ is replaced, or there would be nothing to compare
  // with.
  vq_sptr<zi_asset> oldAsset = lib_ && handle ? lib_->_asset(handle) : nullptr;
  vq_sptr<zi_asset> newAsset = fresh && handle ? fresh->_asset(handle) : nullptr;
  zi_instance *oldPin = oldAsset ? oldAsset->object() : nullptr;
  zi_instance *newPin = newAsset ? newAsset->object() : nullptr;
  // Observers of "pin" are told only if the handle now leads to another object. The library is
  // replaced in both cases.
  if (oldPin == newPin) {
    lib_ = fresh;
  } else {
    willChangeValueForKey(QStringLiteral("pin"));
    lib_ = fresh;
    didChangeValueForKey(QStringLiteral("pin"));
  }

  vq_sptr<zi_dict> meta = newAsset ? newAsset->_meta() : nullptr;
  vq_sptr<zi_dict> info = meta ? meta->value_as<zi_dict>(zi_asset_loader::kMediaInfoKey()) : nullptr;
  // Stays false until the media info supplies a range, and so decides whether the timeline is
  // asked below.
  bool ranged = false;
  if (info) {
    // An image has no running time that could limit its length.
    if (VQEntryIsString(info, VQKey("MediaTypesKey"), "image"))
      setCanExtendPastRange(true);
    vq_sptr<zi_value> range = info->value_as<zi_value>(VQKey("MediaTimeRangeKey"));
    if (range) {
      // Two doubles, the begin and the end of the media.
      double r[2] = {0, 0};
      zi_value::copy_values(range.get(), vq_type_float64, 0, r, 2);
      setMediaBgn(r[0]);
      setMediaEnd(r[1]);
      ranged = true;
    }
  }
  // Second choice: an asset that is a timeline gives its own span. Anything else gets 0 to 0,
  // which also clears the range of an earlier library.
  if (!ranged) {
    vq_sptr<zi_timeline> timeline = newAsset ? vq_query<zi_timeline>(newAsset->_object()) : nullptr;
    setMediaBgn(timeline ? timeline->_begin() : 0.0);
    setMediaEnd(timeline ? timeline->_end() : 0.0);
  }
  // Text, like an image, is not bound to a media range.
  if (VQEntryIsString(meta, VQKey("type"), "text"))
    setCanExtendPastRange(true);
}

std::shared_ptr<VQObject> VQSegmentModel::libraryObject() const { return VQObject::newWithObject(lib_); }

std::shared_ptr<VQObject> VQSegmentModel::handleObject() const { return VQObject::newWithObject(committedHandle()); }

// Needs both a library and a handle; before setLibrary the result is null, and isGroup is false.
vq_sptr<zi_asset> VQSegmentModel::assetOfCommittedClip() const {
  vq_sptr<zi_handle> handle = committedHandle();
  return lib_ && handle ? lib_->_asset(handle) : nullptr;
}

bool VQSegmentModel::isGroup() const {
  vq_sptr<zi_asset> asset = assetOfCommittedClip();
  return asset && vq_query<zi_group>(asset->_object());
}

// ---- setters ----

void VQSegmentModel::setTime(const QString &key, double &field, double value) {
  // Observers are told on every call, even for an equal value, but the key becomes pending only if
  // the value differs. Setting bgn to 2 when it is 2 therefore leaves the model as committed.
  willChangeValueForKey(key);
  const bool changed = !sameTime(field, value);
  if (field != value)
    built_.reset();
  field = value;
  // Must stand before the notice below, so that an observer calling base() gets a segment with the
  // new value.
  if (changed)
    invalidateKey(key);
  didChangeValueForKey(key);
}

// The same steps as setTime, for the flags.
void VQSegmentModel::setFlag(const QString &key, bool &field, bool value) {
  willChangeValueForKey(key);
  const bool changed = field != value;
  if (changed)
    built_.reset();
  field = value;
  if (changed)
    invalidateKey(key);
  didChangeValueForKey(key);
}

void VQSegmentModel::setBgn(double t) { setTime(kBgn, bgn_, t); }
void VQSegmentModel::setEnd(double t) { setTime(kEnd, end_, t); }
void VQSegmentModel::setSrcIn(double t) { setTime(kSrcIn, srcIn_, t); }
void VQSegmentModel::setSrcOut(double t) { setTime(kSrcOut, srcOut_, t); }
void VQSegmentModel::setDisabled(bool on) { setFlag(kDisabled, disabled_, on); }
void VQSegmentModel::setLocked(bool on) { setFlag(kLocked, locked_, on); }
void VQSegmentModel::setMuted(bool on) { setFlag(kMuted, muted_, on); }

void VQSegmentModel::setClip(const std::shared_ptr<VQObject> &clip) {
  willChangeValueForKey(kClip);
  // Clearing the clip always counts as a change; otherwise the two objects are compared with
  // isEqual.
  const bool changed = !clip || !clip->isEqual(std::shared_ptr<const VQObject>(clip_));
  built_.reset();
  clip_ = clip;
  // An equal clip replaces the held object without becoming a pending edit.
  if (changed)
    invalidateKey(kClip);
  didChangeValueForKey(kClip);
}

void VQSegmentModel::setTitle(const QString &title) {
  // Stops before the clip is made again. Null on either side goes on, since comparing strings
  // cannot tell null from empty.
  if (!title_.isNull() && !title.isNull() && title_ == title)
    return;
  // The engine keeps the title in the clip, not in the segment. So after the field is set, a clip
  // with the new title is made and passed to setClip, which marks the clip as pending.
  setValue(QStringLiteral("title"), title_, title);
  vq_sptr<zi_clip> clip = engineClip();
  vq_sptr<zi_dict> entry = vq_dict_of({{zi_clip::kTitleKey(), VQEngineString(title)}});
  // The rest of the clip's state is kept, its uid included. Without a clip, one is made from the
  // title alone.
  vq_sptr<zi_dict> state = clip ? clip->_state()->_merge(entry) : entry;
  setClip(VQObject::newWithObject(zi_clip::create(state)));
}

// The forms that take a rate convert first and then end in the plain setters, so pending keys and
// notices work the same way.
void VQSegmentModel::setBgn(double t, double rate) { setBgn(VQSnappedTime(t, rate)); }
void VQSegmentModel::setEnd(double t, double rate) { setEnd(VQSnappedTime(t, rate)); }
void VQSegmentModel::setBgnSample(int64_t n, double rate) { setBgn(VQTimeOfFrames(n, rate)); }
void VQSegmentModel::setEndSample(int64_t n, double rate) { setEnd(VQTimeOfFrames(n, rate)); }
void VQSegmentModel::setSrcInSample(int64_t n, double rate) { setSrcIn(VQTimeOfFrames(n, rate)); }
void VQSegmentModel::setSrcOutSample(int64_t n, double rate) { setSrcOut(VQTimeOfFrames(n, rate)); }

// This field and those set below are not mirrored keys: observers are told, but nothing becomes
// pending and base() does not contain them.
void VQSegmentModel::setArc(const std::shared_ptr<VQObject> &arc) { setValue(QStringLiteral("arc"), arc_, arc); }
void VQSegmentModel::setMediatypes(const QVariantMap &types) {
  setValue(QStringLiteral("mediatypes"), mediatypes_, types);
}
void VQSegmentModel::setMediaBgn(double t) { setValue(QStringLiteral("mediaBgn"), mediaBgn_, t); }
void VQSegmentModel::setMediaEnd(double t) { setValue(QStringLiteral("mediaEnd"), mediaEnd_, t); }
void VQSegmentModel::setCanExtendPastRange(bool on) {
  setValue(QStringLiteral("canExtendPastRange"), canExtendPastRange_, on);
}
void VQSegmentModel::setHasPendingUpdates(bool on) {
  setValue(QStringLiteral("hasPendingUpdates"), hasPendingUpdates_, on);
}
void VQSegmentModel::setExtLocked(bool on) { setValue(QStringLiteral("extLocked"), extLocked_, on); }
void VQSegmentModel::setExtDisabled(bool on) { setValue(QStringLiteral("extDisabled"), extDisabled_, on); }

// ---- evaluation and kinds ----

vq_sptr<zi_clip> VQSegmentModel::engineClip() const { return clipOf(clip_); }

// The clip of the committed segment, while engineClip gives the current one, which may be a
// pending edit.
std::shared_ptr<VQObject> VQSegmentModel::pin() const {
  return VQObject::newWithObject(segment_ ? segment_->_clip() : nullptr);
}

// The time counts from the begin of the segment and is moved into the source: with srcIn 2, an x
// of 0.5 asks for 2.5.
std::shared_ptr<VQObject> VQSegmentModel::contextForTime(double x) const {
  return VQObject::newWithObject(zi_context::create(lib_, x + srcIn_, nullptr));
}

QString VQSegmentModel::uid() const {
  vq_sptr<zi_clip> clip = engineClip();
  return clip ? VQStringOf(clip->_uid()) : QString();
}

// Looks at the current clip, pending or not, whereas isGroup and arcKeyframes go by the committed
// one.
bool VQSegmentModel::isArc() const {
  vq_sptr<zi_clip> clip = engineClip();
  vq_sptr<zi_handle> handle = clip ? clip->_handle() : nullptr;
  vq_sptr<zi_asset> asset = lib_ && handle ? lib_->_asset(handle) : nullptr;
  return asset && VQEntryIsString(asset->_meta(), VQKey("level"), "ArcClip");
}

// The mark is set by VQTransition::transitionWithAsset.
bool VQSegmentModel::isTransition() const {
  vq_sptr<zi_clip> clip = engineClip();
  return clip && VQIntForKey(clip->_state(), zi_clip::kTransitionKey()) == 1;
}

QVariantMap VQSegmentModel::transitionInfo() const {
  if (!isTransition())
    return {};
  // Not tested for null, because isTransition is true only when there is a clip.
  vq_sptr<zi_clip> clip = engineClip();
  vq_sptr<zi_graph> graph = clip->_graph();
  vq_sptr<zi_transition> node = firstTransitionNode(graph);
  if (!node)
    return {};
  // The pins are evaluated at time 0, so one that changes over time reports its value there.
  vq_sptr<zi_context> root = zi_context::create(lib_, 0.0, nullptr);
  vq_sptr<zi_context> ctx = root ? root->_with_evaluator(graph) : nullptr;
  auto read = [&](const vq_sptr<zi_vpin> &pin) -> vq_sptr<zi_object> {
    return ctx && pin ? vq_sptr<zi_object>(ctx->_value_of(pin.get())) : nullptr;
  };
  QVariantMap info;
  info.insert(QStringLiteral("transition-type"), VQIntOf(read(node->type_pin())));
  info.insert(QStringLiteral("cut-point"), VQDoubleOf(read(node->cut_point_pin())));
  info.insert(QStringLiteral("speed"), VQIntOf(read(node->speed_pin())));
  info.insert(QStringLiteral("curve"), VQDoubleOf(read(node->curve_pin())));
  return info;
}

// The points are stored in the asset's meta, not in the clip. Any missing link, from the library
// to the entry, gives null.
vq_sptr<zi_array> VQSegmentModel::arcKeyframes() const {
  vq_sptr<zi_asset> asset = assetOfCommittedClip();
  vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  vq_sptr<zi_animpin> arc = meta ? meta->value_as<zi_animpin>(VQKey("story-arc")) : nullptr;
  return arc ? arc->_keyframes() : nullptr;
}

int64_t VQSegmentModel::_timeOfArcPoint(int64_t index, double rate) const {
  // Points lie in source time, so the distance between the segment's begin and its source in
  // carries them to the track. At rate 30, with bgn 4 s, srcIn 1 s and a point at 2 s, that is 60
  // + (120 - 30) = 150.
  const int64_t fb = VQFramesOfTime(bgn_, rate);
  const int64_t fi = VQFramesOfTime(srcIn_, rate);
  vq_sptr<zi_array> keys = arcKeyframes();
  if (!keys)
    return 0;
  const uint64_t count = keys->_count();
  // Index -1 means the last point. In an empty list count - 1 wraps to a huge unsigned number, as
  // do other negative indexes, and the test below turns them away.
  const uint64_t k = index == -1 ? count - 1 : uint64_t(index);
  if (k >= count)
    return 0;
  vq_sptr<zi_keyframe> key = vq_query<zi_keyframe>(keys->_element(k));
  if (!key)
    return 0;
  return VQFramesOfTime(key->_time(), rate) + (fb - fi);
}

// An arc without points limits nothing: clamping to frame 0 would throw the
// clip's begin to the start of the track.
int64_t VQSegmentModel::clampRippleIn(int64_t n, double rate) const {
  vq_sptr<zi_array> keys = isArc() ? arcKeyframes() : nullptr;
  if (!keys || keys->_count() == 0)
    return n;
  // The begin may move left freely but not past the first point: with that point at frame 150, 160
  // becomes 150 and 140 stays.
  return std::min(n, _timeOfArcPoint(0, rate));
}

int64_t VQSegmentModel::clampRippleOut(int64_t n, double rate) const {
  vq_sptr<zi_array> keys = isArc() ? arcKeyframes() : nullptr;
  if (!keys || keys->_count() == 0)
    return n;
  // The counterpart for the end, which may not fall before the last point: with that point at 150,
  // 140 becomes 150 and 160 stays.
  return std::max(n, _timeOfArcPoint(-1, rate));
}

// Compares the two lengths in whole frames, so differences too small to change a frame number do
// not count. At rate 25, a track span of 0 to 2 s and a source span of 1 to 3 s are both 50
// frames.
bool VQSegmentModel::checkTimings(double rate) const {
  return VQFramesOfTime(end_, rate) - VQFramesOfTime(bgn_, rate) ==
         VQFramesOfTime(srcOut_, rate) - VQFramesOfTime(srcIn_, rate);
}

// Lookup by the names used in the notices, so a new observable field needs a branch here. An
// unknown key gives an invalid QVariant.
QVariant VQSegmentModel::valueForKey(const QString &key) const {
  if (key == kBgn)
    return bgn_;
  if (key == kEnd)
    return end_;
  if (key == kSrcIn)
    return srcIn_;
  if (key == kSrcOut)
    return srcOut_;
  if (key == kClip)
    return QVariant::fromValue(clip_);
  if (key == QLatin1String("pin"))
    return QVariant::fromValue(pin());
  // Asks the accessor, as for locked below, while buildPending writes the plain field.
  if (key == kDisabled)
    return isDisabled();
  if (key == kLocked)
    return isLocked();
  if (key == kMuted)
    return muted_;
  if (key == QLatin1String("title"))
    return title_;
  if (key == QLatin1String("hasPendingUpdates"))
    return hasPendingUpdates_;
  if (key == QLatin1String("extLocked"))
    return extLocked_;
  if (key == QLatin1String("extDisabled"))
    return extDisabled_;
  if (key == QLatin1String("canExtendPastRange"))
    return canExtendPastRange_;
  if (key == QLatin1String("mediaBgn"))
    return mediaBgn_;
  if (key == QLatin1String("mediaEnd"))
    return mediaEnd_;
  if (key == QLatin1String("arc"))
    return QVariant::fromValue(arc_);
  if (key == QLatin1String("mediatypes"))
    return mediatypes_;
  return {};
}
