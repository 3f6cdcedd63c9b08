// The media back ends (movies, audio files and stills, read through FFmpeg,
// OpenImageIO and LittleCMS) are a module beside the engine library, loaded
// when the first media file is opened: a process that reads no media does not
// load those libraries and the many they bring with them.
#pragma once

// Loads the module once; false (reported once) when it cannot be loaded.
bool vq_media_module_load();

// Set by vq_movie_fail_stream_starts (tests): playback streams fail to start.
bool vq_movie_stream_starts_fail();
