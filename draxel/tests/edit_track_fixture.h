#pragma once
// Tracks for the editing tests, built twice from one description: as an
// engine track under a track model (transitions with real graphs) and as the
// plain reference records.

#include "editing_reference_model.h"
#include "vqbase/vq_keyframe.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model/VQTrackModel.h"

#include <map>
#include <random>
#include <string>
#include <vector>

namespace editfix {

// One segment in frames; type >= 0 makes a transition whose graph blends the
// clips of its list neighbours, with its cut `cut` frames after its begin.
struct Piece {
  int64_t bgn = 0, end = 0, in = 0, out = 0;
  double mediaBgn = 0, mediaEnd = 0; // seconds
  bool canExtend = false;
  int type = -1;
  int64_t cut = 0;
  // A story-arc clip: its asset's points, in source frames (none: an arc
  // without points).
  bool arc = false;
  std::vector<int64_t> arcPoints;
};

struct Pair {
  // The media of the pieces are added to `library` (a new one when null).
  Pair(double rate, const std::vector<Piece> &pieces, vq_sptr<zi_library> library = nullptr);
  VQTrackModelPtr model;
  refmodel::Track ref;
  // Set by useTimeline: a timeline of this one track, whose track model
  // then becomes `model`.
  VQTimelineModelPtr timeline;
  vq_sptr<zi_library> library;
  double rate; // as given: 0 stays 0 on the engine track and timeline
  // Holds every model it names, so no address is reused for a new one.
  std::map<VQSegmentModelPtr, int> ids;
  // the story arcs of arc clips by piece, handed to their segments as the
  // refresh from a story node would
  std::vector<vq_sptr<zi_animpin>> arcs;

  VQSegmentModelPtr at(int i) const { return model->segments()[size_t(i)]; }
  // "" when the model and the reference agree; otherwise what differs.
  // Models new since the last call take the ids of the records at their place.
  std::string compare();
  void useTimeline() { useTimeline({this}); }
  // One timeline of the pairs' tracks, in order, with the last pair's
  // library (which holds the others' when they were built on it).
  static void useTimeline(const std::vector<Pair *> &pairs);
};

// A clip over [bgn, end] from source frame `in`, its media from mediaBgn to
// mediaEnd frames (both 0: an empty range); a still can extend past it.
Piece clipPiece(int64_t bgn, int64_t end, int64_t in, double mediaBgn, double mediaEnd, double rate,
                bool still = false);
Piece transitionPiece(int64_t bgn, int64_t end, int type, int64_t cut);
// bgn, end, srcIn, srcOut of a segment model in frames at the rate.
std::vector<int64_t> framesOf(const VQSegmentModel &segment, double rate);

// A random layout: clips with gaps and overlaps, stills, clips inside and
// outside their media, and transitions of every type between clips.
std::vector<Piece> randomPieces(std::mt19937_64 &rng, double rate);

} // namespace editfix
