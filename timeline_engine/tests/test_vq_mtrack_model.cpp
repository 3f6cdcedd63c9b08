// Seeded random edit sequences on the mutable track, each step checked against
// a plain reference model written from the edit rules: order, exact times, clip
// identity and transition records. A failure names the seed and the steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "timeline_fixtures.h"
#include "vqtimeline/vq_mtrack.h"

using namespace timeline_fixtures;

namespace {

// Segment flags the model follows: "disabled", "locked", "muted".
enum : int { kDisabled = 1, kLocked = 2, kMuted = 4 };

struct rec {
  const zi_object* clip;
  double b, e, si, so;
  int flags = 0;
};
using pair_list = std::vector<std::pair<const zi_object*, const zi_object*>>;

// Stand-ins for clip copies the track makes; each is matched with the copy at the
// same place after the step and must carry its source's uid.
char copy_slots[16];
const zi_object* slot(size_t i) { return reinterpret_cast<const zi_object*>(&copy_slots[i]); }
// The stand-in's index, or -1 for a real clip.
long slot_index(const zi_object* c) {
  // The addresses are compared as integers because ordering unrelated pointers is not defined by
  // the language. The slots are chars, so the byte offset is also the index.
  const auto at = reinterpret_cast<uintptr_t>(c), first = reinterpret_cast<uintptr_t>(copy_slots);
  return at >= first && at < first + sizeof copy_slots ? long(at - first) : -1;
}

// The reference track: a list in the engine's list order, the transition records in the order they
// are made, and the frame rate. Its methods must do their arithmetic in the same order as the edit
// rules, since results are compared to the bit.
struct model {
  std::vector<rec> list;
  pair_list transitions;
  double rate = 0;  // 0: no frame grid
  std::vector<const zi_object*> copy_of;  // source clip of each stand-in in use

