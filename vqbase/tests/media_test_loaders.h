// Stand-in media readers for the tests of media opening, before the real movie,
// still and audio readers exist. They read no file: the path decides everything.
//
// After install():
//   "vqv"  video: loader "vq_test_video_loader"
//   "vqa"  audio: loader "vq_test_audio_loader"
//   "vqm"  both (a movie with sound)
// Video decoders describe a 10 fps, 8x4 picture of 2 seconds, types "video";
// audio decoders 2 seconds of stereo float at 48000 Hz without MediaTypesKey.
// A path containing "broken" opens with a MediaErrorKey and makes no frames.
// Video frames decode (once, on the pool) into 8x4 ARGB pixels holding the frame number.
#pragma once
#include <atomic>

#include "vqbase/vq_pbo_loader.h"

namespace media_test_loaders {

void install();

// Decoders opened, frames asked of decoders and frames decoded since the process started.
extern std::atomic<int> opens;
extern std::atomic<int> frames_made;
extern std::atomic<int> decodes;

// The loader class name a decoder's information names.
const vq_sptr<zi_string>& kLoaderClassKey();  // "test_loader_class"

}  // namespace media_test_loaders
