// Seeded random gestures on tracks at 25, 29.97 and 0 frames per second,
// run through the timeline model (prepare, steps, conclude) and on a plain
// second model of the edits, compared after every step. A failure prints the
// seed and the steps up to the first difference (the shortest failing prefix).

#include "edit_track_fixture.h"
#include "timeline_model/VQEditingOperations.h"
#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQSegmentKinds.h"

#include "kit/VQDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

using editfix::Pair;
using refmodel::Op;

namespace {

// An Op is used as an index into both tables below, and gesture() draws one from 0 to kOpCount -
// 1, so the count and both tables must stay in the order of refmodel::Op.
constexpr int kOpCount = 13;
const char *const kOpNames[] = {"OverwriteIn", "OverwriteOut", "RippleIn", "RippleOut", "RollIn",
                                "RollOut", "Slide", "Slip", "TransitionIn", "TransitionOut",
                                "TransitionInSolo", "TransitionOutSolo", "TransitionCut"};
// The table holds addresses, which are known before any code runs, so it does not depend on when
// the QStrings themselves are constructed; they are read only when a record is made.
const QString *const kOpRecordNames[] = {
    &VQTimelineEditingOperationOverwriteIn, &VQTimelineEditingOperationOverwriteOut,
    &VQTimelineEditingOperationRippleIn, &VQTimelineEditingOperationRippleOut,
    &VQTimelineEditingOperationRollIn, &VQTimelineEditingOperationRollOut,
    &VQTimelineEditingOperationSlide, &VQTimelineEditingOperationSlip,
    &VQTimelineEditingOperationTransitionIn, &VQTimelineEditingOperationTransitionOut,
    &VQTimelineEditingOperationTransitionInSolo, &VQTimelineEditingOperationTransitionOutSolo,
    &VQTimelineEditingOperationTransitionCut};

// Relies on the enumerators from TransitionIn onwards being transition operations; a new edge edit
// has to go before them.
bool isTransitionOp(Op op) { return op >= Op::TransitionIn; }
// Tells which edge a gesture aims at: true for the end, false for the beginning. Slip also gives
// false, but gesture() handles it first and aims at the source in point.
bool editsOut(Op op) {
  return op == Op::OverwriteOut || op == Op::RippleOut || op == Op::RollOut || op == Op::TransitionOut ||
         op == Op::TransitionOutSolo;
}

// What is needed to replay and explain one seed. An empty failure string means the run is still
// good, so a failure text must never be empty.
struct Run {
  uint64_t seed;
  double rate;
  std::vector<std::string> steps;
  std::string failure;