  // Frames as the engine counts them (nearest frame, its rounding of ties).
  int64_t F(double t) const { return vq_time_to_frames(t, rate); }
  // Callers test rate before using F or T, so neither sees a rate of 0. At 25, F(2.51) is 63 and
  // T(63) is 2.52, so going there and back moves a time onto the grid.
  double T(int64_t n) const { return vq_time_from_frames(n, rate); }
  // A copy of a copy carries the first source's uid too.
  const zi_object* copy(const zi_object* source) {
    const long k = slot_index(source);
    copy_of.push_back(k < 0 ? source : copy_of[size_t(k)]);
    return slot(copy_of.size() - 1);
  }
  // A miss gives list.size(). A null argument would match an entry that has no clip, so callers
  // have to rule out null themselves.
  size_t find(const zi_object* c) const {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].clip == c) return i;
    return list.size();
  }
  // The first entry with a begin at or after b, so an equal begin lands in front. It scans from
  // the start because the list need not be sorted: with begins 0, 12, 3 and b = 5 the answer is 1.
  size_t position(double b) const {
    for (size_t i = 0; i < list.size(); ++i)
      if (b <= list[i].b) return i;
    return list.size();
  }
  // Keeps one record for a pair of clips. The same pair in the same order is left where it stands;
  // in the opposite order the old record goes and the new one is added at the end.
  void ensure(const zi_object* u, const zi_object* o) {
    for (size_t i = 0; i < transitions.size(); ++i) {
      auto [tu, to] = transitions[i];
      if ((tu == u && to == o) || (tu == o && to == u)) {
        if (tu == u) return;
        transitions.erase(transitions.begin() + long(i));
        break;
      }
    }
    transitions.push_back({u, o});
  }
  // Records the overlaps of entry at with the rest of the list. Earlier and later mean list
  // position, not time, which makes a difference on unsorted lists.
  void record_overlaps(size_t at) {
    const rec n = list[at];
    // Both groups are collected first and recorded afterwards, later entries before earlier ones.
    // With [0, 5), [4, 8), [7, 12) and at = 1 the records come out as (1, 2), then (0, 1);
    // compare() checks that order.
    std::vector<const zi_object*> later, earlier;
    for (size_t k = at + 1; k < list.size(); ++k)
      if (list[k].b < n.e) later.push_back(list[k].clip);
    for (size_t k = 0; k < at; ++k)
      if (n.b < list[k].e) earlier.push_back(list[k].clip);
    for (auto x : later) ensure(n.clip, x);
    for (auto y : earlier) ensure(y, n.clip);
  }
  // add_segment: a copy of the clip goes in before the first begin at or after.
  bool add(rec r) {
    // Written as a negation so that an empty range, a reversed one and a NaN are all refused.
    if (!(r.b < r.e)) return false;
    if (r.clip) r.clip = copy(r.clip);  // a segment of no clip stays without one
    size_t p = position(r.b);
    list.insert(list.begin() + long(p), r);
    record_overlaps(p);
    return true;
  }
  // Puts n before the first begin at or after its own (entry i still counted), drops entry i.
  size_t reposition(size_t i, const rec& n) {
    // The place is found and filled while the old entry is still in the list, and then the old one
    // goes. Moving begin 0 to 6 among 0, 4, 8 inserts at 2, erases entry 0 and returns index 1.
    size_t p = position(n.b);
    list.insert(list.begin() + long(p), n);
    // An insertion at or before i pushes the old entry up to i + 1, so that is the one to erase.
    list.erase(list.begin() + long(p <= i ? i + 1 : i));
    return p <= i ? p : p - 1;
  }
  // move_clip, as the rules give it.
  void move(const zi_object* c, double b, double e) {
    // Null clips and reversed ranges are refused; an empty range, b equal to e, is allowed.
    if (!c || b > e) return;
    size_t i = find(c);
    if (i == list.size()) return;
    rec s = list[i];
    // No change means no rebuild and no record, even where the segment already overlaps another.
    if (s.b == b && s.e == e) return;
    rec n = s;
    n.b = b;
    n.e = e;
    // With the begin unchanged the entry stays where it is. Overlaps with later entries are
    // appended without looking for an existing record, so repeated end moves can record the same
    // pair twice.
    if (s.b == b) {
      // The source out is set from the old length here: [0, 4) with source in 1 moved to end at 6
      // gives 1 + 4 = 5. The other branch uses the new length.
      n.so = s.si + (s.e - s.b);
      list[i] = n;
      for (size_t k = i + 1; k < list.size(); ++k)
        if (list[k].b < n.e) transitions.push_back({c, list[k].clip});
      return;
    }
    n.so = s.si + (e - b);
    // The records are made at the entry's new place, since which clip lies under depends on the
    // list order after the move.
    record_overlaps(reposition(i, n));
  }
  // Places the segment like move() but keeps the source range and records nothing, so it can
  // change a length without touching what move() has set.
  void set_range(const zi_object* c, double b, double e) {
    if (!c || b > e) return;
    size_t i = find(c);
    if (i == list.size()) return;
    rec s = list[i];
    if (s.b == b && s.e == e) return;
    rec n = s;
    n.b = b;
    n.e = e;
    if (s.b == b)
      list[i] = n;
    else
      reposition(i, n);
  }
  // set_begin (lengthen at -1) and trim_in (source follows).
  void roll_begin(const zi_object* c, double t, bool lengthen, bool source) {
    size_t i = find(c);
    if (i == list.size()) return;
    rec s = list[i], m = s;
    // A time of -1 asks for the begin to go back by the segment's own length: [10, 14) goes to 6.
    // For trim_in, which does not lengthen, -1 is an ordinary time and ends up at 0.
    if (lengthen && t == -1.0) t = s.b - (s.e - s.b);
    // The source in is always worked out from the original s, so calling this a second time after
    // another limit does not add the offset twice.
    auto set = [&](double b) {
      m.b = b;
      if (source) m.si = s.si + (b - s.b);
    };
    set(std::min(std::max(t, 0.0), s.e));
    if (i == 0) {
      list[i] = m;
      return;
    }
    rec p = list[i - 1];
    // The begin may not pass the begin of the previous entry; set() runs again so the source
    // follows the limited time.
    double t2 = std::max(m.b, p.b);
    set(t2);
    // There was a gap before the segment and the new begin is still inside it, so the previous
    // entry keeps its end and source.
    if (s.b > p.e && t2 > p.e) {
      list[i] = m;
      return;
    }
    rec mp = p;
    // A neighbour that touched or overlapped gets its end set to the new begin, so it can grow as
    // well as shrink. One behind a gap can only shrink, since its own end is the upper limit.
    mp.e = std::min(t2, s.b <= p.e ? s.e : p.e);
    // The source out moves by the change of this segment's begin: with [2, 10) source [0, 8) and a
    // begin going from 10 to 6 it becomes 8 - 4 = 4.
    mp.so = p.so + (t2 - s.b);
    list[i] = m;
    list[i - 1] = mp;
  }
  // set_end (lengthen at -1) and trim_out.
  void roll_end(const zi_object* c, double t, bool lengthen) {
    size_t i = find(c);
    if (i == list.size()) return;
    rec s = list[i], m = s;
    if (lengthen && t == -1.0) t = s.e + (s.e - s.b);
    // The end may not go before the segment's own begin, so a time far to the left gives an empty
    // segment.
    m.e = std::max(t, s.b);
    if (i + 1 == list.size()) {
      list[i] = m;
      return;
    }
    rec n = list[i + 1];
    // Nor may it pass the end of the next entry, which at the limit stays in the list with no
    // length.
    double e2 = std::min(m.e, n.e);
    m.e = e2;
    // The gap to the next entry is still open after the change, so the neighbour is not touched.
    if (n.b > s.e && n.b > e2) {
      list[i] = m;
      return;
    }
    rec mn = n;
    // A touching neighbour follows the end in both directions; one behind a gap moves only when
    // the end reaches past its begin. From [0, 6) and [8, 12), an end of 9 puts the neighbour's
    // begin at 9.
    mn.b = std::max(n.b <= s.e ? s.b : n.b, e2);
    // The source in moves by the change of this segment's end, 9 - 6 = 3 in the same example, and
    // not by the distance the neighbour's begin moved.
    mn.si = n.si + (e2 - s.e);
    list[i] = m;
    list[i + 1] = mn;
  }
  // Plain addition even on a frame grid, unlike shift_after(), so times off the grid stay off it.
  void shift_all(double d) {
    for (rec& r : list) r.b += d, r.e += d;
  }
  void shift_after(const zi_object* c, double d) {
    if (!c) return;
    size_t i = find(c);
    // A clip that is not on the list counts as standing before the first entry, so everything is
    // shifted; null, checked above, shifts nothing.
    size_t start = i == list.size() ? 0 : i + 1;
    if (start >= list.size()) return;
    int64_t D = rate ? F(d) : 0;
    // On the grid a shift that rounds to no frames does nothing: 0.01 at 25 fps is a quarter of a
    // frame.
    if (rate ? D == 0 : d == 0) return;
    // Going back, the first follower may run into the entries before it. It goes through move(),
    // which can place it earlier in the list and records overlaps; it moves by d itself, not by
    // whole frames.
    if (rate ? D < 0 : d < 0) {
      rec f = list[start];
      move(f.clip, f.b + d, f.e + d);
      // The follower lands at its old index or before it, so the entries still to be shifted begin
      // one past that index either way.
      ++start;
    }
    for (size_t k = start; k < list.size(); ++k) {
      if (rate) {
        // Each edge is taken to its nearest frame and then shifted, so this also brings times that
        // were off the grid onto it.
        list[k].b = T(F(list[k].b) + D);
        list[k].e = T(F(list[k].e) + D);
      } else {
        list[k].b += d;
        list[k].e += d;
      }
    }
  }
  void shift_before(const zi_object* c, double d) {
    size_t i = find(c);
    if (!c || d == 0 || i == list.size() || i == 0) return;
    // The entries before the clip are shifted by plain addition and without records, on the grid
    // too.
    for (size_t k = 0; k < i; ++k) list[k].b += d, list[k].e += d;
    // Forwards the clip itself follows, through move(), so its overlaps are recorded; backwards it
    // stays and a gap opens before it.
    if (d > 0) move(c, list[i].b + d, list[i].e + d);
  }
  void ripple_remove(const zi_object* c) {
    size_t i = find(c);
    if (!c || i == list.size()) return;
    // A copy, because the loop below starts at the removed entry itself and changes its times
    // before it is erased.
    rec s = list[i];
    for (size_t k = i; k < list.size(); ++k) {
      if (rate) {
        // The length is the difference of the two rounded edges, not the rounded difference, so
        // touching segments still touch after the removal.
        int64_t D = F(s.e) - F(s.b);
        list[k].b = T(F(list[k].b) - D);
        list[k].e = T(F(list[k].e) - D);
      } else {
        list[k].b -= s.e - s.b;
        list[k].e -= s.e - s.b;
      }
    }
    // Just the list entry goes. Transition records naming the clip stay, in contrast to the
    // removal without ripple in step().
    list.erase(list.begin() + long(i));
  }
  // The first segment holding t strictly inside splits there; the later half is
  // added as a segment of a copy of the clip. Both halves keep the flags.
  void cut(double t) {
    for (size_t i = 0; i < list.size(); ++i) {
      rec s = list[i], a = s, b = s;  // earlier, later
      if (rate) {
        int64_t f = F(t);
        // Strictly inside is decided in frames on the grid: a time within half a frame of an edge
        // rounds onto it and does not cut this segment.
        if (!(F(s.b) < f && f < F(s.e))) continue;
        // For [4, 10) with source [0, 6) cut at 6 at 25 fps, f is 150: the later source in is
        // frame 0 + 150 - 100 = 50 and the earlier source out is 150 + 150 - 250 = 50, both 2
        // seconds.
        b.si = T(F(s.si) + f - F(s.b));
        b.b = T(f);
        a.so = T(f + F(s.so) - F(s.e));
        a.e = T(f);
      } else {
        if (!(s.b < t && t < s.e)) continue;
        b.b = t;
        b.si = s.si + (t - s.b);
        a.e = t;
        // Worked back from the source out, not forward from the source in, so the two halves need
        // not share a source point when the source range is longer or shorter than the track
        // range.
        a.so = s.so + (t - s.e);
      }
      // The earlier half must be in the list before the later one is added: add() looks for
      // overlaps, and the uncut segment would count as one.
      list[i] = a;
      add(b);
      return;
    }
  }
  // insert_clip: a fresh copy of the clip, src [0, length); no overlap is recorded.
  bool insert(const zi_object* c, double b, double e) {
    // An empty range is accepted here, whereas add() refuses it.
    if (!c || b > e) return false;
    size_t p = position(b);
    // The source is [0, e - b) whatever range the clip itself has, and the flags are left at 0.
    list.insert(list.begin() + long(p), rec{copy(c), b, e, 0, 0 + (e - b)});
    return true;
  }
};

