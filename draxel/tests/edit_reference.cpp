/*
 * Edits one track of segments on whole frames: trims, slides, slips, transitions, cuts and
 * removals. The segments lie in s with live values (bgn, end, in, out) and copies of them (cb, ce,
 * ci, co) that conclude sets. Rolls, and overwrites without flag, work from the copies, so a drag
 * can call them again with a new time and get covered neighbours back. Segments squeezed to
 * nothing can stay in s until conclude drops them, so conclude must run once the segments are
 * filled in and again when an edit is over.
 */
#include "edit_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace editref {

namespace {
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Saturates: the 128-bit sum cannot overflow, and kMax, which also means "no limit", stays kMax
// when 5 is added.
int64_t add(int64_t a, int64_t b) {
  __int128 r = __int128(a) + b;
  return r > kMax ? kMax : r < kMin ? kMin : int64_t(r);
}
int64_t sub(int64_t a, int64_t b) {
  __int128 r = __int128(a) - b;
  return r > kMax ? kMax : r < kMin ? kMin : int64_t(r);
}
} // namespace

// A rate that is zero, negative or not finite falls back to 29.97 frames a second.
Track::Track(double rate) : R(std::isfinite(rate) && rate > 0 ? rate : 30000.0 / 1001.0) {}

int64_t Track::frame(double t) const { return std::llrint(t * R); }

int Track::indexOfId(int id) const {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].id == id)
      return int(i);
  return -1;
}

// The earliest frame the begin can be pulled to. ce - co is where source frame 0 falls on the
// track: with ce 100, co 80 and media from frame 10 the limit is 20 + 10 = 30, and without a media
// range it is 20.
int64_t Track::mediaStart(const Seg &x) const {
  if (x.mediaEnd > x.mediaBgn)
    return add(sub(x.ce, x.co), frame(x.mediaBgn));
  return sub(x.ce, x.co);
}

int64_t Track::mediaEndF(const Seg &x) const {
  if (x.canExtend || x.mediaEnd <= x.mediaBgn)
    return kMax;
  return add(sub(x.cb, x.ci), frame(x.mediaEnd));
}

// The cut is kept in seconds from the live begin. -1 means there is no cut to respect, so callers
// test for >= 0.
int64_t Track::cutFrame(const Seg &x) const {
  if (x.type < 0 || x.type == 2 || x.type == 3)
    return -1;
  return frame(time(x.bgn) + x.cut);
}

int64_t Track::minBgn(int i) const {
  if (s[i].type < 0 || i + 1 >= int(s.size()) || s[i + 1].bgn != s[i].end)
    return kMin;
  const Seg &n = s[i + 1];
  return frame(time(n.bgn) - head(n));
}

int64_t Track::maxEnd(int i) const {
  if (s[i].type < 0 || i == 0 || s[i - 1].end != s[i].bgn)
    return kMax;
  const Seg &p = s[i - 1];
  return frame(time(p.end) + tail(p));
}

// An edge never passes the other edge of its segment; the source point
// moves along by the same frames.
void Track::setBgn(Seg &x, int64_t f, int64_t in) {
  // With end 50, a begin of 60 and in 40 become 50 and 30. in is shifted first, as the overshoot
  // is lost once f is clamped.
  if (f > x.end) {
    in = sub(in, sub(f, x.end));
    f = x.end;
  }
  x.bgn = f;
  x.in = in;
}

void Track::setEnd(Seg &x, int64_t f, int64_t out) {
  if (f < x.bgn) {
    out = add(out, sub(x.bgn, f));
    f = x.bgn;
  }
  x.end = f;
  x.out = out;
}

void Track::editCut(int i, double v) {
  Seg &t = s[i];
  const double duration = time(t.end) - time(t.bgn);
  double c = v - time(t.bgn);
  c = c < 0 ? 0 : c;
  c = c > duration ? duration : c;
  t.cut = c;
}

