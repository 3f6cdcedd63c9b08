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

// The port (borrowed; lives for the process), or null when it could not be made.
VQ_EXPORT zi_port* vq_audio_port(vq_audio_port_kind kind);

// Posts a job on the port; null (nothing posted, the work stays undone) when
// the port could not be made.
VQ_EXPORT vq_sptr<zi_event> vq_audio_post(vq_audio_port_kind kind, vq_job_fn fn, zi_object* target, zi_object* argument);

// Runs the job on the port once `after` has completed (at once without it);
// null when the port could not be made.
VQ_EXPORT vq_sptr<zi_event> vq_audio_then(zi_event* after, vq_audio_port_kind kind, vq_job_fn fn, zi_object* target);

// Audio sample buffers: 32-bit float stereo frames, 8 bytes each.
VQ_EXPORT uint64_t vq_audio_buffer_format();