// The track under test and its model side by side. The raw clip pointers in the model are good as
// long as clips holds the objects, so each clip a step places or gets back has to be added there.
struct fixture {
  vq_sptr<zi_mtrack> track;
  model m;
  std::vector<vq_sptr<zi_clip>> clips;  // keeps every clip ever placed alive

  // Turns a model identity back into an owning pointer for a call on the track; null for an entry
  // without a clip.
  vq_sptr<zi_clip> held(const zi_object* c) const {
    for (const vq_sptr<zi_clip>& k : clips)
      if (k.get() == c) return k;
    return {};
  }
};

vq_sptr<zi_value> flag(int on) { return integer(on ? 1 : 0); }

// Writes all three flag keys, also when a flag is off, so segments whose flags are stored as 0 are
// exercised along with set ones.
vq_sptr<zi_segment> flagged_segment(const vq_sptr<zi_clip>& clip, double b, double e, double si, double so, int flags) {
  return zi_segment::create(vq_dict_of({{zi_segment::kClipKey(), clip},
                                        {zi_segment::kBeginKey(), number(b)},
                                        {zi_segment::kEndKey(), number(e)},
                                        {zi_segment::kSrcInKey(), number(si)},
                                        {zi_segment::kSrcOutKey(), number(so)},
                                        {zi_segment::kDisabledKey(), flag(flags & kDisabled)},
                                        {zi_segment::kLockedKey(), flag(flags & kLocked)},
                                        {zi_segment::kMutedKey(), flag(flags & kMuted)}}));
}

int flags_of(const zi_dict* d) {
  auto on = [d](const vq_sptr<zi_string>& key) {
    std::vector<double> v = doubles_at(d, key, 1);
    // A flag is on when there is a value, it is a number and it is not zero; v[0] == v[0] is false
    // for NaN.
    return !v.empty() && v[0] == v[0] && v[0] != 0;
  };
  return (on(zi_segment::kDisabledKey()) ? kDisabled : 0) | (on(zi_segment::kLockedKey()) ? kLocked : 0) |
         (on(zi_segment::kMutedKey()) ? kMuted : 0);
}

// Builds the track and its model from the same doubles, so the two agree to the bit before the
// first edit. Half of the tracks have a 25 fps grid.
fixture random_track(std::mt19937& rng) {
  fixture f;
  const bool grid = rng() % 2;
  f.m.rate = grid ? 25 : 0;
  const int count = 2 + int(rng() % 6);
  std::vector<vq_sptr<zi_segment>> segments;
  double t = double(rng() % 5) / 25;
  for (int i = 0; i < count; ++i) {
    const bool on_grid = rng() % 2;
    // Lengths come in 25ths or in 331sts of a second whatever the grid, so grid tracks also hold
    // times between frames and the rounding is put to work.
    double length = on_grid ? double(1 + rng() % 60) / 25 : double(1 + rng() % 997) / 331;
    double begin = t;
    // One begin in five is pulled back by half the length, which makes an overlap, and on the
    // first segment it can make a begin below 0.
    if (rng() % 5 == 0) begin -= length / 2;   // overlap
    if (rng() % 9 == 0) begin += 10;           // out of order after this one
    vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({}));
    double si = double(rng() % 50) / 25;
    const int flags = int(rng() % 8);
    segments.push_back(flagged_segment(clip, begin, begin + length, si, si + length, flags));
    f.clips.push_back(clip);
    f.m.list.push_back({clip.get(), begin, begin + length, si, si + length, flags});
    t = begin + length + (rng() % 3 == 0 ? double(rng() % 20) / 25 : 0);
  }
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}});
  // The key is added only on grid tracks; the others have no timescale at all, which the model
  // writes as rate 0.
  if (grid) dict = dict->_merge(vq_dict_of({{zi_track::kTimescaleKey(), number(25)}}));
  f.track = zi_mtrack::create(dict);
  return f;
}

std::vector<vq_sptr<zi_segment>> segments_of(const vq_sptr<zi_dict>& d) {
  std::vector<vq_sptr<zi_segment>> out;
  // Accepts a null dictionary or one without the array and gives an empty list.
  vq_sptr<zi_array> a = d ? d->value_as<zi_array>(zi_track::kSegmentsKey()) : nullptr;
  for (uint64_t i = 0, n = a ? a->_count() : 0; i < n; ++i) out.push_back(vq_query<zi_segment>(a->_element(i)));
  return out;
}

// Matches the stand-ins of model entries with the clips at the same places: each
// must be another object than its source with the source's uid.
std::string resolve(fixture& f, std::vector<rec>& list, const std::vector<vq_sptr<zi_segment>>& got) {
  model& m = f.m;
  // Stops at the shorter list; a difference in length is reported by compare_list() afterwards.
  for (size_t i = 0; i < list.size() && i < got.size(); ++i) {
    const zi_object* c = list[i].clip;
    const long k = slot_index(c);
    if (k < 0) continue;
    const zi_object* source = m.copy_of[size_t(k)];
    vq_sptr<zi_clip> made = got[i] ? got[i]->_clip() : nullptr;
    vq_sptr<zi_clip> from = f.held(source);
    if (!made || !from) return "segment " + std::to_string(i) + ": no clip where a copy was expected";
    if (made.get() == source) return "segment " + std::to_string(i) + ": the clip itself where a copy was expected";
    if (zi_string::compare(made->_uid().get(), from->_uid().get()) != 0)
      return "segment " + std::to_string(i) + ": a copy with another uid";
    for (rec& r : m.list)
      if (r.clip == c) r.clip = made.get();
    for (auto& [u, o] : m.transitions) {
      if (u == c) u = made.get();
      if (o == c) o = made.get();
    }
    for (rec& r : list)
      if (r.clip == c) r.clip = made.get();
    // Held from now on, so that held() finds it in later steps and its address cannot be given to
    // another clip.
    f.clips.push_back(made);
  }
  return "";
}

