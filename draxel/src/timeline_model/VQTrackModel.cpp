/*
 * Mirrors one engine track as an editable, observable model. Setters change a field and mark its
 * key in invalidKeys_; base() merges the marked fields into a new engine track, and commitBuilt()
 * adopts that track and hands its segments to the segment models. In the other direction the
 * constructors and updateWithTrack() read an engine track and reuse given segment models where
 * they match. The track observes its segments, so their edits mark the list and move the track's
 * own bgn and end. OperationHold delays those span updates and the pending announcement until a
 * group of edits is done.
 */
#include "timeline_model/VQTrackModel.h"

#include "timeline_model/VQEngineReading.h"
#include "library/VQEngineBridge.h"
#include "library/VQMediaAssets.h"
#include "timeline_model/VQTrackIndex.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_asset_loader.h"

#include <QtDebug>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace {

const QString kSegments = QStringLiteral("segments");

// Frame arithmetic saturates: a time out of reach (read as the lowest frame)
// must not wrap around to the other end.
int64_t framesPlus(int64_t a, int64_t b) {
  // On overflow the sign of b tells the direction: the lowest frame plus -1 stays the lowest
  // frame.
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum))
    return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
int64_t framesMinus(int64_t a, int64_t b) {
  // Subtracting a negative number goes upward, so the test is reversed here: 0 minus the lowest
  // frame overflows and gives the highest.
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference))
    return difference;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

const QString kTrackTimescale = QStringLiteral("timescale");
const QString kDisabled = QStringLiteral("disabled");
const QString kLocked = QStringLiteral("locked");
const QString kMuted = QStringLiteral("muted");
// Used for marking in invalidKeys_ alone. Observers and valueForKey know the gain as "audioGain",
// so the two spellings cannot be exchanged.
const QString kAudioGain = QStringLiteral("audio_gain");
const QString kMeta = QStringLiteral("meta");

// Compares the model pointers and their order, not the contents of the segments.
bool sameList(const VQSegmentList &a, const VQSegmentList &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Identity set of a list's members, for membership tests of long lists.
std::unordered_set<const VQSegmentModel *> membersOf(const VQSegmentList &list) {
  std::unordered_set<const VQSegmentModel *> members;
  members.reserve(list.size());
  for (const auto &s : list)
    members.insert(s.get());
  return members;
}

// Converts a pending metadata value for the engine. Booleans and numbers become one float32, so
// integers beyond 2^24 are rounded: 16777217 is stored as 16777216. A null result for a value that
// wraps no engine object means the type is not supported.
vq_sptr<zi_object> engineMetaValue(const QVariant &value) {
  if (std::shared_ptr<VQObject> object = VQObjectFromVariant(value))
    return object->base();
  switch (value.typeId()) {
  case QMetaType::QString:
    return VQEngineString(value.toString());
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Float:
  case QMetaType::Double: {
    const float f = value.toFloat();
    return zi_value::create(vq_type_float32, &f, 1);
  }
  default:
    return nullptr;
  }
}

} // namespace

// Entries read from cause to effect: a change of bgn or end also concerns duration, which follows
// from them, and a change of extLocked concerns locked. One table serves all instances.
std::shared_ptr<const VQObservable::KeyDependencyTable> VQTrackModel::dependencies() {
  static const auto table = std::make_shared<const KeyDependencyTable>(
      KeyDependencyTable{{QStringLiteral("extLocked"), {kLocked}},
                         {QStringLiteral("bgn"), {QStringLiteral("duration")}},
                         {QStringLiteral("end"), {QStringLiteral("duration")}}});
  return table;
}

// invalidate() marks this whole list. A new stored field needs its key here and a matching branch
// in base(), or it will not be written.
const QStringList &VQTrackModel::invalidatableKeys() {
  static const QStringList keys{kSegments, kTrackTimescale, kDisabled, kLocked, kMuted, kAudioGain, kMeta};
  return keys;
}

VQTrackModel::VQTrackModel() {
  setSharedKeyDependencies(dependencies());
  track_ = zi_track::create(nullptr);
  dict_ = track_ ? track_->_state() : nullptr;
}

VQTrackModel::VQTrackModel(const vq_sptr<zi_track> &track) : VQTrackModel(track, {}) {}

