// Seeded random gestures on tracks at 25, 29.97 and 0 frames per second,
// run on the track model and on a plain reference written from the edits'
// descriptions, compared after every step. A failure prints the seed and the
// steps up to the first difference (the shortest failing prefix).

#include "edit_track_fixture.h"
#include "timeline_model/VQEngineReading.h"

#include "kit/VQDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

using editfix::Pair;

namespace {

enum Op {
  OverwriteIn, OverwriteOut, RippleIn, RippleOut, RollIn, RollOut, Slide, Slip,
  TransitionInSolo, TransitionOutSolo, TransitionCut, OpCount
};
const char *const kOpNames[] = {"OverwriteIn", "OverwriteOut", "RippleIn", "RippleOut",
                                "RollIn", "RollOut", "Slide", "Slip",
                                "TransitionInSolo", "TransitionOutSolo", "TransitionCut"};

bool isTransitionOp(int op) { return op >= TransitionInSolo; }

struct Run {
  uint64_t seed;
  double rate;
  std::vector<std::string> steps;
  std::string failure;

  std::string state;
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

bool insideMedia(const VQSegmentModel &x) {
  return x.isTrimmable() && !x.isTransition() && x.mediaEnd() > x.mediaBgn() && x.srcIn() >= x.mediaBgn() &&
         x.srcOut() <= x.mediaEnd();
}

// Every clip inside its media and every transition within the media of the
// clips it blends: the limits of an edit then never cross.
bool consistentTrack(const VQTrackModel &m) {
  const VQSegmentList &l = m.segments();
  for (size_t k = 0; k < l.size(); ++k) {
    const VQSegmentModel &x = *l[k];
    if (!x.isTransition()) {
      if (x.isTrimmable() && !insideMedia(x))
        return false;
      continue;
    }
    const int type = x.transitionInfo().value("transition-type").toInt();
    const VQSegmentModelPtr p = m.previousAdjoiningSegment(l[k]);
    const VQSegmentModelPtr n = m.nextAdjoiningSegment(l[k]);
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
  if (engine->_count() != m.segments().size())
    return "engine count differs";
  for (size_t k = 0; k < m.segments().size(); ++k) {
    vq_sptr<zi_segment> e = vq_query<zi_segment>(engine->_element(k));
    const VQSegmentModel &x = *m.segments()[k];
    if (e.get() != x._segment().get() || !(e->_begin() == x.bgn()) || !(e->_end() == x.end()) ||
        !(e->_src_in() == x.srcIn()) || !(e->_src_out() == x.srcOut()))
      return "engine segment " + std::to_string(k) + " differs";
    if (!std::isfinite(e->_begin()) || !std::isfinite(e->_end()))
      return "non-finite engine time";
  }
  return {};
}

class Gestures {
public:
  Gestures(uint64_t seed, double rate) : rng_(seed), run_{seed, rate, {}, {}, {}}, pair_(rate, editfix::randomPieces(rng_, rate)) {}

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // A value near the edge, or far beyond any limit.
  double valueNear(double t) {
    const int kind = pick(0, 5);
    if (kind == 0)
      return t + 1e5;
    if (kind == 1)
      return t - 1e5;
    return t + double(pick(-40, 40)) / pair_.ref.R + (kind == 2 ? 0.3 / pair_.ref.R : 0);
  }

  bool ok() const { return run_.failure.empty(); }
  void fail(const std::string &what) {
    if (ok())
      run_.state = describe();
    run_.fail(what);
  }
  const Run &run() const { return run_; }

  void compare(const std::string &step) {
    run_.steps.push_back(step);
    const std::string diff = pair_.compare();
    if (!diff.empty())
      fail("differs from the reference: " + diff);
    for (const VQSegmentModelPtr &x : pair_.model->segments())
      if (x->end() < x->bgn())
        fail("a segment ends before it begins");
  }

  void gesture() {
    if (pair_.model->segments().empty())
      return;
    const int op = pick(0, OpCount - 1);
    std::vector<int> candidates;
    for (int k = 0; k < int(pair_.model->segments().size()); ++k)
      if (pair_.at(k)->isTransition() == isTransitionOp(op))
        candidates.push_back(k);
    if (candidates.empty())
      return;
    const int i = candidates[size_t(pick(0, int(candidates.size()) - 1))];
    const bool check = pick(0, 1) == 1;
    const VQSegmentModelPtr seg = pair_.at(i);
    const Snapshot before = snapshot(*pair_.model);
    const bool wasGapFree = gapFree(*pair_.model);
    const bool plain = !hasTransitions(*pair_.model);
    const bool consistent = consistentTrack(*pair_.model);
    std::vector<bool> timings, inside;
    for (const VQSegmentModelPtr &x : pair_.model->segments()) {
      timings.push_back(!x->isTransition() && x->checkTimings(pair_.model->timescale()));
      inside.push_back(insideMedia(*x));
    }
    if (op == Slide) {
      pair_.model->prepareToSlide(seg);
      pair_.ref.prepareToSlide(i);
    }
    const int steps = pick(1, 20);
    double v = 0;
    for (int step = 0; step < steps && ok(); ++step) {
      const double edge = op == Slip ? seg->srcIn() : (op == OverwriteOut || op == RippleOut || op == RollOut ||
                                                       op == TransitionOutSolo)
                                                          ? seg->end()
                                                          : seg->bgn();
      v = valueNear(edge);
      perform(op, i, seg, v, check);
      std::ostringstream what;
      what << kOpNames[op] << " #" << i << " to " << v * pair_.ref.R << " frames" << (check ? " check" : "");
      compare(what.str());
      const Snapshot now = snapshot(*pair_.model);
      if (now.track != before.track || now.committed != before.committed)
        fail("the engine segments changed before the conclusion");
      for (size_t k = 0; k < timings.size() && k < pair_.model->segments().size(); ++k) {
        const VQSegmentModel &x = *pair_.at(int(k));
        if (timings[k] && !x.checkTimings(pair_.model->timescale()))
          fail("segment " + std::to_string(k) + " lost its timings");
        if (check && consistent && inside[k] && !(x.srcIn() >= x.mediaBgn() && x.srcOut() <= x.mediaEnd()))
          fail("segment " + std::to_string(k) + " left its media");
      }
      if (wasGapFree && (op == RippleIn || op == RippleOut) && !gapFree(*pair_.model))
        fail("a ripple opened a gap");
    }
    if (ok() && plain && op != Slide && op != TransitionCut)
      checkOneStep(op, i, v, check);
    pair_.conclude();
    compare("conclude");
    const std::string engine = engineMatchesModels(*pair_.model);
    if (!engine.empty())
      fail(engine);
  }

  // A gesture ends where one step to its last value ends.
  void checkOneStep(int op, int i, double v, bool check) {
    auto fresh = std::make_shared<VQTrackModel>(pair_.model->_track());
    fresh->setLibrary(pair_.model->libraryObject());
    std::swap(fresh, pair_.model);
    perform(op, i, pair_.at(i), v, check, false);
    std::swap(fresh, pair_.model);
    for (size_t k = 0; k < fresh->segments().size(); ++k) {
      const VQSegmentModel &a = *fresh->segments()[k];
      const VQSegmentModel &b = *pair_.at(int(k));
      if (!(a.bgn() == b.bgn() && a.end() == b.end() && a.srcIn() == b.srcIn() && a.srcOut() == b.srcOut()))
        fail("the gesture ends elsewhere than one step to its last value (segment " + std::to_string(k) + ")");
    }
  }

  void perform(int op, int i, const VQSegmentModelPtr &seg, double v, bool check, bool onReference = true) {
    VQTrackModel &m = *pair_.model;
    editref::Track &r = pair_.ref;
    switch (op) {
    case OverwriteIn: m.overwriteIn(seg, v, false); if (onReference) r.overwriteIn(i, v, false); break;
    case OverwriteOut: m.overwriteOut(seg, v, false); if (onReference) r.overwriteOut(i, v, false); break;
    case RippleIn: m.rippleIn(seg, v, check); if (onReference) r.rippleIn(i, v, check); break;
    case RippleOut: m.rippleOut(seg, v, check); if (onReference) r.rippleOut(i, v, check); break;
    case RollIn: m.rollIn(seg, v, check); if (onReference) r.rollIn(i, v, check); break;
    case RollOut: m.rollOut(seg, v, check); if (onReference) r.rollOut(i, v, check); break;
    case Slide: m.slide(seg, v, check); if (onReference) r.slide(i, v); break;
    case Slip: m.slip(seg, v, check); if (onReference) r.slip(i, v, check); break;
    case TransitionInSolo: m.transitionRollIn(seg, v); if (onReference) r.transitionRollIn(i, v); break;
    case TransitionOutSolo: m.transitionRollOut(seg, v); if (onReference) r.transitionRollOut(i, v); break;
    case TransitionCut: m.transitionEditCut(seg, v); if (onReference) r.editCut(i, v); break;
    }
  }

  void structural() {
    VQTrackModel &m = *pair_.model;
    editref::Track &r = pair_.ref;
    const double span = m.end() + 1;
    std::ostringstream what;
    switch (pick(0, 3)) {
    case 0: {
      const double t = double(pick(0, int(span * r.R))) / r.R;
      m.insertCutAt(t);
      r.insertCut(t);
      what << "insertCutAt " << t * r.R;
      break;
    }
    case 1: {
      if (m.segments().empty())
        return;
      const int i = pick(0, int(m.segments().size()) - 1);
      const bool ripple = pick(0, 1) == 1;
      m.removeSegment(pair_.at(i), ripple);
      r.removeSegment(i, ripple);
      what << "removeSegment #" << i << (ripple ? " ripple" : "");
      break;
    }
    case 2: {
      const double b = double(pick(0, int(span * r.R))) / r.R;
      const double e = b + double(pick(0, 40)) / r.R;
      m.deleteRangeBgn(b, e);
      r.deleteRange(b, e);
      what << "deleteRange " << b * r.R << " " << e * r.R;
      break;
    }
    case 3: {
      // at a cut between two segments, or at an end of one
      if (m.segments().empty())
        return;
      const int i = pick(0, int(m.segments().size()) - 1);
      const VQSegmentModelPtr s = pair_.at(i);
      if (s->isTransition())
        return;
      const double t = pick(0, 1) ? s->end() : s->bgn();
      const int type = pick(0, 3);
      m.insertTransitionOfType(type, t);
      r.insertTransition(type, t, halfTransition());
      what << "insertTransitionOfType " << type << " at " << t * r.R;
      break;
    }
    }
    compare(what.str());
    pair_.conclude();
    compare("conclude");
  }

  static double halfTransition() { return 0.2; }

  std::string describe() const {
    std::ostringstream out;
    const double R = pair_.ref.R;
    out << "model (frames: bgn end in out | committed | media | type cut):\n";
    for (const VQSegmentModelPtr &x : pair_.model->segments()) {
      vq_sptr<zi_segment> c = x->_segment();
      out << "  " << x->bgn() * R << " " << x->end() * R << " " << x->srcIn() * R << " " << x->srcOut() * R << " | "
          << c->_begin() * R << " " << c->_end() * R << " " << c->_src_in() * R << " " << c->_src_out() * R << " | "
          << x->mediaBgn() * R << " " << x->mediaEnd() * R << (x->canExtendPastRange() ? " ext" : "") << " | "
          << (x->isTransition() ? x->transitionInfo().value("transition-type").toInt() : -1) << " "
          << x->transitionInfo().value("cut-point").toDouble() * R << "\n";
    }
    out << "reference:\n";
    for (const editref::Seg &x : pair_.ref.s)
      out << "  " << x.bgn << " " << x.end << " " << x.in << " " << x.out << " | " << x.cb << " " << x.ce << " " << x.ci
          << " " << x.co << " | " << x.mediaBgn * R << " " << x.mediaEnd * R << (x.canExtend ? " ext" : "") << " | "
          << x.type << " " << x.cut * R << "\n";
    return out.str();
  }

private:
  std::mt19937_64 rng_;
  Run run_;
  Pair pair_;
};

void runSeeds(double rate, bool withStructure) {
  VQDefaults::standard().setDouble("transitionDuration", 2 * Gestures::halfTransition());
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    Gestures g(seed * 7919 + uint64_t(rate * 100), rate);
    for (int k = 0; k < 12 && g.ok(); ++k) {
      if (withStructure && g.pick(0, 3) == 0)
        g.structural();
      else
        g.gesture();
    }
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