  std::string state;
  // Keeps the first failure only, since later ones are mostly consequences of it.
  void fail(const std::string &what) {
    if (failure.empty())
      failure = what;
  }
  std::string report() const {
    std::ostringstream out;
    out << "seed " << seed << " at rate " << rate << ": " << failure << "\nshortest failing prefix:\n";
    for (const std::string &s : steps)
      out << "  " << s << "\n";
    return out.str() + state;
  }
};

// Identities of the engine objects before a gesture. The pointers are only compared, never
// followed, and own nothing.
struct Snapshot {
  std::vector<zi_segment *> committed;
  zi_track *track = nullptr;
};

Snapshot snapshot(const VQTrackModel &m) {
  Snapshot s;
  s.track = m._track().get();
  for (const VQSegmentModelPtr &x : m.segments())
    s.committed.push_back(x->_segment().get());
  return s;
}

// Exact comparison works because edges lie on the frame grid, which compare() checks. An overlap
// counts as not gap free too; an empty track or a single segment passes.
bool gapFree(const VQTrackModel &m) {
  const VQSegmentList &l = m.segments();
  for (size_t k = 1; k < l.size(); ++k)
    if (l[k - 1]->end() != l[k]->bgn())
      return false;
  return true;
}

bool hasTransitions(const VQTrackModel &m) {
  for (const VQSegmentModelPtr &x : m.segments())
    if (x->isTransition())
      return true;
  return false;
}

// False for transitions, for stills and for a segment with an empty media range, so a check based
// on it makes no claim about those.
bool insideMedia(const VQSegmentModel &x) {
  return x.isTrimmable() && !x.isTransition() && x.mediaEnd() > x.mediaBgn() && x.srcIn() >= x.mediaBgn() &&
         x.srcOut() <= x.mediaEnd();
}

// Every clip inside its media (a still at least starting inside it, as its
// start limits rolls), every transition within the media of the clips it
// blends, and no segment meeting one that is not its list neighbour (the
// limits look at the neighbours only): the limits of an edit then never cross.
bool consistentTrack(const VQTrackModel &m) {
  const VQSegmentList &l = m.segments();
  // Skips a segment against itself, as an empty one ends where it begins, and against its direct
  // predecessor. With segments 0-50, 50-50 and 50-80, the first meets the third across the empty
  // one, and the track is rejected.
  for (size_t k = 0; k < l.size(); ++k)
    for (size_t j = 0; j < l.size(); ++j)
      if (j + 1 != k && j != k && l[j]->end() == l[k]->bgn())
        return false;
  for (size_t k = 0; k < l.size(); ++k) {
    const VQSegmentModel &x = *l[k];
    if (!x.isTransition()) {
      if (x.isTrimmable() && !insideMedia(x))
        return false;
      // A still may run past the end of its media, so only its start is checked, and only if it
      // has a media range.
      if (!x.isTrimmable() && x.mediaEnd() > x.mediaBgn() && x.srcIn() < x.mediaBgn())
        return false;
      // arc points outside the media: the arc's limit on a ripple comes after
      // the media's and wins
      const double R = refmodel::frameRate(m.timescale());
      // Moves source time to track time. A clip that begins at 2 s with source in 0.4 s has a
      // shift of 1.6 s, so a media start of 0 falls on frame 40 at 25 frames per second.
      const double shift = x.bgn() - x.srcIn();
      if (x.isArc() && (x._timeOfArcPoint(0, R) < std::llrint((shift + x.mediaBgn()) * R) ||
                        x._timeOfArcPoint(-1, R) > std::llrint((shift + x.mediaEnd()) * R)))
        return false;
      continue;
    }
    const int type = x.transitionInfo().value("transition-type").toInt();
    const VQSegmentModelPtr p = m.previousAdjoiningSegment(l[k]);
    const VQSegmentModelPtr n = m.nextAdjoiningSegment(l[k]);
    // Type 2 needs no clip before it and type 3 none after it; other types need both. A trimmable
    // neighbour must have at least the transition's whole duration of spare media on that side,
    // while a still needs only to be there.
    if (type != 2 && (!p || p->isTransition() || (p->isTrimmable() && p->tail() < x.duration())))
      return false;
    if (type != 3 && (!n || n->isTransition() || (n->isTrimmable() && n->head() < x.duration())))
      return false;
  }
  return true;
}

// The engine track holds exactly what the models show.
std::string engineMatchesModels(const VQTrackModel &m) {
  vq_sptr<zi_array> engine = m._track()->_segments();
  // Comparing the counts first keeps the index below valid for both lists.
  if (engine->_count() != m.segments().size())
    return "engine count differs";
  for (size_t k = 0; k < m.segments().size(); ++k) {
    vq_sptr<zi_segment> e = vq_query<zi_segment>(engine->_element(k));
    const VQSegmentModel &x = *m.segments()[k];
    // Compares identity as well as times: the model must point at the very segment the committed
    // track holds, not at an equal one.
    if (e.get() != x._segment().get() || !(e->_begin() == x.bgn()) || !(e->_end() == x.end()) ||
        !(e->_src_in() == x.srcIn()) || !(e->_src_out() == x.srcOut()))
      return "engine segment " + std::to_string(k) + " differs";
    // Equal infinities would pass the comparison above, so they are caught here.
    if (!std::isfinite(e->_begin()) || !std::isfinite(e->_end()))
      return "non-finite engine time";
  }
  return {};
}

// Drives two tracks on one timeline and a palette strip, each paired with its reference. All
// choices come from one generator, so a seed replays the same script; adding, removing or
// reordering a draw changes everything that follows it.
class Gestures {
public:
  // Mixes the rate and the mode into the seed so that the runs differ: seed 1 at rate 25 gives
  // 10419 without structural edits and 10420 with them.
  Gestures(uint64_t seed, double rate, bool withStructure)
      : rng_(seed * 7919 + uint64_t(rate * 100) + (withStructure ? 1 : 0)), run_{seed, rate, {}, {}, {}},
        pair_(rate, editfix::randomPieces(rng_, rate)) {
    // a second track, its media in the same library
    other_ = std::make_unique<Pair>(rate, editfix::randomPieces(rng_, rate), pair_.library);
    // The order matters: conclude() expects pair_ as track 0 and other_ as track 1 of the
    // committed timeline. From here on edits to either track go through pair_.timeline.
    Pair::useTimeline({&pair_, other_.get()});
    for (Pair *p : pairs())
      p->ref.halfTransition = halfTransition();
    // the palette strip: clips end to end from 0, never committed
    std::vector<editfix::Piece> strip;
    // Counted in frames: lengths of 10 and 25 give clips at 0-10 and 10-35.
    int64_t at = 0;
    for (int k = pick(1, 4); k > 0; --k) {
      const int64_t length = pick(1, 40);
      strip.push_back(editfix::clipPiece(at, at + length, pick(0, 60), 0, 0, rate));
      at += length;
    }
    palette_ = std::make_unique<Pair>(rate, strip);
    pair_.timeline->setPalette(palette_->model->segments());
  }

