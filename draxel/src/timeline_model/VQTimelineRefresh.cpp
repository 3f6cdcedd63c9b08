// Following the document's library: the node looked up again, palette and
// arc marks reset, the range within the parent read, and the asset's
// timeline adopted while keeping the track and segment models views are
// bound to.
#include "timeline_model/VQTimelineModel.h"

#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_keyframe.h"
#include "vqtimeline/vq_group.h"

#include <unordered_set>

namespace {

// Walks node, handle, asset and object; a missing step, or an asset that holds something else,
// gives null.
vq_sptr<zi_timeline> timelineOfNode(const vq_sptr<zi_library> &library, const vq_sptr<zi_storynode> &node) {
  vq_sptr<zi_handle> handle = node ? node->_handle() : nullptr;
  vq_sptr<zi_asset> asset = library && handle ? library->_asset(handle) : nullptr;
  return asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
}

// Returns the stored object rather than a number, so that a missing timescale can be told from a
// stored zero.
vq_sptr<zi_object> timescaleOf(const vq_sptr<zi_dict> &dict) {
  return dict ? dict->_value_for_key(zi_timeline::kTimescaleKey()) : nullptr;
}

} // namespace

// While an edit is running the node and timeline stay as they are, and just the tracks get the new
// library.
void VQTimelineModel::setLibrary(const std::shared_ptr<VQObject> &libraryObject) {
  lib_ = libraryObject ? vq_query<zi_library>(libraryObject->base()) : nullptr;
  if (!editing_ && node_) {
    // The node is found again by its id, since the new library may hold another object for it. If
    // the id is gone, node_ becomes null and the update returns early, leaving the tracks in
    // place.
    vq_sptr<zi_string> id = node_->_node_id();
    node_ = lib_ && id ? lib_->_node(id) : nullptr;
    updateTimelineWithNode(node_, lib_);
  }
  // Copied after the update, so it includes tracks just adopted, and the loop stays valid if a
  // callback replaces tracks_.
  const VQTrackList list = tracks_;
  for (const VQTrackModelPtr &track : list)
    track->setLibrary(libraryObject);
}

void VQTimelineModel::updateTimelineWithNode(const vq_sptr<zi_storynode> &node, const vq_sptr<zi_library> &library) {
  if (!node || !library)
    return;
  setPalette({});

  // Arc clips: their asset's curve goes to the segment models held now.
  for (const VQTrackModelPtr &track : tracks_)
    for (const VQSegmentModelPtr &segment : track->segments()) {
      std::shared_ptr<VQObject> pin = segment->pin();
      vq_sptr<zi_clip> clip = pin ? vq_query<zi_clip>(pin->base()) : nullptr;
      vq_sptr<zi_handle> handle = clip ? clip->_handle() : nullptr;
      vq_sptr<zi_asset> asset = handle ? library->_asset(handle) : nullptr;
      vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
      vq_sptr<zi_string> level = meta ? meta->value_as<zi_string>(VQKey("level")) : nullptr;
      vq_sptr<zi_animpin> arc = meta ? meta->value_as<zi_animpin>(VQKey("story-arc")) : nullptr;
      if (level && arc && zi_string::compare(level.get(), VQKey("ArcClip").get()) == 0)
        segment->setArc(VQObject::newWithObject(arc));
    }

  // The range of this timeline its parent's timeline uses.
  double in = 0, out = 0;
  // Without a parent, or when the parent has no segment for this node, the range is 0 to 0. With
  // several uses the first one found counts.
  vq_sptr<zi_string> parentId = node->_parent_id();
  vq_sptr<zi_storynode> parent = parentId ? library->_node(parentId) : nullptr;
  if (vq_sptr<zi_timeline> parentTimeline = timelineOfNode(library, parent)) {
    vq_sptr<zi_array> found = zi_timeline::find_segments(parentTimeline, node->_handle());
    vq_sptr<zi_segment> first = found && found->_count() > 0 ? vq_query<zi_segment>(found->_element(0)) : nullptr;
    if (first) {
      in = first->_src_in();
      out = first->_src_out();
    }
  }
  if (!(in == parentIn_))
    setParent_in(in);
  if (!(out == parentOut_))
    setParent_out(out);

  vq_sptr<zi_handle> handle = node->_handle();
  vq_sptr<zi_asset> asset = handle ? library->_asset(handle) : nullptr;
  vq_sptr<zi_timeline> timeline = asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
  if (!timeline)
    return;
  // The same timeline object means there are no tracks to adopt. If the metadata object is the
  // same too, nothing is left to do; otherwise title and metadata alone are taken.
  if (timeline.get() == base().get()) {
    if (asset->meta() == meta_.get())
      return;
  } else {
    updateWithTimeline(timeline);
  }
  takeTitleAndMeta(asset);
}

