/*
 * Works out each editing gesture on plain frame records, as the expected result for the track
 * model. perform() sends a step to its method, which starts mainly from the committed fields cb,
 * ce, ci and co, clamps the wanted frame and writes the current fields, so a later step of a drag
 * can undo an earlier one. prepare() must come before the first slide step, and conclude() ends a
 * gesture by dropping empty segments and committing the rest. The structural edits change the list
 * itself and may re-sort it, so they follow segments by id rather than by index.
 */
#include "editing_reference_model.h"

#include "vqbase/vq_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace refmodel {

namespace {

// These two stand for no limit on either side, so a min or max against them changes nothing.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Sticks at the ends of the range instead of wrapping. A wrapped kMax would become a large
// negative frame and turn no limit into an impossible one. A sum overflows only when both signs
// agree, so the sign of b tells the direction.
int64_t add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? kMax : kMin;
  return r;
}

int64_t sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? kMax : kMin;
  return r;
}

} // namespace

// A rate of zero, below zero, infinite or NaN falls back to 30000/1001, so the conversions never
// divide by such a value.
double frameRate(double rate) { return std::isfinite(rate) && rate > 0 ? rate : 30000.0 / 1001.0; }

double Track::time(int64_t f) const { return vq_time_from_frames(f, R); }
int64_t Track::frame(double t) const { return vq_time_to_frames(t, R); }

// ---- limits ----

int64_t Track::mediaStartFrame(const Seg &x) const {
  // ce - co is where source frame 0 would lie on the track if the end stays put. With ce 100, co
  // 60 and media from frame 10, the begin can go back to 50. With an empty media range the limit
  // is source frame 0, here 40.
  if (x.mediaEnd > x.mediaBgn)
    return add(x.ce - x.co, frame(x.mediaBgn));
  return x.ce - x.co;
}

int64_t Track::mediaEndFrame(const Seg &x) const {
  // A still, or a clip without a media range, can be stretched without end. Otherwise the begin
  // stays put: cb 20, ci 5 and media up to frame 50 give 65.
  if (x.canExtend || x.mediaEnd <= x.mediaBgn)
    return kMax;
  return add(x.cb - x.ci, frame(x.mediaEnd));
}

int64_t Track::transitionCutFrame(const Seg &x) const {
  // Callers test for a result of at least 0, so -1 means that no cut holds the edge. Types 2 and 3
  // have their cut on one of their own edges and set no limit here.
  if (!x.isTransition() || x.type == 2 || x.type == 3)
    return -1;
  return frame(time(x.bgn) + x.cut);
}

int64_t Track::transitionMinBgn(int i) const {
  // The next clip must have media back to the transition's begin, so the begin stops where that
  // media starts. If no segment adjoins there is nothing to respect.
  const int n = nextAdjoining(i);
  if (!s[size_t(i)].isTransition() || n < 0)
    return kMin;
  const Seg &N = s[size_t(n)];
  return frame(time(N.bgn) - head(N));
}

int64_t Track::transitionMaxEnd(int i) const {
  const int p = prevAdjoining(i);
  if (!s[size_t(i)].isTransition() || p < 0)
    return kMax;
  const Seg &P = s[size_t(p)];
  return frame(time(P.end) + tail(P));
}

int64_t Track::arcPointFrame(const Seg &x, int k) const {
  // A negative k asks for the last point. The source frame is carried to the track by bgn - in: a
  // point at 25 in a segment that begins at 100 from source 20 lies at 105. Callers rule out an
  // empty list first, since 0 would pass for a real frame.
  if (k < 0)
    k = int(x.arcPoints.size()) - 1;
  if (k < 0 || k >= int(x.arcPoints.size()))
    return 0;
  return frame(x.arcPoints[size_t(k)]) + (x.bgn - x.in);
}

int Track::prevAdjoining(int i) const {
  // Only edges on exactly the same frame adjoin. A gap or an overlap gives -1.
  const int p = prevIndex(i);
  return p >= 0 && s[size_t(p)].end == s[size_t(i)].bgn ? p : -1;
}

int Track::nextAdjoining(int i) const {
  const int n = nextIndex(i);
  return n >= 0 && s[size_t(i)].end == s[size_t(n)].bgn ? n : -1;
}

void Track::writeBgn(Seg &x, int64_t n, int64_t in) {
  // A begin past the end is pulled back to the end, and the source with it: end 50, n 53 and in 23
  // become 50 and 20. The segment is then empty, and conclude() drops it.
  if (n > x.end) {
    in -= n - x.end;
    n = x.end;
  }
  x.bgn = n;
  x.in = in;
}

