#pragma once
// A bounded busy wait, for a thread that expects what it waits for within
// microseconds: cheaper than sleeping and being woken by the kernel, whose
// wake-up can take longer than the wait itself. Never unbounded: callers
// fall back to sleeping when the time runs out.

#include <chrono>

#include <sched.h>

namespace VQSpinWait {

// Tells the CPU this is a spin loop: the hyperthread sibling gets the core
// and leaving the loop costs no mispredicted memory-order flush.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// Until done() or the deadline; answers done() at the end. The CPU is
// offered to other threads at the start and every few microseconds: a
// thread just woken by this one is often queued on this CPU, and would
// otherwise wait for the whole watch to end.
template <typename Done> bool until(std::chrono::steady_clock::time_point deadline, Done done) {
  constexpr auto kYieldEvery = std::chrono::microseconds(4);
  auto nextYield = std::chrono::steady_clock::now();
  for (;;) {
    if (done())
      return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return done();
    if (now >= nextYield) {
      sched_yield();
      nextYield = now + kYieldEvery;
    }
    for (int i = 0; i < 8; ++i)
      relax();
  }
}

} // namespace VQSpinWait