std::string compare_list(const std::vector<rec>& list, const std::vector<vq_sptr<zi_segment>>& got) {
  std::ostringstream out;
  if (got.size() != list.size()) return "segment count differs";
  for (size_t i = 0; i < list.size(); ++i) {
    const vq_sptr<zi_segment>& s = got[i];
    const rec& r = list[i];
    const int flags = flags_of(s->_dict().get());
    // Times are compared exactly, without a tolerance, so the model has to use the same operations
    // in the same order as the engine; an equivalent formula that rounds otherwise shows up here.
    if (s->_clip().get() != r.clip || s->_begin() != r.b || s->_end() != r.e || s->_src_in() != r.si ||
        s->_src_out() != r.so || flags != r.flags) {
      // Seventeen digits tell any two doubles apart, so a difference in the last bit is visible in
      // the message.
      out.precision(17);
      out << "segment " << i << ": [" << s->_begin() << ", " << s->_end() << ") src [" << s->_src_in() << ", "
          << s->_src_out() << ") flags " << flags << " expected [" << r.b << ", " << r.e << ") src [" << r.si << ", "
          << r.so << ") flags " << r.flags << (s->_clip().get() != r.clip ? " (other clip)" : "");
      return out.str();
    }
  }
  return "";
}

std::string compare(fixture& f) {
  vq_sptr<zi_dict> d = f.track->_dict();
  std::vector<vq_sptr<zi_segment>> got = segments_of(d);
  std::string problem = resolve(f, f.m.list, got);
  // Frees the slots for the next step, also when a problem was found. Without it the sixteen slots
  // would run out within one seed.
  f.m.copy_of.clear();
  if (!problem.empty()) return problem;
  if (!(problem = compare_list(f.m.list, got)).empty()) return problem;
  vq_sptr<zi_array> transitions = d->value_as<zi_array>(zi_track::kTransitionsKey());
  pair_list pairs;
  for (uint64_t i = 0; i < transitions->_count(); ++i) {
    vq_sptr<zi_dict> r = vq_query<zi_dict>(transitions->_items()[i]);
    pairs.push_back({r->_value_for_key(zi_track::kTransitionUnderKey()).get(), r->_value_for_key(zi_track::kTransitionOverKey()).get()});
  }
  // Order counts as well as content, because the rules fix when each record is added, dropped or
  // replaced.
  if (pairs != f.m.transitions) {
    size_t i = 0;
    while (i < pairs.size() && i < f.m.transitions.size() && pairs[i] == f.m.transitions[i]) ++i;
    return "transition records differ from record " + std::to_string(i) + " (" + std::to_string(pairs.size()) +
           " records, expected " + std::to_string(f.m.transitions.size()) + ")";
  }
  return "";
}