// The fields are assigned directly, without the setters, so reading a track marks nothing as
// changed. The segments come last because installList passes the lock and disabled state on to
// them.
VQTrackModel::VQTrackModel(const vq_sptr<zi_track> &track, const VQSegmentList &existingSegments) {
  setSharedKeyDependencies(dependencies());
  adoptTrack(track);
  timescale_ = VQDoubleForKey(dict_, zi_track::kTimescaleKey());
  disabled_ = VQIntForKey(dict_, zi_track::kDisabledKey()) != 0;
  locked_ = VQIntForKey(dict_, zi_track::kLockedKey()) != 0;
  // A muted track must not come back sounding (the model writes "muted").
  muted_ = VQIntForKey(dict_, zi_track::kMutedKey()) != 0;
  audioGain_ = VQDoubleForKey(dict_, zi_track::kAudioGainKey());
  installList(modelsFor(track, &existingSegments));
}

// Segment models are shared and may outlive the track, while the callbacks registered on them
// capture this; the tokens have to go first.
VQTrackModel::~VQTrackModel() { observations_.clear(); }

// Replaces the committed track and its dictionary together; reads through dict_ would otherwise
// belong to another track. Fields and segments are left to the caller.
void VQTrackModel::adoptTrack(const vq_sptr<zi_track> &track) {
  track_ = track;
  dict_ = track ? track->_state() : nullptr;
}

// Builds the model list in the engine's order, skipping elements that are not segments. The pool
// is searched front to back, and the first model that holds this segment, its clip or a clip with
// the same uid is reused; without a match a new model is made.
VQSegmentList VQTrackModel::modelsFor(const vq_sptr<zi_track> &track, const VQSegmentList *pool) const {
  VQSegmentList list;
  vq_sptr<zi_array> engineSegments = track ? track->_segments() : nullptr;
  const uint64_t count = engineSegments ? engineSegments->_count() : 0;
  list.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    vq_sptr<zi_segment> segment = vq_query<zi_segment>(engineSegments->_element(i));
    if (!segment)
      continue;
    VQSegmentModelPtr reused;
    if (pool) {
      vq_sptr<zi_clip> clip = segment->_clip();
      vq_sptr<zi_string> uid = clip ? clip->_uid() : nullptr;
      for (const VQSegmentModelPtr &model : *pool) {
        vq_sptr<zi_segment> committed = model->_segment();
        // The model already holds this very engine segment, so it needs no update.
        if (committed.get() == segment.get()) {
          reused = model;
          break;
        }
        vq_sptr<zi_clip> held = committed ? committed->_clip() : nullptr;
        vq_sptr<zi_string> heldUid = held ? held->_uid() : nullptr;
        // An edited segment is a new engine object, but its clip or the clip's uid identifies it.
        // The model takes over the new segment and views bound to it stay valid.
        if (held.get() == clip.get() || zi_string::compare(heldUid.get(), uid.get()) == 0) {
          model->updateWithSegment(segment);
          reused = model;
          break;
        }
      }
    }
    list.push_back(reused ? reused : std::make_shared<VQSegmentModel>(segment));
  }
  return list;
}

// Puts in a list that came from the engine, so nothing stays marked afterwards. It does not end
// the observation of members that drop out; updateWithTrack does that beforehand.
void VQTrackModel::installList(VQSegmentList list) {
  // The span is set once below; no first call per member.
  for (const VQSegmentModelPtr &model : list)
    if (!observations_.count(model.get()))
      observeSegment(model, false);
  willChangeValueForKey(kSegments);
  segments_ = std::move(list);
  indexChanged();
  // A track read from a file may be locked or disabled: its clips are too.
  for (const VQSegmentModelPtr &segment : segments_) {
    segment->setExtLocked(isLocked());
    segment->setExtDisabled(isDisabled());
  }
  // The observers were added without a first call, so the span has to be computed here.
  setBgn(minBgn());
  setEnd(maxEnd());
  didChangeValueForKey(kSegments);
  // Passing on the lock and disabled state may have made a segment mark the list; that is no edit
  // to write back.
  invalidKeys_.reset();
}

