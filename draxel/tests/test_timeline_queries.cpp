// The editor's time queries: the edges worth stopping at, and the tracks
// and times at which the frames beside a segment's edges can be shown,
// looked up through the story timelines that contain the segment's own.

#include "timeline_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

using namespace tmfix;
using namespace tlfix;

namespace {

vq_sptr<zi_segment> shows(const vq_sptr<zi_handle> &handle, double bgn, double end, double in) {
  return segment(bgn, end, in, in + (end - bgn), {}, clip(handle, 0, 1000));
}

vq_sptr<zi_asset> groupAsset(const vq_sptr<zi_handle> &handle, const vq_sptr<zi_timeline> &t) {
  return zi_asset::create(handle, vq_dict_of({}), zi_group::create(t));
}

// Nodes given as (id, parent id, handle, timeline); each becomes a node and
// an asset; children are listed on their parents.
struct Node {
  const char *id;
  const char *parent;
  vq_sptr<zi_handle> handle;
  vq_sptr<zi_timeline> timeline;
};

vq_sptr<zi_library> storyOf(const std::vector<Node> &nodes) {
  vq_sptr<zi_library> lib = zi_library::create();
  std::vector<vq_sptr<zi_storynode>> made;
  for (const Node &n : nodes) {
    lib = lib->_add_asset(groupAsset(n.handle, n.timeline));
    std::vector<vq_sptr<zi_string>> children;
    for (const Node &c : nodes)
      if (c.parent && std::string(c.parent) == n.id)
        children.push_back(str(c.id));
    made.push_back(zi_storynode::create(str(n.id), n.parent ? str(n.parent) : nullptr, vq_array_from(children),
                                        n.handle));
  }
  return lib->_with_nodes(vq_array_from(made));
}

struct Answer {
  VQTrackModelPtr inTrack, outTrack;
  double in = -1, out = -1;
};

Answer ask(const VQTimelineModelPtr &m, const VQSegmentModelPtr &s) {
  Answer a;
  m->viewableTracksForSegment(s, &a.inTrack, &a.in, &a.outTrack, &a.out);
  return a;
}

} // namespace

TEST(TimelineQueries, TimestampsOfInterest) {
  auto empty = VQTimelineModel::initWithTimeline(timeline({}));
  auto cut = VQTimelineModel::initWithTimeline(timeline({{segment(0, 4, 0, 4), segment(4, 10, 0, 6)}}));
  auto layered = VQTimelineModel::initWithTimeline(
      timeline({{segment(1, 3, 0, 2), segment(6, 12, 0, 6)}, {segment(2, 5, 0, 3)}}));
  struct Case {
    VQTimelineModelPtr model;
    double a, b;
    std::vector<double> expected;
  };
  for (const Case &k : {Case{empty, 0, 10, {0, 10}}, Case{cut, 0, 10, {0, 0, 4, 4, 10, 10}},
                        Case{cut, 5, 2, {}}, Case{layered, 2, 6, {2, 2, 3, 5, 6, 6}},
                        Case{layered, 7, 7, {7, 7}}}) {
    EXPECT_EQ(k.model->timestampsOfInterestForRange(k.a, k.b), k.expected) << k.a << " " << k.b;
  }
  // The palette is not included.
  cut->setPalette({std::make_shared<VQSegmentModel>(segment(1, 2, 0, 1))});
  EXPECT_EQ(cut->timestampsOfInterestForRange(0.5, 3), std::vector<double>({0.5, 3}));
}

