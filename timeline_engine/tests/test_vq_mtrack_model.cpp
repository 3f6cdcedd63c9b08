// Seeded random edit sequences on the mutable track, each step checked against
// a plain reference model written from the edit rules: order, exact times, clip
// identity and transition records. A failure names the seed and the steps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "timeline_fixtures.h"
#include "vqtimeline/vq_mtrack.h"

using namespace timeline_fixtures;

namespace {

struct rec {
  const zi_object* clip;
  double b, e, si, so;
};
using pair_list = std::vector<std::pair<const zi_object*, const zi_object*>>;

struct model {
  std::vector<rec> list;
  pair_list transitions;
  double rate = 0;  // 0: no frame grid

  // Frames as the engine counts them (nearest frame, its rounding of ties).
  int64_t F(double t) const { return vq_time_to_frames(t, rate); }
  double T(int64_t n) const { return vq_time_from_frames(n, rate); }
  size_t find(const zi_object* c) const {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].clip == c) return i;
    return list.size();
  }
  size_t position(double b) const {
    for (size_t i = 0; i < list.size(); ++i)
      if (b <= list[i].b) return i;
    return list.size();
  }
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
  // move_clip, as the rules give it.
  void move(const zi_object* c, double b, double e) {
    if (b > e) return;
    size_t i = find(c);
    if (i == list.size()) return;
    rec s = list[i];
    if (s.b == b && s.e == e) return;
    rec n = s;
    n.b = b;
    n.e = e;
    if (s.b == b) {
      n.so = s.si + (s.e - s.b);
      list[i] = n;
      for (size_t k = i + 1; k < list.size(); ++k)
        if (list[k].b < n.e) transitions.push_back({c, list[k].clip});
      return;
    }
    n.so = s.si + (e - b);
    size_t p = position(b);
    list.insert(list.begin() + long(p), n);
    list.erase(list.begin() + long(p <= i ? i + 1 : i));
    size_t at = find(c);
    std::vector<const zi_object*> later, earlier;
    for (size_t k = at + 1; k < list.size(); ++k)
      if (list[k].b < n.e) later.push_back(list[k].clip);
    for (size_t k = 0; k < at; ++k)
      if (n.b < list[k].e) earlier.push_back(list[k].clip);
    for (auto x : later) ensure(c, x);
    for (auto y : earlier) ensure(y, c);
  }
  void set_range(const zi_object* c, double b, double e) {
    if (b > e) return;
    size_t i = find(c);
    if (i == list.size()) return;
    rec s = list[i];
    if (s.b == b && s.e == e) return;
    rec n = s;
    n.b = b;
    n.e = e;
    if (s.b == b) {
      list[i] = n;
      return;
    }
    size_t p = position(b);
    list.insert(list.begin() + long(p), n);
    list.erase(list.begin() + long(p <= i ? i + 1 : i));
  }
  void shift_after(const zi_object* c, double d) {
    size_t i = find(c);
    size_t start = i == list.size() ? 0 : i + 1;
    if (start >= list.size()) return;
    int64_t D = rate ? F(d) : 0;
    if (rate ? D == 0 : d == 0) return;
    if (rate ? D < 0 : d < 0) {
      rec f = list[start];
      move(f.clip, f.b + d, f.e + d);
      ++start;
    }
    for (size_t k = start; k < list.size(); ++k) {
      if (rate) {
        list[k].b = T(F(list[k].b) + D);
        list[k].e = T(F(list[k].e) + D);
      } else {
        list[k].b += d;
        list[k].e += d;
      }
    }
  }
};

struct fixture {
  vq_sptr<zi_mtrack> track;
  model m;
  std::vector<vq_sptr<zi_clip>> clips;  // keeps every clip ever placed alive
};

fixture random_track(std::mt19937& rng) {
  fixture f;
  const bool grid = rng() % 2;
  f.m.rate = grid ? 25 : 0;
  const int count = 2 + int(rng() % 6);
  std::vector<vq_sptr<zi_segment>> segments;
  double t = double(rng() % 5) / 25;
  for (int i = 0; i < count; ++i) {
    const bool on_grid = rng() % 2;
    double length = on_grid ? double(1 + rng() % 60) / 25 : double(1 + rng() % 997) / 331;
    double begin = t;
    if (rng() % 5 == 0) begin -= length / 2;   // overlap
    if (rng() % 9 == 0) begin += 10;           // out of order after this one
    vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({}));
    double si = double(rng() % 50) / 25;
    segments.push_back(zi_segment::create(clip, begin, begin + length, si, si + length));
    f.clips.push_back(clip);
    f.m.list.push_back({clip.get(), begin, begin + length, si, si + length});
    t = begin + length + (rng() % 3 == 0 ? double(rng() % 20) / 25 : 0);
  }
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}});
  if (grid) dict = dict->_merge(vq_dict_of({{zi_track::kTimescaleKey(), number(25)}}));
  f.track = zi_mtrack::create(dict);
  return f;
}