// One random edit applied to both; returns its description, or a problem found
// in the edit's own result (after " !! ").
std::string step(fixture& f, std::mt19937& rng, int kind) {
  model& m = f.m;
  std::ostringstream what;
  const size_t n = m.list.size();
  // Mostly clips on the track; sometimes one that is not, or none.
  vq_sptr<zi_clip> clip;
  // Eight draws in ten take a clip from the list, one makes a clip that is not on the track and
  // one passes none. An empty list turns the first eight into none as well.
  unsigned pick = rng() % 10;
  if (pick < 8 && n) {
    clip = f.held(m.list[rng() % n].clip);
  } else if (pick == 8) {
    clip = zi_clip::create(vq_dict_of({}));
    f.clips.push_back(clip);
  }
  // Either sign, and either whole 25ths or 53rds of a second, so lengths can be zero, negative or
  // off the grid. Ranges built as t to t + d are therefore reversed about half the time.
  const double d = (rng() % 2 ? 1 : -1) * (rng() % 2 ? double(rng() % 40) / 25 : double(rng() % 97) / 53);
  // Times reach just under 16 seconds; one in three is put 0.013 off the 25ths, less than half a
  // frame, so it rounds back to the same frame.
  const double t = double(rng() % 400) / 25 + (rng() % 3 == 0 ? 0.013 : 0);
  const zi_object* c = clip.get();
  // The marker separates the step's description from the problem; the test loop splits the string
  // there again.
  auto fail = [&what](const std::string& problem) { return what.str() + " !! " + problem; };
  switch (kind) {
    case 0:
      what << "shift_all " << d;
      f.track->_shift_all(d);
      m.shift_all(d);
      break;
    case 1:
      what << "shift_after " << d;
      f.track->_shift_after(clip, d);
      m.shift_after(c, d);
      break;
    case 2:
      what << "shift_before " << d;
      f.track->_shift_before(clip, d);
      m.shift_before(c, d);
      break;
    case 3: {
      what << "remove_clip";
      f.track->_remove_clip(clip);
      size_t i = m.find(c);
      // Removal without ripple also drops each record that names the clip, on either side, and
      // leaves the other segments in place.
      if (c && i != m.list.size()) {
        m.list.erase(m.list.begin() + long(i));
        std::erase_if(m.transitions, [c](auto& p) { return p.first == c || p.second == c; });
      }
      break;
    }
    case 4:
      what << "remove_clip_ripple";
      f.track->_remove_clip_ripple(clip);
      m.ripple_remove(c);
      break;
    case 5:
      what << "move_clip " << t << " " << t + d;
      f.track->_move_clip(clip, t, t + d);
      if (c) m.move(c, t, t + d);
      break;
    case 6:
      what << "set_clip_range " << t << " " << t + d;
      f.track->_set_clip_range(clip, t, t + d);
      if (c) m.set_range(c, t, t + d);
      break;
    case 7: {
      what << "slip " << d;
      f.track->_slip(clip, d);
      size_t i = m.find(c);
      // A slip changes the source alone, and a positive one goes back in the media: source [5, 9)
      // slipped by 2 becomes [3, 7).
      if (c && i != m.list.size()) m.list[i].si -= d, m.list[i].so -= d;
      break;
    }
    case 8:
      what << "insert_cut " << t;
      f.track->_insert_cut(t);
      m.cut(t);
      break;
    case 9:
    case 10: {
      // The value -1 goes to trim_in as well, where it must not lengthen; the model is told to
      // lengthen just for set_begin, by !source.
      const bool lengthen = rng() % 4 == 0, source = rng() % 2;
      const double at = lengthen ? -1.0 : t;
      what << (source ? "trim_in " : "set_begin ") << at;
      source ? f.track->_trim_in(clip, at) : f.track->_set_begin(clip, at);
      if (c) m.roll_begin(c, at, !source, source);
      break;
    }
    case 11: {
      const bool lengthen = rng() % 4 == 0, plain = rng() % 2;
      const double at = lengthen ? -1.0 : t;
      what << (plain ? "trim_out " : "set_end ") << at;
      plain ? f.track->_trim_out(clip, at) : f.track->_set_end(clip, at);
      if (c) m.roll_end(c, at, !plain);
      break;
    }
    case 12: {
      // A segment of a new clip (or of none); the track places a copy of that clip.
      const double b = t, e = t + std::fabs(d);
      const int flags = int(rng() % 8);
      vq_sptr<zi_clip> fresh = rng() % 8 ? zi_clip::create(vq_dict_of({})) : nullptr;
      what << "add_segment " << b << " " << e << (fresh ? "" : " of no clip");
      if (fresh) f.clips.push_back(fresh);
      vq_sptr<zi_segment> result = f.track->_add_segment(flagged_segment(fresh, b, e, 0.5, 0.5 + (e - b), flags));
      if (!fresh) {
        if (!(b < e)) break;
        // A segment without a clip still goes in, with no clip on either side.
        size_t p = m.position(b);
        // Written out instead of calling add(), whose answer is compared with the result below.
        // The records of such a segment have a null clip on its side.
        m.list.insert(m.list.begin() + long(p), rec{nullptr, b, e, 0.5, 0.5 + (e - b), flags});
        m.record_overlaps(p);
        break;
      }
      // The model is edited as part of this comparison, so m.add() must stay in the condition even
      // if the check were reworded.
      if (m.add({fresh.get(), b, e, 0.5, 0.5 + (e - b), flags}) != bool(result)) return fail("placed or not, against the rules");
      break;
    }
    case 13:
    case 14: {
      const bool append = rng() % 2;
      // Appending goes by the last entry in the list, not the latest end on the track; on an
      // unsorted list the new segment may start before others end.
      const double b = append ? (n ? m.list.back().e : 0.0) : t;
      const double e = b + d;
      what << (append ? "append_clip " : "insert_clip ") << b << " " << e;
      vq_sptr<zi_clip> got = append ? f.track->_append_clip(clip, d) : f.track->_insert_clip(clip, b, e);
      const bool placed = m.insert(c, b, e);
      if (placed != bool(got)) return fail("placed or not, against the rules");
      if (got) {
        f.clips.push_back(got);
        // The answer is the copy that went on the track.
        std::vector<vq_sptr<zi_segment>> now = segments_of(f.track->_dict());
        if (resolve(f, m.list, now).empty() && m.find(got.get()) == m.list.size()) return fail("answered a clip not on the track");
      }
      break;
    }
    case 15: {
      // A clip with a source range (sometimes empty, sometimes none at all).
      const double from = double(rng() % 20) / 8, length = rng() % 6 ? double(rng() % 40) / 16 : 0.0;
      vq_sptr<zi_clip> placing = rng() % 10 ? zi_clip::create(vq_dict_of({{zi_clip::kBeginKey(), number(from)},
                                                                          {zi_clip::kEndKey(), number(from + length)}}))
                                            : nullptr;
      if (placing) f.clips.push_back(placing);
      // The index can be n or n + 1, so both spellings of an append are tried, at the end and past
      // it.
      const uint64_t index = rng() % (n + 2);
      what << "insert_clip_at_index " << index << " length " << (placing ? length : 0.0);
      vq_sptr<zi_clip> got = f.track->_insert_clip_at_index(placing, index);
      const double len = placing ? (from + length) - from : 0.0;
      bool placed = false;
      if (len > 0) {
        double start;
        if (index == 0) {
          // The start is read before the shift, because afterwards the first entry has moved on by
          // len. The branch for an index in the middle reads it first for the same reason.
          start = n ? m.list.front().b : 0.0;
          m.shift_all(len);
        } else if (index >= n) {
          start = n ? m.list.back().e : 0.0;
        } else {
          start = m.list[index].b;
          // In the middle, room is made by shift_after(), which works in whole frames on the grid,
          // while at index 0 shift_all() adds the length as it is.
          m.shift_after(m.list[index - 1].clip, len);
        }
        // The source out is written as (start + len) - start, not as len, because the two can
        // differ in the last bit and the comparison is exact.
        placed = m.add({placing.get(), start, start + len, 0, 0 + ((start + len) - start), 0});
      }
      if (placed != bool(got)) return fail("placed or not, against the rules");
      if (got) f.clips.push_back(got);
      break;
    }
    case 16: {
      // Segments of new clips put in at t (room is not made; nothing is recorded).
      std::vector<vq_sptr<zi_object>> items;
      std::vector<rec> given;
      for (unsigned k = 0, count = rng() % 3; k < count; ++k) {
        vq_sptr<zi_clip> fresh = zi_clip::create(vq_dict_of({}));
        f.clips.push_back(fresh);
        // Source length and track length are drawn independently, which brings out which of the
        // two decides the place a segment gets.
        const double si = double(rng() % 30) / 25, so = si + double(1 + rng() % 50) / (rng() % 2 ? 25 : 17);
        const double b = double(rng() % 100) / 25, e = b + double(1 + rng() % 50) / (rng() % 2 ? 25 : 13);
        const int flags = int(rng() % 8);
        items.push_back(flagged_segment(fresh, b, e, si, so, flags));
        given.push_back({fresh.get(), b, e, si, so, flags});
        // Entries that are not segments are mixed in; they must be passed over and not counted in
        // the answer.
        if (rng() % 4 == 0) items.push_back(text("not a segment"));
      }
      const bool none = rng() % 10 == 0;
      what << "insert_clips_at_time " << given.size() << " at " << t << (none ? " (no array)" : "");
      vq_sptr<zi_array> result = f.track->_insert_clips_at_time(none ? nullptr : vq_array_from(items), t);
      if (none) given.clear();
      size_t at = n;
      // The place is fixed once, before anything goes in, and the segments then follow one another
      // from there. Later entries are not moved and overlaps are not recorded.
      for (size_t i = 0; i < n; ++i)
        if (t <= m.list[i].b) {
          at = i;
          break;
        }
      double cursor = t;
      int64_t frame = m.rate ? m.F(t) : 0;
      for (rec r : given) {
        if (m.rate) {
          // On the grid the length comes from the segment's track range in frames; without one it
          // is the source length. A segment [20, 25) with source [1, 3) takes 125 frames at 25 fps
          // but 2 seconds on a track without a grid.
          const int64_t k = m.F(r.e - r.b);
          r.b = m.T(frame);
          r.e = m.T(frame + k);
          frame += k;
        } else {
          r.b = cursor;
          cursor = cursor + (r.so - r.si);
          r.e = cursor;
        }
        m.list.insert(m.list.begin() + long(at++), r);
      }
      if (!result || result->_count() != given.size()) return fail("answered another number of segments");
      break;
    }
    case 17: {
      vq_sptr<zi_clip> replacement = rng() % 5 ? zi_clip::create(vq_dict_of({{zi_clip::kTitleKey(), text("new")}})) : nullptr;
      what << "replace_clip_dict" << (replacement ? "" : " by none");
      vq_sptr<zi_clip> got = f.track->_replace_clip_dict(clip, replacement);
      const size_t i = m.find(c);
      if (!c || i == m.list.size()) {
        if (got) return fail("answered a clip for a clip not on the track");
        break;
      }
      // The answer must be a new object, neither the old clip nor the replacement passed in; a
      // replacement's uid must carry over to it.
      if (!got || got == clip || got == replacement) return fail("answered no fresh clip");
      if (replacement && zi_string::compare(got->_uid().get(), replacement->_uid().get()) != 0)
        return fail("a fresh clip with another uid");
      f.clips.push_back(got);
      // The clip is exchanged in the list alone. Records made earlier go on naming the old clip,
      // and the comparison expects that.
      m.list[i].clip = got.get();
      break;
    }
    case 18: {
      // A segment of the list (or one that is not), exchanged for a new segment object.
      std::vector<vq_sptr<zi_segment>> now = segments_of(f.track->_dict());
      const size_t k = rng() % (n + 1);
      // The old segment is sometimes a new object that names a clip on the track. It must still
      // change nothing, because the segment is looked up by its own identity, not by its clip.
      vq_sptr<zi_segment> old = k < now.size() ? now[k] : (rng() % 2 ? flagged_segment(clip, 0, 1, 0, 1, 0) : nullptr);
      vq_sptr<zi_clip> other = zi_clip::create(vq_dict_of({}));
      f.clips.push_back(other);
      const bool same_range = k < n && rng() % 3 == 0;
      const double b = same_range ? m.list[k].b : t, e = same_range ? m.list[k].e : t + d;
      const int flags = int(rng() % 8);
      const double si = double(rng() % 9) / 4;
      what << "replace_segment " << (k < n ? std::to_string(k) : std::string("(not on the track)")) << " by " << b << " " << e;
      f.track->_replace_segment(old, flagged_segment(other, b, e, si, si + 1, flags));
      if (k >= n) break;
      const rec put{other.get(), b, e, si, si + 1, flags};
      const rec was = m.list[k];
      // The same range is a plain exchange in place. So is replacing a segment without a clip,
      // since there is no clip to move by.
      if ((was.b == b && was.e == e) || !was.clip) {
        m.list[k] = put;
        break;
      }
      // The old clip is moved first, which finds the new place and records overlaps under the old
      // clip; then the entry there is exchanged for the new segment. Records thus name the clip
      // that was replaced.
      m.move(was.clip, b, e);
      const size_t at = m.find(was.clip);
      if (at != m.list.size()) m.list[at] = put;
      break;
    }
    case 19: {
      what << "set_in " << t - 2;
      f.track->_set_in(clip, t - 2);
      const size_t i = m.find(c);
      // The begin is held between 0 and the segment's end, then it is an ordinary move: the source
      // in stays and the source out follows the new length.
      if (c && i != m.list.size()) m.move(c, std::min(std::max(t - 2, 0.0), m.list[i].e), m.list[i].e);
      break;
    }
    case 20: {
      what << "set_out " << t;
      f.track->_set_out(clip, t);
      const size_t i = m.find(c);
      if (c && i != m.list.size()) {
        const rec s = m.list[i];
        const double t1 = std::max(t, s.b);
        // The begin moves by as much as the end, so the length is kept: [5, 9) with t = 1 gets end
        // 5 and begin 5 + 5 - 9 = 1.
        m.move(c, s.b + t1 - s.e, t1);
      }
      break;
    }
    case 21: {
      const double by = d * 4;
      what << "move_by " << by;
      f.track->_move_by(clip, by);
      const size_t i = m.find(c);
      if (c && i != m.list.size()) {
        const rec s = m.list[i];
        // An offset that would take the begin below 0 is replaced by the one that puts it exactly
        // on 0, and the end moves by the same amount.
        const double off = s.b + by < 0 ? -s.b : by;
        m.move(c, s.b + off, s.e + off);
      }
      break;
    }
    case 22: {
      const double to = rng() % 4 == 0 ? -t : t;
      what << "slide " << to;
      f.track->_slide(clip, to);
      const size_t i = m.find(c);
      if (c && i != m.list.size()) {
        const rec s = m.list[i];
        const double e = s.e;
        double t1 = std::min(to, e), off = t1 - s.b;
        // Sliding below 0 goes as far as the first entry allows: with that one at 1 and the clip
        // at 5, the offset is -1 and the clip begins at 4.
        if (t1 < 0) {
          off = -m.list.front().b;
          t1 = s.b - m.list.front().b;
        }
        // The source in has to change before the shift, since a forward shift moves the clip
        // through move(), which works out the source out from it.
        m.list[i].si = s.si + off;
        if (i != 0) m.shift_before(c, off);
        // Puts the end back where it was, because a forward shift has taken it along; set_range()
        // leaves the source as the move set it.
        m.set_range(c, t1, e);
      }
      break;
    }
    case 23: {
      what << "extend_out_ripple " << t;
      f.track->_extend_out_ripple(clip, t);
      const size_t i = m.find(c);
      if (c && i != m.list.size()) {
        const rec s = m.list[i];
        const double t1 = std::max(t, s.b);
        // The followers are shifted while the clip still has its old range. Cutting [0, 10) to 5
        // pulls a follower from 10 to 5, where it overlaps the old range and is recorded; in the
        // other order there would be no record.
        m.shift_after(c, t1 - s.e);
        m.set_range(c, s.b, t1);
      }
      break;
    }
    case 24: {
      const double a = t, b = t + d;  // b may come before a
      what << "extract_range " << a << " " << b;
      vq_sptr<zi_track> taken = f.track->_extract_range(a, b);
      // Null is expected when there is nothing to look at: no entries, or a first entry that
      // begins after the range ends. The test goes by list order, not by the smallest begin.
      if (n == 0 || m.list.front().b > b) {
        if (taken) return fail("extracted from a track it should leave alone");
        break;
      }
      if (!taken) return fail("no track extracted");
      if (a > b) {
        // A reversed range takes nothing and cuts nothing.
        if (!segments_of(taken->_dict()).empty()) return fail("a reversed range extracted segments");
        break;
      }
      m.cut(a);
      m.cut(b);
      // SIZE_MAX stands for no such entry. The run taken lies between the last entry that begins
      // before a and the last one that ends by b, so on an unsorted list it can include entries
      // outside the range.
      size_t last_before = SIZE_MAX, last_inside = SIZE_MAX;
      for (size_t i = 0; i < m.list.size(); ++i) {
        if (m.list[i].b < a) last_before = i;
        if (m.list[i].e <= b) last_inside = i;
      }
      const size_t first = last_before == SIZE_MAX ? 0 : last_before + 1;
      std::vector<rec> run;
      // For [0, 4) and [4, 10) with the range 2 to 6, the cuts leave four entries; last_before is
      // 0 and last_inside is 2, so entries 1 and 2 are taken.
      if (last_inside != SIZE_MAX && first <= last_inside) {
        run.assign(m.list.begin() + long(first), m.list.begin() + long(last_inside + 1));
        m.list.erase(m.list.begin() + long(first), m.list.begin() + long(last_inside + 1));
      }
      std::vector<vq_sptr<zi_segment>> out = segments_of(taken->_dict());
      std::string problem = resolve(f, run, out);
      if (problem.empty()) problem = compare_list(run, out);
      if (problem.empty() && taken->_transitions() && taken->_transitions()->_count() != 0)
        problem = "the extracted track has transitions";
      if (!problem.empty()) return fail("extracted: " + problem);
      break;
    }
  }
  if (!c) what << " (no clip)";
  return what.str();
}