VQTrackModelPtr VQTrackModel::newWithTrack(const std::shared_ptr<VQObject> &object) {
  vq_sptr<zi_track> track = object ? vq_query<zi_track>(object->base()) : nullptr;
  if (!track)
    return nullptr;
  return std::make_shared<VQTrackModel>(track);
}

// Lays the assets end to end from time 0, each with the length of its media range. Ranges of 2 to
// 5 and 0 to 4 give segments at 0 to 3 and 3 to 7. An asset without a range gets length zero and
// does not advance the position.
VQTrackModelPtr VQTrackModel::newWithAssets(const std::vector<std::shared_ptr<VQObject>> &assets) {
  auto model = std::make_shared<VQTrackModel>();
  double p = 0;
  for (const auto &object : assets) {
    vq_sptr<zi_asset> asset = object ? vq_query<zi_asset>(object->base()) : nullptr;
    vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
    vq_sptr<zi_dict> info = meta ? meta->value_as<zi_dict>(zi_asset_loader::kMediaInfoKey()) : nullptr;
    vq_sptr<zi_value> range = info ? info->value_as<zi_value>(MediaTimeRangeKey()) : nullptr;
    float r[2] = {0, 0};
    if (range)
      zi_value::copy_values(range.get(), vq_type_float32, 0, r, 2);
    const double length = double(r[1] - r[0]);
    vq_sptr<zi_clip> clip = zi_clip::create(asset ? asset->_handle() : nullptr, double(r[0]), double(r[1]));
    auto segment = std::make_shared<VQSegmentModel>(zi_segment::create(clip, p, p + length));
    model->insertSegment(segment, p, p + length, 1);
    p += length;
  }
  return model;
}

// Copies the committed state in dict_: pending changes are not included, and the copy gets segment
// models of its own.
VQTrackModelPtr VQTrackModel::copy() const {
  return newWithTrack(VQObject::newWithObject(zi_track::create(dict_)));
}

// ---- mirror ----

void VQTrackModel::invalidateKey(const QString &key) {
  if (!invalidKeys_)
    invalidKeys_.emplace();
  invalidKeys_->insert(key);
  setHasPendingUpdates(true);
}

// Marks the full set of keys so that the next base() writes the fields anew. Unlike invalidateKey
// it announces nothing.
void VQTrackModel::invalidate() {
  const QStringList &keys = invalidatableKeys();
  invalidKeys_ = QSet<QString>(keys.begin(), keys.end());
}

// Not a pure test: a segment that is out of step marks the list here, even if its observer has not
// reported it. One mark covers the whole list, so the loop stops at the first.
bool VQTrackModel::isValid() {
  for (const VQSegmentModelPtr &segment : segments_)
    if (!segment->isValid()) {
      invalidateKey(kSegments);
      return false;
    }
  return !invalidKeys_.has_value();
}

// Returns the committed track when nothing is pending, otherwise a new one with the changes merged
// in. The new track is not adopted here, so until a commit each call builds another.
vq_sptr<zi_track> VQTrackModel::base() {
  if (isValid())
    return track_;
  std::vector<vq_sptr<zi_object>> keys, values;
  auto add = [&](const vq_sptr<zi_string> &key, vq_sptr<zi_object> value) {
    keys.emplace_back(key);
    values.push_back(std::move(value));
  };
  // isValid() returned false, which implies that invalidKeys_ holds a set.
  if (invalidKeys_->contains(kSegments)) {
    std::vector<vq_sptr<zi_object>> built;
    built.reserve(segments_.size());
    // Built in the order of segments_; commitBuilt relies on that to pair models and engine
    // segments by index.
    for (const VQSegmentModelPtr &segment : segments_)
      built.emplace_back(segment->base());
    add(zi_track::kSegmentsKey(), vq_array_from(built));
  }
  if (invalidKeys_->contains(kTrackTimescale))
    add(zi_track::kTimescaleKey(), VQDoubleValue(timescale_));
  if (invalidKeys_->contains(kDisabled))
    add(zi_track::kDisabledKey(), VQIntValue(disabled_ ? 1 : 0));
  if (invalidKeys_->contains(kLocked))
    add(zi_track::kLockedKey(), VQIntValue(locked_ ? 1 : 0));
  if (invalidKeys_->contains(kMuted))
    add(zi_track::kMutedKey(), VQIntValue(muted_ ? 1 : 0));
  if (invalidKeys_->contains(kAudioGain))
    add(zi_track::kAudioGainKey(), VQDoubleValue(audioGain_));
  // Pending metadata goes in whichever key is marked. The kMeta mark has no branch of its own; it
  // just makes isValid() false so that this point is reached.
  const QVariantMap pendingMeta = meta();
  for (auto it = pendingMeta.begin(); it != pendingMeta.end(); ++it) {
    vq_sptr<zi_object> value = engineMetaValue(it.value());
    if (!value && !VQObjectFromVariant(it.value())) {
      qWarning("Unexpected object class %s for track metadata \"%s\"", it.value().typeName(), qPrintable(it.key()));
      continue;
    }
    add(VQEngineString(it.key()), value);
  }
  vq_sptr<zi_dict> changes = zi_dict::create(vq_array_from(keys), vq_array_from(values));
  // Merging keeps the committed value of every key that is not in changes, including keys this
  // model does not know.
  vq_sptr<zi_dict> merged = dict_ ? dict_->_merge(changes) : changes;
  return vq_query<zi_track>(zi_class::create_instance(merged));
}