std::string compare(const fixture& f) {
  vq_sptr<zi_dict> d = f.track->_dict();
  vq_sptr<zi_array> segments = d->value_as<zi_array>(zi_track::kSegmentsKey());
  std::ostringstream out;
  if (segments->_count() != f.m.list.size()) return "segment count differs";
  for (size_t i = 0; i < f.m.list.size(); ++i) {
    vq_sptr<zi_segment> s = vq_query<zi_segment>(segments->_element(i));
    const rec& r = f.m.list[i];
    if (s->_clip().get() != r.clip || s->_begin() != r.b || s->_end() != r.e || s->_src_in() != r.si || s->_src_out() != r.so) {
      out.precision(17);
      out << "segment " << i << ": [" << s->_begin() << ", " << s->_end() << ") src [" << s->_src_in() << ", " << s->_src_out()
          << ") expected [" << r.b << ", " << r.e << ") src [" << r.si << ", " << r.so << ")"
          << (s->_clip().get() != r.clip ? " (other clip)" : "");
      return out.str();
    }
  }
  vq_sptr<zi_array> transitions = d->value_as<zi_array>(zi_track::kTransitionsKey());
  pair_list got;
  for (uint64_t i = 0; i < transitions->_count(); ++i) {
    vq_sptr<zi_dict> r = vq_query<zi_dict>(transitions->_items()[i]);
    got.push_back({r->_value_for_key(zi_track::kTransitionUnderKey()).get(), r->_value_for_key(zi_track::kTransitionOverKey()).get()});
  }
  if (got != f.m.transitions) return "transition records differ";
  return "";
}

// One random edit applied to both; returns its description.
std::string step(fixture& f, std::mt19937& rng) {
  model& m = f.m;
  std::ostringstream what;
  const size_t n = m.list.size();
  // Mostly clips on the track; sometimes one that is not, or none.
  vq_sptr<zi_clip> clip;
  unsigned pick = rng() % 10;
  if (pick < 8 && n) {
    const zi_object* target = m.list[rng() % n].clip;
    for (const vq_sptr<zi_clip>& c : f.clips)
      if (c.get() == target) clip = c;
  } else if (pick == 8) {
    clip = zi_clip::create(vq_dict_of({}));
    f.clips.push_back(clip);
  }
  const double d = (rng() % 2 ? 1 : -1) * (rng() % 2 ? double(rng() % 40) / 25 : double(rng() % 97) / 53);
  const double t = double(rng() % 400) / 25 + (rng() % 3 == 0 ? 0.013 : 0);
  const zi_object* c = clip.get();
  switch (rng() % 9) {
    case 0:
      what << "shift_all " << d;
      f.track->_shift_all(d);
      for (rec& r : m.list) r.b += d, r.e += d;
      break;
    case 1:
      what << "shift_after " << d;
      f.track->_shift_after(clip, d);
      if (c) m.shift_after(c, d);
      break;
    case 2: {
      what << "shift_before " << d;
      f.track->_shift_before(clip, d);
      size_t i = m.find(c);
      if (c && d != 0 && i != m.list.size() && i != 0) {
        for (size_t k = 0; k < i; ++k) m.list[k].b += d, m.list[k].e += d;
        if (d > 0) m.move(c, m.list[i].b + d, m.list[i].e + d);
      }
      break;
    }
    case 3: {
      what << "remove_clip";
      f.track->_remove_clip(clip);
      size_t i = m.find(c);
      if (c && i != m.list.size()) {
        m.list.erase(m.list.begin() + long(i));
        std::erase_if(m.transitions, [c](auto& p) { return p.first == c || p.second == c; });
      }
      break;
    }
    case 4: {
      what << "remove_clip_ripple";
      f.track->_remove_clip_ripple(clip);
      size_t i = m.find(c);
      if (c && i != m.list.size()) {
        rec s = m.list[i];
        for (size_t k = i; k < m.list.size(); ++k) {
          if (m.rate) {
            int64_t D = m.F(s.e) - m.F(s.b);
            m.list[k].b = m.T(m.F(m.list[k].b) - D);
            m.list[k].e = m.T(m.F(m.list[k].e) - D);
          } else {
            m.list[k].b -= s.e - s.b;
            m.list[k].e -= s.e - s.b;
          }
        }
        m.list.erase(m.list.begin() + long(i));
      }
      break;
    }
    case 5: {
      what << "move_clip " << t << " " << t + std::fabs(d);
      f.track->_move_clip(clip, t, t + std::fabs(d));
      if (c) m.move(c, t, t + std::fabs(d));
      break;
    }
    case 6: {
      what << "set_clip_range " << t << " " << t + std::fabs(d);
      f.track->_set_clip_range(clip, t, t + std::fabs(d));
      if (c) m.set_range(c, t, t + std::fabs(d));
      break;
    }
    case 7: {
      what << "slip " << d;
      f.track->_slip(clip, d);
      size_t i = m.find(c);
      if (c && i != m.list.size()) m.list[i].si -= d, m.list[i].so -= d;
      break;
    }
    case 8: {
      what << "insert_cut " << t;
      f.track->_insert_cut(t);
      for (size_t i = 0; i < m.list.size(); ++i) {
        rec s = m.list[i];
        rec a = s, b = s;  // earlier, later
        if (m.rate) {
          int64_t F = m.F(t);
          if (!(m.F(s.b) < F && F < m.F(s.e))) continue;
          b.si = m.T(m.F(s.si) + F - m.F(s.b));
          b.b = m.T(F);
          a.so = m.T(F + m.F(s.so) - m.F(s.e));
          a.e = m.T(F);
        } else {
          if (!(s.b < t && t < s.e)) continue;
          b.b = t;
          b.si = s.si + (t - s.b);
          a.e = t;
          a.so = s.so + (t - s.e);
        }
        m.list[i] = a;
        // The later half is added as a new segment with a copy of the clip.
        size_t p = m.position(b.b);
        vq_sptr<zi_array> now = f.track->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
        vq_sptr<zi_segment> placed = vq_query<zi_segment>(now->_element(p));
        b.clip = placed ? placed->_clip().get() : nullptr;
        if (placed) f.clips.push_back(placed->_clip());
        m.list.insert(m.list.begin() + long(p), b);
        std::vector<const zi_object*> later, earlier;
        for (size_t k = p + 1; k < m.list.size(); ++k)
          if (m.list[k].b < b.e) later.push_back(m.list[k].clip);
        for (size_t k = 0; k < p; ++k)
          if (b.b < m.list[k].e) earlier.push_back(m.list[k].clip);
        for (auto x : later) m.ensure(b.clip, x);
        for (auto y : earlier) m.ensure(y, b.clip);
        break;
      }
      break;
    }
  }
  if (!c) what << " (no clip)";
  return what.str();
}