// Called after a begin has moved, with old begin minus new begin, so the cut keeps its place on
// the track: begin 2 s to 2.2 s with cut 0.5 gives delta -0.2 and cut 0.3, still at 2.5 s.
void Track::adjustCut(int i, double delta) {
  if (delta == 0)
    return;
  editCut(i, s[i].cut + time(s[i].bgn) + delta);
}

// Moves the begin and trims what lies before it, without shifting other segments. With flag the
// live values are the base and media limits are ignored; without it the copies are, so repeated
// calls in a drag do not build on each other.
void Track::overwriteIn(int i, double v, bool flag) {
  Seg &x = s[i];
  const int64_t e = flag ? x.end : x.ce;
  const int64_t o = flag ? x.out : x.co;
  int64_t n = frame(v);
  n = std::min(n, e);
  if (!flag)
    n = std::max(n, mediaStart(x));
  if (i > 0 && cutFrame(s[i - 1]) >= 0)
    n = std::max(n, cutFrame(s[i - 1]));
  n = std::min(n, x.end);
  setBgn(x, n, add(sub(o, e), n));
  // A segment wholly covered collapses to length 0 at its begin and one partly covered ends at n.
  // When working from the copies, one no longer reached gets its old end back.
  for (int k = i - 1; k >= 0; --k) {
    Seg &q = s[k];
    const int64_t b = flag ? q.bgn : q.cb, e2 = flag ? q.end : q.ce, qi = flag ? q.in : q.ci, o2 = q.co;
    if (n <= b)
      setEnd(q, b, qi);
    else if (n < e2)
      setEnd(q, n, qi + (n - b));
    else if (!flag)
      setEnd(q, e2, o2);
  }
}

void Track::overwriteOut(int i, double v, bool flag) {
  Seg &x = s[i];
  const int64_t b = flag ? x.bgn : x.cb, e = flag ? x.end : x.ce, o = flag ? x.out : x.co;
  int64_t n = std::max(frame(v), b);
  if (!flag)
    n = std::min(n, mediaEndF(x));
  // Noted before the end moves, because trimming can change the contact.
  bool adjoined = false;
  if (i + 1 < int(s.size())) {
    adjoined = x.end == s[i + 1].bgn;
    if (cutFrame(s[i + 1]) >= 0)
      n = std::min(n, cutFrame(s[i + 1]));
  }
  n = std::max(n, x.bgn);
  const double before = time(x.end);
  setEnd(x, n, add(sub(o, e), n));
  for (int k = i + 1; k < int(s.size()); ++k) {
    Seg &q = s[k];
    const int64_t b2 = flag ? q.bgn : q.cb, e2 = flag ? q.end : q.ce, o2 = flag ? q.out : q.co, qi = q.ci;
    if (n >= e2)
      setBgn(q, e2, o2);
    else if (b2 < n)
      setBgn(q, n, o2 - (e2 - n));
    else if (!flag)
      setBgn(q, b2, qi);
  }
  // The following transition's begin moved with this end, so its cut distance is corrected to keep
  // the cut where it was.
  if (adjoined && i + 1 < int(s.size()) && s[i + 1].bgn == x.end && s[i + 1].type >= 0)
    adjustCut(i + 1, before - time(n));
}

void Track::rippleIn(int i, double v, bool check) {
  Seg &x = s[i];
  // The live begin, not the copy: earlier segments are shifted from where they stand now, so a
  // drag from 100 to 110 and then 105 moves them by 10 and then -5.
  const int64_t c = x.bgn;
  const int64_t f0 = s.front().cb;
  int64_t n = std::min(frame(v), x.ce);
  int64_t d = n - x.cb;
  // Keeps the first segment from starting before frame 0: at f0 = 10 a move of -25 becomes -10.
  if (f0 + d < 0)
    d = -f0;
  n = x.cb + d;
  if (check)
    n = std::max(n, mediaStart(x));
  n = std::min(n, x.end);
  setBgn(x, n, add(sub(x.co, x.ce), n));
  for (int k = 0; k < i; ++k) {
    s[k].bgn += n - c;
    s[k].end += n - c;
  }
}