void VQTrackModel::commitBase() { commitBuilt(base()); }

// Adopts a track made by base(), possibly as part of a larger build by the owner, and brings the
// segment models in step with it.
void VQTrackModel::commitBuilt(const vq_sptr<zi_track> &built) {
  if (!built) {
    // Keep the committed track: uid and metadata reads need it, and the
    // pending edit stays for another try.
    qWarning("VQTrackModel commitBase: the engine made no track; the changes stay pending");
    return;
  }
  adoptTrack(built);
  // The segments the new track holds are the ones the models commit, so an
  // edit of one segment makes one engine segment.
  vq_sptr<zi_array> held = invalidKeys_ && invalidKeys_->contains(kSegments) ? built->_segments() : nullptr;
  // The raw element pointers allow an identity check per segment before anything is queried.
  zi_object *const *items = held ? held->_items() : nullptr;
  const uint64_t count = held ? held->_count() : 0;
  for (size_t i = 0; i < segments_.size(); ++i) {
    // A segment in step whose engine segment the track keeps has nothing to commit.
    const VQSegmentModelPtr &model = segments_[i];
    const bool inStep = model->isValid() && !model->hasPendingUpdates();
    if (inStep && items && i < count && items[i] == model->_segment().get())
      continue;
    // A model whose engine segment changed takes the one at its own index. When the list was not
    // part of the build, held is null and a segment that is out of step commits by itself.
    vq_sptr<zi_segment> segment = held ? vq_query<zi_segment>(held->_element(i)) : nullptr;
    if (segment)
      model->commitBuilt(segment);
    else if (!inStep)
      model->commitBase();
  }
  // Reset after the loop, since a segment may mark the list again while it commits. The pending
  // metadata is part of dict_ now and is dropped, and the announcement comes last, when observers
  // find the model in step.
  invalidKeys_.reset();
  setMeta({});
  setHasPendingUpdates(false);
}

std::shared_ptr<VQObject> VQTrackModel::trackObject() { return VQObject::newWithObject(base()); }

QString VQTrackModel::uid() const { return track_ ? VQStringOf(track_->_uid()) : QString(); }

// Follows a track that changed elsewhere. The fields go through setValue rather than the setters:
// observers hear of a difference, but no key is marked. Models are reused from existingSegments
// alone, so this track's own segments must be in it to survive.
void VQTrackModel::updateWithTrack(const vq_sptr<zi_track> &track, const VQSegmentList &existingSegments) {
  adoptTrack(track);
  const double rate = VQDoubleForKey(dict_, zi_track::kTimescaleKey());
  if (!(rate == timescale_))
    setValue(kTrackTimescale, timescale_, rate);
  const bool locked = VQIntForKey(dict_, zi_track::kLockedKey()) == 1;
  if (locked != locked_)
    setValue(kLocked, locked_, locked);
  const bool disabled = VQIntForKey(dict_, zi_track::kDisabledKey()) == 1;
  if (disabled != disabled_)
    setValue(kDisabled, disabled_, disabled);
  const bool muted = VQIntForKey(dict_, zi_track::kMutedKey()) == 1;
  if (muted != muted_)
    setValue(kMuted, muted_, muted);
  const double gain = VQDoubleForKey(dict_, zi_track::kAudioGainKey());
  if (!(gain == audioGain_))
    setValue(QStringLiteral("audioGain"), audioGain_, gain);

  VQSegmentList list = modelsFor(track, &existingSegments);
  // Segments that drop out are released before installList replaces the list that names them.
  const auto kept = membersOf(list);
  for (const VQSegmentModelPtr &old : segments_)
    if (!kept.count(old.get()))
      stopObservingSegment(old);
  installList(std::move(list));
}

