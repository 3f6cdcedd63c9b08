#pragma once
// Where a selected clip stands in its timeline, for the inspector: the clip
// value the timeline holds now, and the offset from timeline time to the
// time inside the clip's own graph. Safe on the inspector queue.

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"

// The clip itself when a segment of the timeline holds it; else the first clip
// of the same handle with equal begin, end and title (the same clip after an
// edit made a new timeline value); else the clip unchanged.
vq_sptr<zi_clip> VQCurrentInstanceOfClip(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline);

// The amount to add to a timeline time to get the clip's graph time; 0 (with
// a log line) when no segment holds the clip.
double VQOffsetOfClipInTimeline(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline,
                                const vq_sptr<zi_library> &library);