void Track::rippleOut(int i, double v, bool check) {
  Seg &x = s[i];
  const int64_t c = x.end;
  int64_t n = std::max(frame(v), x.cb);
  if (check)
    n = std::min(n, mediaEndF(x));
  n = std::max(n, x.bgn);
  setEnd(x, n, add(sub(x.ci, x.cb), n));
  for (int k = i + 1; k < int(s.size()); ++k) {
    s[k].bgn += n - c;
    s[k].end += n - c;
  }
}

// Moves a shared edge: what the segment gains its neighbour gives up, and the rest of the track
// keeps its place.
void Track::rollIn(int i, double v, bool check) {
  Seg &x = s[i];
  int64_t n = std::min(frame(v), x.end);
  if (check) {
    n = std::max(n, mediaStart(x));
    if (i > 0 && s[i - 1].ce == x.cb) {
      n = std::min(n, mediaEndF(s[i - 1]));
      if (cutFrame(s[i - 1]) >= 0) {
        n = std::min(n, maxEnd(i - 1));
        n = std::max(n, cutFrame(s[i - 1]));
      }
    }
  }
  n = std::min(n, x.end);
  setBgn(x, n, add(sub(x.ci, x.cb), n));
  // A neighbour that touched at conclude follows the edge both ways; one across a gap is trimmed
  // while it is covered and otherwise gets its old end back.
  for (int k = i - 1; k >= 0; --k) {
    Seg &q = s[k];
    if (n <= q.cb)
      setEnd(q, q.cb, q.ci);
    else if (n < q.ce)
      setEnd(q, n, q.ci + (n - q.cb));
    else if (q.ce == x.cb)
      setEnd(q, n, q.ci + (n - q.cb));
    else
      setEnd(q, q.ce, q.co);
  }
}

void Track::rollOut(int i, double v, bool check) {
  Seg &x = s[i];
  int64_t n = std::max(frame(v), x.bgn);
  if (check) {
    n = std::min(n, mediaEndF(x));
    if (i + 1 < int(s.size()) && s[i + 1].cb == x.ce) {
      const Seg &nx = s[i + 1];
      if (nx.type < 0) {
        n = std::max(n, mediaStart(nx));
      } else if (cutFrame(nx) >= 0) {
        n = std::max(n, minBgn(i + 1));
        n = std::min(n, cutFrame(nx));
      }
    }
  }
  n = std::max(n, x.bgn);
  const double before = time(x.end);
  setEnd(x, n, add(sub(x.co, x.ce), n));
  for (int k = i + 1; k < int(s.size()); ++k) {
    Seg &q = s[k];
    if (n >= q.ce)
      setBgn(q, q.ce, q.co);
    else if (q.cb < n)
      setBgn(q, n, q.co - (q.ce - n));
    else if (q.cb == x.ce)
      setBgn(q, n, q.co - (q.ce - n));
    else
      setBgn(q, q.cb, q.ci);
  }
  if (i + 1 < int(s.size()) && s[i + 1].bgn == x.end && s[i + 1].type >= 0)
    adjustCut(i + 1, before - time(n));
}

// Works out how far segment i may move and remembers its neighbours for slide, so it must run
// before a new slide begins. With the segment at 50-80, touching neighbours at 0-50 and 80-120 and
// media to spare, the range is -50 to 40.
void Track::prepareToSlide(int i) {
  const Seg &x = s[i];
  const int64_t sb = x.bgn, se = x.end;
  deltaMin = 0;
  deltaMax = kMax;
  segment_bgn = time(x.bgn);
  segment_end = time(x.end);
  if (i == 0) {
    deltaMin = -sb;
  } else {
    const Seg &p = s[i - 1];
    prev_bgn = p.bgn;
    prev_end = p.end;
    prev_in = p.in;
    if (prev_end < sb) {
      deltaMin = prev_end - sb;
    } else {
      deltaMin = prev_bgn - sb;
      deltaMax = sub(mediaEndF(p), prev_end);
    }
  }
  if (i + 1 < int(s.size())) {
    const Seg &n = s[i + 1];
    next_bgn = n.bgn;
    next_end = n.end;
    next_out = n.out;
    if (se < next_bgn) {
      deltaMax = std::min(deltaMax, next_bgn - se);
    } else {
      deltaMax = std::min(deltaMax, next_end - se);
      deltaMin = std::max(deltaMin, sub(mediaStart(n), next_bgn));
    }
  }
}

