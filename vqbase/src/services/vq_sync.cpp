// Spin locks: the pointer lock and the reader/writer word.
#include "vq_spin.h"
#include "vqbase/vq_object.h"

namespace {
// The pointer lock keeps the lock and its value in one word: locking swaps in all ones, so no real
// value may equal kLocked.
constexpr uint64_t kLocked = ~uint64_t{0};
constexpr uint32_t kWriter = 0xFFFFFFFFu;
}  // namespace

uint64_t __vq_sync_lock_ptr(uint64_t* word) {
  if (word == nullptr) return 0;
  vq::backoff wait;
  for (;;) {
    uint64_t value = vq::load(word);
    if (value != kLocked && vq::cas(word, value, kLocked)) return value;
    wait();
  }
}

void __vq_sync_unlock_ptr(uint64_t* word, uint64_t value) {
  // The caller must hold the lock, since this spins until the word reads kLocked.
  if (word == nullptr) return;
  while (!vq::cas(word, kLocked, value)) vq::cpu_pause();
}

void __vq_sync_lock_read(uint32_t* word) {
  vq::backoff wait;
  for (;;) {
    uint32_t value = vq::load(word);
    // kWriter is -1 when signed, so readers wait for a writer.
    if (static_cast<int32_t>(value) >= 0 && vq::cas(word, value, value + 1)) return;
    wait();
  }
}

void __vq_sync_unlock_read(uint32_t* word) { __atomic_fetch_sub(word, 1, __ATOMIC_RELEASE); }

// Needs exactly 0, so it waits for readers too.
void __vq_sync_lock_write(uint32_t* word) {
  vq::backoff wait;
  while (!vq::cas(word, 0u, kWriter)) wait();
}

void __vq_sync_unlock_write(uint32_t* word) { __atomic_exchange_n(word, 0, __ATOMIC_RELEASE); }
