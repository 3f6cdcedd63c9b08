#include "viewer/VQPlaybackHeap.h"

#include <malloc.h>

#include <mutex>

namespace {
// Past a 1080p half-float picture with room to spare; glibc's ceiling for mapping.
constexpr int kPlaybackMapFrom = 32 << 20;
constexpr int kPlaybackTrimFrom = 512 << 20;
// The program's own settings outside playback (see limitHeapRetention).
constexpr int kIdleMapFrom = 1 << 20;
constexpr int kIdleTrimFrom = 128 << 10;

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
  mallopt(M_MMAP_THRESHOLD, kIdleMapFrom);
  mallopt(M_TRIM_THRESHOLD, kIdleTrimFrom);
  malloc_trim(0);
}