// The distance is taken from the remembered begin, so repeated calls do not add up. The segment
// keeps its source; touching neighbours give or take the frames: a previous one at 0-50 with in 10
// gets end 55 and out 65 for a move of 5.
void Track::slide(int i, double v) {
  const int64_t sb = frame(segment_bgn), se = frame(segment_end);
  int64_t d = frame(v - segment_bgn);
  d = std::max(d, deltaMin);
  d = std::min(d, deltaMax);
  if (i > 0 && sb <= prev_end)
    setEnd(s[i - 1], sb + d, prev_in + (sb + d) - prev_bgn);
  if (i + 1 < int(s.size()) && se >= next_bgn)
    setBgn(s[i + 1], se + d, next_out - (next_end - (se + d)));
  s[i].bgn = sb + d;
  s[i].end = se + d;
}

// v is the source time wanted for the in point, and the place on the track stays. With ci 20, co
// 60 and media ending at frame 100 the move is at most 40.
void Track::slip(int i, double v, bool check) {
  Seg &x = s[i];
  int64_t d = frame(v - time(x.ci));
  if (check) {
    if (x.mediaEnd > x.mediaBgn) {
      d = std::max(d, frame(x.mediaBgn) - x.ci);
      d = std::min(d, frame(x.mediaEnd) - x.co);
    } else {
      d = std::max(d, -x.ci);
    }
  }
  x.in = x.ci + d;
  x.out = x.co + d;
}

void Track::transitionRollIn(int i, double v) {
  Seg &t = s[i];
  int64_t n = std::min(frame(v), t.end);
  if (cutFrame(t) >= 0)
    n = std::min(n, cutFrame(t));
  if (i > 0) {
    const Seg &p = s[i - 1];
    if (p.ce == t.cb) {
      n = std::min(n, mediaEndF(p));
      n = std::max(n, p.cb);
      if (trimmable(p))
        n = std::min(n, frame(time(p.end) + tail(p)));
      // The segment after the transition limits the begin as well, by how far its head reaches
      // back.
      if (i + 1 < int(s.size()) && trimmable(s[i + 1]) && s[i + 1].cb == t.end)
        n = std::max(n, frame(time(s[i + 1].bgn) - head(s[i + 1])));
    } else if (p.ce < t.cb) {
      n = std::max(n, p.ce);
    }
  }
  n = std::min(n, t.end);
  if (i > 0) {
    Seg &p = s[i - 1];
    if (n > p.cb) {
      if (p.ce == t.cb || n < p.ce)
        setEnd(p, n, p.ci - p.cb + n);
    } else {
      setEnd(p, p.cb, p.ci);
    }
  }
  const double before = time(t.bgn);
  t.bgn = n;
  adjustCut(i, before - time(n));
}

void Track::transitionRollOut(int i, double v) {
  Seg &t = s[i];
  int64_t n = std::max(frame(v), t.bgn);
  if (cutFrame(t) >= 0)
    n = std::max(n, cutFrame(t));
  if (i + 1 < int(s.size())) {
    const Seg &nx = s[i + 1];
    if (t.ce == nx.cb) {
      n = std::max(n, mediaStart(nx));
      n = std::min(n, nx.ce);
      if (i > 0 && trimmable(s[i - 1]) && s[i - 1].ce == t.bgn)
        n = std::min(n, frame(time(s[i - 1].end) + tail(s[i - 1])));
      if (trimmable(nx))
        n = std::max(n, frame(time(nx.bgn) - head(nx)));
    } else if (t.ce < nx.cb) {
      n = std::min(n, nx.cb);
    }
  }
  n = std::max(n, t.bgn);
  if (i + 1 < int(s.size())) {
    Seg &nx = s[i + 1];
    if (n < nx.ce) {
      if (t.ce == nx.cb || nx.cb < n)
        setBgn(nx, n, nx.co - nx.ce + n);
    } else {
      setBgn(nx, nx.ce, nx.co);
    }
  }
  // No cut correction is needed here, as the cut is counted from the begin, which stays.
  t.end = n;
}