  // Both ends are included and lo must not exceed hi, so callers rule out an empty list before
  // drawing an index from it.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // A value near the edge, or far beyond any limit.
  double valueNear(double t) {
    // Two kinds in six go far out, one lands 0.3 and one 0.5 of a frame off the grid, and two stay
    // on whole frames. Around 2 s at 25 frames per second, a draw of -10 with the tie gives 1.62
    // s, or frame 40.5.
    const int kind = pick(0, 5);
    if (kind == 0)
      return t + 1e5;
    if (kind == 1)
      return t - 1e5;
    // whole frames, or 0.3 or 0.5 (a tie) of a frame off the grid
    const double off = kind == 2 ? 0.3 : kind == 3 ? 0.5 : 0;
    return t + (double(pick(-40, 40)) + off) / pair_.ref.R;
  }

  bool ok() const { return run_.failure.empty(); }
  // The state is described at the first failure, before later steps can change the models.
  void fail(const std::string &what) {
    if (ok())
      run_.state = describe();
    run_.fail(what);
  }
  const Run &run() const { return run_; }
  std::vector<Pair *> pairs() { return {&pair_, other_.get()}; }
  std::vector<const Pair *> pairs() const { return {&pair_, other_.get()}; }
  // The track the next gesture or structural edit works on.
  Pair &cur() { return current_ == 0 ? pair_ : *other_; }
  // The choice holds until the next call, because conclude() and checkOneStep() still refer to the
  // track the edit worked on.
  void chooseTrack() { current_ = pick(0, 1); }
  VQTrackModel &track() { return *cur().model; }

  void compare(const std::string &step) {
    // Recorded before the checks, so that the report includes the step that failed.
    run_.steps.push_back(step);
    if (std::getenv("VQ_EDIT_TRACE"))
      std::fprintf(stderr, "%s\n%s", step.c_str(), describe().c_str());
    // Both tracks are compared although one was edited, which catches an edit that leaks into the
    // other.
    for (Pair *p : pairs()) {
      const std::string diff = p->compare();
      if (!diff.empty())
        fail("track " + std::to_string(p == &pair_ ? 0 : 1) + " differs from the reference: " + diff);
      const double R = p->ref.R;
      for (const VQSegmentModelPtr &x : p->model->segments()) {
        // An empty segment is allowed here; only a reversed one fails.
        if (x->end() < x->bgn())
          fail("a segment ends before it begins");
        // The edge must be exactly a whole frame divided by R, with no tolerance. The negated
        // equality also fails a NaN.
        for (double t : {x->bgn(), x->end()})
          if (!(t == std::nearbyint(t * R) / R))
            fail("an edge off the frame grid");
      }
    }
  }

  // The conclusion through the timeline; a null op stands for a change made
  // outside a gesture.
  void conclude(const std::shared_ptr<VQTimelineEditingInfoObj> &record, const Op *op, int i) {
    pair_.timeline->concludeEditingOperation(record);
    // The index i belongs to the current track, so the other track's reference concludes with no
    // operation.
    for (Pair *p : pairs())
      p->ref.conclude(p == &cur() ? op : nullptr, i);
    compare("conclude");
    vq_sptr<zi_array> tracks = pair_.timeline->_timeline()->_tracks();
    if (tracks->_count() != 2)
      fail("the committed timeline lost a track");
    // Testing ok() stops the loop after a wrong track count, before an element that may not exist
    // is read.
    for (size_t t = 0; t < 2 && ok(); ++t) {
      const VQTrackModel &m = *pairs()[t]->model;
      const std::string engine = engineMatchesModels(m);
      if (!engine.empty())
        fail(engine);
      if (vq_query<zi_track>(tracks->_element(t)).get() != m._track().get())
        fail("the committed timeline does not hold the committed track");
    }
  }

