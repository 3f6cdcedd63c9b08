/*
 * Matches a clip value to a timeline and derives its time offset. Both functions ask the timeline
 * for the clip's segment, so a clip from an earlier timeline value should go through the first
 * before the second, which otherwise returns 0.
 */
#include "document/VQClipInspection.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_time.h"

#include <QtDebug>

namespace {
bool sameTitle(const vq_sptr<zi_string> &a, const vq_sptr<zi_string> &b) {
  // Two missing titles match, but a missing title differs from a present one, even an empty one.
  if (!a || !b) return !a && !b;
  return zi_string::compare(a.get(), b.get()) == 0;
}
} // namespace

vq_sptr<zi_clip> VQCurrentInstanceOfClip(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline) {
  if (!clip || !timeline || timeline->_segment_for_clip(clip)) return clip;
  const vq_sptr<zi_array> sameHandle = timeline->_clips_for_handle(clip->_handle());
  for (uint64_t i = 0, n = sameHandle ? sameHandle->_count() : 0; i < n; ++i) {
    const vq_sptr<zi_clip> other = vq_query<zi_clip>(sameHandle->_element(i));
    if (other && vq_time_compare(other->_begin(), clip->_begin()) == 0 &&
        vq_time_compare(other->_end(), clip->_end()) == 0 && sameTitle(other->_title(), clip->_title()))
      return other;
  }
  return clip;
}

double VQOffsetOfClipInTimeline(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline,
                                const vq_sptr<zi_library> &library) {
  if (!clip || !timeline) return 0;
  const vq_sptr<zi_segment> segment = timeline->_segment_for_clip(clip);
  if (!segment) {
    const vq_sptr<zi_string> title = clip->_title();
    qWarning("%s warning: clip %s not found in timeline", "-[VQDocument offsetOfClip:inTimeline:]",
             title ? title->_characters() : "(null)");
    return 0;
  }
  // With a graph time of 5 and a segment beginning at 20 the offset is -15, so timeline time 22
  // becomes 7.
  const vq_sptr<zi_context> graph = zi_segment::graph_context(segment, zi_context::create(library, 0, nullptr));
  return graph ? graph->_time() - segment->_begin() : 0;
}
