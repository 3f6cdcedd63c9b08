// A track edited through its models and committed is evaluated by the
// timeline engine at every frame: each frame shows the clip time that the
// models map it to.

#include "timeline_model/VQTrackModel.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_media_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace tmfix;

namespace {

// Answers a sample whose text is "tag@time" for the time it is asked at.
class StampNode final : public zi_node {
public:
  StampNode(const vq_sptr<zi_dict> &state, std::string tag) : zi_node(state), tag_(std::move(tag)) {}
  vq_sptr<zi_value> _value(const vq_sptr<zi_context> &context) const override {
    // Without a context there is no time to stamp, so the base class answers instead.
    if (!context)
      return zi_pin::_value(context);
    return vq_object_value(zi_sample::create(vq_dict_of({{MediaTypeText(), str(stamp(tag_, context->_time()).c_str())}})));
  }
  static std::string stamp(const std::string &tag, double t) {
    // Shown and expected text both come from this function, so they agree on rounding to four
    // decimals; snprintf cuts a stamp longer than 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%s@%.4f", tag.c_str(), t);
    return text;
  }

private:
  std::string tag_;
};

// The node is both the graph's only pin and its output. The title repeats the tag because the test
// rebuilds expected stamps from segment titles, and the 0 to 100 range covers every source time
// used here.
vq_sptr<zi_clip> stampClip(const std::string &tag) {
  vq_sptr<zi_node> node = vq_new<StampNode>(
      vq_dict_of({{zi_instance::kClassNameKey(), str("zi_node")}, {zi_pin::kNameKey(), str("(zi_sample)stamp")}}), tag);
  vq_sptr<zi_graph> graph =
      zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), node}, {zi_graph::kPinsKey(), vq_array_of({node})}}));
  return zi_clip::create(vq_dict_of({{zi_clip::kGraphKey(), graph},
                                     {zi_clip::kTitleKey(), str(tag.c_str())},
                                     {zi_clip::kBeginKey(), num(0)},
                                     {zi_clip::kEndKey(), num(100)}}));
}

// Empty means no stamp was shown: no sample, no text, or text without the '@' that each stamp
// carries.
std::string shownAt(const vq_sptr<zi_track> &track, double t) {
  vq_sptr<zi_value> value = track->_value(zi_context::create(nullptr, t, nullptr));
  vq_sptr<zi_sample> sample = vq_value_object<zi_sample>(value);
  vq_sptr<zi_string> text = sample ? sample->_text() : nullptr;
  const std::string s = text ? std::string(text->_characters(), text->_length()) : std::string();
  return s.find('@') == std::string::npos ? std::string() : s;
}

} // namespace

TEST(TrackEvaluation, CommittedTrackShowsTheMappedFrames) {
  // A rate of 0 means the track has none; the frame grid is then 30000/1001.
  for (double rate : {25.0, 30000.0 / 1001, 0.0}) {
    VQTrackModel m(track({segment(0, 2, 0, 2, {}, stampClip("a")), segment(2, 4, 10, 12, {}, stampClip("b")),
                          segment(5, 7, 3, 5, {}, stampClip("c"))},
                         vq_dict_of({{zi_track::kTimescaleKey(), num(rate)}})));
    const VQSegmentList s = m.segments();
    // Trim, slip, shift and a new clip placed after the others.
    s[1]->setEnd(4.52, m.timescale());
    // Both source edges move by 0.4, so the length stays 2 and "a" shows t + 0.4.
    s[0]->setSrcIn(0.4);
    s[0]->setSrcOut(2.4);
    // Naming the same segment as first and last shifts "c" alone.
    m._shiftFrom(s[2], s[2], 0.33);
    auto d = std::make_shared<VQSegmentModel>(segment(0, 1, 1, 2, {}, stampClip("d")));
    m.insertSegment(d, 8.01, 9.5, 1);
    m.commitBase();
    vq_sptr<zi_track> committed = m._track();
    ASSERT_TRUE(committed);

    const double grid = rate > 0 ? rate : 30000.0 / 1001;
    const int64_t last = int64_t(std::llround(m.end() * grid));
    int shown = 0;
    // Two frames past the end check that nothing is shown there.
    for (int64_t f = 0; f <= last + 2; ++f) {
      const double t = f / grid;
      std::string expected;
      for (const auto &seg : m.segments())
        if (seg->bgn() <= t && t < seg->end()) {
          expected = StampNode::stamp(seg->title().toStdString(), t - seg->bgn() + seg->srcIn());
          break;
        }
      ASSERT_EQ(shownAt(committed, t), expected) << "rate " << rate << " frame " << f;
      shown += !expected.empty();
    }
    // Guards against a pass where every frame is empty on both sides; about 8 seconds are covered,
    // near 200 frames at rate 25.
    EXPECT_GT(shown, 150);
  }
}
