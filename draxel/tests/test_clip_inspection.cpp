// A selected clip in its timeline: the offset into its graph and the clip
// value the timeline holds after an edit.

#include "document/VQClipInspection.h"
#include "library_fixtures.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <gtest/gtest.h>

namespace {
// Puts the segments on a single track, the smallest timeline the lookups can search.
vq_sptr<zi_timeline> timelineOf(const std::vector<vq_sptr<zi_segment>> &segments) {
  std::vector<vq_sptr<zi_object>> tracks{tmfix::track(segments)};
  return zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}}));
}
} // namespace

TEST(ClipInspection, OffsetFromTimelineToClipGraph) {
  const auto handle = zi_handle::create(zi_string::create("shot"));
  const auto clip = tmfix::clip(handle, 0, 20, "Shot");
  const auto late = tmfix::clip(handle, 1.5, 20, "Late");
  const auto timeline = timelineOf({tmfix::segment(10, 14, 2, 6, {}, clip), tmfix::segment(14, 16, 0, 2, {}, late)});
  const auto library = zi_library::create();
  // Segment at 10 s, source in 2 s, clip begin 0 s.
  EXPECT_DOUBLE_EQ(VQOffsetOfClipInTimeline(clip, timeline, library), -8.0);
  // Source in 0 plus clip begin 1.5 less segment begin 14 gives −12.5, so a clip's own begin
  // counts too.
  EXPECT_DOUBLE_EQ(VQOffsetOfClipInTimeline(late, timeline, library), -12.5);

  // Capturing starts after the successful lookups, so the one warning belongs to the lost clip. A
  // null clip or timeline also yields 0.
  VQLogCapture log;
  EXPECT_EQ(VQOffsetOfClipInTimeline(tmfix::clip(handle, 0, 3, "Lost"), timeline, library), 0.0);
  EXPECT_EQ(log.count("-[VQDocument offsetOfClip:inTimeline:] warning: clip Lost not found in timeline"), 1);
  EXPECT_EQ(VQOffsetOfClipInTimeline(nullptr, timeline, library), 0.0);
  EXPECT_EQ(VQOffsetOfClipInTimeline(clip, nullptr, library), 0.0);
}

TEST(ClipInspection, ClipIsFoundAgainAfterAnEdit) {
  const auto handle = zi_handle::create(zi_string::create("shot"));
  const auto before = tmfix::clip(handle, 0, 5, "Shot");
  // The edited timeline holds an equal clip that is another value.
  const auto other = tmfix::clip(handle, 0, 6, "Shot");
  // Each of these two differs from the wanted clip in one part, the end or the name, and lies
  // before it on the track. A search by handle alone would stop too early.
  const auto renamed = tmfix::clip(handle, 0, 5, "Other");
  const auto after = tmfix::clip(handle, 0, 5, "Shot");
  const auto timeline = timelineOf({tmfix::segment(0, 1, 0, 1, {}, other), tmfix::segment(1, 2, 0, 1, {}, renamed),
                                    tmfix::segment(2, 3, 0, 1, {}, after)});
  // Comparing pointers checks which instance is returned; an equal clip would not do.
  EXPECT_EQ(VQCurrentInstanceOfClip(before, timeline).get(), after.get());
  EXPECT_EQ(VQCurrentInstanceOfClip(after, timeline).get(), after.get());
  const auto stranger = tmfix::clip(zi_handle::create(zi_string::create("x")), 0, 5, "Shot");
  // With no match the clip passed in comes back, not null.
  EXPECT_EQ(VQCurrentInstanceOfClip(stranger, timeline).get(), stranger.get());
}
