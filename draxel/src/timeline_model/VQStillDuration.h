#pragma once
// The default length of stills and text clips: the defaults "stillDuration"
// (a count) and "stillDurationUnit" ("Seconds", anything else frames).

#include <cstdint>

struct VQStillDuration {
  int64_t count = 0;
  bool inSeconds = false;
  // Safe on worker threads (drop import).
  static VQStillDuration fromDefaults();
};
