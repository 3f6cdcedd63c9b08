/*
 * Builds one track twice from a list of pieces, as engine objects under a track model and as frame
 * records, and reports where the two differ. The Pair constructor puts the clips' media into a
 * library first, then makes segments and records in piece order, so index k means the same piece
 * in clips, arcs, ref.s and the model's first segment list. compare() walks both lists place by
 * place, with ids telling which model belongs to which record. useTimeline() swaps in the track
 * models of a timeline and so has to rebuild ids.
 */
#include "edit_track_fixture.h"

#include "library/VQAssetGraphs.h"
#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_transition.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace editfix {

namespace {

vq_sptr<zi_value> f64(double v) { return zi_value::create(vq_type_float64, &v, 1); }
vq_sptr<zi_value> i32(int v) { return zi_value::create(vq_type_int32, &v, 1); }

// The 0 to 100 range is the same for every clip and says nothing about the piece's media. The
// handle is what links the clip to its asset, so the constructor passes the same one to both.
vq_sptr<zi_clip> mediaClip(const vq_sptr<zi_handle> &handle) {
  return zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), handle},
                                     {zi_clip::kBeginKey(), f64(0)},
                                     {zi_clip::kEndKey(), f64(100)},
                                     {zi_clip::kTitleKey(), zi_string::create("clip")}}));
}

// Either neighbour may be null: at the ends of the piece list, or where the neighbour is itself a
// transition and has no clip. The cut and the length are in seconds.
vq_sptr<zi_clip> transitionClip(const vq_sptr<zi_clip> &previous, const vq_sptr<zi_clip> &next, int type,
                                double cut, double length) {
  vq_sptr<zi_dict> parameters =
      vq_dict_of({{zi_transition::kTransitionTypeKey(), i32(type)}, {zi_transition::kCutPointKey(), f64(cut)}});
  vq_sptr<zi_graph> graph = VQCreateTransitionGraph(previous, next, parameters);
  return zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), zi_handle::create()},
                                     {zi_clip::kBeginKey(), f64(0)},
                                     {zi_clip::kEndKey(), f64(length)},
                                     {zi_clip::kGraphKey(), graph},
                                     {zi_clip::kTransitionKey(), i32(1)}}));
}

} // namespace

Pair::Pair(double rate, const std::vector<Piece> &pieces, vq_sptr<zi_library> lib) : ref(rate), rate(rate) {
  const double r = ref.R;
  // The media facts reach the segment models from the library, as in the
  // program: a range per asset, stills marked as images.
  std::vector<vq_sptr<zi_clip>> clips(pieces.size());
  arcs.resize(pieces.size());
  if (!lib)
    lib = zi_library::create();
  // All clips are made before any segment, because a transition at k needs the clip at k + 1 for
  // its graph. Transitions leave null entries in clips and arcs.
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].type >= 0)
      continue;
    vq_sptr<zi_handle> handle = zi_handle::create();
    clips[k] = mediaClip(handle);
    double range[2] = {pieces[k].mediaBgn, pieces[k].mediaEnd};
    vq_sptr<zi_dict> info =
        vq_dict_of({{MediaTimeRangeKey(), zi_value::create(vq_type_float64, range, 2)},
                    {MediaTypesKey(), zi_string::create(pieces[k].canExtend ? "image" : "video")}});
    vq_sptr<zi_dict> meta = vq_dict_of({{zi_asset_loader::kMediaInfoKey(), info}});
    if (pieces[k].arc) {
      std::vector<vq_sptr<zi_object>> keys;
      for (int64_t point : pieces[k].arcPoints)
        keys.emplace_back(zi_keyframe::create(double(point) / r, f64(0), vq_interpolation(1)));
      arcs[k] = zi_animpin::create(zi_string::create("arc"), vq_array_from(keys), nullptr);
      meta = vq_dict_of({{zi_asset_loader::kMediaInfoKey(), info},
                         {zi_string::create("level"), zi_string::create("ArcClip")},
                         {zi_string::create("story-arc"), arcs[k]}});
    }
    // _add_asset hands back the library to go on with, so its result has to replace lib or the
    // asset is lost to the next round.
    lib = lib->_add_asset(zi_asset::create(handle, meta, zi_asset_loader::create(info)));
  }
  std::vector<vq_sptr<zi_segment>> segments;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece &p = pieces[k];
    vq_sptr<zi_clip> clip = clips[k];
    if (p.type >= 0)
      clip = transitionClip(k > 0 ? clips[k - 1] : nullptr, k + 1 < pieces.size() ? clips[k + 1] : nullptr, p.type,
                            double(p.cut) / r, double(p.end - p.bgn) / r);
    segments.push_back(zi_segment::create(clip, double(p.bgn) / r, double(p.end) / r, double(p.in) / r,
                                          double(p.out) / r));
    refmodel::Seg s;
    // The id is the piece index. Records made later by cuts and inserted transitions take theirs
    // from nextId.
    s.id = int(k);
    // Current and committed values start equal, the same state conclude() leaves, so a gesture can
    // begin at once.
    s.bgn = s.cb = p.bgn;
    s.end = s.ce = p.end;
    s.in = s.ci = p.in;
    s.out = s.co = p.out;
    s.mediaBgn = p.mediaBgn;
    s.mediaEnd = p.mediaEnd;
    s.canExtend = p.canExtend;
    s.type = p.type;
    s.cut = double(p.cut) / r;
    s.arc = s.arcShown = p.arc;
    for (int64_t point : p.arcPoints)
      s.arcPoints.push_back(double(point) / r);
    ref.s.push_back(s);
  }
  vq_sptr<zi_track> track = zi_track::create(
      vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}, {zi_track::kTimescaleKey(), f64(rate)}}));
  model = std::make_shared<VQTrackModel>(track);
  library = lib;
  model->setLibrary(VQObject::newWithObject(lib));
  // Matching by position needs the model to list its segments in piece order, so the pieces should
  // come with begins that never decrease.
  for (size_t k = 0; k < pieces.size(); ++k) {
    ids[model->segments()[k]] = int(k);
    if (arcs[k])
      model->segments()[k]->setArc(VQObject::newWithObject(arcs[k]));
  }
}

