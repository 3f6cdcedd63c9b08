// Sample converters and resamplers kept after their readers end: making one
// zeroes a large context, and a resampler builds its filter bank (hundreds of
// kilobytes) at every first use. A reader opening at the same rates as an
// earlier one takes its context back and keeps the bank.
#pragma once

struct SwrContext;

namespace vq_audio::swr_pool {

// A context to set up again with swr_alloc_set_opts2 and swr_init, null when
// none is kept. A resampler made for in_rate -> out_rate is preferred.
SwrContext* take(int in_rate, int out_rate);
// Gives back s (closed first) and clears it; freed when enough are kept.
void give(SwrContext*& s);

}  // namespace vq_audio::swr_pool
