// Read-only time queries of the editor: edges worth stopping at, and where
// the frames beside a segment's edges can be shown, looking into the
// timelines that contain this one.
#include "timeline_model/VQTimelineModel.h"

#include <algorithm>
#include <unordered_set>

// Returns a, b and the segment edges between them in ascending order, limits included. Equal times
// stay as separate entries, so two segments meeting at 4 give 4 twice. A reversed range or a NaN
// limit fails the test below and gives an empty list. With a = 0, b = 10 and one segment from 4 to
// 12 the result is 0, 4, 10.
std::vector<double> VQTimelineModel::timestampsOfInterestForRange(double a, double b) const {
  std::vector<double> times;
  if (!(a <= b))
    return times;
  size_t edges = 2;
  for (const VQTrackModelPtr &track : tracks_)
    edges += 2 * track->segments().size();
  times.reserve(edges);
  // A NaN edge fails both comparisons and is left out, which keeps the sort below well defined.
  auto keep = [&](double v) {
    if (a <= v && v <= b)
      times.push_back(v);
  };
  keep(a);
  keep(b);
  for (const VQTrackModelPtr &track : tracks_)
    for (const VQSegmentModelPtr &segment : track->segments()) {
      keep(segment->bgn());
      keep(segment->end());
    }
  std::sort(times.begin(), times.end());
  return times;
}

namespace {

vq_sptr<zi_timeline> timelineOfHandle(const vq_sptr<zi_library> &library, const vq_sptr<zi_handle> &handle) {
  vq_sptr<zi_asset> asset = library && handle ? library->_asset(handle) : nullptr;
  return asset ? vq_query<zi_timeline>(asset->_object()) : nullptr;
}

} // namespace

// Climbs from this timeline through its parents, for the two edges independently, until a level
// has a neighbouring segment on that side. An edge still open at the top falls back to the
// segment's own track and time. The four output pointers may be null.
void VQTimelineModel::viewableTracksForSegment(const VQSegmentModelPtr &segment, VQTrackModelPtr *inTrack,
                                               double *inTime, VQTrackModelPtr *outTrack, double *outTime) {
  const VQTrackModelPtr own = trackContainingSegment(segment);
  std::shared_ptr<VQObject> handleObject = segment ? segment->handleObject() : nullptr;
  vq_sptr<zi_handle> handle = handleObject ? vq_query<zi_handle>(handleObject->base()) : nullptr;
  double in = segment ? segment->bgn() : 0, out = segment ? segment->end() : 0;
  const vq_sptr<zi_library> library = lib_;
  vq_sptr<zi_storynode> node = node_;
  vq_sptr<zi_timeline> timeline = base();
  bool inOpen = true, outOpen = true;
  VQTrackModelPtr inFound = own, outFound = own;
  double inAt = in, outAt = out;
  int level = 0;
  double shift = 0;
  // Parent ids come from project files: a chain that loops is followed once.
  std::unordered_set<std::string> visited;

  while (handle) {
    if (!node || !timeline)
      break;
    if (!inOpen && !outOpen)
      break;
    if (vq_sptr<zi_string> id = node->_node_id())
      visited.insert(id->_characters());
    vq_sptr<zi_array> clips = timeline->_clips_for_handle(handle);
    vq_sptr<zi_clip> clip = clips && clips->_count() > 0 ? vq_query<zi_clip>(clips->_element(0)) : nullptr;
    vq_sptr<zi_track> track = clip ? timeline->_track_for_clip(clip) : nullptr;
    vq_sptr<zi_array> segments = track ? track->_segments() : nullptr;
    vq_sptr<zi_string> uid = clip ? clip->_uid() : nullptr;
    const uint64_t count = segments ? segments->_count() : 0;
    for (uint64_t k = 0; k < count; ++k) {
      vq_sptr<zi_segment> s = vq_query<zi_segment>(segments->_element(k));
      vq_sptr<zi_clip> sc = s ? s->_clip() : nullptr;
      if (!sc || !(sc.get() == clip.get() || (uid && zi_string::compare(sc->_uid().get(), uid.get()) == 0)))
        continue;
      // Maps a child's time to its parent's. If the parent shows the child's source time 2 at 10,
      // the shift is 8 and child time 5 becomes 13. At level 0 the times already belong to this
      // timeline, so the shift stays 0.
      if (level > 0)
        shift = s->_begin() - s->_src_in();
      if (inOpen) {
        in += shift;
        // A cut that begins after the edge hides that frame in the parent, so the search ends with
        // the segment's own track. With k at 0 nothing lies before the cut and the edge stays open
        // for the next level.
        if (s->_begin() > in) {
          inFound = own, inAt = segment->bgn(), inOpen = false;
        } else if (k > 0) {
          inFound = VQTrackModel::newWithTrack(VQObject::newWithObject(track)), inAt = in, inOpen = false;
        }
      }
      if (outOpen) {
        out += shift;
        if (out > s->_end()) {
          outFound = own, outAt = segment->end(), outOpen = false;
        } else if (k + 1 < count) {
          outFound = VQTrackModel::newWithTrack(VQObject::newWithObject(track)), outAt = out, outOpen = false;
        }
      }
      break;
    }
    // One level up.
    handle = node->_handle();
    // The child's handle has been taken from node by now; from here on node means the parent.
    vq_sptr<zi_string> parentId = node->_parent_id();
    node = library && parentId ? library->_node(parentId) : nullptr;
    if (node) {
      vq_sptr<zi_string> id = node->_node_id();
      if (id && visited.count(id->_characters()))
        node = nullptr;
    }
    timeline = node ? timelineOfHandle(library, node->_handle()) : nullptr;
    ++level;
  }
  if (inOpen)
    inFound = own, inAt = segment ? segment->bgn() : 0;
  if (outOpen)
    outFound = own, outAt = segment ? segment->end() : 0;
  if (inTrack)
    *inTrack = inFound;
  if (inTime)
    *inTime = inAt;
  if (outTrack)
    *outTrack = outFound;
  if (outTime)
    *outTime = outAt;
}
