#include "viewer/VQPlaybackHeap.h"

#include <malloc.h>

#include <mutex>

#include "kit/VQHeapLimits.h"

namespace {
// Past a 1080p half-float picture with room to spare; glibc's ceiling for mapping.
constexpr int kPlaybackMapFrom = 32 << 20;
constexpr int kPlaybackTrimFrom = 512 << 20;

std::mutex g_heapLock;
int g_runs = 0;
} // namespace

VQPlaybackHeap::VQPlaybackHeap() {
  std::lock_guard lock(g_heapLock);
  if (g_runs++ > 0) return;
  mallopt(M_MMAP_THRESHOLD, kPlaybackMapFrom);
  mallopt(M_TRIM_THRESHOLD, kPlaybackTrimFrom);
}

VQPlaybackHeap::~VQPlaybackHeap() {
  std::lock_guard lock(g_heapLock);
  if (--g_runs > 0) return;
  vqApplyIdleHeapLimits();
  malloc_trim(0);
}
