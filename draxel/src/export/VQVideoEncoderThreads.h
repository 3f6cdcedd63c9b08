#pragma once
// How the export sets up the H.264 and HEVC encoders' threads and look-ahead,
// named once: whatever measures the export against another renderer gives
// that renderer's encoder the same settings.

#include <algorithm>
#include <thread>

namespace VQVideoEncoderThreads {
// Each frame thread holds pictures of its own: the encoder's choice (one and
// a half per core) held hundreds of megabytes at 1080p, and a few threads
// outrun the pictures the export renders all the same.
constexpr int kMostFrameThreads = 4;
inline int frameThreads() { return std::clamp(int(std::thread::hardware_concurrency()), 1, kMostFrameThreads); }

// Frames the H.264 encoder looks ahead for its rate control. Each frame it
// holds costs about 6 MB at 1080p: its default of 40 held some 400 MB through
// an export, and at 20 its waiting pictures were still the largest share of
// an export's memory. 10 keeps most of what looking ahead gains.
constexpr int kH264Lookahead = 10;
} // namespace VQVideoEncoderThreads
