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