void Track::writeEnd(Seg &x, int64_t n, int64_t out) {
  // The mirror case: begin 50, n 47 and out 20 become 50 and 23.
  if (n < x.bgn) {
    out += x.bgn - n;
    n = x.bgn;
  }
  x.end = n;
  x.out = out;
}

void Track::shift(int from, int to, double delta) {
  // Edges go through seconds and are rounded to frames one by one. A range with to below from does
  // nothing, so callers need not treat the first or last segment apart.
  for (int k = from; k <= to; ++k) {
    Seg &x = s[size_t(k)];
    x.bgn = frame(time(x.bgn) + delta);
    x.end = frame(time(x.end) + delta);
  }
}

// ---- overwrite ----

void Track::overwriteIn(int i, double v, bool flag) {
  Seg &S = s[size_t(i)];
  int64_t n = frame(v);
  // With flag set the edit starts from the current values and ignores the media, as the structural
  // edits need. Without it a drag step starts from the committed values.
  const int64_t e = flag ? S.end : S.ce;
  const int64_t o = flag ? S.out : S.co;
  n = std::min(n, e);
  if (!flag)
    n = std::max(n, mediaStartFrame(S));
  const int p = prevIndex(i);
  if (p >= 0 && transitionCutFrame(s[size_t(p)]) >= 0)
    n = std::max(n, transitionCutFrame(s[size_t(p)]));
  // The out point stays fixed and the in point follows: e 100, o 60 and n 70 give in 30.
  writeBgn(S, n, o - e + n);
  n = S.bgn; // the others follow the edge as written
  // Earlier segments give way to the new begin. One wholly behind it shrinks to nothing at its own
  // begin, one partly covered is trimmed, and in a drag the untouched ones return to their
  // committed end, so that dragging back uncovers them again.
  for (int k = i - 1; k >= 0; --k) {
    Seg &Q = s[size_t(k)];
    const int64_t b = flag ? Q.bgn : Q.cb;
    const int64_t e2 = flag ? Q.end : Q.ce;
    const int64_t in = flag ? Q.in : Q.ci;
    if (n <= b)
      writeEnd(Q, b, in);
    else if (n < e2)
      writeEnd(Q, n, in + (n - b));
    else if (!flag)
      writeEnd(Q, e2, Q.co);
  }
}

void Track::overwriteOut(int i, double v, bool flag) {
  Seg &S = s[size_t(i)];
  int64_t n = frame(v);
  const int64_t b = flag ? S.bgn : S.cb;
  const int64_t e = flag ? S.end : S.ce;
  const int64_t o = flag ? S.out : S.co;
  n = std::max(n, b);
  if (!flag)
    n = std::min(n, mediaEndFrame(S));
  const int nx = nextIndex(i);
  bool adjoined = false;
  if (nx >= 0) {
    // Noted before the write, because afterwards the edges may meet or part. Only a transition
    // that adjoined before and still does has its cut corrected below.
    adjoined = S.end == s[size_t(nx)].bgn;
    if (transitionCutFrame(s[size_t(nx)]) >= 0)
      n = std::min(n, transitionCutFrame(s[size_t(nx)]));
  }
  // The current end, not the committed one: the cut has no committed copy, so it is corrected by
  // the movement of this step alone.
  const double before = time(S.end);
  writeEnd(S, n, o - e + n);
  n = S.end;
  for (int k = i + 1; k < int(s.size()); ++k) {
    Seg &Q = s[size_t(k)];
    const int64_t b2 = flag ? Q.bgn : Q.cb;
    const int64_t e2 = flag ? Q.end : Q.ce;
    const int64_t o2 = flag ? Q.out : Q.co;
    if (n >= e2)
      writeBgn(Q, e2, o2);
    else if (b2 < n)
      writeBgn(Q, n, o2 - (e2 - n));
    else if (!flag)
      writeBgn(Q, b2, Q.ci);
  }
  const int now = nextAdjoining(i);
  // The cut counts from the transition's begin, which has just moved. If the edge goes from 100 to
  // 104, a cut of 8 frames becomes 4 and stays at 108.
  if (adjoined && now >= 0 && s[size_t(now)].isTransition())
    adjustCutPoint(now, before - time(n));
}

// ---- ripple ----

