// The audio services: the default audio request format every sound builds on
// and the four command ports the audio work runs on.
#pragma once
#include "vqbase/vq_dict.h"
#include "vqbase/vq_port.h"

// {MediaAudioBitsPerComponentKey 32, MediaAudioCodecKey "lpcm", MediaAudioComponentsKey 2,
//  MediaAudioFloatingPointKey 1, MediaAudioTimeScaleKey 48000.0, MediaTypesKey MediaTypeAudio}
// (borrowed; lives for the process).
VQ_EXPORT const vq_sptr<zi_dict>& vq_audio_default_format();

enum class vq_audio_port_kind {
  decode,      // "vqbase - Audio Decode", 1 thread: every audio file read
  open,        // "vqbase - Audio Open", 4 threads: file opening, waveform information
  processing,  // "vqbase - Audio Processing", 1 thread: fade, mix and stitch
  waveform,    // "vqbase - Audio Waveform", 1 thread: waveform analysis and drawing
};

// The port (borrowed; lives for the process).
VQ_EXPORT zi_port* vq_audio_port(vq_audio_port_kind kind);

// Audio sample buffers: 32-bit float stereo frames, 8 bytes each.
VQ_EXPORT uint64_t vq_audio_buffer_format();
