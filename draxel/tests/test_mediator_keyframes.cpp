// Keyframe edits from the inspector's keyframe widget on a real document: the
// kind at the playhead animates, retypes, removes or drops the animation of
// one input as one undo step, and the arrows move the document's time to the
// neighbouring keyframes in timeline time.

#include "document_test_support.h"
#include "inspector/VQMediatorReaders.h"
#include "inspector/VQParamMediator.h"
#include "inspector_test_support.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"
#include "vqtimeline/vq_track.h"

#include <gtest/gtest.h>

namespace {
struct Key {
  double time;
  int interpolation;
  bool operator==(const Key &) const = default;
};
void PrintTo(const Key &key, std::ostream *out) { *out << "{" << key.time << ", " << key.interpolation << "}"; }

// A project whose scene timeline plays the movie once over [10, 12] from
// source time 2: graph time t shows at timeline time t + 8.
struct KeyframeProject {
  InspectorProject p;
  vq_sptr<zi_clip> clip;
  QString input; // the saturation dial's parameter name

  KeyframeProject() {
    clip = zi_clip::create(p.b.asset(p.movie)->_handle(), 0, 2);
    const auto track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), engineArray({zi_segment::create(clip, 10, 12, 2, 4)})}}));
    p.b.setObject(p.scene, zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), engineArray({track})}})));
    p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
    for (const QVariant &item : mediator(10)->fxInfo())
      if (item.toMap().value(VQParamKey::uiName) == "Saturation")
        input = item.toMap().value(VQParamKey::name).toString();
  }
  // The clip's mediator with the playhead at timeline time `time`.
  std::shared_ptr<VQParamMediator> mediator(double time) const {
    QVariantMap context = p.clipContext(time);
    context.insert("clipOffset", -8.0);
    return VQParamMediator::initWithClip(currentClip(), context);
  }
  vq_sptr<zi_clip> currentClip() const {
    const vq_sptr<zi_asset> asset = p.doc->story()->library()->base()->_asset(p.b.asset(p.scene)->_handle());
    const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(asset->_object());
    const vq_sptr<zi_array> clips = timeline->_clips_for_handle(p.b.asset(p.movie)->_handle());
    return vq_query<zi_clip>(clips->_element(0));
  }
  // What feeds the saturation input in the clip's graph now.
  vq_sptr<zi_pin> feed() const {
    const vq_sptr<zi_graph> graph = currentClip()->_graph();
    const vq_sptr<zi_color_node> node = graph ? findColorNode(graph, 0) : nullptr;
    const vq_sptr<zi_vpin> pin = node ? node->_input_named(VQEngineString(input.toLower())) : nullptr;
    return pin ? graph->_source_of(pin) : nullptr;
  }
  QList<Key> keys() const {
    QList<Key> list;
    const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(feed());
    const vq_sptr<zi_array> keys = animated ? animated->_keyframes() : nullptr;
    for (uint64_t i = 0; keys && i < keys->_count(); ++i) {
      const vq_sptr<zi_keyframe> key = vq_query<zi_keyframe>(keys->_element(i));
      list << Key{key->_time(), key->_interpolation()};
    }
    return list;
  }
  void change(double time, int mode) const {
    mediator(time)->animationChanged({{"action", "changeKeyFrame"}, {"name", input}, {"value", mode}, {"parentName", "zi_color_node"}, {"tab", "FX"}},
                                     nullptr);
    endEvent();
  }
};
} // namespace