TEST(MTrackModel, RandomEditsMatchTheReferenceModel) {
  // The seed fixes the sequence of draws, so a failing seed can be run again by itself with the
  // same build.
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    std::mt19937 rng(seed);
    fixture f = random_track(rng);
    // Checks the construction first, so that a later failure is due to an edit.
    ASSERT_EQ(compare(f), "") << "seed " << seed << " before any edit";
    std::vector<std::string> done;
    for (int k = 0; k < 30; ++k) {
      // Every third edit adds a segment right after another edit: adding relies on
      // what the track learnt of its extent, which every other edit must forget.
      done.push_back(step(f, rng, k % 3 == 2 ? 12 : int(rng() % 25)));
      // A problem found inside the step is reported as it is, without a comparison; + 4 skips the
      // marker, which is four characters long.
      const size_t bang = done.back().find(" !! ");
      std::string problem = bang == std::string::npos ? compare(f) : done.back().substr(bang + 4);
      if (!problem.empty()) {
        std::ostringstream steps;
        // The marker and what follows it are cut off, leaving a plain list of steps; the last one
        // listed is the one that failed.
        for (const std::string& s : done) steps << "\n  " << s.substr(0, s.find(" !! "));
        FAIL() << "seed " << seed << ", failing prefix of " << done.size() << " steps:" << steps.str() << "\n" << problem;
      }
    }
  }
}

