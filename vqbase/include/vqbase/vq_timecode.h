// SMPTE-style timecode text ("hh:mm:ss:ff", ";" before the frames for drop
// frame, an optional leading day field) and 32-bit BCD timecode words.
#pragma once
#include "vqbase/vq_time.h"

extern "C" {
// Writes the timecode of t at rate into buf (cut to size - 1 characters).
// Returns 0, 22 for a NaN time or an unusable rate (00:00:00:00 is written),
// or 34 when |t| was clamped to 863999999 seconds.
VQ_EXPORT int vq_timecode_format(char* buf, size_t size, double t, double rate);
// Reads up to five fields (days:hours:minutes:seconds:frames, right-aligned)
// separated by runs of " :;.". Returns 0, or 22 for no text, an unusable rate,
// no fields, a negative field after the first, or fields whose frame count
// would not fit in 64 bits.
VQ_EXPORT int vq_timecode_parse(const char* text, double* out, double rate);
// hh:mm:ss:ff as eight BCD digits; 0xFFFFFFFF when it cannot be represented.
VQ_EXPORT uint32_t vq_time_to_bcd_timecode(double t, double rate);
// 0.0 for a word with a nibble above 9 or an unusable rate.
VQ_EXPORT double vq_time_from_bcd_timecode(uint32_t bcd, double rate);
}
