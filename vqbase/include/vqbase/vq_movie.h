// Movie reading (extensions "mov", "mp4", "m4v" under MediaTypeVideo), opened
// through vq_media_open. Requests without MediaSchedulerKey decode single
// frames at exact times: 8-bit A, R, G, B premultiplied by default, big-endian
// 16-bit A, R, G, B with MediaVideoPreciseKey. Requests with a scheduler share
// one playback stream per scheduler and offset between media and scheduler time.
#pragma once
#include "vqbase/vq_host.h"

// Makes every playback stream started while it is set fail to start, as when
// the file can no longer be read; their frames then complete empty at once.
// For tests of that path.
VQ_EXPORT void vq_movie_fail_stream_starts(bool fail);

class zi_icc_profile;
// The BT.709 transfer of video-range code values as the seven parameters of
// an ICC parametric curve (g, a, b, c, d, e, f).
VQ_EXPORT const double* vq_movie_bt709_video_range_curve();
// The profile of BT.709 movies of video range, the usual kind: one object
// for all of them (kept for the life of the process), so a drawer can tell
// that pictures in it and in built-in profile 1 differ only by their range.
VQ_EXPORT zi_icc_profile* vq_movie_bt709_video_range_profile();
