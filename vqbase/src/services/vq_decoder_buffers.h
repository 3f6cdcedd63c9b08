// Picture buffers for FFmpeg's video decoders, drawn from the engine's frame
// block pool: a decoder opened for the next clip, a seek or a thumbnail writes
// into pages already in memory instead of faulting a fresh pool in.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vq_movie {

// A get_buffer2 callback: pooled planes for software video frames, FFmpeg's
// own buffers for anything else (hardware frames, palettes, audio).
int pooled_get_buffer2(AVCodecContext* context, AVFrame* frame, int flags);

// Installs the callback where the decoder draws into buffers it is given.
void use_pooled_buffers(AVCodecContext* context);

}  // namespace vq_movie
