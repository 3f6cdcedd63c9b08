// Thread pools, pool workers, thread-specific keys and OS thread set-up.
//
// A pool hands out worker threads at five priority levels (-2 .. +2; any other
// value counts as -2). A worker runs one job, then waits on the idle list of its
// level for the next one, so threads are created only when no idle worker of
// that level exists. Threads ask for round-robin scheduling and fall back to the
// normal policy when the system refuses it (unprivileged processes).
#pragma once
#include <pthread.h>

#include <cstdint>

#include "vqbase/vq_event.h"

// A pool worker.
class VQ_EXPORT zi_thread : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xf1e62c02f8c75f60ull, 0x6f9565efa0318cb8ull};
  // The job being run; null while idle.
  virtual vq_job_fn _function() = 0;
  // The job's arguments, retained for the caller; null while idle.
  virtual vq_sptr<zi_object> _first() = 0;
  virtual vq_sptr<zi_object> _second() = 0;
};

class VQ_EXPORT zi_thread_pool : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x974d4dc7e9cbb692ull, 0x70c4e55a09dc0929ull};
  // Runs fn(first, second) on an idle worker of that priority (a new one when
  // none is idle). Returns the worker, or null when no thread could be started.
  virtual vq_sptr<zi_thread> _run(vq_job_fn fn, zi_object* first, zi_object* second, int32_t priority) = 0;
};

// A thread-specific slot made on first use. Zero-initialise it (usually a static).
struct vq_thread_key {
  uint32_t state;     // 0 not made, all ones being made, kVqThreadKeyReady ready
  uint32_t reserved;  // 0
  uint64_t key;       // the OS key
};
inline constexpr uint32_t kVqThreadKeyReady = 0x59454B50u;

// A new, empty pool. Pools are never destroyed (destroying one is an error).
VQ_EXPORT vq_sptr<zi_thread_pool> vq_thread_pool_create();
// Runs a job on the process-wide pool (priority as signed level, -1 = 0xFFFFFFFF).
VQ_EXPORT vq_sptr<zi_thread> vq_thread_pool_submit(vq_job_fn fn, zi_object* first, zi_object* second,
                                                   uint32_t priority);
// The calling thread's pool worker (not retained); null on threads no pool started.
VQ_EXPORT zi_thread* vq_thread_current();

// Sets the calling thread's value: 0, 22 for a null key, else the OS error.
VQ_EXPORT int32_t vq_thread_key_set(vq_thread_key* key, void* value);
// The calling thread's value; null for a null key or one never set by any thread.
VQ_EXPORT void* vq_thread_key_get(vq_thread_key* key);

// Names the calling OS thread. The OS keeps at most 15 bytes, so longer names
// are cut at a character boundary; returns the OS error (0 on success).
VQ_EXPORT int vq_thread_set_name(const char* name);

// How threads are created; tests substitute a function that refuses round-robin
// scheduling like an unprivileged process. Null restores pthread_create.
using vq_thread_create_fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
VQ_EXPORT void vq_thread_set_create_function(vq_thread_create_fn create);