// Gap-free tracks of dyadic times (exact in doubles) or whole frames at 25 fps.
fixture gap_free(std::mt19937& rng, bool grid) {
  fixture f;
  f.m.rate = grid ? 25 : 0;
  std::vector<vq_sptr<zi_segment>> segments;
  int64_t frame = 0;
  double t = 0;
  for (int i = 0, n = 3 + int(rng() % 5); i < n; ++i) {
    // On the grid every edge is a frame time as the engine writes it.
    const int64_t k = 1 + int64_t(rng() % 50);
    const double begin = grid ? vq_time_from_frames(frame, 25) : t;
    // Without a grid the lengths are sixteenths, from 1/16 to 4 seconds, so sums and differences
    // of these times stay exact.
    const double end = grid ? vq_time_from_frames(frame + k, 25) : t + double(1 + rng() % 64) / 16;
    vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({}));
    // The source starts at 1.0, not 0, so a result that mixes up track and source times does not
    // pass by chance. Source and track lengths are equal, which the re-insertion below needs on
    // tracks without a grid.
    segments.push_back(zi_segment::create(clip, begin, end, 1.0, 1.0 + (end - begin)));
    f.clips.push_back(clip);
    f.m.list.push_back({clip.get(), begin, end, 1.0, 1.0 + (end - begin)});
    frame += k;
    // The next begin is this same double, so neighbours touch exactly; on the grid both are
    // computed from one frame number instead.
    t = end;
  }
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}});
  if (grid) dict = dict->_merge(vq_dict_of({{zi_track::kTimescaleKey(), number(25)}}));
  f.track = zi_mtrack::create(dict);
  return f;
}

// Adds up segment lengths: gaps do not count and overlapped time counts twice, so this equals the
// track's extent only when the track is gap-free.
double total(const zi_mtrack* m) {
  vq_sptr<zi_array> a = m->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
  double sum = 0;
  for (uint64_t i = 0; i < a->_count(); ++i) {
    vq_sptr<zi_segment> s = vq_query<zi_segment>(a->_element(i));
    sum += s->_end() - s->_begin();
  }
  return sum;
}

TEST(MTrackModel, InversesAndInvariantsOnGapFreeTracks) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    for (bool grid : {false, true}) {
      std::mt19937 rng(seed);
      fixture f = gap_free(rng, grid);
      // An eighth up to 4 seconds, which can carry the clip well past its neighbours and back.
      const double d = double(1 + rng() % 32) / 8;  // dyadic: exact both ways
      const zi_object* some = f.m.list[rng() % f.m.list.size()].clip;
      vq_sptr<zi_clip> clip;
      for (const vq_sptr<zi_clip>& c : f.clips)
        if (c.get() == some) clip = c;
      SCOPED_TRACE(testing::Message() << "seed " << seed << (grid ? " on 25 fps" : " in seconds"));

      if (!grid) {
        // Plain additions round-trip exactly only on dyadic times.
        f.track->_shift_all(d);
        f.track->_shift_all(-d);
        f.track->_slip(clip, d);
        f.track->_slip(clip, -d);
        // Moving forward first means the way back is never stopped at 0, so the two moves undo
        // each other even for the first segment.
        f.track->_move_by(clip, d);
        f.track->_move_by(clip, -d);
        vq_sptr<zi_array> now = f.track->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
        // Moving the clip across its neighbours leaves transition records that the way back does
        // not remove. The comparison therefore uses a new track made from the segments alone, in a
        // copy of the fixture so that f keeps its own track.
        fixture times = f;
        times.track = zi_mtrack::create(vq_dict_of({{zi_track::kSegmentsKey(), now}}));  // times only
        EXPECT_EQ(compare(times), "");
      } else {
        // On the grid n/25 + d - d need not be n/25 to the bit: the same frames come
        // back. Done on a copy; the cuts below want the exact times.
        vq_sptr<zi_mtrack> moving = zi_mtrack::create(f.track->_track());
        // All four times of each segment as frame numbers, in list order, so a segment that came
        // back to another place in the list would be noticed too.
        auto frames_now = [&moving] {
          std::vector<int64_t> out;
          for (const vq_sptr<zi_segment>& s : segments_of(moving->_dict()))
            for (double t : {s->_begin(), s->_end(), s->_src_in(), s->_src_out()}) out.push_back(vq_time_to_frames(t, 25));
          return out;
        };
        const std::vector<int64_t> before_moves = frames_now();
        // A whole number of frames, from 1 to 50, so that the shift there and back crosses the
        // same frames.
        const double whole = double(1 + rng() % 50) / 25;
        moving->_shift_all(whole);
        moving->_shift_all(-whole);
        moving->_slip(clip, whole);
        moving->_slip(clip, -whole);
        moving->_move_by(clip, whole);
        moving->_move_by(clip, -whole);
        EXPECT_EQ(frames_now(), before_moves);
      }

      // Cut at a and b, take [a, b) out and put it back at a: the same track.
      const double before = total(f.track.get());
      const double end = f.m.list.back().e;
      const double unit = grid ? 25 : 16;
      // a lies on the units of the track before its end, and b follows 1 to 40 units later but not
      // past the end, so the range always meets the track.
      const double a = double(rng() % int(end * unit)) / unit, b = std::min(end, a + double(1 + rng() % 40) / unit);
      f.track->_insert_cut(a);
      f.track->_insert_cut(b);
      EXPECT_DOUBLE_EQ(total(f.track.get()), before) << "a cut keeps the total";
      std::vector<vq_sptr<zi_segment>> cut_list;
      vq_sptr<zi_array> cut = f.track->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
      // The range starts and ends on cuts already made, so extraction splits nothing further and
      // the list saved before it is the one to get back.
      vq_sptr<zi_track> taken = f.track->_extract_range(a, b);
      ASSERT_TRUE(taken);
      // The extracted segments go back by their lengths from a on and fill the hole exactly, since
      // extraction did not move what follows.
      f.track->_insert_clips_at_time(taken->_segments(), a);
      vq_sptr<zi_array> back = f.track->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
      ASSERT_EQ(back->_count(), cut->_count());
      for (uint64_t i = 0; i < cut->_count(); ++i) {
        vq_sptr<zi_segment> x = vq_query<zi_segment>(cut->_element(i)), y = vq_query<zi_segment>(back->_element(i));
        // The same clip objects return: re-insertion places the given clips and not copies, and
        // the copies made by the cuts are already in both lists.
        EXPECT_EQ(x->_clip(), y->_clip());
        EXPECT_EQ(x->_begin(), y->_begin());
        EXPECT_EQ(x->_end(), y->_end());
        EXPECT_EQ(x->_src_in(), y->_src_in());
        EXPECT_EQ(x->_src_out(), y->_src_out());
      }

      // A ripple removal shortens the track by the removed segment's whole frames.
      vq_sptr<zi_segment> gone = vq_query<zi_segment>(back->_element(0));
      const double length = gone->_end() - gone->_begin();
      const double was = total(f.track.get());
      f.track->_remove_clip_ripple(gone->_clip());
      // A tolerance is needed because the remaining segments get new begins and ends, and the
      // rounding of those sums can differ.
      EXPECT_NEAR(total(f.track.get()), was - length, 1e-9);
    }
  }
}