void Track::rippleIn(int i, double v, bool check) {
  Seg &S = s[size_t(i)];
  int64_t n = frame(v);
  const int64_t b = S.cb, e = S.ce, o = S.co;
  // The begin before this step, since the earlier segments already carry the movement of previous
  // steps and need only the difference.
  const int64_t c = S.bgn;
  const int64_t f0 = s.front().cb;
  n = std::min(n, e);
  int64_t d = n - b;
  // The first segment may not go below frame 0. With f0 at 10 and b at 50, a wish for 30 gives d =
  // -20, is cut to -10, and the begin lands on 40.
  if (f0 + d < 0)
    d = -f0;
  n = b + d;
  if (check)
    n = std::max(n, mediaStartFrame(S));
  if (S.arc && !S.arcPoints.empty()) // the begin may not pass the first arc point
    n = std::min(n, arcPointFrame(S, 0));
  writeBgn(S, n, o - e + n);
  shift(0, i - 1, time(S.bgn - c));
}

void Track::rippleOut(int i, double v, bool check) {
  Seg &S = s[size_t(i)];
  int64_t n = frame(v);
  const int64_t b = S.cb, in = S.ci;
  const int64_t c = S.end;
  n = std::max(n, b);
  if (check)
    n = std::min(n, mediaEndFrame(S));
  // The end may not come before the last arc point. This clamp comes after the media limit and
  // wins if the two conflict.
  if (S.arc && !S.arcPoints.empty())
    n = std::max(n, arcPointFrame(S, -1));
  writeEnd(S, n, in - b + n);
  // The followers move by what the end really moved after all clamps, which keeps their distance
  // to it.
  shift(i + 1, int(s.size()) - 1, time(S.end - c));
}

// ---- roll ----

void Track::rollIn(int i, double v, bool check) {
  Seg &S = s[size_t(i)];
  int64_t n = frame(v);
  const int64_t c = S.end;
  const int64_t b = S.cb, in = S.ci;
  n = std::min(n, c);
  if (check) {
    n = std::max(n, mediaStartFrame(S));
    const int p = prevIndex(i);
    // Whether the neighbour touched is judged by committed edges, so it stays true throughout the
    // drag. A touching neighbour is stretched along, so its media and its cut limit the edge too.
    if (p >= 0 && s[size_t(p)].ce == b) {
      const Seg &P = s[size_t(p)];
      n = std::min(n, mediaEndFrame(P));
      const int64_t cut = transitionCutFrame(P);
      if (cut >= 0) {
        n = std::min(n, transitionMaxEnd(p));
        n = std::max(n, cut);
      }
    }
  }
  writeBgn(S, n, in - b + n);
  n = S.bgn;
  for (int k = i - 1; k >= 0; --k) {
    Seg &Q = s[size_t(k)];
    const int64_t b2 = Q.cb, e2 = Q.ce, i2 = Q.ci, o2 = Q.co;
    if (n <= b2)
      writeEnd(Q, b2, i2);
    else if (n < e2 || e2 == b)
      writeEnd(Q, n, i2 + (n - b2));
    else
      writeEnd(Q, e2, o2);
  }
}

void Track::rollOut(int i, double v, bool check) {
  Seg &S = s[size_t(i)];
  int64_t n = frame(v);
  const int64_t c = S.bgn;
  const int64_t e = S.ce, o = S.co;
  n = std::max(n, c);
  if (check) {
    n = std::min(n, mediaEndFrame(S));
    const int nx = nextIndex(i);
    if (nx >= 0 && s[size_t(nx)].cb == e) {
      const Seg &N = s[size_t(nx)];
      // A clip is held by the start of its media. A transition is held by what its next clip can
      // cover and then by its cut, which is applied last and so prevails.
      if (!N.isTransition()) {
        n = std::max(n, mediaStartFrame(N));
      } else if (transitionCutFrame(N) >= 0) {
        n = std::max(n, transitionMinBgn(nx));
        n = std::min(n, transitionCutFrame(N));
      }
    }
  }
  const double before = time(S.end);
  writeEnd(S, n, o - e + n);
  n = S.end;
  for (int k = i + 1; k < int(s.size()); ++k) {
    Seg &Q = s[size_t(k)];
    const int64_t b2 = Q.cb, e2 = Q.ce, i2 = Q.ci, o2 = Q.co;
    if (n >= e2)
      writeBgn(Q, e2, o2);
    else if (b2 < n || b2 == e)
      writeBgn(Q, n, o2 - (e2 - n));
    else
      writeBgn(Q, b2, i2);
  }
  const int now = nextAdjoining(i);
  if (now >= 0 && s[size_t(now)].isTransition())
    adjustCutPoint(now, before - time(n));
}

// ---- slide and slip ----