TEST(MediatorKeyframeEdits, KindsAtAndBetweenKeyframes) {
  KeyframeProject k;
  ASSERT_FALSE(k.input.isEmpty());
  NoteRecorder notes(k.p.doc.get(), {VQLibraryDidChangeNotification});
  const int steps = k.p.doc->undoManager()->undoCount();

  k.change(11.5, 1); // graph time 3.5
  ASSERT_EQ(notes.notes.size(), 1);
  EXPECT_EQ(notes.notes[0].userInfo.value("title"), "Add Keyframe");
  EXPECT_EQ(notes.notes[0].userInfo.value("updateType"), "clickEvent");
  EXPECT_EQ(notes.notes[0].userInfo.value("changeType"), "pinChanged");
  EXPECT_EQ(k.keys(), (QList<Key>{{3.5, 1}}));
  EXPECT_EQ(k.p.doc->undoManager()->undoCount(), steps + 1);

  k.change(11.50005, 2); // within the tolerance: the same keyframe turns smooth
  EXPECT_EQ(k.keys(), (QList<Key>{{3.5, 2}}));
  k.change(9, 1);
  k.change(10, 1);
  EXPECT_EQ(k.keys(), (QList<Key>{{1, 1}, {2, 1}, {3.5, 2}}));

  const qsizetype before = notes.notes.size();
  k.change(10.5, 0); // between keyframes: all stay, still one update
  EXPECT_EQ(k.keys().size(), 3);
  EXPECT_EQ(notes.notes.size(), before + 1);
  k.change(10, 0); // on the middle one
  EXPECT_EQ(k.keys(), (QList<Key>{{1, 1}, {3.5, 2}}));

  // No animation: a constant holding what the animation showed there.
  const vq_sptr<zi_context> at = zi_context::create(k.p.doc->story()->library()->base(), vq_timestamp(2.0), nullptr);
  const double shown = k.feed()->_value(at)->element_as<double>(0);
  k.change(10, -99);
  EXPECT_TRUE(k.keys().isEmpty());
  ASSERT_TRUE(vq_query<zi_vpin>(k.feed()));
  EXPECT_NEAR(k.feed()->_value(nullptr)->element_as<double>(0), shown, 1e-9);

  // Nothing to drop and no such input: no update, no undo step.
  const qsizetype settled = notes.notes.size();
  const int count = k.p.doc->undoManager()->undoCount();
  k.change(10, -99);
  k.change(10, 0);
  k.mediator(10)->animationChanged({{"action", "changeKeyFrame"}, {"name", "nosuchinput"}, {"value", 1}, {"parentName", "zi_color_node"}}, nullptr);
  k.mediator(10)->animationChanged({{"action", "spin"}, {"name", k.input}, {"value", 1}, {"parentName", "zi_color_node"}}, nullptr);
  endEvent();
  EXPECT_EQ(notes.notes.size(), settled);
  EXPECT_EQ(k.p.doc->undoManager()->undoCount(), count);

  // A single keyframe removed drops the animation too; Undo brings it back.
  k.change(11, 1);
  ASSERT_EQ(k.keys().size(), 1);
  k.change(9.5, 0);
  EXPECT_TRUE(k.keys().isEmpty());
  k.p.doc->undoManager()->undo();
  EXPECT_EQ(k.keys(), (QList<Key>{{3, 1}}));
}

TEST(MediatorKeyframeEdits, ArrowsJumpInTimelineTime) {
  KeyframeProject k;
  for (double time : {9.0, 10.0, 11.0}) // graph times 1, 2, 3
    k.change(time, 1);
  ASSERT_EQ(k.keys().size(), 3);
  const struct {
    const char *action;
    double time, expected;
  } cases[] = {{"gotoPrevKeyFrame", 10.00005, 9}, {"gotoPrevKeyFrame", 10.5, 10}, {"gotoPrevKeyFrame", 8.5, 8.5},
               {"gotoNextKeyFrame", 10.0001, 11}, {"gotoNextKeyFrame", 11, 11},     {"gotoNextKeyFrame", 7, 9}};
  NoteRecorder notes(k.p.doc.get(), {VQLibraryDidChangeNotification});
  for (const auto &c : cases) {
    k.p.doc->timeChanged({{"VQInfoTimestamp", -1.0}});
    k.mediator(c.time)->animationChanged({{"action", c.action}, {"name", k.input}, {"parentName", "zi_color_node"}}, nullptr);
    EXPECT_NEAR(k.p.doc->currentTime(), c.expected, 1e-9) << c.action << " at " << c.time;
  }
  EXPECT_TRUE(notes.notes.isEmpty()) << "a jump edits nothing";
  EXPECT_DOUBLE_EQ(k.mediator(0)->timelineTimeFromSegmentTime(3), 11);
}