  // A gesture on a palette segment: ripples and slip act, other names do
  // nothing; the value is the record's.
  void paletteGesture() {
    // RollIn stands for the names that do nothing on a palette segment: it has no branch in the
    // reference below, so the comparison shows that the model stayed put as well.
    const Op ops[] = {Op::RippleIn, Op::RippleOut, Op::Slip, Op::RollIn};
    const Op op = ops[pick(0, 3)];
    const int i = pick(0, int(palette_->model->segments().size()) - 1);
    const VQSegmentModelPtr seg = palette_->at(i);
    auto record = VQTimelineEditingInfoObj::newWithName(*kOpRecordNames[int(op)], seg, 0);
    const bool keys = pick(0, 2) == 0;
    if (!keys)
      pair_.timeline->prepareEditingOperation(record);
    refmodel::Track &r = palette_->ref;
    for (int step = pick(1, 20); step > 0 && ok(); --step) {
      // A slip draws an offset of up to 80 frames either way, while a ripple draws a time near the
      // segment's present edge, read again at each step.
      const double v = op == Op::Slip ? double(pick(-80, 80)) / r.R
                                      : valueNear(op == Op::RippleOut ? seg->end() : seg->bgn());
      record->setEditingOperationValue(v);
      if (keys) {
        record->setEditingOperationCount(record->editingOperationCount() + 1);
        pair_.timeline->makeEdit(record, v + 1); // the record's value counts
      } else {
        pair_.timeline->performEditingOperation(record);
      }
      if (op == Op::RippleIn)
        r.paletteRippleIn(i, v);
      else if (op == Op::RippleOut)
        r.paletteRippleOut(i, v);
      else if (op == Op::Slip)
        r.paletteSlip(i, v);
      std::ostringstream what;
      what << "palette " << kOpNames[int(op)] << " #" << i << " to " << v * r.R << " frames" << (keys ? " key" : "");
      // The step is recorded here and not through compare(), which looks at the two tracks only.
      run_.steps.push_back(what.str());
      const std::string diff = palette_->compare();
      if (!diff.empty())
        fail("the palette differs from the reference: " + diff);
    }
    // No track was edited, so the references conclude without an operation, and any change to a
    // track shows up as a difference.
    conclude(record, nullptr, 0);
  }