TEST(TimelineQueries, EdgesWithinTheirOwnTimeline) {
  // With a story node, a segment between two others gets a new model of its
  // own engine track at its own times.
  StoryLibrary s = storyLibrary();
  vq_sptr<zi_handle> h = s.media[0]->_handle();
  vq_sptr<zi_timeline> shot =
      timeline({{shows(zi_handle::create(), 0, 1, 0), shows(h, 1, 2, 5), shows(zi_handle::create(), 2, 3, 9)}});
  vq_sptr<zi_library> lib = s.lib->_add_asset(withObject(s.lib, s.shots[0], zi_group::create(shot)));
  auto m = VQTimelineModel::newWithNode(wrap(s.node("shot0")), wrap(lib));
  VQSegmentModelPtr middle = m->tracks()[0]->segments()[1];
  Answer a = ask(m, middle);
  ASSERT_TRUE(a.inTrack && a.outTrack);
  EXPECT_NE(a.inTrack, m->tracks()[0]);
  EXPECT_EQ(a.inTrack->_track().get(), shot->_tracks()->_element(0).get());
  EXPECT_EQ(a.outTrack->_track().get(), shot->_tracks()->_element(0).get());
  EXPECT_EQ(a.in, 1);
  EXPECT_EQ(a.out, 2);

  // No story node, or no parent: the segment's own track and times.
  auto plain = VQTimelineModel::initWithTimeline(timeline({{segment(3, 5, 0, 2)}}));
  Answer b = ask(plain, plain->tracks()[0]->segments()[0]);
  EXPECT_EQ(b.inTrack, plain->tracks()[0]);
  EXPECT_EQ(b.outTrack, plain->tracks()[0]);
  EXPECT_EQ(b.in, 3);
  EXPECT_EQ(b.out, 5);
  auto root = VQTimelineModel::newWithNode(wrap(s.node("project")), wrap(s.lib));
  VQSegmentModelPtr last = root->tracks()[0]->segments()[1];
  Answer c = ask(root, last);
  EXPECT_EQ(c.outTrack, root->tracks()[0]);
  EXPECT_EQ(c.out, 27);

  // The media handle is used earlier in the timeline: the walk starts from
  // that first clip (alone on its track), not from the segment itself,
  // which has a segment before it.
  vq_sptr<zi_handle> rootH = zi_handle::create();
  vq_sptr<zi_timeline> twice = timeline({{shows(h, 0, 5, 0)}, {shows(h, 0, 2, 10), shows(h, 2, 6, 20)}});
  vq_sptr<zi_library> single = storyOf({{"root", nullptr, rootH, twice}});
  auto t = VQTimelineModel::newWithNode(wrap(single->_node(str("root"))), wrap(single));
  VQSegmentModelPtr second = t->tracks()[1]->segments()[1];
  Answer d = ask(t, second);
  EXPECT_EQ(d.inTrack, t->tracks()[1]);
  EXPECT_EQ(d.in, 2);
  EXPECT_EQ(d.outTrack, t->tracks()[1]);
  EXPECT_EQ(d.out, 6);
}