void Track::prepareToSlide(int i) {
  const Seg &S = s[size_t(i)];
  const int64_t sb = S.bgn, se = S.end;
  // The limits and neighbour positions are stored once at the start of the gesture. slide()
  // measures every step from them, so its steps do not add up.
  deltaMin = 0;
  deltaMax = kMax;
  segmentBgn = time(S.bgn);
  segmentEnd = time(S.end);
  const int p = prevIndex(i);
  if (p < 0) {
    deltaMin = -sb;
  } else {
    const Seg &P = s[size_t(p)];
    prevBgn = P.bgn;
    prevEnd = P.end;
    prevIn = P.in;
    if (prevEnd < sb) {
      // Across a gap the segment may go back only until it meets the previous one: prevEnd 40 and
      // begin 50 give -10.
      deltaMin = prevEnd - sb;
    } else {
      // A touching or overlapping neighbour gives way until nothing is left of it, and to the
      // right it stretches only as far as its media lasts.
      deltaMin = prevBgn - sb;
      deltaMax = sub(mediaEndFrame(P), prevEnd);
    }
  }
  const int nx = nextIndex(i);
  if (nx >= 0) {
    const Seg &N = s[size_t(nx)];
    nextBgn = N.bgn;
    nextEnd = N.end;
    nextOut = N.out;
    if (se < nextBgn) {
      deltaMax = std::min(deltaMax, nextBgn - se);
    } else {
      deltaMax = std::min(deltaMax, nextEnd - se);
      deltaMin = std::max(deltaMin, sub(mediaStartFrame(N), nextBgn));
    }
  }
}

void Track::slide(int i, double v) {
  const int64_t sb = frame(segmentBgn), se = frame(segmentEnd);
  int64_t d = frame(v - segmentBgn);
  d = std::max(d, deltaMin);
  // The upper limit is applied last and wins should the two cross.
  d = std::min(d, deltaMax);
  const int p = prevIndex(i);
  if (p >= 0 && sb <= prevEnd)
    writeEnd(s[size_t(p)], sb + d, prevIn + (sb + d) - prevBgn);
  const int nx = nextIndex(i);
  if (nx >= 0 && se >= nextBgn)
    writeBgn(s[size_t(nx)], se + d, nextOut - (nextEnd - (se + d)));
  Seg &S = s[size_t(i)];
  // Both edges move by the same d, and the source points of the sliding segment stay as they are.
  S.bgn = sb + d;
  S.end = se + d;
}

void Track::slip(int i, double v, bool check) {
  Seg &S = s[size_t(i)];
  const int64_t in = S.ci, o = S.co;
  int64_t d = frame(v - time(S.ci));
  if (check) {
    if (S.mediaEnd > S.mediaBgn) {
      // Both source points move together, so each end of the media bounds d: in 20 and media from
      // 5 allow no less than -15. For a source longer than its media the second clamp wins.
      // Without a media range only source frame 0 holds it back.
      d = std::max(d, frame(S.mediaBgn) - in);
      d = std::min(d, frame(S.mediaEnd) - o);
    } else {
      d = std::max(d, -in);
    }
  }
  S.in = in + d;
  S.out = o + d;
}

// ---- transitions ----

void Track::transitionRollIn(int i, double v) {
  int64_t n = frame(v);
  n = std::min(n, s[size_t(i)].end);
  if (transitionCutFrame(s[size_t(i)]) >= 0)
    n = std::min(n, transitionCutFrame(s[size_t(i)]));
  const int p = prevIndex(i);
  if (p >= 0) {
    const Seg &P = s[size_t(p)];
    const int64_t b1 = P.cb, e1 = P.ce, i1 = P.ci;
    const int64_t b = s[size_t(i)].cb;
    const bool touched = e1 == b;
    // A touching previous clip ends where the transition begins, so it is stretched or trimmed
    // along with it. Both neighbours must keep enough media for the whole overlap, hence the
    // limits from tail(P) and head(N).
    if (touched) {
      n = std::min(n, mediaEndFrame(P));
      n = std::max(n, b1);
      if (trimmable(P))
        n = std::min(n, frame(time(P.end) + tail(P)));
      const int nx = nextIndex(i);
      if (nx >= 0) {
        const Seg &N = s[size_t(nx)];
        if (trimmable(N) && N.cb == s[size_t(i)].end)
          n = std::max(n, frame(time(N.bgn) - head(N)));
      }
    } else if (e1 < b) {
      n = std::max(n, e1);
    }
    n = std::min(n, s[size_t(i)].end); // the transition's own edge first
    Seg &Pw = s[size_t(p)];
    if (n > b1) {
      if (touched || n < e1)
        writeEnd(Pw, n, i1 - b1 + n);
    } else {
      writeEnd(Pw, b1, i1);
    }
  }
  Seg &T = s[size_t(i)];
  const double before = time(T.bgn);
  writeBgn(T, n, T.in);
  // The begin moved, so the cut offset is corrected by the opposite amount to stay at the same
  // time on the track.
  adjustCutPoint(i, before - time(T.bgn));
}

