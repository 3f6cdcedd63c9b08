// Once-only start of lazy work, shared by the lazily produced buffers.
#pragma once
#include <atomic>
#include <cstdint>

#include "vq_spin.h"

// Runs start() exactly once over all threads. The word reads 0 before, -1 while
// the one thread that won the compare-and-swap runs start(), 1 afterwards; the
// other threads spin until it is 1, so everything start() wrote is visible to
// every caller on return.
template <class Start>
void vq_once_start(std::atomic<int32_t>& state, Start&& start) {
  vq::backoff wait;
  for (;;) {
    int32_t seen = state.load(std::memory_order_acquire);
    if (seen == 1) return;
    if (seen == 0 && state.compare_exchange_strong(seen, -1, std::memory_order_acq_rel)) {
      start();
      state.exchange(1, std::memory_order_acq_rel);
      return;
    }
    wait();
  }
}
