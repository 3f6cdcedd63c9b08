/*
 * Keeps an editable, observable set of tracks in step with an immutable-style engine timeline.
 * Factories resolve a node or handle to a timeline and build the tracks from it; setters then
 * change plain fields, announce the key and record which engine keys are out of date. Track
 * observers feed the span and, outside an edit, trigger a conclusion, so a change in one track
 * travels up to the model by itself. base() merges pending keys into the committed dictionary, and
 * commitBase() adopts the result and hands each track its engine counterpart. editing_ and
 * holdCommits_ decide whether a pending track change may commit immediately.
 */
#include "timeline_model/VQTimelineModel.h"

#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_group.h"

#include <QtDebug>

#include <algorithm>
#include <unordered_set>

namespace {

const QString kTracks = QStringLiteral("tracks");
const QString kTimescale = QStringLiteral("timescale");
const QString kEditing = QStringLiteral("editing");
const QString kTimelineLocked = QStringLiteral("locked");
const QString kTimelineBgn = QStringLiteral("bgn");
const QString kTimelineEnd = QStringLiteral("end");

// Compares pointers in order, not track contents: the same tracks in another order count as a
// different list.
bool sameList(const VQTrackList &a, const VQTrackList &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Holds raw pointers used purely for identity, so a set must not outlive the list it came from.
// Order and duplicates are lost, which lets setTracks tell a reorder from a change of members.
std::unordered_set<const VQTrackModel *> membersOf(const VQTrackList &list) {
  std::unordered_set<const VQTrackModel *> members;
  for (const auto &t : list)
    members.insert(t.get());
  return members;
}

vq_sptr<zi_timeline> emptyStoryGroup() { return zi_group::create(zi_timeline::boilerplate(nullptr)); }

} // namespace

// Since duration() is computed as end_ - bgn_ and has no setter, this table ties it to both keys:
// a change of either one also counts as a change of duration.
std::shared_ptr<const VQObservable::KeyDependencyTable> VQTimelineModel::dependencies() {
  static const auto table = std::make_shared<const KeyDependencyTable>(
      KeyDependencyTable{{kTimelineBgn, {QStringLiteral("duration")}}, {kTimelineEnd, {QStringLiteral("duration")}}});
  return table;
}

const QSet<QString> &VQTimelineModel::invalidatableKeys() {
  static const QSet<QString> keys{kTimescale, kTracks};
  return keys;
}

// ---- creation ----

VQTimelineModel::VQTimelineModel(const vq_sptr<zi_timeline> &timeline) {
  // Installed before anything can change bgn or end, so the span set by setTracks below already
  // carries the duration dependency.
  setSharedKeyDependencies(dependencies());
  adoptTimeline(timeline);
  // Written straight to the field, as there are no tracks to pass it to yet; setTracks hands it to
  // them. Without a dictionary or a numeric entry the rate is 0.
  timescale_ = dict_ && vq_query<zi_value>(dict_->_value_for_key(zi_timeline::kTimescaleKey()))
                   ? VQDoubleForKey(dict_, zi_timeline::kTimescaleKey())
                   : 0.0;
  VQTrackList list;
  vq_sptr<zi_array> engineTracks = timeline ? timeline->_tracks() : nullptr;
  // Elements that are not tracks are skipped, and a null timeline or track array leaves the model
  // with no tracks.
  for (uint64_t i = 0, n = engineTracks ? engineTracks->_count() : 0; i < n; ++i)
    if (vq_sptr<zi_track> track = vq_query<zi_track>(engineTracks->_element(i)))
      list.push_back(std::make_shared<VQTrackModel>(track));
  setTracks(list);
  // Fresh from the engine timeline: in step with it.
  invalidKeys_.reset();
}

// The observer callbacks capture this, and the tracks are shared and may outlive the model, so
// their tokens are dropped before any other member goes.
VQTimelineModel::~VQTimelineModel() { observations_.clear(); }

// Sets the timeline and its dictionary as a pair. buildBase merges into dict_, so changing one
// without the other would build on stale contents.
void VQTimelineModel::adoptTimeline(const vq_sptr<zi_timeline> &timeline) {
  timeline_ = timeline;
  dict_ = timeline ? timeline->_dict() : nullptr;
}

VQTimelineModelPtr VQTimelineModel::initWithTimeline(const vq_sptr<zi_timeline> &timeline) {
  return std::make_shared<VQTimelineModel>(timeline);
}

// Follows node, handle, asset, timeline, and any gap in that chain ends in the fallback model.
// Media range checking is switched on in both outcomes, which newWithHandle does not do.
VQTimelineModelPtr VQTimelineModel::initWithNode(const vq_sptr<zi_storynode> &node,
                                                 const std::shared_ptr<VQObject> &libraryObject) {
  vq_sptr<zi_library> library = libraryObject ? vq_query<zi_library>(libraryObject->base()) : nullptr;
  vq_sptr<zi_handle> handle;
  vq_sptr<zi_asset> asset;
  vq_sptr<zi_timeline> timeline;
  if (node && library) {
    handle = node->_handle();
    asset = handle ? library->_asset(handle) : nullptr;
    timeline = asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
  }
  if (!timeline) {
    auto model = initWithTimeline(emptyStoryGroup());
    model->setCheckMediaTimerange(true);
    return model;
  }
  auto model = initWithTimeline(timeline);
  model->palette_.clear();
  model->setHandle(handle);
  model->setNodeObject(VQObject::newWithObject(node));
  model->setLibrary(libraryObject);
  model->takeTitleAndMeta(asset);
  model->setCheckMediaTimerange(true);
  return model;
}

// The empty timeline with a library is used just when the node or library argument is unusable. If
// both are present but the asset lookup fails, initWithNode answers instead, and its fallback
// carries no library, node or handle.
VQTimelineModelPtr VQTimelineModel::newWithNode(const std::shared_ptr<VQObject> &node,
                                                const std::shared_ptr<VQObject> &library) {
  vq_sptr<zi_storynode> storyNode = node ? vq_query<zi_storynode>(node->base()) : nullptr;
  if (!storyNode || !library)
    return newEmptyTimelineWithLibrary(library);
  return initWithNode(storyNode, library);
}

// Starts from the handle rather than a node, so the resulting model has title, metadata and
// library but node() stays null.
VQTimelineModelPtr VQTimelineModel::newWithHandle(const std::shared_ptr<VQObject> &handleObject,
                                                  const std::shared_ptr<VQObject> &libraryObject) {
  vq_sptr<zi_library> library = libraryObject ? vq_query<zi_library>(libraryObject->base()) : nullptr;
  vq_sptr<zi_handle> handle = handleObject ? vq_query<zi_handle>(handleObject->base()) : nullptr;
  vq_sptr<zi_asset> asset = library && handle ? library->_asset(handle) : nullptr;
  vq_sptr<zi_timeline> timeline = asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
  if (!timeline)
    return newEmptyTimelineWithLibrary(libraryObject);
  auto model = initWithTimeline(timeline);
  model->setHandle(handle);
  model->setLibrary(libraryObject);
  model->takeTitleAndMeta(asset);
  return model;
}

VQTimelineModelPtr VQTimelineModel::newEmptyTimelineWithLibrary(const std::shared_ptr<VQObject> &library) {
  auto model = initWithTimeline(emptyStoryGroup());
  // The fresh model has no handle, so handleObject() creates one here; the node is then made on
  // that same handle, which ties node and timeline together.
  vq_sptr<zi_handle> handle = vq_query<zi_handle>(model->handleObject()->base());
  vq_sptr<zi_storynode> node = zi_storynode::create(vq_sptr<zi_string>(), handle);
  model->setLibrary(library); // before the node: nothing to refresh yet
  model->setNodeObject(VQObject::newWithObject(node));
  return model;
}

// Without metadata both title and meta stay as they were. With metadata but no string under
// "name", the title is kept and the dictionary is still taken.
void VQTimelineModel::takeTitleAndMeta(const vq_sptr<zi_asset> &asset) {
  vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  if (!meta)
    return;
  if (vq_sptr<zi_string> name = meta->value_as<zi_string>(VQKey("name")))
    setTitle(VQStringOf(name));
  setMeta(meta);
}

// ---- engine mirror ----

void VQTimelineModel::invalidateKey(const QString &key) {
  // An empty optional means in step with the engine timeline, so the set is created on the first
  // change. Code testing validity looks at whether the set exists, not at its size.
  if (!invalidKeys_)
    invalidKeys_.emplace();
  invalidKeys_->insert(key);
}

void VQTimelineModel::invalidate() { invalidKeys_ = invalidatableKeys(); }

// Not a pure query: the first invalid track found puts "tracks" in invalidKeys_, which buildBase
// depends on. The scan stops there, as one invalid track is enough to rebuild the whole array.
bool VQTimelineModel::isValid() {
  for (const VQTrackModelPtr &track : tracks_)
    if (!track->isValid()) {
      invalidateKey(kTracks);
      return false;
    }
  return !invalidKeys_.has_value();
}

// Leaves the pending state alone, so two calls with changes outstanding each build a separate
// timeline; commitBase is what makes one of them stick.
vq_sptr<zi_timeline> VQTimelineModel::base() { return isValid() ? timeline_ : buildBase(); }

// Dereferences invalidKeys_ unchecked, hence the need for a preceding isValid() that returned
// false. Just the invalid keys go into the change dictionary: with "timescale" alone invalid it
// holds one pair, and the merge keeps the committed tracks and other entries.
vq_sptr<zi_timeline> VQTimelineModel::buildBase() {
  std::vector<vq_sptr<zi_object>> keys, values;
  if (invalidKeys_->contains(kTracks)) {
    std::vector<vq_sptr<zi_object>> built;
    built.reserve(tracks_.size());
    for (const VQTrackModelPtr &track : tracks_)
      built.emplace_back(track->base());
    keys.emplace_back(zi_timeline::kTracksKey());
    values.emplace_back(vq_array_from(built));
  }
  if (invalidKeys_->contains(kTimescale)) {
    keys.emplace_back(zi_timeline::kTimescaleKey());
    values.emplace_back(VQDoubleValue(timescale_));
  }
  vq_sptr<zi_dict> changes = zi_dict::create(vq_array_from(keys), vq_array_from(values));
  vq_sptr<zi_dict> merged = dict_ ? dict_->_merge(changes) : changes;
  return vq_query<zi_timeline>(zi_class::create_instance(merged));
}

void VQTimelineModel::commitBase() {
  const bool valid = isValid();
  // Noted before building, because it decides whether the new timeline's track array lines up with
  // tracks_ and may be handed out below.
  const bool tracksChanged = !valid && invalidKeys_->contains(kTracks);
  vq_sptr<zi_timeline> built = valid ? timeline_ : buildBase();
  if (!built) {
    // Installing nothing would hand the editor an asset without object,
    // which the library takes as a removal of the timeline.
    qWarning("VQTimelineModel commitBase: the engine made no timeline; the changes stay pending");
    return;
  }
  adoptTimeline(built);
  // The tracks take the very engine tracks the new timeline holds, so a
  // later refresh from this timeline finds them by identity.
  vq_sptr<zi_array> held = tracksChanged ? built->_tracks() : nullptr;
  // A copy, so the iteration stays valid even if tracks_ is replaced while a track commits. Index
  // i matches between list and held because buildBase writes the tracks in list order.
  const VQTrackList list = tracks_;
  for (size_t i = 0; i < list.size(); ++i) {
    vq_sptr<zi_track> track = held ? vq_query<zi_track>(held->_element(i)) : nullptr;
    if (track)
      list[i]->commitBuilt(track);
    else
      list[i]->commitBase();
  }
  // Cleared last, so keys marked while the tracks were committing are dropped as well; on the
  // failed build above this is not reached and the keys remain pending.
  invalidKeys_.reset();
}

std::shared_ptr<VQObject> VQTimelineModel::timelineObject() { return VQObject::newWithObject(base()); }

// A null object, or one that holds something other than a timeline, reaches updateWithTimeline as
// null.
void VQTimelineModel::setTimelineObject(const std::shared_ptr<VQObject> &object) {
  updateWithTimeline(object ? vq_query<zi_timeline>(object->base()) : nullptr);
}

vq_sptr<zi_handle> VQTimelineModel::handle() const { return handle_; }
void VQTimelineModel::setHandle(const vq_sptr<zi_handle> &handle) { handle_ = handle; }

// A getter that may change the model: the first call without a handle creates and stores one, and
// later calls wrap that same handle.
std::shared_ptr<VQObject> VQTimelineModel::handleObject() {
  if (!handle_)
    setHandle(zi_handle::create());
  return VQObject::newWithObject(handle_);
}

void VQTimelineModel::setHandleObject(const std::shared_ptr<VQObject> &object) {
  setHandle(object ? vq_query<zi_handle>(object->base()) : nullptr);
}

void VQTimelineModel::setNodeObject(const std::shared_ptr<VQObject> &object) {
  node_ = object ? vq_query<zi_storynode>(object->base()) : nullptr;
}

// Metadata changes are tracked apart from the engine keys, so they affect isMetaValid() but
// neither isValid() nor base().
void VQTimelineModel::invalidateMetaKey(const QString &key) {
  if (!invalidMetaKeys_)
    invalidMetaKeys_.emplace();
  invalidMetaKeys_->insert(key);
}

// ---- fields with side effects ----

void VQTimelineModel::setTimescale(double rate) {
  if (rate == timescale_)
    return;
  willChangeValueForKey(kTimescale);
  timescale_ = rate;
  const VQTrackList list = tracks_;
  for (const VQTrackModelPtr &track : list)
    track->setTimescale(rate);
  invalidateKey(kTimescale);
  didChangeValueForKey(kTimescale);
}

void VQTimelineModel::setEditing(bool on) {
  if (on != editing_) {
    willChangeValueForKey(kEditing);
    editing_ = on;
    const VQTrackList list = tracks_;
    for (const VQTrackModelPtr &track : list)
      track->setEditing(on);
    didChangeValueForKey(kEditing);
  }
  // Sent on every call, even when the flag did not change, and with a null operation.
  if (auto d = delegate())
    d->timelineDidBeginEditingOperation(this, nullptr);
}

void VQTimelineModel::setLocked(bool on) {
  if (on == locked_)
    return;
  willChangeValueForKey(kTimelineLocked);
  locked_ = on;
  const VQTrackList list = tracks_;
  for (const VQTrackModelPtr &track : list)
    track->setExtLocked(on);
  didChangeValueForKey(kTimelineLocked);
}

// Every change of the track list ends up here, including insertTrack and removeTrack. An identical
// list returns early, without notification or invalidation.
void VQTimelineModel::setTracks(const VQTrackList &list) {
  if (sameList(list, tracks_))
    return;
  willChangeValueForKey(kTracks);
  const auto incoming = membersOf(list);
  const auto current = membersOf(tracks_);
  // Compared as sets, so a pure reorder leaves all observations in place; otherwise just the
  // tracks that left or joined are touched.
  if (incoming != current) {
    for (const VQTrackModelPtr &old : tracks_)
      if (!incoming.count(old.get()))
        stopObservingTrack(old);
    for (const VQTrackModelPtr &added : list)
      if (!current.count(added.get()))
        startObservingTrack(added);
  }
  // A member taking the model's rate is part of storing the list: a commit
  // from inside it would commit the old list.
  const bool held = holdCommits_;
  holdCommits_ = true;
  for (const VQTrackModelPtr &track : list)
    track->setTimescale(timescale_);
  // Restores the earlier value rather than false, so a caller that already held commits keeps them
  // held.
  holdCommits_ = held;
  tracks_ = list;
  if (lib_) {
    const std::shared_ptr<VQObject> library = VQObject::newWithObject(lib_);
    for (const VQTrackModelPtr &track : list)
      track->setLibrary(library);
  }
  for (const VQTrackModelPtr &track : list)
    track->setExtLocked(locked_);
  // Span observers that fired earlier in this method still measured the old tracks_, so bgn and
  // end are worked out again now that the new list is stored.
  updateSpan();
  invalidateKey(kTracks);
  didChangeValueForKey(kTracks);
}

// ---- plain properties ----

void VQTimelineModel::setBgn(double t) { setValue(kTimelineBgn, bgn_, t); }
void VQTimelineModel::setEnd(double t) { setValue(kTimelineEnd, end_, t); }
void VQTimelineModel::setParent_in(double t) { setValue(QStringLiteral("parent_in"), parentIn_, t); }
void VQTimelineModel::setParent_out(double t) { setValue(QStringLiteral("parent_out"), parentOut_, t); }
void VQTimelineModel::setPalette(const VQSegmentList &palette) {
  setValue(QStringLiteral("palette"), palette_, palette);
}
void VQTimelineModel::setTitle(const QString &title) { setValue(QStringLiteral("title"), title_, title); }
void VQTimelineModel::setTimestamp(double t) { setValue(QStringLiteral("timestamp"), timestamp_, t); }
void VQTimelineModel::setCheckMediaTimerange(bool on) {
  setValue(QStringLiteral("checkMediaTimerange"), checkMediaTimerange_, on);
}

// Starts from the first track, not from 0, so a timeline whose tracks begin at 2 and 5 gives 2. An
// empty list gives 0.
double VQTimelineModel::minBgn() const {
  if (tracks_.empty())
    return 0;
  double m = tracks_.front()->bgn();
  for (const VQTrackModelPtr &track : tracks_)
    if (vq_time_compare(track->bgn(), m) < 0)
      m = track->bgn();
  return m;
}

double VQTimelineModel::maxEnd() const {
  if (tracks_.empty())
    return 0;
  double m = tracks_.front()->end();
  for (const VQTrackModelPtr &track : tracks_)
    if (vq_time_compare(track->end(), m) > 0)
      m = track->end();
  return m;
}

void VQTimelineModel::updateSpan() {
  setBgn(minBgn());
  setEnd(maxEnd());
}

// ---- track list ----

void VQTimelineModel::insertTrack(const VQTrackModelPtr &track, qsizetype index) {
  if (!track)
    return;
  VQTrackList list = tracks_;
  auto it = std::find(list.begin(), list.end(), track);
  if (it != list.end()) {
    const qsizetype j = it - list.begin();
    if (j == index)
      return;
    // Erasing the track shifts later positions down by one. In A B C D, moving A to index 3 makes
    // index 2; after the erase B C D remains and the insert gives B C A D, with A before D as
    // asked.
    if (j < index)
      --index;
    list.erase(it);
  }
  // Out-of-range positions are accepted: a negative index puts the track first, one past the end
  // appends it.
  index = std::clamp<qsizetype>(index, 0, qsizetype(list.size()));
  list.insert(list.begin() + index, track);
  setTracks(list);
}

void VQTimelineModel::removeTrack(const VQTrackModelPtr &track) {
  VQTrackList list = tracks_;
  auto it = std::find(list.begin(), list.end(), track);
  if (it == list.end())
    return;
  list.erase(it);
  // setTracks passes the lock just to tracks in the new list, so a removed track would otherwise
  // keep the timeline's lock.
  track->setExtLocked(false);
  setTracks(list);
}

// Captures the model and a raw track pointer, so the tokens must be dropped before either dies;
// they are kept under the track's address for stopObservingTrack. Each bgn or end change rescans
// all tracks, since the one that moved may have been the one defining the span.
void VQTimelineModel::startObservingTrack(const VQTrackModelPtr &track) {
  if (!track)
    return;
  VQTrackModel *observed = track.get();
  std::vector<VQObservationToken> tokens;
  tokens.push_back(track->observe(QStringLiteral("hasPendingUpdates"), VQObservable::New,
                                  [this, observed](const VQKeyChange &) { trackHasPendingUpdates(observed); }));
  const int span = VQObservable::New | VQObservable::Initial;
  tokens.push_back(track->observe(kTimelineBgn, span, [this](const VQKeyChange &) { setBgn(minBgn()); }));
  tokens.push_back(track->observe(kTimelineEnd, span, [this](const VQKeyChange &) { setEnd(maxEnd()); }));
  observations_[observed] = std::move(tokens);
}

void VQTimelineModel::stopObservingTrack(const VQTrackModelPtr &track) {
  if (track)
    observations_.erase(track.get());
}

// During an edit the change just stays pending until the operation is concluded, so a drag does
// not commit at each step.
void VQTimelineModel::trackHasPendingUpdates(VQTrackModel *track) {
  // A change made outside an edit (a mute button, a metadata entry) is
  // committed at once.
  if (track->hasPendingUpdates() && !editing_ && !holdCommits_)
    concludeEditingOperation(nullptr);
}

// Commits before wrapping, so the returned object holds the installed timeline rather than a
// separately built one.
std::shared_ptr<VQObject> VQTimelineModel::updateContentTiming() {
  const VQTrackList list = tracks_;
  for (const VQTrackModelPtr &track : list)
    track->updateContentTiming();
  commitBase();
  return timelineObject();
}

// ---- lookups ----

VQTrackModelPtr VQTimelineModel::trackContainingSegment(const VQSegmentModelPtr &segment) const {
  for (const VQTrackModelPtr &track : tracks_)
    if (track->containsSegment(segment))
      return track;
  return nullptr;
}

VQSegmentModelPtr VQTimelineModel::segmentForClip(const std::shared_ptr<VQObject> &clip) const {
  for (const VQTrackModelPtr &track : tracks_)
    if (VQSegmentModelPtr found = track->segmentWithClip(clip))
      return found;
  return nullptr;
}

bool VQTimelineModel::containsSegment(const VQSegmentModelPtr &segment) const {
  if (trackContainingSegment(segment))
    return true;
  return std::find(palette_.begin(), palette_.end(), segment) != palette_.end();
}

VQSegmentModelPtr VQTimelineModel::previousSegment(const VQSegmentModelPtr &segment) const {
  VQTrackModelPtr track = trackContainingSegment(segment);
  return track ? track->previousSegment(segment) : nullptr;
}

VQSegmentModelPtr VQTimelineModel::nextSegment(const VQSegmentModelPtr &segment) const {
  VQTrackModelPtr track = trackContainingSegment(segment);
  return track ? track->nextSegment(segment) : nullptr;
}

VQSegmentModelPtr VQTimelineModel::previousAdjoiningSegment(const VQSegmentModelPtr &segment) const {
  VQTrackModelPtr track = trackContainingSegment(segment);
  return track ? track->previousAdjoiningSegment(segment) : nullptr;
}

VQSegmentModelPtr VQTimelineModel::nextAdjoiningSegment(const VQSegmentModelPtr &segment) const {
  VQTrackModelPtr track = trackContainingSegment(segment);
  return track ? track->nextAdjoiningSegment(segment) : nullptr;
}

QVariant VQTimelineModel::valueForKey(const QString &key) const {
  if (key == kTimelineBgn)
    return bgn_;
  if (key == kTimelineEnd)
    return end_;
  if (key == QLatin1String("duration"))
    return duration();
  if (key == kTimescale)
    return timescale_;
  if (key == QLatin1String("timestamp"))
    return timestamp_;
  if (key == QLatin1String("parent_in"))
    return parentIn_;
  if (key == QLatin1String("parent_out"))
    return parentOut_;
  if (key == QLatin1String("title"))
    return title_;
  if (key == kEditing)
    return editing_;
  if (key == kTimelineLocked)
    return locked_;
  if (key == QLatin1String("checkMediaTimerange"))
    return checkMediaTimerange_;
  // Lists are reported by their size, here and for "palette", so replacing one track by another
  // yields an equal value. Read tracks() for the contents; an unknown key gives an invalid
  // QVariant.
  if (key == kTracks)
    return qsizetype(tracks_.size());
  if (key == QLatin1String("palette"))
    return qsizetype(palette_.size());
  return {};
}