void Track::transitionRollOut(int i, double v) {
  int64_t n = frame(v);
  n = std::max(n, s[size_t(i)].bgn);
  if (transitionCutFrame(s[size_t(i)]) >= 0)
    n = std::max(n, transitionCutFrame(s[size_t(i)]));
  const int nx = nextIndex(i);
  if (nx >= 0) {
    const Seg &N = s[size_t(nx)];
    const int64_t b2 = N.cb, e2 = N.ce, o2 = N.co;
    const int64_t e = s[size_t(i)].ce;
    const bool touched = e == b2;
    if (touched) {
      n = std::max(n, mediaStartFrame(N));
      n = std::min(n, e2);
      const int p = prevIndex(i);
      if (p >= 0) {
        const Seg &P = s[size_t(p)];
        if (trimmable(P) && P.ce == s[size_t(i)].bgn)
          n = std::min(n, frame(time(P.end) + tail(P)));
      }
      if (trimmable(N))
        n = std::max(n, frame(time(N.bgn) - head(N)));
    } else if (e < b2) {
      n = std::min(n, b2);
    }
    n = std::max(n, s[size_t(i)].bgn);
    Seg &Nw = s[size_t(nx)];
    if (n < e2) {
      if (touched || b2 < n)
        writeBgn(Nw, n, o2 - e2 + n);
    } else {
      writeBgn(Nw, e2, o2);
    }
  }
  Seg &T = s[size_t(i)];
  // The begin stays, and with it the cut that counts from it, so no correction is needed.
  writeEnd(T, n, T.out);
}

void Track::transitionEdit(int i, double v, bool drivenByIn) {
  const Seg &T = s[size_t(i)];
  const double b = time(T.bgn), e = time(T.end);
  // The other edge mirrors the dragged one: a transition over 100 to 120 with its begin dragged to
  // 95 gets its end at 125.
  const double newBgn = drivenByIn ? v : b - (v - e);
  const double newEnd = drivenByIn ? e - (v - b) : v;
  auto at = [&](double t) { return frame(t); };
  int64_t earliest = kMin, latest = kMax;
  const int p = prevIndex(i), nx = nextIndex(i);
  if (p >= 0 && trimmable(s[size_t(p)]))
    latest = at(time(s[size_t(p)].end) + tail(s[size_t(p)]));
  if (nx >= 0 && trimmable(s[size_t(nx)]))
    earliest = at(time(s[size_t(nx)].bgn) - head(s[size_t(nx)]));
  // If either edge would leave the media of a neighbour, the whole step is refused and the last
  // position stays, because clamping one edge would break the symmetry.
  if (at(newEnd) > latest || at(newBgn) < earliest)
    return;
  if (drivenByIn) {
    transitionRollIn(i, newBgn);
    transitionRollOut(i, newEnd);
  } else {
    transitionRollOut(i, newEnd);
    transitionRollIn(i, newBgn);
  }
}

void Track::editCut(int i, double v) {
  Seg &T = s[size_t(i)];
  // v is a time on the track, while the cut is kept as an offset from the begin, held within the
  // transition and not rounded to frames.
  double cut = v - time(T.bgn);
  cut = std::max(cut, 0.0);
  cut = std::min(cut, time(T.end) - time(T.bgn));
  T.cut = cut;
}

void Track::adjustCutPoint(int i, double delta) {
  // Adding the begin and taking it away again can change the last bits of the cut, and the tests
  // compare cuts exactly, so a zero delta must leave it untouched.
  if (delta == 0)
    return;
  const Seg &T = s[size_t(i)];
  editCut(i, T.cut + time(T.bgn) + delta);
}

// ---- dispatch ----

void Track::prepare(Op op, int i) {
  if (op == Op::Slide)
    prepareToSlide(i);
}

// check reaches only the ripples, the rolls and slip. The other gestures apply their limits
// regardless.
void Track::perform(Op op, int i, double v, bool check) {
  switch (op) {
  case Op::OverwriteIn: overwriteIn(i, v, false); break;
  case Op::OverwriteOut: overwriteOut(i, v, false); break;
  case Op::RippleIn: rippleIn(i, v, check); break;
  case Op::RippleOut: rippleOut(i, v, check); break;
  case Op::RollIn: rollIn(i, v, check); break;
  case Op::RollOut: rollOut(i, v, check); break;
  case Op::Slide: slide(i, v); break;
  case Op::Slip: slip(i, v, check); break;
  case Op::TransitionIn: transitionEdit(i, v, true); break;
  case Op::TransitionOut: transitionEdit(i, v, false); break;
  case Op::TransitionInSolo: transitionRollIn(i, v); break;
  case Op::TransitionOutSolo: transitionRollOut(i, v); break;
  case Op::TransitionCut: editCut(i, v); break;
  }
}