TEST(MTrackModel, RandomEditsMatchTheReferenceModel) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    fixture f = random_track(rng);
    ASSERT_EQ(compare(f), "") << "seed " << seed << " before any edit";
    std::vector<std::string> done;
    for (int k = 0; k < 25; ++k) {
      done.push_back(step(f, rng));
      std::string problem = compare(f);
      if (!problem.empty()) {
        std::ostringstream steps;
        for (const std::string& s : done) steps << "\n  " << s;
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
    const double end = grid ? vq_time_from_frames(frame + k, 25) : t + double(1 + rng() % 64) / 16;
    vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({}));
    segments.push_back(zi_segment::create(clip, begin, end, 1.0, 1.0 + (end - begin)));
    f.clips.push_back(clip);
    f.m.list.push_back({clip.get(), begin, end, 1.0, 1.0 + (end - begin)});
    frame += k;
    t = end;
  }
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_track::kSegmentsKey(), vq_array_from(segments)}});
  if (grid) dict = dict->_merge(vq_dict_of({{zi_track::kTimescaleKey(), number(25)}}));
  f.track = zi_mtrack::create(dict);
  return f;
}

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
        f.track->_move_by(clip, d);
        f.track->_move_by(clip, -d);
        vq_sptr<zi_array> now = f.track->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
        fixture times = f;
        times.track = zi_mtrack::create(vq_dict_of({{zi_track::kSegmentsKey(), now}}));  // times only
        EXPECT_EQ(compare(times), "");
      }

      // Cut at a and b, take [a, b) out and put it back at a: the same track.
      const double before = total(f.track.get());
      const double end = f.m.list.back().e;
      const double unit = grid ? 25 : 16;
      const double a = double(rng() % int(end * unit)) / unit, b = std::min(end, a + double(1 + rng() % 40) / unit);
      f.track->_insert_cut(a);
      f.track->_insert_cut(b);
      EXPECT_DOUBLE_EQ(total(f.track.get()), before) << "a cut keeps the total";
      std::vector<vq_sptr<zi_segment>> cut_list;
      vq_sptr<zi_array> cut = f.track->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
      vq_sptr<zi_track> taken = f.track->_extract_range(a, b);
      ASSERT_TRUE(taken);
      f.track->_insert_clips_at_time(taken->_segments(), a);
      vq_sptr<zi_array> back = f.track->_dict()->value_as<zi_array>(zi_track::kSegmentsKey());
      ASSERT_EQ(back->_count(), cut->_count());
      for (uint64_t i = 0; i < cut->_count(); ++i) {
        vq_sptr<zi_segment> x = vq_query<zi_segment>(cut->_element(i)), y = vq_query<zi_segment>(back->_element(i));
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
      EXPECT_NEAR(total(f.track.get()), was - length, 1e-9);
    }
  }
}

}  // namespace