// ---- fields ----

void VQTrackModel::setTimescale(double rate) {
  willChangeValueForKey(kTrackTimescale);
  const bool changed = !(rate == timescale_);
  timescale_ = rate;
  if (changed)
    invalidateKey(kTrackTimescale);
  didChangeValueForKey(kTrackTimescale);
}

// The new state reaches the segments before didChange, so an observer of the track finds them
// already updated.
void VQTrackModel::setDisabled(bool on) {
  willChangeValueForKey(kDisabled);
  const bool changed = on != disabled_;
  disabled_ = on;
  if (changed) {
    invalidateKey(kDisabled);
    for (const VQSegmentModelPtr &segment : segments_)
      segment->setExtDisabled(disabled_);
  }
  didChangeValueForKey(kDisabled);
}

void VQTrackModel::setLocked(bool on) {
  willChangeValueForKey(kLocked);
  const bool changed = on != locked_;
  locked_ = on;
  if (changed) {
    invalidateKey(kLocked);
    for (const VQSegmentModelPtr &segment : segments_)
      segment->setExtLocked(locked_);
  }
  didChangeValueForKey(kLocked);
}

// A lock imposed from outside is not stored in the engine track, so no key is marked. The segments
// receive isLocked(), read after extLocked_ has changed.
void VQTrackModel::setExtLocked(bool on) {
  willChangeValueForKey(QStringLiteral("extLocked"));
  const bool changed = on != extLocked_;
  extLocked_ = on;
  if (changed)
    for (const VQSegmentModelPtr &segment : segments_)
      segment->setExtLocked(isLocked());
  didChangeValueForKey(QStringLiteral("extLocked"));
}

void VQTrackModel::setMuted(bool on) {
  willChangeValueForKey(kMuted);
  const bool changed = on != muted_;
  muted_ = on;
  if (changed)
    invalidateKey(kMuted);
  didChangeValueForKey(kMuted);
}

void VQTrackModel::setAudioGain(double gain) {
  willChangeValueForKey(QStringLiteral("audioGain"));
  const bool changed = !(gain == audioGain_);
  audioGain_ = gain;
  if (changed)
    invalidateKey(kAudioGain);
  didChangeValueForKey(QStringLiteral("audioGain"));
}

// lib_ is kept so that segments added later get the library from setSegments.
void VQTrackModel::setLibrary(const std::shared_ptr<VQObject> &library) {
  lib_ = library ? vq_query<zi_library>(library->base()) : nullptr;
  for (const VQSegmentModelPtr &segment : segments_)
    segment->setLibrary(library);
}

// ---- the list ----

void VQTrackModel::setSegments(const VQSegmentList &list) {
  willChangeValueForKey(kSegments);
  if (!sameList(list, segments_)) {
    const auto incoming = membersOf(list);
    const auto current = membersOf(segments_);
    for (const VQSegmentModelPtr &old : segments_)
      if (!incoming.count(old.get()))
        stopObservingSegment(old);
    // The first calls of these observers still see the old segments_, so the span they compute is
    // provisional and is set again below.
    for (const VQSegmentModelPtr &added : list)
      if (!current.count(added.get()))
        startObservingSegment(added);
    segments_ = list;
    indexChanged();
    const std::shared_ptr<VQObject> library = VQObject::newWithObject(lib_);
    for (const VQSegmentModelPtr &segment : segments_)
      segment->setLibrary(library);
    for (const VQSegmentModelPtr &segment : segments_)
      segment->setExtLocked(isLocked());
    for (const VQSegmentModelPtr &segment : segments_)
      segment->setExtDisabled(isDisabled());
    setBgn(minBgn());
    setEnd(maxEnd());
    invalidateKey(kSegments);
  }
  didChangeValueForKey(kSegments);
}