void Track::conclude(const Op *op, int i) {
  if (op && (*op == Op::OverwriteOut || *op == Op::OverwriteIn)) {
    const bool out = *op == Op::OverwriteOut;
    const int k = out ? nextIndex(i) : prevIndex(i);
    if (k >= 0) {
      const Seg &S = s[size_t(i)];
      const Seg &X = s[size_t(k)];
      // A transition left behind a gap has lost one neighbour and goes, unless its type needs only
      // the neighbour on its far side: type 2 after an out edge, type 3 before an in edge. This
      // has to run before empty segments are dropped, while i still fits the list.
      const bool apart = out ? X.bgn > S.end : S.bgn > X.end;
      if (X.isTransition() && apart && X.type != (out ? 2 : 3))
        removeSegment(k, false);
    }
  }
  std::vector<Seg> kept;
  for (const Seg &x : s)
    if (x.end > x.bgn)
      kept.push_back(x);
  if (kept.size() != s.size()) {
    s = kept;
    sortStable();
  }
  // From here on the next gesture measures from these values.
  for (Seg &x : s) {
    x.cb = x.bgn;
    x.ce = x.end;
    x.ci = x.in;
    x.co = x.out;
  }
}

// ---- palette ----

void Track::paletteRippleIn(int i, double v) {
  Seg &S = s[size_t(i)];
  // Only the segment's own end holds the target back; media, arc points and frame 0 are not
  // considered.
  const int64_t target = std::min(frame(v), S.ce);
  const int64_t before = S.bgn;
  S.bgn = target;
  S.in = S.co - (S.ce - target);
  shift(0, i - 1, time(target - before));
}

void Track::paletteRippleOut(int i, double v) {
  Seg &S = s[size_t(i)];
  const int64_t target = std::max(frame(v), S.cb);
  const int64_t before = S.end;
  S.end = target;
  S.out = S.ci + (target - S.cb);
  shift(i + 1, int(s.size()) - 1, time(target - before));
}

void Track::paletteSlip(int i, double offset) {
  Seg &S = s[size_t(i)];
  // Counted from the committed source, so giving the same offset twice moves it once.
  S.in = S.ci + frame(offset);
  S.out = S.co + frame(offset);
}

// ---- structural edits ----

void Track::sortStable() {
  // Segments with the same begin keep their order, which an empty segment beside its neighbour
  // depends on.
  std::stable_sort(s.begin(), s.end(), [](const Seg &a, const Seg &b) { return a.bgn < b.bgn; });
}

int Track::segmentAtTime(double t) const {
  for (size_t k = 0; k < s.size(); ++k) {
    // On a shared edge the earlier segment is taken: with 0 to 50 and 50 to 100, frame 50 gives
    // the first. The early exit for a gap relies on the list being sorted.
    if (time(s[k].end) < t)
      continue;
    if (time(s[k].bgn) > t)
      return -1;
    return int(k);
  }
  return -1;
}

void Track::place(int i, double bgn, double end) {
  Seg &x = s[size_t(i)];
  const int64_t b = frame(bgn), e = frame(end);
  x.bgn = b;
  x.end = e;
  const int64_t in = frame(time(x.in));
  x.in = in;
  x.out = in + (e - b);
  // Sorting can move the segment, so i is stale after this call and callers look it up again by
  // id.
  sortStable();
}

