#pragma once
// A second, plain model of a track's edits: records in whole frames, each
// edit a function that follows the written steps one by one. The gesture
// tests run it beside the track and timeline models and compare.

#include <cstdint>
#include <string>
#include <vector>

namespace refmodel {

// The rate frames are counted at: a rate that is not finite or not above 0
// counts as 30000/1001.
double frameRate(double rate);

struct Seg {
  int id = 0;
  // current values, frames
  int64_t bgn = 0, end = 0, in = 0, out = 0;
  // committed values (the engine segment at the start of the gesture)
  int64_t cb = 0, ce = 0, ci = 0, co = 0;
  double mediaBgn = 0, mediaEnd = 0; // seconds
  bool canExtend = false;
  int type = -1;  // transition type; -1: a clip
  double cut = 0; // seconds from the transition's begin
  // A story-arc clip (from its asset) and its points in source seconds;
  // arcShown: the segment holds the arc (copies lose it), which stops cuts.
  bool arc = false, arcShown = false;
  std::vector<double> arcPoints;
  bool isTransition() const { return type >= 0; }
};

enum class Op {
  OverwriteIn, OverwriteOut, RippleIn, RippleOut, RollIn, RollOut, Slide, Slip,
  TransitionIn, TransitionOut, TransitionInSolo, TransitionOutSolo, TransitionCut
};

class Track {
public:
  explicit Track(double rate) : R(frameRate(rate)) {}

  // the track's rate, which its timeline shares
  double R;
  std::vector<Seg> s;
  int nextId = 1000;
  // transition half length for new transitions, seconds
  double halfTransition = 0.5;

  double time(int64_t frame) const;
  int64_t frame(double t) const;

  // ---- one gesture: prepare, steps, conclude ----
  void prepare(Op op, int i);
  // One step of the operation on segment i, as the timeline dispatches it.
  void perform(Op op, int i, double v, bool check);
  // The conclusion: clean-up of transitions after an overwrite (skipped for
  // a null record), removal of empty segments, commit.
  void conclude(const Op *op, int i);

  // ---- edits of one edge ----
  void overwriteIn(int i, double v, bool transition);
  void overwriteOut(int i, double v, bool transition);
  void rippleIn(int i, double v, bool check);
  void rippleOut(int i, double v, bool check);
  void rollIn(int i, double v, bool check);
  void rollOut(int i, double v, bool check);
  void prepareToSlide(int i);
  void slide(int i, double v);
  void slip(int i, double v, bool check);
  void transitionRollIn(int i, double v);
  void transitionRollOut(int i, double v);
  void transitionEdit(int i, double v, bool drivenByIn);
  void editCut(int i, double v);
  void adjustCutPoint(int i, double delta);

  // ---- the palette: this track's list standing for the palette strip,
  // whose committed values stay as they are ----
  void paletteRippleIn(int i, double v);
  void paletteRippleOut(int i, double v);
  void paletteSlip(int i, double offset);

  // ---- structural edits ----
  // Lays copies of segments out end to end from t; a transition of the
  // copies that misses a neighbour among them is made again on the track.
  void insertSegments(std::vector<Seg> a, double t);
  void insertTransition(int type, double t);
  void deleteTransition(int i, bool adjustPrev, bool adjustNext);
  void deleteSegment(int i);
  void removeSegment(int i, bool ripple);
  // Answers the index of the new second half, or -1 when nothing was cut.
  int insertCut(double t);
  void deleteRange(double b, double e);

  // ---- limits ----
  int64_t mediaStartFrame(const Seg &x) const;
  int64_t mediaEndFrame(const Seg &x) const;
  int64_t transitionCutFrame(const Seg &x) const;
  int64_t transitionMinBgn(int i) const;
  int64_t transitionMaxEnd(int i) const;
  // Track frame of arc point k (-1: the last); 0 without such a point.
  int64_t arcPointFrame(const Seg &x, int k) const;

  // slide fields; they outlive a gesture, as on the track
  int64_t deltaMin = 0, deltaMax = 0;
  double segmentBgn = 0, segmentEnd = 0;
  int64_t prevBgn = 0, prevEnd = 0, prevIn = 0;
  int64_t nextBgn = 0, nextEnd = 0, nextOut = 0;

private:
  int prevIndex(int i) const { return i > 0 ? i - 1 : -1; }
  int nextIndex(int i) const { return i + 1 < int(s.size()) ? i + 1 : -1; }
  int prevAdjoining(int i) const;
  int nextAdjoining(int i) const;
  double head(const Seg &x) const { return time(x.in) - x.mediaBgn; }
  double tail(const Seg &x) const { return x.mediaEnd - time(x.out); }
  bool trimmable(const Seg &x) const { return !x.canExtend; }
  // An edge written past the other edge of its segment stops there; its
  // source point moves by the same frames.
  void writeBgn(Seg &x, int64_t n, int64_t in);
  void writeEnd(Seg &x, int64_t n, int64_t out);
  void shift(int from, int to, double delta);
  void sortStable();
  int segmentAtTime(double t) const;
  int indexOfId(int id) const;
  // the last segment ending at c and the last beginning at c
  void cutPair(double c, int &f, int &sc) const;
  void place(int i, double bgn, double end);
};

std::string describe(const Track &t);

} // namespace refmodel