  void gesture() {
    if (pick(0, 7) == 0) {
      paletteGesture();
      return;
    }
    chooseTrack();
    if (track().segments().empty())
      return;
    const Op op = Op(pick(0, kOpCount - 1));
    // edge edits now and then on a transition too; transition edits only on
    // transitions
    const bool anyKind = !isTransitionOp(op) && pick(0, 3) == 0;
    // Indices the operation may work on. A transition edit takes transitions only; an edge edit
    // takes the other segments, and in one gesture of four transitions too.
    std::vector<int> candidates;
    for (int k = 0; k < int(track().segments().size()); ++k)
      if (cur().at(k)->isTransition() == isTransitionOp(op) || anyKind)
        candidates.push_back(k);
    if (candidates.empty())
      return;
    const int i = candidates[size_t(pick(0, int(candidates.size()) - 1))];
    const bool check = pick(0, 1) == 1;
    const VQSegmentModelPtr seg = cur().at(i);
    // These facts are taken before the first step, as the checks below only ask that an edit
    // preserves what already held.
    const Snapshot before = snapshot(track());
    // Holding the timeline keeps it alive, so a new one cannot appear at the same address and pass
    // the identity check.
    const vq_sptr<zi_timeline> committed = pair_.timeline->_timeline();
    const bool wasGapFree = gapFree(track());
    const bool plain = !hasTransitions(track());
    const bool consistent = consistentTrack(track());
    std::vector<bool> timings, inside;
    for (const VQSegmentModelPtr &x : track().segments()) {
      timings.push_back(!x->isTransition() && x->checkTimings(track().timescale()));
      inside.push_back(insideMedia(*x));
    }
    pair_.timeline->setCheckMediaTimerange(check);
    auto record = VQTimelineEditingInfoObj::newWithName(*kOpRecordNames[int(op)], seg, 0);
    // a mouse drag prepares at mouse down; key presses count, the first prepares
    const bool keys = pick(0, 2) == 0;
    if (!keys)
      pair_.timeline->prepareEditingOperation(record);
    // The reference is prepared here in both modes; in key mode the model prepares itself at the
    // first press.
    cur().ref.prepare(op, i);
    const int steps = pick(1, 20);
    double v = 0;
    for (int step = 0; step < steps && ok(); ++step) {
      // Read again at each step, so the next value lies around where the last step left the edge.
      const double edge = op == Op::Slip ? seg->srcIn() : editsOut(op) ? seg->end() : seg->bgn();
      v = valueNear(edge);
      if (keys) {
        record->setEditingOperationCount(step + 1);
        pair_.timeline->makeEdit(record, v);
      } else {
        record->setEditingOperationValue(v);
        pair_.timeline->performEditingOperation(record);
      }
      cur().ref.perform(op, i, v, check);
      std::ostringstream what;
      what << kOpNames[int(op)] << " #" << i << " to " << v * cur().ref.R << " frames" << (check ? " check" : "")
           << (keys ? " key" : "");
      compare(what.str());
      const Snapshot now = snapshot(track());
      // Steps may change only the models. The engine track, its segments and the timeline must
      // remain the same objects until the conclusion.
      if (now.track != before.track || now.committed != before.committed ||
          pair_.timeline->_timeline().get() != committed.get())
        fail("the engine segments changed before the conclusion");
      for (size_t k = 0; k < timings.size() && k < track().segments().size(); ++k) {
        const VQSegmentModel &x = *cur().at(int(k));
        if (timings[k] && !x.checkTimings(track().timescale()))
          fail("segment " + std::to_string(k) + " lost its timings");
        // Asked only with the media check on, in a track whose limits could not cross, and for a
        // segment that began inside its media.
        if (check && consistent && inside[k] && !(x.srcIn() >= x.mediaBgn() && x.srcOut() <= x.mediaEnd()))
          fail("segment " + std::to_string(k) + " left its media");
      }
      if (wasGapFree && (op == Op::RippleIn || op == Op::RippleOut) && !gapFree(track()))
        fail("a ripple opened a gap");
    }
    // Must come before the conclusion, since it starts a new model from the timeline the gesture
    // started from. Slides, transition edits and tracks with transitions are left out.
    if (ok() && plain && op != Op::Slide && !isTransitionOp(op))
      checkOneStep(op, i, v, check);
    conclude(record, &op, i);
  }

  // A gesture ends where one step to its last value ends.
  void checkOneStep(Op op, int i, double v, bool check) {
    // A second model of the still unchanged committed timeline takes the last value in one step,
    // with the same library and media check, so only the steps in between differ.
    auto fresh = VQTimelineModel::initWithTimeline(pair_.timeline->_timeline());
    fresh->setLibrary(pair_.timeline->libraryObject());
    fresh->setCheckMediaTimerange(check);
    const VQTrackModel &t = *fresh->tracks()[size_t(current_)];
    fresh->performEditingOperation(
        VQTimelineEditingInfoObj::newWithName(*kOpRecordNames[int(op)], t.segments()[size_t(i)], v));
    for (size_t k = 0; k < t.segments().size(); ++k) {
      const VQSegmentModel &a = *t.segments()[k];
      const VQSegmentModel &b = *cur().at(int(k));
      if (!(a.bgn() == b.bgn() && a.end() == b.end() && a.srcIn() == b.srcIn() && a.srcOut() == b.srcOut()))
        fail("the gesture ends elsewhere than one step to its last value (segment " + std::to_string(k) + ")");
    }
  }