// Source ranges per uid, merged: what media the track shows, whatever its cuts.
std::map<std::string, std::vector<std::pair<double, double>>> media_of(const std::vector<vq_sptr<zi_segment>>& list) {
  std::map<std::string, std::vector<std::pair<double, double>>> out;
  for (const vq_sptr<zi_segment>& s : list) {
    vq_sptr<zi_string> uid = s->_clip() ? s->_clip()->_uid() : nullptr;
    // Copies made by a cut share the uid of their source, so the halves of one clip are gathered
    // under one key.
    out[uid ? uid->_characters() : ""].push_back({s->_src_in(), s->_src_out()});
  }
  for (auto& [uid, ranges] : out) {
    // Sorting by source in lets one pass join neighbours: [7, 12) and [2, 7) become [2, 12). The
    // tolerance in the join covers rounding at a cut, which would otherwise leave two ranges.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<double, double>> merged;
    for (auto r : ranges)
      if (!merged.empty() && r.first <= merged.back().second + 1e-9)
        merged.back().second = std::max(merged.back().second, r.second);
      else
        merged.push_back(r);
    ranges = merged;
  }
  return out;
}

// Edits that keep a gap-free track gap-free: every segment starts where the one
// before it ends (in whole frames on the grid), and the total length and the
// media shown change only as the edit says.
TEST(MTrackModel, GapFreeEditsKeepTheTrackGapFree) {
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    for (bool grid : {false, true}) {
      std::mt19937 rng(seed);
      fixture f = gap_free(rng, grid);
      const double unit = grid ? 25 : 16;
      // Edges are compared as whole frames on the grid. Without one a time is multiplied by 16,
      // which is exact, so the comparison there stays exact too.
      auto frame = [&](double t) { return grid ? double(vq_time_to_frames(t, 25)) : t * unit; };
      auto gap_free_now = [&]() -> std::string {
        std::vector<vq_sptr<zi_segment>> list = segments_of(f.track->_dict());
        for (size_t i = 0; i + 1 < list.size(); ++i)
          if (frame(list[i]->_end()) != frame(list[i + 1]->_begin())) return "gap or overlap after segment " + std::to_string(i);
        return list.empty() || frame(list.front()->_begin()) == 0 ? "" : "the track no longer starts at 0";
      };
      const std::vector<vq_sptr<zi_segment>> before = segments_of(f.track->_dict());
      const size_t n = before.size();
      const double was = total(f.track.get());
      const vq_sptr<zi_segment> some = before[rng() % n];
      const int kind = int(rng() % 6);
      SCOPED_TRACE(testing::Message() << "seed " << seed << (grid ? " on 25 fps" : " in seconds") << ", edit " << kind);
      // Lengths in whole units of the track's grid (sixteenths of a second without one).
      const double length = double(1 + rng() % 40) / unit;
      switch (kind) {
        case 0:  // ripple removal takes exactly the removed clip's media
          f.track->_remove_clip_ripple(some->_clip());
          EXPECT_NEAR(total(f.track.get()), was - (some->_end() - some->_begin()), 1e-9);
          {
            auto left = media_of(segments_of(f.track->_dict()));
            // Each clip of a gap-free track has a uid of its own and nothing has been cut yet, so
            // one removal must take the uid away altogether.
            EXPECT_EQ(left.count(some->_clip()->_uid()->_characters()), 0u);
          }
          break;
        case 1: {  // insertion at an index
          vq_sptr<zi_clip> c = zi_clip::create(vq_dict_of({{zi_clip::kBeginKey(), number(0)}, {zi_clip::kEndKey(), number(length)}}));
          // The index runs from 0 to n, so the clip can go before the first segment, between two
          // of them or at the end.
          ASSERT_TRUE(f.track->_insert_clip_at_index(c, rng() % (n + 1)));
          EXPECT_NEAR(total(f.track.get()), was + length, 1e-9);
          break;
        }
        case 2: {  // a cut keeps the total and the media
          const double end = before.back()->_end();
          // The time can be 0 or fall on an edge, where nothing is cut; the two checks hold in
          // that case as well.
          f.track->_insert_cut(double(rng() % int(end * unit)) / unit);
          EXPECT_NEAR(total(f.track.get()), was, 1e-9);
          EXPECT_EQ(media_of(segments_of(f.track->_dict())), media_of(before));
          break;
        }
        case 3: {  // a clip taken off and put back after room was made for it
          vq_sptr<zi_segment> moving = before[rng() % n];
          f.track->_remove_clip_ripple(moving->_clip());
          std::vector<vq_sptr<zi_segment>> now = segments_of(f.track->_dict());
          const size_t at = rng() % (now.size() + 1);
          // The place is that of the segment now at index at, or the end of the track. It is read
          // before room is made, because the shift moves that very segment.
          const double t = at < now.size() ? now[at]->_begin() : (now.empty() ? 0.0 : now.back()->_end());
          if (at > 0 && at < now.size())
            f.track->_shift_after(now[at - 1]->_clip(), moving->_end() - moving->_begin());
          else if (at == 0)
            f.track->_shift_all(moving->_end() - moving->_begin());
          // After the shift the hole is exactly as long as the segment, so putting it in closes
          // the track again. Its old track times do not matter, just its length.
          f.track->_insert_clips_at_time(vq_array_from(std::vector<vq_sptr<zi_segment>>{moving}), t);
          EXPECT_NEAR(total(f.track.get()), was, 1e-9);
          EXPECT_EQ(media_of(segments_of(f.track->_dict())), media_of(before));
          break;
        }
        case 4: {  // a roll between neighbours keeps the total
          if (n < 2) break;
          const size_t i = rng() % (n - 1);
          const double lo = before[i]->_begin(), hi = before[i + 1]->_end();
          // The edge goes to one of nine points from the begin of the left segment to the end of
          // the right one. With [0, 2) and [2, 6), 3/8 gives 2.25; the outermost points leave one
          // of the two empty but still on the track.
          f.track->_trim_out(before[i]->_clip(), lo + (hi - lo) * double(rng() % 9) / 8);
          EXPECT_NEAR(total(f.track.get()), was, 1e-9);
          break;
        }
        case 5:  // a slip moves no edge on the track
          f.track->_slip(some->_clip(), length);
          // Exact equality is right here: the track edges are not recomputed, so there is nothing
          // to round.
          EXPECT_EQ(total(f.track.get()), was);
          break;
      }
      EXPECT_EQ(gap_free_now(), "");
    }
  }
}

}  // namespace
