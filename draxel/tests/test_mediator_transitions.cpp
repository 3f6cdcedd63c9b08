// Changing a transition's kind in the inspector: the kind is written into the
// transition clip's graph and, between one-sided fades and two-sided
// transitions, the transition's span moves on its track.

#include "document_test_support.h"
#include "inspector/VQMediatorReaders.h"
#include "inspector/VQParamMediator.h"
#include "inspector_test_support.h"
#include "kit/VQNotificationNames.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include "vqbase/vq_dict.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_track.h"
#include "vqtimeline/vq_transition.h"

#include <gtest/gtest.h>

namespace {
// The scene's timeline holds one transition clip of kind `type` over [b, e],
// nothing else in its way.
vq_sptr<zi_clip> placeTransition(InspectorProject &p, int32_t type, double b, double e, double cut) {
  const vq_sptr<zi_dict> inputs = vq_dict_of({{zi_transition::kTransitionTypeKey(), vq_value_of<int32_t>({type})},
                                              {zi_transition::kCutPointKey(), vq_value_of<double>({cut})}});
  const vq_sptr<zi_graph> graph = zi_transition::create_transition_graph(nullptr, nullptr, inputs);
  // The clip runs in its own time from 0 to e - b, while the segment below places it on the track:
  // a span of 4 to 6 gives a clip from 0 to 2.
  const vq_sptr<zi_clip> clip = zi_clip::create(vq_dict_of({{zi_clip::kHandleKey(), p.b.asset(p.transition)->_handle()},
                                                            {zi_clip::kBeginKey(), vq_value_of<double>({0.0})},
                                                            {zi_clip::kEndKey(), vq_value_of<double>({e - b})},
                                                            {zi_clip::kGraphKey(), graph},
                                                            {zi_clip::kTransitionKey(), vq_value_of<int32_t>({1})}}));
  const vq_sptr<zi_segment> segment = zi_segment::create(clip, b, e);
  const auto track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), engineArray({segment})}}));
  p.b.setObject(p.scene, zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), engineArray({track})}})));
  p.doc->story()->setLibrary(VQLibrary::libraryWithLibrary(p.b.build(), p.doc->sharedStory()));
  // The caller hands this clip to the mediator as the selection, so it has to be the one placed on
  // the track.
  return clip;
}

// Reads the segment from the document's current library, so it follows edits and undo. Unless the
// first track holds exactly one segment the result is null, so a change that left a second segment
// behind would fail the test.
vq_sptr<zi_segment> transitionSegment(const InspectorProject &p) {
  const vq_sptr<zi_asset> asset = p.doc->story()->library()->base()->_asset(p.b.asset(p.scene)->_handle());
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(asset->_object());
  const vq_sptr<zi_array> tracks = timeline ? timeline->_tracks() : nullptr;
  const vq_sptr<zi_track> track = tracks ? vq_query<zi_track>(tracks->_element(0)) : nullptr;
  const vq_sptr<zi_array> segments = track ? track->_segments() : nullptr;
  return segments && segments->_count() == 1 ? vq_query<zi_segment>(segments->_element(0)) : nullptr;
}

// Reads the transition's parameters at time 0 with the clip's own graph as evaluator. Kinds come
// back as a double too, so the caller casts them to an integer. A missing value gives -1.
double inputOf(const vq_sptr<zi_segment> &segment, const vq_sptr<zi_string> &key) {
  const vq_sptr<zi_graph> graph = segment->_clip()->_graph();
  const vq_sptr<zi_transition> node = findTransitionNode(graph, 0);
  const vq_sptr<zi_dict> values = node->params(zi_context::create(nullptr, vq_timestamp(0.0), nullptr)->_with_evaluator(graph));
  const vq_sptr<zi_value> value = values->value_as<zi_value>(key);
  return value ? value->element_as<double>(0) : -1;
}
} // namespace