void VQTrackModel::setSegmentsIfNeeded(VQSegmentList list) {
  // Equal begins keep their order; NaN sorts first instead of breaking the sort.
  std::stable_sort(list.begin(), list.end(), [](const VQSegmentModelPtr &a, const VQSegmentModelPtr &b) {
    return vq_time_compare(a->bgn(), b->bgn()) < 0;
  });
  // A move that leaves members and order alone ends here. The list is still marked through the
  // segments' own hasPendingUpdates observers.
  if (!sameList(list, segments_))
    setSegments(list);
}

void VQTrackModel::updateContentTiming() {
  // One span update and one announcement for the whole track, not one
  // commit by the owner per segment.
  const OperationHold hold(*this);
  for (const VQSegmentModelPtr &segment : segments_) {
    segment->setBgn(VQSnappedTime(segment->bgn(), timescale_));
    segment->setEnd(VQSnappedTime(segment->end(), timescale_));
    segment->setSrcIn(VQSnappedTime(segment->srcIn(), timescale_));
    segment->setSrcOut(VQSnappedTime(segment->srcOut(), timescale_));
  }
}

// Gives 0 for an empty track. The whole list is scanned because the front need not be the
// earliest: during an edit a begin can change without the list being sorted again.
double VQTrackModel::minBgn() const {
  if (segments_.empty())
    return 0;
  double m = segments_.front()->bgn();
  for (const VQSegmentModelPtr &segment : segments_)
    if (vq_time_compare(segment->bgn(), m) < 0)
      m = segment->bgn();
  return m;
}

// The last segment need not end last: with segments at 0 to 10 and 2 to 5 the result is 10.
double VQTrackModel::maxEnd() const {
  if (segments_.empty())
    return 0;
  double m = segments_.front()->end();
  for (const VQSegmentModelPtr &segment : segments_)
    if (vq_time_compare(segment->end(), m) > 0)
      m = segment->end();
  return m;
}

void VQTrackModel::startObservingSegment(const VQSegmentModelPtr &segment) { observeSegment(segment, true); }

// Registers three observers whose tokens live in observations_ under the segment's address. With
// initial set, the bgn and end callbacks also run once at registration.
void VQTrackModel::observeSegment(const VQSegmentModelPtr &segment, bool initial) {
  if (!segment)
    return;
  // The callbacks read the segment itself: no value is fetched for them.
  const int spanOptions = initial ? VQObservable::Initial : 0;
  // Captured as a raw pointer: a shared pointer held by the segment's own callback would keep the
  // segment alive.
  VQSegmentModel *observed = segment.get();
  std::vector<VQObservationToken> tokens;
  tokens.push_back(segment->observe(QStringLiteral("hasPendingUpdates"), 0,
                                    [this, observed](const VQKeyChange &) {
                                      if (observed->hasPendingUpdates())
                                        invalidateKey(kSegments);
                                    }));
  tokens.push_back(segment->observe(QStringLiteral("bgn"), spanOptions,
                                    [this](const VQKeyChange &) {
                                      // The index is dropped even during a hold, since searches in
                                      // the middle of an operation must see the new times; just
                                      // the span waits.
                                      indexChanged();
                                      if (operationHolds_ > 0)
                                        spanStale_ = true;
                                      else
                                        setBgn(minBgn());
                                    }));
  tokens.push_back(segment->observe(QStringLiteral("end"), spanOptions,
                                    [this](const VQKeyChange &) {
                                      indexChanged();
                                      if (operationHolds_ > 0)
                                        spanStale_ = true;
                                      else
                                        setEnd(maxEnd());
                                    }));
  // Replaces the tokens of an earlier observation of the same segment, so it is not reported
  // twice.
  observations_[observed] = std::move(tokens);
}

// Holds nest by counting: an operation that calls another one releases the updates once, at the
// outermost end.
VQTrackModel::OperationHold::OperationHold(VQTrackModel &track) : track_(track) { ++track_.operationHolds_; }