std::string Pair::compare() {
  std::ostringstream out;
  const VQSegmentList &list = model->segments();
  if (list.size() != ref.s.size()) {
    out << "count " << list.size() << " != " << ref.s.size();
    return out.str();
  }
  for (size_t k = 0; k < list.size(); ++k) {
    const VQSegmentModel &m = *list[k];
    const refmodel::Seg &s = ref.s[k];
    // A model not seen before takes the id of the record at its place. From then on the two are
    // bound, and a later call reports it if the model turns up beside another record.
    auto found = ids.find(list[k]);
    if (found == ids.end())
      ids[list[k]] = s.id;
    else if (found->second != s.id)
      out << "#" << k << " is segment " << found->second << ", expected " << s.id << "; ";
    auto check = [&](const char *what, double got, int64_t frames) {
      // The seconds must match exactly, with no tolerance. Writing the test as a negated equality
      // also reports a NaN, which compares unequal to everything.
      if (!(got == ref.time(frames)))
        out << "#" << k << " " << what << " " << got * ref.R << " != " << frames << "; ";
    };
    check("bgn", m.bgn(), s.bgn);
    check("end", m.end(), s.end);
    check("in", m.srcIn(), s.in);
    check("out", m.srcOut(), s.out);
    // With different kinds there is no type or cut worth comparing, so the check moves on to the
    // next place.
    if (m.isTransition() != (s.type >= 0)) {
      out << "#" << k << " transition kind; ";
      continue;
    }
    if (s.type >= 0) {
      const QVariantMap info = m.transitionInfo();
      const int type = info.value("transition-type").toInt();
      const double cut = info.value("cut-point").toDouble();
      if (type != s.type)
        out << "#" << k << " type " << type << " != " << s.type << "; ";
      if (!(cut == s.cut))
        out << "#" << k << " cut " << cut << " != " << s.cut << "; ";
    }
  }
  return out.str();
}

void Pair::useTimeline(const std::vector<Pair *> &pairs) {
  std::vector<vq_sptr<zi_track>> tracks;
  for (Pair *p : pairs)
    tracks.push_back(p->model->_track());
  // One timescale serves the whole timeline and comes from the first pair, so pairs put together
  // should share a rate. An empty list is not allowed, as the first and last pairs are read.
  VQTimelineModelPtr timeline = VQTimelineModel::initWithTimeline(zi_timeline::create(vq_dict_of(
      {{zi_timeline::kTracksKey(), vq_array_from(tracks)}, {zi_timeline::kTimescaleKey(), f64(pairs[0]->rate)}})));
  timeline->setLibrary(VQObject::newWithObject(pairs.back()->library));
  for (size_t t = 0; t < pairs.size(); ++t) {
    Pair &p = *pairs[t];
    p.timeline = timeline;
    p.model = timeline->tracks()[t];
    p.ids.clear();
    for (size_t k = 0; k < p.model->segments().size(); ++k) {
      // The ids come from the records rather than from k, so records with ids beyond the piece
      // indices keep them. Model and reference must have equally many segments here. The arcs,
      // however, go by piece index and fit only a list still in piece order.
      p.ids[p.model->segments()[k]] = p.ref.s[k].id;
      if (k < p.arcs.size() && p.arcs[k])
        p.model->segments()[k]->setArc(VQObject::newWithObject(p.arcs[k]));
    }
  }
}