TEST(MediatorTransitionKinds, SpansMoveBetweenFadesAndTwoSidedTransitions) {
  // The point of the cut on the timeline stays where it is. A fade in begins there and a fade out
  // ends there, so 2 to 3 turns into 1 to 2 around the cut at 2. A two-sided transition spans both
  // sides: a fade out over 5 to 6 has its cut at 6 and becomes 5 to 7 with the cut point 1 after
  // its begin. In the row with cut 3 the cut lies past the span of 2, and the result is the same
  // as for a cut in the middle.
  const struct {
    int32_t type;
    double b, e, cut;
    const char *to;
    double nb, ne, ncut; // the cut point after the change; -2 when only the kind is checked
  } cases[] = {
      {zi_transition::kFadeIn, 2, 3, 0, "Fade Out", 1, 2, -2},
      {zi_transition::kFadeOut, 1, 2, 0, "Fade In", 2, 3, -2},
      {zi_transition::kFadeOut, 5, 6, 0, "Cross Dissolve", 5, 7, 1},
      {zi_transition::kFadeIn, 5, 6, 0, "Dip To Color", 4, 6, 1},
      {zi_transition::kCrossDissolve, 4, 6, 1, "Fade Out", 4, 5, -2},
      {zi_transition::kCrossDissolve, 4, 6, 1, "Fade In", 5, 6, -2},
      {zi_transition::kCrossDissolve, 4, 6, 3, "Fade Out", 4, 5, -2},
      {zi_transition::kCrossDissolve, 4, 6, 1, "Dip To Color", 4, 6, 1},
  };
  for (const auto &c : cases) {
    // Each row gets its own project, so spans and undo counts don't carry over.
    InspectorProject p;
    const vq_sptr<zi_clip> clip = placeTransition(p, c.type, c.b, c.e, c.cut);
    const auto mediator = VQParamMediator::initWithClip(clip, p.clipContext());
    NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
    const int steps = p.doc->undoManager()->undoCount();
    EXPECT_TRUE(mediator->valueChanged(
        {{"tab", "Info"}, {"name", "transition-type"}, {"value", c.to}, {"parentName", "zi_transition"}, {"updateType", "clickEvent"}},
        nullptr));
    endEvent();
    const std::string label = std::to_string(c.type) + " -> " + c.to;
    ASSERT_EQ(notes.notes.size(), 1) << label;
    EXPECT_EQ(notes.notes[0].userInfo.value("changeType"), "pinChanged") << label;
    const vq_sptr<zi_segment> now = transitionSegment(p);
    // Stops here when the track no longer holds just the one transition, as the checks below use
    // the segment.
    ASSERT_TRUE(now) << label;
    EXPECT_DOUBLE_EQ(now->_begin(), c.nb) << label;
    EXPECT_DOUBLE_EQ(now->_end(), c.ne) << label;
    // The position in this list is the number expected for the kind, so the list has to keep the
    // order of the transition's kind values.
    EXPECT_EQ(int32_t(inputOf(now, zi_transition::kTransitionTypeKey())),
              int32_t(QStringList({"Cross Dissolve", "Dip To Color", "Fade In", "Fade Out"}).indexOf(c.to)))
        << label;
    // The marker -2 differs from the -1 that inputOf gives for a missing value, so the two can't
    // be confused.
    if (c.ncut != -2)
      EXPECT_DOUBLE_EQ(inputOf(now, zi_transition::kCutPointKey()), c.ncut) << label;
    // Kind and span change in the same step, so the single undo below also has to put the segment
    // back at its old begin.
    EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1) << label;
    p.doc->undoManager()->undo();
    EXPECT_DOUBLE_EQ(transitionSegment(p)->_begin(), c.b) << label;
  }
}

TEST(MediatorTransitionKinds, TheSameKindOrAnUnknownOneChangesNothing) {
  InspectorProject p;
  const vq_sptr<zi_clip> clip = placeTransition(p, zi_transition::kFadeIn, 2, 3, 0);
  const auto mediator = VQParamMediator::initWithClip(clip, p.clipContext());
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  // The first name is the kind the transition already has, the other two are no known kinds. In
  // each case modifyEffect has to return false.
  for (const char *kind : {"Fade In", "Wipe", ""})
    EXPECT_FALSE(mediator->modifyEffect(
        {{"tab", "Info"}, {"name", "transition-type"}, {"value", kind}, {"parentName", "zi_transition"}}))
        << kind;
  EXPECT_TRUE(notes.notes.isEmpty());
  // A change to Fade Out would have moved the begin from 2 to 1, so 2 shows that the span was left
  // alone.
  EXPECT_DOUBLE_EQ(transitionSegment(p)->_begin(), 2);
}
