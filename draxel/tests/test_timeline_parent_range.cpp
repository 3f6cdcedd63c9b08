// The parent range of a shot's timeline inside its scene: a shot trimmed or
// rippled, then the scene's segment of it repaired by one operation on a new
// model of the scene, installed through that model's library update.

#include "timeline_fixtures.h"

#include "timeline_model/VQEditingOperations.h"

#include "vqbase/vq_dict_builder.h"

#include <gtest/gtest.h>

using namespace tmfix;
using namespace tlfix;

namespace {

std::shared_ptr<VQObject> obj(const vq_sptr<zi_object> &o) { return VQObject::newWithObject(o); }

struct Story {
  StoryLibrary s = storyLibrary();
  VQTimelineModelPtr shot(int i) const {
    const char *ids[] = {"shot0", "shot1", "shot2"};
    return VQTimelineModel::newWithNode(obj(s.node(ids[i])), obj(s.lib));
  }
  void replaceScene(const vq_sptr<zi_timeline> &scene) {
    s.lib = s.lib->_add_asset(withObject(s.lib, s.scene, scene));
  }
};

// One step on the shot's first segment, concluded and posted to the library
// as the editor does before it asks for the parent range.
void edit(Story &story, const VQTimelineModelPtr &model, const QString &name, double value) {
  auto op = VQTimelineEditingInfoObj::newWithName(name, model->tracks()[0]->segments()[0], value);
  model->prepareEditingOperation(op);
  model->performEditingOperation(op);
  model->concludeEditingOperation(op);
  for (const std::shared_ptr<VQObject> &asset : model->libraryUpdate())
    story.s.lib = story.s.lib->_add_asset(vq_query<zi_asset>(asset->base()));
  model->setLibrary(obj(story.s.lib));
}

// The scene's segment of the shot after the parent model's update is installed.
vq_sptr<zi_segment> installed(const Story &story, const VQTimelineModelPtr &parent, const vq_sptr<zi_handle> &shot) {
  vq_sptr<zi_library> lib = story.s.lib;
  for (const std::shared_ptr<VQObject> &asset : parent->libraryUpdate())
    lib = lib->_add_asset(vq_query<zi_asset>(asset->base()));
  vq_sptr<zi_asset> scene = lib->_asset(story.s.scene);
  vq_sptr<zi_array> found = zi_timeline::find_segments(vq_query<zi_timeline>(scene->_object()), shot);
  return found && found->_count() ? vq_query<zi_segment>(found->_element(0)) : nullptr;
}

std::vector<double> placeOf(const vq_sptr<zi_segment> &s) {
  return {s->_begin(), s->_end(), s->_src_in(), s->_src_out()};
}

} // namespace

TEST(TimelineParentRange, NothingToRepairGivesNil) {
  Story story;
  auto project = VQTimelineModel::newWithNode(obj(story.s.node("project")), obj(story.s.lib));
  EXPECT_FALSE(project->parentNodeObj());
  EXPECT_FALSE(project->updateParentInOut());
  EXPECT_EQ(project->parent_in(), 0);
  EXPECT_EQ(project->parent_out(), 0);

  auto shot = story.shot(0);
  ASSERT_TRUE(shot->parentNodeObj());
  EXPECT_FALSE(shot->updateParentInOut()); // the scene uses it all

  // A shot its scene does not use.
  story.replaceScene(timeline({{segment(0, 4, 0, 4, {}, clip(story.s.shots[1], 0, 1000))}}));
  EXPECT_FALSE(story.shot(0)->updateParentInOut());

  // A shot whose content became empty while the scene's segment is longer.
  Story emptied;
  auto child = emptied.shot(0);
  child->tracks()[0]->removeSegment(child->tracks()[0]->segments()[0], false);
  child->concludeEditingOperation(nullptr);
  EXPECT_EQ(child->duration(), 0);
  EXPECT_FALSE(child->updateParentInOut());
}

TEST(TimelineParentRange, AShotMovedLaterSlipsTheScenesSegment) {
  Story story;
  auto shot = story.shot(1); // [0, 4) used whole at [3, 7) of the scene
  edit(story, shot, VQTimelineEditingOperationSlide, 1);
  EXPECT_EQ(shot->bgn(), 1);
  VQTimelineModelPtr scene = shot->updateParentInOut();
  ASSERT_TRUE(scene);
  EXPECT_EQ(placeOf(installed(story, scene, story.s.shots[1])), (std::vector<double>{3, 7, 1, 5}));
}

TEST(TimelineParentRange, AShotCutShortAtItsEndSlipsBack) {
  Story story;
  // The scene uses [1, 4) of shot 1 (4 s long).
  story.replaceScene(timeline({{segment(0, 3, 0, 3, {}, clip(story.s.shots[0], 0, 1000)),
                                segment(3, 6, 1, 4, {}, clip(story.s.shots[1], 0, 1000))}}));
  auto shot = story.shot(1);
  edit(story, shot, VQTimelineEditingOperationRippleOut, 3.6);
  VQTimelineModelPtr scene = shot->updateParentInOut();
  ASSERT_TRUE(scene);
  EXPECT_EQ(placeOf(installed(story, scene, story.s.shots[1])), (std::vector<double>{3, 6, 0.6, 3.6}));
}

// The shot loses its first second: shorter than the scene's segment, which
// then takes the shot's content from its new begin, 2 s long, and the next
// segment of the scene's track follows its end.
TEST(TimelineParentRange, AShotShorterThanItsSegmentRipplesTheScene) {
  Story story;
  auto shot = story.shot(0); // [0, 3) at [0, 3) of the scene, shot 1 after it
  edit(story, shot, VQTimelineEditingOperationRippleIn, 1);
  ASSERT_EQ(shot->bgn(), 1);
  VQTimelineModelPtr scene = shot->updateParentInOut();
  ASSERT_TRUE(scene);
  EXPECT_EQ(placeOf(installed(story, scene, story.s.shots[0])), (std::vector<double>{0, 2, 1, 3}));
  EXPECT_EQ(placeOf(installed(story, scene, story.s.shots[1])), (std::vector<double>{2, 6, 0, 4}));
}

// The scene's segment started 1 s into the shot, which now ends at 2 s: the
// segment takes the shot's content from its begin, 0 to 2, with no media
// check cutting it short of the 2 s and no source range of another length.
TEST(TimelineParentRange, TheRippleTakesItsSourceFromTheShotsBegin) {
  Story story;
  story.replaceScene(timeline({{segment(0, 3, 1, 4, {}, clip(story.s.shots[1], 0, 1000)),
                                segment(3, 6, 0, 3, {}, clip(story.s.shots[0], 0, 1000))}}));
  auto shot = story.shot(1);
  edit(story, shot, VQTimelineEditingOperationRippleOut, 2);
  VQTimelineModelPtr scene = shot->updateParentInOut();
  ASSERT_TRUE(scene);
  EXPECT_EQ(placeOf(installed(story, scene, story.s.shots[1])), (std::vector<double>{0, 2, 0, 2}));
  EXPECT_EQ(placeOf(installed(story, scene, story.s.shots[0])), (std::vector<double>{2, 5, 0, 3}));
}
