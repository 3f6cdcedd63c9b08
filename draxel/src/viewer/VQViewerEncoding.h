#pragma once
// A played composite's last step, from the working space into the video's
// colours, done in the viewer's draw instead of a full-size pass of its own.
// The numbers are read from the engine's own stages for the video's profile,
// so the viewer encodes exactly as that pass would.

#include <array>

struct VQViewerEncoding {
  std::array<float, 9> matrix; // rows: working space to the video's primaries
  // Per channel, the inverse tone curve:
  // y >= t ? (pow(max(y - e, 0), invG) - b) / a : (y - f) * invC.
  std::array<float, 3> a, b, e, f, invC, invG, t;
};

// Null when the video's profile converts otherwise (tables, other curves):
// its composites are then encoded in a pass of their own.
const VQViewerEncoding *VQVideoEncodingInViewer();
