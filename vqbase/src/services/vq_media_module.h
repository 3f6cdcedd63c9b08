// The media back ends are two modules beside the engine library, each loaded
// when the first file of its kind is opened: movies and audio files (FFmpeg),
// and stills (OpenImageIO and LittleCMS). A process that reads no media does
// not load those libraries and the many they bring with them, and one that
// reads only movies does not load the still readers'.
#pragma once

class zi_object;

// Load their module once; false (reported once) when it cannot be loaded.
bool vq_media_module_load();
bool vq_still_module_load();

// The movie module's part of vq_media_release_idle, set when it loads.
void vq_media_set_release_idle(void (*release)());
// The movie module's vq_media_end_schedule, set when it loads.
void vq_media_set_end_schedule(void (*end)(const zi_object* scheduler));

// Set by vq_movie_fail_stream_starts (tests): playback streams fail to start.
bool vq_movie_stream_starts_fail();