void Track::sortByBgn() {
  std::stable_sort(s.begin(), s.end(), [](const Seg &a, const Seg &b) { return a.bgn < b.bgn; });
}

void Track::insertCut(double t) {
  // The first segment with bgn <= t <= end.
  int at = -1;
  for (size_t k = 0; k < s.size(); ++k)
    if (time(s[k].bgn) <= t && t <= time(s[k].end)) {
      at = int(k);
      break;
    }
  if (at < 0 || s[at].type >= 0)
    return;
  Seg &x = s[at];
  const int64_t e = x.end;
  const int64_t f = frame(t);
  x.end = f;
  // Splitting 100-200 with in 20 at frame 150 gives 100-150 with out 70 and 150-200 with in 70 and
  // out 120.
  x.out = x.in + (f - x.bgn);
  Seg second;
  second.id = nextId++;
  second.bgn = f;
  second.end = frame(time(e));
  second.in = frame(time(x.out));
  second.out = second.in + (second.end - second.bgn);
  second.mediaBgn = x.mediaBgn; // the same asset
  second.mediaEnd = x.mediaEnd;
  second.canExtend = x.canExtend;
  // push_back may move the storage and leave x dangling, so everything needed was read from it
  // before.
  s.push_back(second);
  sortByBgn();
}

// Brings the chosen neighbours to the cut but leaves the transition in s for the caller to erase:
// at 40-60 with the cut at 50, both meet at 50.
void Track::deleteTransition(int i, bool adjustPrev, bool adjustNext) {
  const Seg t = s[i];
  const double c = t.type >= 0 ? time(t.bgn) + t.cut : time(t.bgn) + (time(t.end) - time(t.bgn)) * 0.5;
  if (adjustPrev && i > 0 && s[i - 1].end == t.bgn)
    overwriteOut(i - 1, c, true);
  if (adjustNext && i + 1 < int(s.size()) && s[i].end == s[i + 1].bgn)
    overwriteIn(i + 1, c, true);
}

// Gathers ids and erases at the end, so indexes hold in between. Touching transitions go with a
// plain segment, and their far neighbours are brought to the cut. Once a transition is involved,
// ripple is turned off.
void Track::removeSegment(int i, bool ripple) {
  std::vector<int> gone;
  const int id = s[i].id;
  if (s[i].type >= 0) {
    deleteTransition(i, true, true);
    ripple = false;
  } else {
    const bool prevT = i > 0 && s[i - 1].end == s[i].bgn && s[i - 1].type >= 0;
    const bool nextT = i + 1 < int(s.size()) && s[i].end == s[i + 1].bgn && s[i + 1].type >= 0;
    const int prevId = prevT ? s[i - 1].id : -1, nextId_ = nextT ? s[i + 1].id : -1;
    if (prevT) {
      deleteTransition(i - 1, true, false);
      gone.push_back(prevId);
      ripple = false;
    }
    if (nextT) {
      deleteTransition(indexOfId(nextId_), false, true);
      gone.push_back(nextId_);
      ripple = false;
    }
  }
  gone.push_back(id);
  if (ripple) {
    const int at = indexOfId(id);
    const int64_t length = s[at].end - s[at].bgn;
    for (int k = at; k < int(s.size()); ++k) {
      s[k].bgn -= length;
      s[k].end -= length;
    }
  }
  s.erase(std::remove_if(s.begin(), s.end(),
                         [&](const Seg &x) { return std::find(gone.begin(), gone.end(), x.id) != gone.end(); }),
          s.end());
  sortByBgn();
}