  void structural() {
    chooseTrack();
    VQTrackModel &m = track();
    refmodel::Track &r = cur().ref;
    // One second past the end, so that edits also fall beyond the last segment: a track of 4 s at
    // 25 frames per second gives frames 0 to 125.
    const double span = m.end() + 1;
    std::ostringstream what;
    // as the editor does around a drop: no commit before the conclusion
    pair_.timeline->setEditing(true);
    // A case with nothing to work on breaks out with an empty step text; the comparison and the
    // conclusion still run.
    switch (pick(0, 5)) {
    case 0: {
      const double t = double(pick(0, int(span * r.R))) / r.R;
      m.insertCutAt(t);
      r.insertCut(t);
      what << "insertCutAt " << t * r.R;
      break;
    }
    case 1: {
      if (m.segments().empty())
        break;
      const int i = pick(0, int(m.segments().size()) - 1);
      const bool ripple = pick(0, 1) == 1;
      pair_.timeline->removeSegment(cur().at(i), ripple);
      r.removeSegment(i, ripple);
      what << "removeSegment #" << i << (ripple ? " ripple" : "");
      break;
    }
    case 2: {
      const double b = double(pick(0, int(span * r.R))) / r.R;
      // The range may be empty or run past the end of the track.
      const double e = b + double(pick(0, 40)) / r.R;
      m.deleteRangeBgn(b, e);
      r.deleteRange(b, e);
      what << "deleteRange " << b * r.R << " " << e * r.R;
      break;
    }
    case 3: {
      // at a cut between two segments, or at an end of one
      if (m.segments().empty())
        break;
      const int i = pick(0, int(m.segments().size()) - 1);
      const VQSegmentModelPtr s = cur().at(i);
      if (s->isTransition())
        break;
      const double t = pick(0, 1) ? s->end() : s->bgn();
      const int type = pick(0, 3);
      m.insertTransitionOfType(type, t);
      r.insertTransition(type, t);
      what << "insertTransitionOfType " << type << " at " << t * r.R;
      break;
    }
    case 4: {
      if (m.segments().empty())
        break;
      const int i = pick(0, int(m.segments().size()) - 1);
      m.deleteSegment(cur().at(i));
      r.deleteSegment(i);
      what << "deleteSegment #" << i;
      break;
    }
    case 5: {
      // a drop of copies of a run of the track's segments
      if (m.segments().empty())
        break;
      const int a = pick(0, int(m.segments().size()) - 1);
      // A run of one to four segments, cut off at the last: of five segments, a start at 3 and a
      // draw of 3 give 3 to 4.
      const int b = std::min(int(m.segments().size()) - 1, a + pick(0, 3));
      VQSegmentList copies;
      std::vector<refmodel::Seg> records;
      for (int k = a; k <= b; ++k) {
        copies.push_back(cur().at(k)->copy());
        // The reference copy mirrors copy(): it takes an id of its own, and its present times also
        // become its committed ones.
        refmodel::Seg x = r.s[size_t(k)];
        x.id = r.nextId++;
        x.cb = x.bgn, x.ce = x.end, x.ci = x.in, x.co = x.out;
        x.arcShown = false; // a copy holds no arc until the library is handed in again
        records.push_back(x);
      }
      const double t = double(pick(0, int(span * r.R))) / r.R;
      m.insertSegments(copies, t);
      r.insertSegments(records, t);
      what << "insertSegments #" << a << "..#" << b << " at " << t * r.R;
      break;
    }
    }
    compare(what.str());
    conclude(nullptr, nullptr, 0);
  }

  // In seconds. The references take this half and runSeeds() stores twice as much as the default
  // duration; the two must agree or inserted transitions differ.
  static double halfTransition() { return 0.2; }