Piece clipPiece(int64_t bgn, int64_t end, int64_t in, double mediaBgn, double mediaEnd, double rate, bool still) {
  const double r = refmodel::frameRate(rate);
  Piece p;
  p.bgn = bgn;
  p.end = end;
  p.in = in;
  // The source span is as long as the span on the track: 10 to 30 from source frame 5 gives out
  // 25.
  p.out = in + (end - bgn);
  p.mediaBgn = mediaBgn / r;
  p.mediaEnd = mediaEnd / r;
  p.canExtend = still;
  return p;
}

Piece transitionPiece(int64_t bgn, int64_t end, int type, int64_t cut) {
  Piece p;
  p.bgn = bgn;
  p.end = end;
  p.out = end - bgn;
  p.type = type;
  p.cut = cut;
  return p;
}

std::vector<int64_t> framesOf(const VQSegmentModel &segment, double rate) {
  const double r = refmodel::frameRate(rate);
  // Seconds times the rate can land a hair off a whole number, so the product is rounded to the
  // nearest frame instead of cut off.
  return {std::llrint(segment.bgn() * r), std::llrint(segment.end() * r), std::llrint(segment.srcIn() * r),
          std::llrint(segment.srcOut() * r)};
}

std::vector<Piece> randomPieces(std::mt19937_64 &rng, double rate) {
  // Both bounds are included. Each pick advances rng, so adding, removing or moving one changes
  // the layouts a given seed produces.
  auto pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(rng)); };
  const double r = refmodel::frameRate(rate);
  std::vector<Piece> pieces;
  const int count = pick(2, 7);
  // Half the tracks use every clip inside its media, with handles longer than
  // any transition; the others also hold clips reaching past their media.
  const bool consistent = pick(0, 1) == 1;
  int64_t cursor = pick(0, 2) == 0 ? 0 : pick(0, 40);
  bool previousIsClip = false;
  for (int k = 0; k < count; ++k) {
    const bool adjoins = !pieces.empty() && pieces.back().end == cursor;
    // A transition comes only straight after a clip, so two never follow each other. It can still
    // be the last piece, and then its graph gets no next clip.
    if (previousIsClip && adjoins && pick(0, 3) == 0) {
      Piece t;
      t.type = pick(0, 3);
      t.bgn = cursor;
      t.end = cursor + pick(2, 20);
      t.in = 0;
      t.out = t.end - t.bgn;
      // Type 2 cuts at its begin, type 3 at its end, the others halfway, rounded down: a length of
      // 7 frames cuts at 3.
      t.cut = t.type == 2 ? 0 : t.type == 3 ? t.end - t.bgn : (t.end - t.bgn) / 2;
      pieces.push_back(t);
      cursor = t.end;
      previousIsClip = false;
      if (t.type == 3 && pick(0, 1) == 0)
        cursor += pick(1, 20); // a fade out may end before a gap
      continue;
    }
    if (!pieces.empty() && previousIsClip) {
      const int layout = pick(0, 5);
      if (layout == 0)
        cursor += pick(1, 30); // a gap
      else if (layout == 1)
        cursor -= std::min<int64_t>(pick(1, 5), cursor - pieces.back().bgn); // an overlap
    }
    Piece c;
    c.bgn = cursor;
    c.end = cursor + pick(1, 60);
    c.in = pick(0, 100);
    c.out = c.in + (c.end - c.bgn);
    const int media = consistent ? 3 : pick(0, 3);
    if (media == 3) { // inside its media with long handles
      // Starting at source frame 40 or later leaves room for a handle of up to 40 frames without a
      // negative media begin.
      c.in = pick(40, 100);
      c.out = c.in + (c.end - c.bgn);
      c.mediaBgn = double(c.in - pick(20, 40)) / r;
      c.mediaEnd = double(c.out + pick(20, 40)) / r;
    } else if (media == 1) { // inside its media with some handles
      c.mediaBgn = double(std::max<int64_t>(0, c.in - pick(0, 20))) / r;
      c.mediaEnd = double(c.out + pick(0, 20)) / r;
    } else if (media == 2) { // reaching past its media
      // The source starts before its media. For a very short clip the media end can fall at or
      // before the media begin, which the reference limits treat as an empty range.
      c.mediaBgn = double(c.in + pick(1, 5)) / r;
      c.mediaEnd = double(c.out + pick(0, 5)) / r;
    }
    c.canExtend = pick(0, 5) == 0; // a still
    if (pick(0, 7) == 0) { // a story-arc clip, its points within its source
      c.arc = true;
      for (int n = pick(0, 4); n > 0; --n)
        c.arcPoints.push_back(c.in + pick(0, int(c.out - c.in)));
      // The reference takes the first and last entries as the outermost points, so they have to be
      // in order. Equal points may occur.
      std::sort(c.arcPoints.begin(), c.arcPoints.end());
    }
    pieces.push_back(c);
    cursor = c.end;
    previousIsClip = true;
  }
  return pieces;
}

} // namespace editfix