void Track::insertSegments(std::vector<Seg> a, double t) {
  // the transitions that miss a neighbour, each moved to where its
  // neighbours meet once the rest is laid out
  std::vector<std::pair<int, double>> partial; // type, cut time
  std::vector<bool> isPartial(a.size(), false);
  double x = t;
  for (size_t k = 0; k < a.size(); ++k) {
    const Seg &E = a[k];
    const double duration = time(E.end) - time(E.bgn);
    if (!E.isTransition()) {
      x = x + duration;
      continue;
    }
    const bool q = k > 0 && a[k - 1].end == E.bgn;
    const bool n = k + 1 < a.size() && E.end == a[k + 1].bgn;
    bool incomplete = false;
    // Types 0 and 1 blend two neighbours, type 2 needs only the next one and type 3 only the
    // previous one. An incomplete transition takes up no time, so x stays where its neighbours
    // will meet.
    if (E.type == 0 || E.type == 1)
      incomplete = !(q && n);
    else if (E.type == 2)
      incomplete = !n;
    else if (E.type == 3)
      incomplete = !q;
    if (incomplete) {
      isPartial[k] = true;
      partial.push_back({E.type, x});
    } else {
      x = x + duration;
    }
  }
  int64_t f = frame(t);
  // The rest is laid end to end from t, which closes gaps: segments over 10 to 30 and 40 to 50
  // inserted at 100 come to lie at 100 to 120 and 120 to 130.
  for (size_t k = 0; k < a.size(); ++k) {
    if (isPartial[k])
      continue;
    Seg S = a[k];
    const int64_t n = frame(time(S.end) - time(S.bgn));
    S.bgn = f;
    f = f + n;
    S.end = f;
    s.push_back(S);
  }
  sortStable();
  for (const auto &[k, c] : partial) {
    int F = -1, S = -1;
    cutPair(c, F, S);
    if (F < 0 && S < 0)
      continue;
    // What meets at the cut decides the type: only an ending segment gives 3, only a beginning one
    // gives 2, and with both a one-sided type becomes 1.
    int type = k;
    if (F >= 0 && S < 0)
      type = 3;
    else if (F < 0)
      type = 2;
    else if (type == 2 || type == 3)
      type = 1;
    insertTransition(type, c);
  }
}

void Track::cutPair(double c, int &f, int &sc) const {
  f = sc = -1;
  // Times are compared exactly, so c has to be the time of a frame edge. If several segments
  // match, the last one counts.
  for (size_t k = 0; k < s.size(); ++k) {
    if (time(s[k].end) < c)
      continue;
    if (time(s[k].end) == c)
      f = int(k);
    if (time(s[k].bgn) == c)
      sc = int(k);
    if (time(s[k].bgn) > c)
      break;
  }
}

void Track::insertTransition(int type, double t) {
  const double h = halfTransition;
  int f, sc;
  cutPair(t, f, sc);
  const int fId = f >= 0 ? s[size_t(f)].id : -1;
  const int sId = sc >= 0 ? s[size_t(sc)].id : -1;
  if (type == 0 || type == 1) {
    // Each side needs h of media beyond the cut. A clip with 4 frames of tail and h of 10 is 6
    // short, so it is shortened by 6 and the cut moves back with it.
    double shortOut = 0, shortIn = 0;
    if (f >= 0 && trimmable(s[size_t(f)]))
      shortOut = h - tail(s[size_t(f)]);
    if (sc >= 0 && trimmable(s[size_t(sc)]))
      shortIn = h - head(s[size_t(sc)]);
    if (shortOut > 0) {
      rippleOut(f, time(s[size_t(f)].end) - shortOut, true);
      t = t - shortOut;
    }
    if (shortIn > 0) {
      const int k = indexOfId(sId);
      const int64_t headBefore = s[size_t(k)].bgn;
      rippleIn(k, time(s[size_t(k)].bgn) + shortIn, true);
      // What precedes the cut keeps its place: S and what follows move back.
      shift(0, int(s.size()) - 1, time(headBefore - s[size_t(k)].bgn));
    }
  }
  // Type 2 starts at the cut and type 3 ends there, so both are half as long as the others, which
  // reach h to either side.
  const double b = type == 2 ? t : t - h;
  const double e = type == 3 ? t : t + h;
  Seg T;
  T.id = nextId++;
  T.type = type;
  T.cut = t - b;
  if (fId >= 0)
    overwriteOut(indexOfId(fId), b, true);
  if (sId >= 0)
    overwriteIn(indexOfId(sId), e, true);
  T.bgn = 0;
  T.end = frame(e - b);
  T.in = 0;
  T.out = T.end;
  s.push_back(T);
  place(int(s.size()) - 1, b, e);
}

void Track::deleteTransition(int i, bool adjustPrev, bool adjustNext) {
  const Seg &T = s[size_t(i)];
  const int id = T.id;
  // Taken before the neighbours move, because overwriteOut() also shifts the transition's begin
  // and its cut. With 90 to 110 and a cut of 10 frames both neighbours meet at 100. The transition
  // stays in the list for the caller to erase.
  const double c = time(T.bgn) + T.cut;
  const int p = prevAdjoining(i);
  if (adjustPrev && p >= 0)
    overwriteOut(p, c, true);
  const int n = nextAdjoining(indexOfId(id));
  if (adjustNext && n >= 0)
    overwriteIn(n, c, true);
}

void Track::deleteSegment(int i) {
  s.erase(s.begin() + i);
  sortStable(); // the list is installed sorted
}