  std::string describe() const {
    std::ostringstream out;
    const double R = pair_.ref.R;
    for (const Pair *p : pairs()) {
      out << "track " << (p == &pair_ ? 0 : 1) << " model (frames: bgn end in out | committed | media | type cut):\n";
      for (const VQSegmentModelPtr &x : p->model->segments()) {
      vq_sptr<zi_segment> c = x->_segment();
      out << "  " << x->bgn() * R << " " << x->end() * R << " " << x->srcIn() * R << " " << x->srcOut() * R << " | ";
      // A segment without an engine segment leaves the committed column blank.
      if (c)
        out << c->_begin() * R << " " << c->_end() * R << " " << c->_src_in() * R << " " << c->_src_out() * R;
      out << " | " << x->mediaBgn() * R << " " << x->mediaEnd() * R << (x->canExtendPastRange() ? " ext" : "")
          << " | " << (x->isTransition() ? x->transitionInfo().value("transition-type").toInt() : -1) << " "
          << x->transitionInfo().value("cut-point").toDouble() * R << "\n";
      }
      out << "reference:\n" << refmodel::describe(p->ref);
    }
    out << "palette:\n";
    for (const VQSegmentModelPtr &x : palette_->model->segments())
      out << "  " << x->bgn() * R << " " << x->end() * R << " " << x->srcIn() * R << " " << x->srcOut() * R << "\n";
    return out.str() + "reference palette:\n" + refmodel::describe(palette_->ref);
  }

private:
  // Must be declared before pair_: members are initialised in this order, and the pieces of pair_
  // are drawn from the generator.
  std::mt19937_64 rng_;
  Run run_;
  Pair pair_;
  std::unique_ptr<Pair> other_;
  // 0 for pair_, 1 for other_; it also serves as the track index in checkOneStep().
  int current_ = 0;
  std::unique_ptr<Pair> palette_;
};

// The seeds run here; VQ_EDIT_SEEDS=N runs seeds 1..N by hand, and
// VQ_EDIT_FIRST=K starts at seed K.
uint64_t seedCount() {
  // This is the last seed, not a number of seeds: to run seed 50 alone, set both variables to 50.
  const char *env = std::getenv("VQ_EDIT_SEEDS");
  return env ? std::strtoull(env, nullptr, 10) : 40;
}
uint64_t firstSeed() {
  const char *env = std::getenv("VQ_EDIT_FIRST");
  return env ? std::strtoull(env, nullptr, 10) : 1;
}

void runSeeds(double rate, bool withStructure) {
  VQDefaults::standard().setDouble("transitionDuration", 2 * Gestures::halfTransition());
  for (uint64_t seed = firstSeed(); seed <= seedCount(); ++seed) {
    Gestures g(seed, rate, withStructure);
    // Stops at the first failure, so the steps reported end with the one that failed.
    for (int k = 0; k < 12 && g.ok(); ++k) {
      // Without structural edits the draw is skipped altogether. With them, about one edit in four
      // is structural.
      if (withStructure && g.pick(0, 3) == 0)
        g.structural();
      else
        g.gesture();
    }
    // A failed assertion leaves this function only, so the remaining seeds of this rate are
    // dropped while the test goes on to its next rate.
    ASSERT_TRUE(g.ok()) << g.run().report();
  }
}

} // namespace

TEST(TrackEditGestures, EdgeEditsFollowTheReference) {
  for (double rate : {25.0, 30000.0 / 1001.0, 0.0})
    runSeeds(rate, false);
}

TEST(TrackEditGestures, StructuralEditsBetweenGesturesFollowTheReference) {
  for (double rate : {25.0, 30000.0 / 1001.0, 0.0})
    runSeeds(rate, true);
}

// Hand-made layouts where the random runs seldom go, run on both models.
TEST(TrackEditGestures, ChosenLayoutsFollowTheReference) {
  using editfix::clipPiece;
  constexpr double R = 25;
  VQDefaults::standard().setDouble("transitionDuration", 0.4);
  // The edit gets both models and must make the same change to each.
  struct Case {
    const char *name;
    std::vector<editfix::Piece> pieces;
    std::function<void(VQTrackModel &, refmodel::Track &)> edit;
  };
  // The cut is at 2.0 s, frame 50, and each clip has 2 frames of media beyond it. A dissolve of
  // 0.4 s takes 10 frames, 5 on either side, more than either clip can give.
  const std::vector<Case> cases = {
      {"a dissolve between two clips both short of media",
       {clipPiece(0, 50, 0, 0, 52, R), clipPiece(50, 100, 60, 58, 200, R)},
       [](VQTrackModel &m, refmodel::Track &r) {
         m.insertTransitionOfType(0, 2.0);
         r.insertTransition(0, 2.0);
       }},
  };
  for (const Case &c : cases) {
    Pair p(R, c.pieces);
    p.useTimeline();
    // Half of the 0.4 s default set above.
    p.ref.halfTransition = 0.2;
    p.timeline->setEditing(true);
    c.edit(*p.model, p.ref);
    // The layouts are compared once, after both models have concluded, not after the edit itself.
    p.timeline->concludeEditingOperation(nullptr);
    p.ref.conclude(nullptr, 0);
    EXPECT_EQ(p.compare(), "") << c.name << "\n" << refmodel::describe(p.ref);
  }
}