TEST(TimelineQueries, EdgesLookedUpInTheParents) {
  // A shot whose first segment begins at 7. Its scene shows it first on its
  // track from source 5, so one level up the in point is still open; the
  // project shows the scene at 20 after another clip: 7 - 5 + 20 = 22.
  vq_sptr<zi_handle> media = zi_handle::create(), media2 = zi_handle::create(), other = zi_handle::create();
  vq_sptr<zi_handle> shotH = zi_handle::create(), sceneH = zi_handle::create(), projectH = zi_handle::create();
  vq_sptr<zi_timeline> shot = timeline({{shows(media, 7, 9, 0), shows(media2, 9, 12, 30)}});
  vq_sptr<zi_timeline> sceneFirst = timeline({{shows(shotH, 0, 7, 5), shows(other, 7, 9, 0)}});
  vq_sptr<zi_timeline> project = timeline({{shows(other, 0, 20, 0), shows(sceneH, 20, 30, 0)}});
  vq_sptr<zi_library> lib = storyOf({{"project", nullptr, projectH, project},
                                     {"scene", "project", sceneH, sceneFirst},
                                     {"shot", "scene", shotH, shot}});
  auto m = VQTimelineModel::newWithNode(wrap(lib->_node(str("shot"))), wrap(lib));
  VQSegmentModelPtr first = m->tracks()[0]->segments()[0];
  Answer a = ask(m, first);
  ASSERT_TRUE(a.inTrack);
  EXPECT_EQ(a.inTrack->_track().get(), project->_tracks()->_element(0).get());
  EXPECT_EQ(a.in, 22);
  // The out point has a segment after it on the shot's own track.
  EXPECT_EQ(a.outTrack->_track().get(), shot->_tracks()->_element(0).get());
  EXPECT_EQ(a.out, 9);

  // One level: the scene shows the shot at 20 from source 5, after another clip.
  vq_sptr<zi_timeline> sceneLater = timeline({{shows(other, 0, 20, 0), shows(shotH, 20, 27, 5)}});
  lib = storyOf({{"scene", nullptr, sceneH, sceneLater}, {"shot", "scene", shotH, shot}});
  m = VQTimelineModel::newWithNode(wrap(lib->_node(str("shot"))), wrap(lib));
  a = ask(m, m->tracks()[0]->segments()[0]);
  EXPECT_EQ(a.inTrack->_track().get(), sceneLater->_tracks()->_element(0).get());
  EXPECT_EQ(a.in, 22);

  // The parent trims the in point away (its clip starts at source 10, past
  // 7): the segment's own track and begin. The last segment's out point
  // maps to 12 - 10 + 20 = 22, the parent clip's end: inside, on the
  // parent's track; a parent clip ending at 21 trims it away.
  struct Case {
    double parentEnd;
    bool outOnParent;
    double out;
  };
  for (const Case &k : {Case{22, true, 22}, Case{21, false, 12}}) {
    vq_sptr<zi_timeline> scene =
        timeline({{shows(other, 0, 20, 0), shows(shotH, 20, k.parentEnd, 10), shows(other, k.parentEnd, 30, 0)}});
    lib = storyOf({{"scene", nullptr, sceneH, scene}, {"shot", "scene", shotH, shot}});
    m = VQTimelineModel::newWithNode(wrap(lib->_node(str("shot"))), wrap(lib));
    a = ask(m, m->tracks()[0]->segments()[0]);
    EXPECT_EQ(a.inTrack, m->tracks()[0]);
    EXPECT_EQ(a.in, 7);
    a = ask(m, m->tracks()[0]->segments()[1]);
    EXPECT_EQ(a.out, k.out) << k.parentEnd;
    EXPECT_EQ(a.outTrack != m->tracks()[0], k.outOnParent) << k.parentEnd;
    if (k.outOnParent) {
      EXPECT_EQ(a.outTrack->_track().get(), scene->_tracks()->_element(0).get());
    }
    // Its in point has a segment before it on its own track.
    EXPECT_EQ(a.in, 9);
    EXPECT_EQ(a.inTrack->_track().get(), shot->_tracks()->_element(0).get());
  }
}

TEST(TimelineQueries, ALoopingParentChainEnds) {
  // Parent ids come from project files: A's parent is B and B's is A.
  vq_sptr<zi_handle> media = zi_handle::create(), aH = zi_handle::create(), bH = zi_handle::create();
  vq_sptr<zi_timeline> a = timeline({{shows(media, 3, 8, 0)}});
  vq_sptr<zi_timeline> b = timeline({{shows(aH, 0, 5, 0)}});
  vq_sptr<zi_library> lib = storyOf({{"a", "b", aH, a}, {"b", "a", bH, b}});
  auto m = VQTimelineModel::newWithNode(wrap(lib->_node(str("a"))), wrap(lib));
  ASSERT_TRUE(m->node());
  Answer r = ask(m, m->tracks()[0]->segments()[0]);
  EXPECT_EQ(r.inTrack, m->tracks()[0]);
  EXPECT_EQ(r.in, 3);
  EXPECT_EQ(r.outTrack, m->tracks()[0]);
  EXPECT_EQ(r.out, 8);
}