// Shifting 100 segments would otherwise scan the list up to 200 times, once per moved begin and
// end; under a hold it is one scan for each edge of the span.
VQTrackModel::OperationHold::~OperationHold() {
  if (--track_.operationHolds_ > 0)
    return;
  if (track_.spanStale_) {
    // The flag is cleared before the setters run, so a hold opened by one of their observers
    // starts fresh. The span goes first, so whoever hears of pending updates reads the final bgn
    // and end.
    track_.spanStale_ = false;
    track_.setBgn(track_.minBgn());
    track_.setEnd(track_.maxEnd());
  }
  if (track_.pendingAnnouncementHeld_) {
    track_.pendingAnnouncementHeld_ = false;
    // Sets the field to the value it already has, to send the announcement held back. Several
    // changes during the hold become one, with the last value.
    track_.setHasPendingUpdates(track_.hasPendingUpdates_);
  }
}

void VQTrackModel::stopObservingSegment(const VQSegmentModelPtr &segment) {
  if (segment)
    observations_.erase(segment.get());
}

// ---- metadata ----

void VQTrackModel::setMetaObject(const QVariant &value, const QString &key) {
  {
    // meta_ holds just the values not yet committed. The lock covers the read, the insertion and
    // the write as one step, and has to be recursive because setMeta takes it again.
    std::lock_guard<std::recursive_mutex> guard(monitor_);
    QVariantMap copy = meta_;
    copy.insert(key, value);
    setMeta(copy);
  }
  invalidateKey(kMeta);
  setHasPendingUpdates(true);
}

// Reads the committed dictionary, so a value from setMetaObject appears here after the next
// commit. A number comes back as float, the first element of its value; objects other than numbers
// and strings come back wrapped, and a missing key gives an invalid QVariant.
QVariant VQTrackModel::metaoObjectForKey(const QString &key) const {
  vq_sptr<zi_object> object = dict_ ? dict_->_value_for_key(VQEngineString(key)) : nullptr;
  if (!object)
    return {};
  if (vq_sptr<zi_value> value = vq_query<zi_value>(object))
    return value->element_as<float>(0);
  if (vq_query<zi_string>(object))
    return VQStringOf(object);
  return QVariant::fromValue(VQObject::newWithObject(object));
}

QVariantMap VQTrackModel::meta() const {
  std::lock_guard<std::recursive_mutex> guard(monitor_);
  return meta_;
}

void VQTrackModel::setMeta(const QVariantMap &meta) {
  std::lock_guard<std::recursive_mutex> guard(monitor_);
  setValue(kMeta, meta_, meta);
}

// ---- placement ----

qsizetype VQTrackModel::indexOf(const VQSegmentModelPtr &segment) const {
  auto it = std::find(segments_.begin(), segments_.end(), segment);
  return it == segments_.end() ? -1 : qsizetype(it - segments_.begin());
}

// Shared by insertion and moving. The times are rounded to frames of this track's timescale;
// neighbours are not moved, so overlaps are possible.
void VQTrackModel::place(const VQSegmentModelPtr &segment, double bgn, double end, bool insert) {
  const OperationHold hold(*this);
  if (!segment)
    return;
  VQSegmentList list = segments_;
  // With insert false, a segment that is not on this track is left untouched.
  if (indexOf(segment) < 0) {
    if (!insert)
      return;
    list.push_back(segment);
  }
  // Worked example in frames: b = 48, e = 72 and a source in at 10 put the source out at 10 + (72
  // - 48) = 34. The source length thus follows the timeline length, and the former source out is
  // not used.
  const int64_t b = VQFramesOfTime(bgn, timescale_);
  const int64_t e = VQFramesOfTime(end, timescale_);
  segment->setBgnSample(b, timescale_);
  segment->setEndSample(e, timescale_);
  const int64_t i = VQFramesOfTime(segment->srcIn(), timescale_);
  segment->setSrcInSample(i, timescale_);
  segment->setSrcOutSample(framesPlus(i, framesMinus(e, b)), timescale_);
  // Runs after the times are set, because it sorts by begin. A new segment joins segments_ here
  // and is not observed by this track before.
  setSegmentsIfNeeded(std::move(list));
}

void VQTrackModel::insertSegment(const VQSegmentModelPtr &segment, double bgn, double end, quint64) {
  place(segment, bgn, end, true);
}