// Adopts an engine timeline while keeping as many models as possible. Tracks are matched by engine
// object first; what remains is rebuilt from the segment models of the unmatched tracks, and the
// result is put in the engine's order.
void VQTimelineModel::updateWithTimeline(const vq_sptr<zi_timeline> &timeline) {
  // The old tracks and timescale are read before adoptTimeline replaces the state they come from.
  vq_sptr<zi_array> oldTracks = timeline_ ? timeline_->_tracks() : nullptr;
  vq_sptr<zi_array> newTracks = timeline ? timeline->_tracks() : nullptr;
  vq_sptr<zi_object> v0 = timescaleOf(dict_);
  vq_sptr<zi_object> v1 = timescaleOf(timeline ? timeline->_dict() : nullptr);
  const bool rateChanged = v0 ? (!v1 || v0->_compare(v1) != 0) : bool(v1);

  // What follows adopts a timeline built elsewhere: the tracks it touches
  // are not a user change to commit at once.
  const bool held = holdCommits_;
  holdCommits_ = true;
  adoptTimeline(timeline);
  if (rateChanged && v1) {
    // A stored rate of zero is ignored and the former timescale stays.
    const double r = VQDoubleOf(v1);
    if (r != 0)
      setTimescale(r);
  }

  // When both timelines share one track array no track changed, and the models stay untouched.
  if (!(oldTracks && newTracks && oldTracks.get() == newTracks.get())) {
    VQTrackList unmatched = tracks_;
    VQTrackList kept;
    std::vector<vq_sptr<zi_track>> orphans;
    // Models by the engine track they hold, for the identity matches.
    std::vector<const zi_track *> bases;
    // base() on a model with pending changes builds an engine track per call, so it is asked once
    // per model here instead of in each comparison.
    bases.reserve(unmatched.size());
    for (const VQTrackModelPtr &model : unmatched)
      bases.push_back(model->base().get());
    for (uint64_t i = 0, n = newTracks ? newTracks->_count() : 0; i < n; ++i) {
      vq_sptr<zi_track> track = vq_query<zi_track>(newTracks->_element(i));
      bool matched = false;
      for (size_t m = 0; m < unmatched.size(); ++m)
        if (track && bases[m] == track.get()) {
          kept.push_back(unmatched[m]);
          // Both lists lose the same index to stay parallel, and a model taken once cannot match a
          // second engine track.
          unmatched.erase(unmatched.begin() + qsizetype(m));
          bases.erase(bases.begin() + qsizetype(m));
          matched = true;
          break;
        }
      if (!matched)
        orphans.push_back(track);
    }
    if (!orphans.empty()) {
      // Segment models of the unmatched tracks, offered to the new tracks so that a segment keeps
      // its model even if its track does not.
      VQSegmentList pool;
      for (const VQTrackModelPtr &model : unmatched)
        pool.insert(pool.end(), model->segments().begin(), model->segments().end());
      // Removes what a track has taken, so that the next track cannot claim the same segment
      // model.
      auto takeFromPool = [&pool](const VQTrackModelPtr &model) {
        std::unordered_set<const VQSegmentModel *> used;
        for (const VQSegmentModelPtr &s : model->segments())
          used.insert(s.get());
        std::erase_if(pool, [&used](const VQSegmentModelPtr &s) { return used.count(s.get()) > 0; });
      };
      // One leftover on each side is treated as the same track, edited: of three tracks with one
      // changed, two match by object and the third model is updated in place. With more leftovers
      // the pairing is unknown, so track models are made anew and just the segment models are
      // reused.
      if (orphans.size() == 1 && unmatched.size() == 1) {
        VQTrackModelPtr reused = unmatched.front();
        reused->updateWithTrack(orphans.front(), pool);
        takeFromPool(reused);
        kept.push_back(reused);
      } else {
        for (const vq_sptr<zi_track> &track : orphans) {
          auto made = std::make_shared<VQTrackModel>(track, pool);
          takeFromPool(made);
          kept.push_back(made);
        }
      }
    }
    // The engine's order; a model matching no engine track is dropped.
    VQTrackList ordered;
    ordered.reserve(kept.size());
    // Read again because a reused model now holds another engine track than it did when bases was
    // filled.
    std::vector<const zi_track *> keptBases;
    for (const VQTrackModelPtr &model : kept)
      keptBases.push_back(model->base().get());
    // Lets two kept models that hold the same engine track fill two positions instead of the first
    // one filling both.
    std::vector<bool> placed(kept.size(), false);
    for (uint64_t i = 0, n = newTracks ? newTracks->_count() : 0; i < n; ++i) {
      const zi_object *track = newTracks->_element(i).get();
      for (size_t m = 0; m < kept.size(); ++m)
        if (!placed[m] && keptBases[m] == track) {
          ordered.push_back(kept[m]);
          placed[m] = true;
          break;
        }
    }
    setTracks(ordered);
  }
  // The former value comes back, not false, so that a caller's own hold lasts beyond this call.
  holdCommits_ = held;
  // Cleared after the setters above, which may have marked keys: the model now mirrors the adopted
  // timeline and has nothing to write back.
  invalidKeys_.reset();
}
