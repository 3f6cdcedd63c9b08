// The media key strings, each equal to its accessor's name.
#include "vqbase/vq_media_keys.h"

// Defines the accessors for the keys and type names of media dictionaries, and the default list of
// media types. The macro turns each accessor's identifier into its string, so renaming an accessor
// also changes the key's text, and anything that still uses the old text no longer matches.
#define VQ_DEFINE_MEDIA_KEY(name) \
  const vq_sptr<zi_string>& name() { VQ_KEY_STRING(#name); }

VQ_DEFINE_MEDIA_KEY(MediaPathKey)
VQ_DEFINE_MEDIA_KEY(MediaTimeKey)
VQ_DEFINE_MEDIA_KEY(MediaTimeRangeKey)
VQ_DEFINE_MEDIA_KEY(MediaTypesKey)
VQ_DEFINE_MEDIA_KEY(MediaTypeAudio)
VQ_DEFINE_MEDIA_KEY(MediaTypeText)
VQ_DEFINE_MEDIA_KEY(MediaTypeVideo)
VQ_DEFINE_MEDIA_KEY(MediaErrorKey)
VQ_DEFINE_MEDIA_KEY(MediaWarningsKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoBitsPerComponentKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoBoundsKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoCodecKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoComponentsKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoDimensionsKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoFloatingPointKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoOrientationKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoOriginKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoPreciseKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoSinglePictureKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoProfileKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoSurfaceBackedKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoTimeScaleKey)
VQ_DEFINE_MEDIA_KEY(MediaAudioBitsPerComponentKey)
VQ_DEFINE_MEDIA_KEY(MediaAudioCodecKey)
VQ_DEFINE_MEDIA_KEY(MediaAudioComponentsKey)
VQ_DEFINE_MEDIA_KEY(MediaAudioFloatingPointKey)
VQ_DEFINE_MEDIA_KEY(MediaAudioTimeScaleKey)
VQ_DEFINE_MEDIA_KEY(MediaSchedulerKey)
VQ_DEFINE_MEDIA_KEY(MediaSchedulerTimeKey)
VQ_DEFINE_MEDIA_KEY(MediaTimecodeStartKey)
VQ_DEFINE_MEDIA_KEY(MediaVideoBufferFormatKey)

vq_sptr<zi_array> vq_media_types_default() {
  // The locals have the base pointer type so that their addresses can be passed as list elements;
  // nullptr ends the list. Text is not among the defaults, so callers must ask for it by name.
  const vq_sptr<zi_object> video = MediaTypeVideo(), audio = MediaTypeAudio();
  return zi_array::create_list(&video, &audio, nullptr);
}
