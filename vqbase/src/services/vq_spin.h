// Private helpers of the object core: spin backoff, 128-bit compare-and-swap,
// and the empty fatal report used for corrupt engine state.
#pragma once
#include <sched.h>

#include <cstdarg>
#include <cstdint>

#include "vqbase/vq_host.h"

namespace vq {

inline void cpu_pause() { __builtin_ia32_pause(); }

// Per-acquisition backoff: 128 pauses, then yield once at least 1 us has passed
// since the first full round.
class backoff {
 public:
  void operator()() {
    if (rounds_ <= 127) {
      cpu_pause();
      ++rounds_;
      return;
    }
    rounds_ = 0;
    if (!timing_) {
      timing_ = 1;
      start_ = vq_host_time();
    } else if (vq_host_time() - start_ >= 1000) {
      sched_yield();
    }
  }

 private:
  uint32_t rounds_ = 0;
  uint32_t timing_ = 0;
  uint64_t start_ = 0;
};

// Two adjacent 64-bit words updated as one 16-byte unit (address 16-byte aligned).
inline bool cas128(void* address, uint64_t expect_lo, uint64_t expect_hi, uint64_t lo, uint64_t hi) {
  using u128 = unsigned __int128;
  u128 expected = (u128{expect_hi} << 64) | expect_lo;
  u128 desired = (u128{hi} << 64) | lo;
  return __sync_bool_compare_and_swap(static_cast<u128*>(address), expected, desired);
}

template <class T>
inline T load(const T* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

template <class T>
inline bool cas(T* word, T expected, T desired) {
  return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// Corrupt engine state: report with an empty message, which stops the process.
[[noreturn]] inline void fatal_invariant() {
  va_list none{};
  vq_report_fatal("", none);
}

}  // namespace vq
