// A dissolve inserted at a cut with a real transition graph, its begin moved
// and its cut set, committed and evaluated by the timeline engine through
// stand-in readers: around the transition every frame shows the clip time
// the models map it to, and the transition reads back what was written.

#include "kit/VQDefaults.h"
#include "timeline_model/VQTrackModel.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_media_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace tmfix;

namespace {

// A reader standing in for media: its sample's text is "tag@time".
class TransitionStampNode final : public zi_node {
public:
  TransitionStampNode(const vq_sptr<zi_dict> &state, std::string tag) : zi_node(state), tag_(std::move(tag)) {}
  vq_sptr<zi_value> _value(const vq_sptr<zi_context> &context) const override {
    if (!context)
      return zi_pin::_value(context);
    char text[64];
    std::snprintf(text, sizeof text, "%s@%.4f", tag_.c_str(), context->_time());
    return vq_object_value(zi_sample::create(vq_dict_of({{MediaTypeText(), str(text)}})));
  }

private:
  std::string tag_;
};

vq_sptr<zi_clip> stampClip(const char *tag) {
  vq_sptr<zi_node> node = vq_new<TransitionStampNode>(
      vq_dict_of({{zi_instance::kClassNameKey(), str("zi_node")}, {zi_pin::kNameKey(), str("(zi_sample)stamp")}}), tag);
  vq_sptr<zi_graph> graph =
      zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), node}, {zi_graph::kPinsKey(), vq_array_of({node})}}));
  return zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), graph},
                                     {zi_clip::kTitleKey(), str(tag)},
                                     {zi_clip::kBeginKey(), num(0)},
                                     {zi_clip::kEndKey(), num(100)}}));
}

std::string transitionShownAt(const vq_sptr<zi_track> &track, double t) {
  vq_sptr<zi_sample> sample = vq_value_object<zi_sample>(track->_value(zi_context::create(nullptr, t, nullptr)));
  vq_sptr<zi_string> text = sample ? sample->_text() : nullptr;
  return text ? std::string(text->_characters(), text->_length()) : std::string();
}

std::string expected(const VQSegmentModel &s, double t) {
  char text[64];
  std::snprintf(text, sizeof text, "%s@%.4f", s.title().toStdString().c_str(), t - s.bgn() + s.srcIn());
  return text;
}

} // namespace

TEST(TransitionEvaluation, TheCommittedCutShowsTheMappedNeighbours) {
  VQDefaults::standard().setDouble("transitionDuration", 0.8);
  constexpr double R = 25;
  VQTrackModel m(track({segment(0, 4, 10, 14, {}, stampClip("a")), segment(4, 8, 20, 24, {}, stampClip("b"))},
                       vq_dict_of({{zi_track::kTimescaleKey(), num(R)}})));
  // The media facts come from a library in the program; a new list takes
  // them from the (absent) library again, so they are set after each change.
  auto media = [&m] {
    for (const VQSegmentModelPtr &s : m.segments())
      if (!s->isTransition()) {
        s->setMediaBgn(0);
        s->setMediaEnd(100);
      }
  };
  media();
  const VQTrackModel::InsertedTransition made = m.insertTransitionOfType(0, 4);
  ASSERT_TRUE(made.transition);
  m.commitBase();
  media();
  const VQSegmentModelPtr t = m.segments()[1];
  ASSERT_TRUE(t->isTransition());
  EXPECT_EQ(t->transitionInfo().value("transition-type").toInt(), 0);
  EXPECT_NEAR(t->transitionInfo().value("cut-point").toDouble(), 0.4, 1e-12);

  // The begin moved later (the cut stays at 4 s), then the cut set to 4.2 s.
  m.transitionRollIn(t, 3.8);
  EXPECT_NEAR(t->bgn() + t->transitionInfo().value("cut-point").toDouble(), 4.0, 1e-9);
  m.commitBase();
  m.transitionEditCut(t, 4.2);
  m.commitBase();
  EXPECT_NEAR(t->transitionInfo().value("cut-point").toDouble(), 0.4, 1e-9);
  EXPECT_DOUBLE_EQ(t->bgn(), 3.8);

  const vq_sptr<zi_track> committed = m._track();
  const VQSegmentModel &a = *m.segments()[0];
  const VQSegmentModel &b = *m.segments()[2];
  EXPECT_DOUBLE_EQ(a.end(), t->bgn());
  EXPECT_DOUBLE_EQ(t->end(), b.bgn());
  for (int f = -5; f < 0; ++f) { // the frames before the transition
    const double at = t->bgn() + f / R;
    EXPECT_EQ(transitionShownAt(committed, at), expected(a, at)) << f;
  }
  for (int f = 0; f < 5; ++f) { // and after it
    const double at = t->end() + f / R;
    EXPECT_EQ(transitionShownAt(committed, at), expected(b, at)) << f;
  }
  // Inside, the transition blends both neighbours: it shows something.
  EXPECT_FALSE(transitionShownAt(committed, t->bgn() + 1 / R).empty());
  VQDefaults::standard().removeObjectForKey("transitionDuration");
}