void VQTrackModel::moveSegment(const VQSegmentModelPtr &segment, double bgn, double end, quint64) {
  place(segment, bgn, end, false);
}

void VQTrackModel::moveSegmentsFrom(const VQSegmentModelPtr &first, const VQSegmentModelPtr &last, double delta) {
  _shiftFrom(first, last, delta);
}

// Moves the run from first to last, both included, by delta and leaves the source ranges alone. A
// null first means the start of the list, a null last its end: with five segments and first at
// index 2, segments 2, 3 and 4 move. The list is not sorted again here; concludeEditingOperation
// does that.
void VQTrackModel::_shiftFrom(const VQSegmentModelPtr &first, const VQSegmentModelPtr &last, double delta) {
  const OperationHold hold(*this);
  if (segments_.empty())
    return;
  // indexOf gives -1 for a segment that is not on this track; a -1 on either side, or a reversed
  // pair, is caught by the test below.
  const qsizetype from = first ? indexOf(first) : 0;
  const qsizetype to = last ? indexOf(last) : qsizetype(segments_.size()) - 1;
  if (from < 0 || to < from) // a segment of another track moves nothing
    return;
  // The moved run copied: its observers may not touch the list, but be safe.
  const VQSegmentList moved(segments_.begin() + from, segments_.begin() + to + 1);
  for (const VQSegmentModelPtr &segment : moved) {
    segment->setBgn(segment->bgn() + delta, timescale_);
    segment->setEnd(segment->end() + delta, timescale_);
  }
}

// ---- plain properties ----

void VQTrackModel::setBgn(double t) { setValue(QStringLiteral("bgn"), bgn_, t); }
void VQTrackModel::setEnd(double t) { setValue(QStringLiteral("end"), end_, t); }

QString VQTrackModel::title() const {
  std::lock_guard<std::recursive_mutex> guard(monitor_);
  return title_;
}
// Announced while the lock is held; as the lock is recursive, an observer on the same thread can
// still call title(). The title is not among the keys base() writes.
void VQTrackModel::setTitle(const QString &title) {
  std::lock_guard<std::recursive_mutex> guard(monitor_);
  setValue(QStringLiteral("title"), title_, title);
}
QVariantMap VQTrackModel::mediatypes() const {
  std::lock_guard<std::recursive_mutex> guard(monitor_);
  return mediatypes_;
}
void VQTrackModel::setMediatypes(const QVariantMap &types) {
  std::lock_guard<std::recursive_mutex> guard(monitor_);
  setValue(QStringLiteral("mediatypes"), mediatypes_, types);
}
void VQTrackModel::setHasPendingUpdates(bool on) {
  // During a hold the value is stored at once, so direct reads are right, and just the
  // announcement waits for the outermost release.
  if (operationHolds_ > 0) {
    hasPendingUpdates_ = on;
    pendingAnnouncementHeld_ = true;
    return;
  }
  setValue(QStringLiteral("hasPendingUpdates"), hasPendingUpdates_, on);
}
void VQTrackModel::setEditing(bool on) { setValue(QStringLiteral("editing"), editing_, on); }

// The segments key gives the number of segments, not the list. Locked answers with isLocked(),
// while disabled gives this track's own flag. Keys not handled here, such as meta and mediatypes,
// give an invalid QVariant.
QVariant VQTrackModel::valueForKey(const QString &key) const {
  if (key == QLatin1String("bgn"))
    return bgn_;
  if (key == QLatin1String("end"))
    return end_;
  if (key == QLatin1String("duration"))
    return duration();
  if (key == kTrackTimescale)
    return timescale_;
  if (key == kLocked)
    return isLocked();
  if (key == QLatin1String("extLocked"))
    return extLocked_;
  if (key == kDisabled)
    return disabled_;
  if (key == kMuted)
    return muted_;
  if (key == QLatin1String("audioGain"))
    return audioGain_;
  if (key == QLatin1String("hasPendingUpdates"))
    return hasPendingUpdates_;
  if (key == QLatin1String("editing"))
    return editing_;
  if (key == QLatin1String("title"))
    return title();
  if (key == kSegments)
    return qsizetype(segments_.size());
  return {};
}