void Track::insertTransition(int type, double t, double h) {
  auto find = [&](int &f, int &n) {
    f = n = -1;
    for (size_t k = 0; k < s.size(); ++k) {
      if (time(s[k].end) < t)
        continue;
      if (time(s[k].end) == t)
        f = int(k);
      if (time(s[k].bgn) == t)
        n = int(k);
      if (time(s[k].bgn) > t)
        break;
    }
  };
  int fi, si;
  find(fi, si);
  const int fid = fi >= 0 ? s[fi].id : -1, sid = si >= 0 ? s[si].id : -1;
  if (type == 0 || type == 1) {
    // Types 0 and 1 need h seconds of spare source on both sides. With h 1 and a tail of 0.4 the
    // segment ending at t is rippled 0.6 shorter, which moves t back by 0.6; a short head moves it
    // forward.
    const double shortOut = fi >= 0 && trimmable(s[fi]) ? h - tail(s[fi]) : 0;
    const double shortIn = si >= 0 && trimmable(s[si]) ? h - head(s[si]) : 0;
    if (shortOut > 0) {
      rippleOut(fi, time(s[fi].end) - shortOut, true);
      t -= shortOut;
    }
    if (shortIn > 0) {
      const int k = indexOfId(sid);
      rippleIn(k, time(s[k].bgn) + shortIn, true);
      t += shortIn;
      if (shortOut > 0) // the in point follows the out point and the length
        s[k].in = s[k].out - (s[k].end - s[k].bgn);
    }
  }
  double b = t - h, e = t + h;
  // Type 2 starts at t and type 3 ends there: for t 10 and h 0.5 that is 10 to 10.5 and 9.5 to 10,
  // against 9.5 to 10.5 otherwise.
  if (type == 2)
    b = t;
  if (type == 3)
    e = t;
  // Passes flag = true, since the ripples above have changed the live values but not the copies.
  if (fid >= 0)
    overwriteOut(indexOfId(fid), b, true);
  if (sid >= 0)
    overwriteIn(indexOfId(sid), e, true);
  Seg x;
  x.id = nextId++;
  x.type = type;
  x.cut = t - b;
  x.bgn = frame(b);
  x.end = frame(e);
  x.in = 0;
  x.out = x.end - x.bgn;
  s.push_back(x);
  sortByBgn();
}

void Track::deleteRange(double b, double e) {
  b = time(frame(b));
  e = time(frame(e));
  auto cutAt = [&](double t) -> int { // the id of a transition found at t, else -1
    for (size_t k = 0; k < s.size(); ++k)
      if (time(s[k].bgn) <= t && t <= time(s[k].end))
        return s[k].type >= 0 ? s[k].id : -1;
    return -1;
  };
  // insertCut does not split a transition, so one found at either edge is noted and removed whole.
  const int tb = cutAt(b);
  insertCut(b);
  if (b == e)
    return;
  // The second half at e, when it is a transition, is the segment found there.
  const int te = cutAt(e);
  insertCut(e);
  std::vector<int> gone;
  // A clip from 0 to 10 s with the range 3 to 6 is now 0-3, 3-6 and 6-10, and the middle part
  // goes. Later segments do not move, so a gap remains.
  for (const Seg &x : s)
    if (time(x.bgn) >= b && time(x.end) <= e)
      gone.push_back(x.id);
  for (int id : {tb, te})
    if (id >= 0)
      gone.push_back(id);
  s.erase(std::remove_if(s.begin(), s.end(),
                         [&](const Seg &x) { return std::find(gone.begin(), gone.end(), x.id) != gone.end(); }),
          s.end());
}

void Track::conclude() {
  s.erase(std::remove_if(s.begin(), s.end(), [](const Seg &x) { return x.end <= x.bgn; }), s.end());
  sortByBgn(); // the track list is kept in order of begins
  for (Seg &x : s) {
    // Sets the baseline for the next edit. Segments made by insertCut and insertTransition get
    // their copies here, as neither method sets them.
    x.cb = x.bgn;
    x.ce = x.end;
    x.ci = x.in;
    x.co = x.out;
  }
}

} // namespace editref
