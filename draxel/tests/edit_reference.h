#pragma once
// A second, plain model of one track for the editing tests: segments are
// records of frames, each edit written again from its description, with no
// engine objects and no observers. The tests run the same gestures on it and
// on the track model and compare them after every step.

#include <cstdint>
#include <string>
#include <vector>

namespace editref {

struct Seg {
  int id = 0; // names the matching segment model in the tests
  int64_t bgn = 0, end = 0, in = 0, out = 0; // current, frames
  int64_t cb = 0, ce = 0, ci = 0, co = 0;    // committed, frames
  double mediaBgn = 0, mediaEnd = 0;         // seconds
  bool canExtend = false;
  int type = -1;   // transition type; -1: not a transition
  double cut = 0;  // seconds from the begin (transitions)
};

struct Track {
  explicit Track(double rate);
  double R;    // the grid rate
  std::vector<Seg> s;
  int nextId = 1000;

  // slide state
  int64_t deltaMin = 0, deltaMax = 0;
  double segment_bgn = 0, segment_end = 0;
  int64_t prev_bgn = 0, prev_end = 0, prev_in = 0, next_bgn = 0, next_end = 0, next_out = 0;

  int64_t frame(double t) const;
  double time(int64_t f) const { return double(f) / R; }
  int indexOfId(int id) const;

  int64_t mediaStart(const Seg &x) const;
  int64_t mediaEndF(const Seg &x) const;
  int64_t cutFrame(const Seg &x) const;
  int64_t minBgn(int i) const;
  int64_t maxEnd(int i) const;
  double head(const Seg &x) const { return time(x.in) - x.mediaBgn; }
  double tail(const Seg &x) const { return x.mediaEnd - time(x.out); }
  bool trimmable(const Seg &x) const { return !x.canExtend; }

  void overwriteIn(int i, double v, bool flag);
  void overwriteOut(int i, double v, bool flag);
  void rippleIn(int i, double v, bool check);
  void rippleOut(int i, double v, bool check);
  void rollIn(int i, double v, bool check);
  void rollOut(int i, double v, bool check);
  void prepareToSlide(int i);
  void slide(int i, double v);
  void slip(int i, double v, bool check);
  void transitionRollIn(int i, double v);
  void transitionRollOut(int i, double v);
  void editCut(int i, double v);
  void adjustCut(int i, double delta);

  // Structural edits; new segments get ids from nextId.
  void insertCut(double t);
  void removeSegment(int i, bool ripple);
  void deleteTransition(int i, bool adjustPrev, bool adjustNext);
  void insertTransition(int type, double t, double h);
  void deleteRange(double b, double e);

  // Drops segments of zero or negative length and commits what is left.
  void conclude();

private:
  void setBgn(Seg &x, int64_t f, int64_t in);
  void setEnd(Seg &x, int64_t f, int64_t out);
  void sortByBgn();
};

} // namespace editref
