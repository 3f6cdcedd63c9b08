// Media keys: the strings that name every entry of media requests, media
// descriptions and buffer information, and the three media type strings.
// Each accessor returns the same process-wide string on every call (borrowed).
#pragma once
#include "vqbase/vq_array.h"
#include "vqbase/vq_string.h"

#define VQ_MEDIA_KEY(name) VQ_EXPORT const vq_sptr<zi_string>& name()

VQ_MEDIA_KEY(MediaPathKey);                   // string: file path (sequences: with the frame field)
VQ_MEDIA_KEY(MediaTimeKey);                   // f64: requested or snapped frame time, seconds
VQ_MEDIA_KEY(MediaTimeRangeKey);              // f64[2]: (start, end) of files, (start, duration) of audio
VQ_MEDIA_KEY(MediaTypesKey);                  // string or array: stream(s) wanted, or text of what was found
VQ_MEDIA_KEY(MediaTypeAudio);                 // "MediaTypeAudio"
VQ_MEDIA_KEY(MediaTypeText);                  // "MediaTypeText"
VQ_MEDIA_KEY(MediaTypeVideo);                 // "MediaTypeVideo"
VQ_MEDIA_KEY(MediaErrorKey);                  // string: why the media could not be opened or decoded
VQ_MEDIA_KEY(MediaWarningsKey);               // array of strings, in the order met
VQ_MEDIA_KEY(MediaVideoBitsPerComponentKey);  // u32
VQ_MEDIA_KEY(MediaVideoBoundsKey);            // f64[4]: picture rectangle in viewport units
VQ_MEDIA_KEY(MediaVideoCodecKey);             // string: four-character codec code
VQ_MEDIA_KEY(MediaVideoComponentsKey);        // u32
VQ_MEDIA_KEY(MediaVideoDimensionsKey);        // u32[2]: width, height (audio: frames by 1)
VQ_MEDIA_KEY(MediaVideoFloatingPointKey);     // defined for completeness; unused
VQ_MEDIA_KEY(MediaVideoOrientationKey);       // u32: orientation 1..8, 1 upright
VQ_MEDIA_KEY(MediaVideoOriginKey);            // i32[2]: position of a buffer's first pixel
VQ_MEDIA_KEY(MediaVideoPreciseKey);           // u32 flag: high-precision decoding
VQ_MEDIA_KEY(MediaVideoSinglePictureKey);     // u32 flag: one picture alone (a thumbnail), read on the asking thread
VQ_MEDIA_KEY(MediaVideoProfileKey);           // colour profile object
VQ_MEDIA_KEY(MediaVideoSurfaceBackedKey);     // u32 flag: frames in GPU surfaces
VQ_MEDIA_KEY(MediaVideoTimeScaleKey);         // f64: frames per second
VQ_MEDIA_KEY(MediaAudioBitsPerComponentKey);  // u32
VQ_MEDIA_KEY(MediaAudioCodecKey);             // string: four-character format code ("lpcm")
VQ_MEDIA_KEY(MediaAudioComponentsKey);        // u32: channels
VQ_MEDIA_KEY(MediaAudioFloatingPointKey);     // u32: 1 for floating-point samples
VQ_MEDIA_KEY(MediaAudioTimeScaleKey);         // f64: sample frames per second
VQ_MEDIA_KEY(MediaSchedulerKey);              // unique object: the consumer scheduling decoding
VQ_MEDIA_KEY(MediaSchedulerTimeKey);          // f64: the consumer's time when it asks
VQ_MEDIA_KEY(MediaTimecodeStartKey);          // f64: time of the first timecode sample
VQ_MEDIA_KEY(MediaVideoBufferFormatKey);      // u64: pixel format code of a buffer

#undef VQ_MEDIA_KEY

// A new array {MediaTypeVideo, MediaTypeAudio}, in that order.
VQ_EXPORT vq_sptr<zi_array> vq_media_types_default();