void Track::removeSegment(int i, bool ripple) {
  const int id = s[size_t(i)].id;
  std::vector<int> gone{id};
  if (s[size_t(i)].isTransition()) {
    deleteTransition(i, true, true);
    ripple = false;
  } else {
    const int p = prevAdjoining(i), n = nextAdjoining(i);
    const int pId = p >= 0 ? s[size_t(p)].id : -1;
    const int nId = n >= 0 ? s[size_t(n)].id : -1;
    // A transition cannot outlive the clip it blends, so it goes as well and its other neighbour
    // is extended to the cut. That already fills part of the space, so nothing ripples.
    if (p >= 0 && s[size_t(p)].isTransition()) {
      deleteTransition(p, true, false);
      gone.push_back(pId);
      ripple = false;
    }
    if (nId >= 0) {
      const int k = indexOfId(nId);
      if (s[size_t(k)].isTransition()) {
        deleteTransition(k, false, true);
        gone.push_back(nId);
        ripple = false;
      }
    }
  }
  const int k = indexOfId(id);
  if (ripple) {
    const Seg &S = s[size_t(k)];
    // The shift includes the segment itself, which does no harm as it is erased just below.
    shift(k, int(s.size()) - 1, -(time(S.end) - time(S.bgn)));
  }
  std::vector<Seg> kept;
  for (const Seg &x : s)
    if (std::find(gone.begin(), gone.end(), x.id) == gone.end())
      kept.push_back(x);
  s = kept;
  sortStable();
}

int Track::indexOfId(int id) const {
  for (size_t k = 0; k < s.size(); ++k)
    if (s[k].id == id)
      return int(k);
  return -1;
}

int Track::insertCut(double t) {
  const int i = segmentAtTime(t);
  if (i < 0 || s[size_t(i)].isTransition() || s[size_t(i)].arcShown)
    return -1;
  const int id = s[size_t(i)].id;
  Seg second = s[size_t(i)];
  second.id = nextId++;
  second.cb = second.ce = second.ci = second.co = 0;
  // Read before place() shortens the first half.
  const double E = time(s[size_t(i)].end);
  place(i, time(s[size_t(i)].bgn), t);
  // The source runs on without a break: 0 to 100 from source 20, cut at 40, gives a first half
  // ending at source 60 and a second over 60 to 120. The new half has no committed values until
  // conclude().
  second.in = s[size_t(indexOfId(id))].out;
  s.push_back(second);
  place(int(s.size()) - 1, t, E);
  return indexOfId(second.id);
}

void Track::deleteRange(double b, double e) {
  // Snapping both ends to the grid lets the exact comparisons with segment edges below succeed.
  b = time(frame(b));
  e = time(frame(e));
  auto cutAt = [&](double t, bool wantFirst) {
    const int i = segmentAtTime(t);
    const int before = i >= 0 ? s[size_t(i)].id : -1;
    const int made = insertCut(t);
    // Gives the id of the segment found at t, or of the new second half when that is wanted and a
    // cut was made. Ids stay valid through the second cut, where indices would not.
    if (wantFirst || made < 0)
      return before;
    return s[size_t(made)].id;
  };
  const int first = cutAt(b, true);
  // An empty range removes nothing, but the cut at b has been made and stays.
  if (b == e)
    return;
  const int second = cutAt(e, false);
  std::vector<int> gone;
  for (const Seg &x : s)
    if (time(x.bgn) >= b && time(x.end) <= e)
      gone.push_back(x.id);
  // Transitions cannot be cut, so one lying across either end is removed whole even if it reaches
  // outside the range. Nothing moves up to fill the space.
  for (int id : {first, second}) {
    const int k = id >= 0 ? indexOfId(id) : -1;
    if (k >= 0 && s[size_t(k)].isTransition())
      gone.push_back(id);
  }
  std::vector<Seg> kept;
  for (const Seg &x : s)
    if (std::find(gone.begin(), gone.end(), x.id) == gone.end())
      kept.push_back(x);
  s = kept;
  sortStable();
}

std::string describe(const Track &t) {
  std::ostringstream out;
  // Each line shows the current values, the committed ones, the media range and the type with its
  // cut, all positions in frames.
  for (const Seg &x : t.s)
    out << "  " << x.bgn << " " << x.end << " " << x.in << " " << x.out << " | " << x.cb << " " << x.ce << " " << x.ci
        << " " << x.co << " | " << x.mediaBgn * t.R << " " << x.mediaEnd * t.R << (x.canExtend ? " ext" : "")
        << " | " << x.type << " " << x.cut * t.R << "\n";
  return out.str();
}

} // namespace refmodel
