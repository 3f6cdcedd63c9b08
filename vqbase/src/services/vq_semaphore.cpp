// Counting semaphores: a state word counts banked tokens and sleeping threads, so
// signal and wait reach the kernel semaphore only to sleep or to wake a sleeper.
#include <semaphore.h>

#include <cerrno>
#include <ctime>

#include "vq_spin.h"
#include "vqbase/vq_object.h"

namespace {

constexpr uint64_t kOneSleeper = uint64_t{1} << 32;
constexpr uint64_t kUnlimited = uint64_t{1} << 60;
constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr int kInterrupted = 14;
constexpr int kTimedOut = 49;

uint32_t tokens(uint64_t state) { return static_cast<uint32_t>(state); }
uint32_t sleepers(uint64_t state) { return static_cast<uint32_t>(state >> 32); }

// Kernel results in the engine's numbering; anything unexpected stops the process.
int kernel_result(int rc) {
  if (rc == 0) return 0;
  if (errno == EINTR) return kInterrupted;
  if (errno == ETIMEDOUT) return kTimedOut;
  vq::fatal_invariant();
}

// Kernel semaphore with its state word; records are recycled, never freed.
struct alignas(16) sem_record {
  sem_record* next;
  sem_t kernel;
  uint64_t state;  // low half: tokens banked, high half: threads asleep in kernel
};

// Spare records: {top, change counter} swapped as one 16-byte unit; every push
// bumps the counter so a pop never succeeds against a recycled top.
struct alignas(16) spare_stack {
  sem_record* top = nullptr;
  uint64_t changes = 0;
};
spare_stack g_spares;

void push_spare(sem_record* record) {
  for (;;) {
    sem_record* top = vq::load(&g_spares.top);
    uint64_t changes = vq::load(&g_spares.changes);
    __atomic_store_n(&record->next, top, __ATOMIC_RELAXED);
    if (vq::cas128(&g_spares, reinterpret_cast<uint64_t>(top), changes, reinterpret_cast<uint64_t>(record),
                   changes + 1))
      return;
    vq::cpu_pause();
  }
}

sem_record* pop_spare() {
  for (;;) {
    uint64_t changes = vq::load(&g_spares.changes);
    sem_record* top = vq::load(&g_spares.top);
    if (top == nullptr) return nullptr;
    sem_record* next = __atomic_load_n(&top->next, __ATOMIC_RELAXED);
    if (vq::cas128(&g_spares, reinterpret_cast<uint64_t>(top), changes, reinterpret_cast<uint64_t>(next), changes))
      return top;
    vq::cpu_pause();
  }
}

sem_record* new_record() {
  auto* record = static_cast<sem_record*>(__vq_alloc(sizeof(sem_record)));
  if (record == nullptr) return nullptr;
  record->next = nullptr;
  record->state = 0;
  if (sem_init(&record->kernel, 0, 0) != 0) vq::fatal_invariant();
  return record;
}

void kernel_post(sem_record* record) {
  if (sem_post(&record->kernel) != 0) vq::fatal_invariant();
}

// Sleeps until a signal hands over its token.
void kernel_wait(sem_record* record) {
  while (kernel_result(sem_wait(&record->kernel)) == kInterrupted) {
  }
}

// Wakes every sleeper (each is owed a kernel token).
void wake_all(sem_record* record) {
  uint64_t state = vq::load(&record->state);
  while (sleepers(state) > 0) {
    if (vq::cas(&record->state, state, state - kOneSleeper)) kernel_post(record);
    state = vq::load(&record->state);
  }
}

timespec monotonic_deadline(uint64_t timeout_ns) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t nanos = static_cast<uint64_t>(now.tv_nsec) + timeout_ns % kNanosPerSecond;
  timespec deadline;
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(timeout_ns / kNanosPerSecond + nanos / kNanosPerSecond);
  deadline.tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
  return deadline;
}

class zc_semaphore final : public zi_semaphore {
 public:
  zc_semaphore(sem_record* record, uint32_t initial) : record_(record) {
    __atomic_store_n(&record_->state, uint64_t{initial}, __ATOMIC_RELEASE);
  }

  ~zc_semaphore() override {
    wake_all(record_);
    push_spare(record_);
  }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zc_semaphore, zi_object>(this, id); }

  int32_t _signal() override {
    uint64_t state = vq::load(&record_->state);
    for (;;) {
      if (sleepers(state) == 0) {
        uint64_t banked = (state & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(tokens(state) + 1);
        if (vq::cas(&record_->state, state, banked)) return 0;
      } else if (vq::cas(&record_->state, state, state - kOneSleeper)) {
        kernel_post(record_);
        return 0;
      }
      vq::cpu_pause();
      state = vq::load(&record_->state);
    }
  }

  int32_t _wait() override {
    if (!take_or_register()) kernel_wait(record_);
    return 0;
  }

  uint64_t _timed_wait(uint64_t timeout_ns) override {
    if (timeout_ns == 0) return 0;
    uint64_t start = vq_host_time();
    if (timeout_ns >= kUnlimited) {
      _wait();
      return time_left(timeout_ns, start);
    }
    if (take_or_register()) return time_left(timeout_ns, start);
    timespec deadline = monotonic_deadline(timeout_ns);
    for (;;) {
      int rc = kernel_result(sem_clockwait(&record_->kernel, CLOCK_MONOTONIC, &deadline));
      if (rc == 0) return time_left(timeout_ns, start);
      if (rc == kTimedOut) break;
      // Interrupted: keep waiting for the rest of the time, a signal handler is no token.
    }
    return withdraw() ? 0 : time_left(timeout_ns, start);
  }

 private:
  // Takes a banked token (true) or registers as a sleeper (false).
  bool take_or_register() {
    uint64_t state = vq::load(&record_->state);
    for (;;) {
      if (tokens(state) > 0) {
        if (vq::cas(&record_->state, state, state - 1)) return true;
      } else if (vq::cas(&record_->state, state, state + kOneSleeper)) {
        return false;
      }
      vq::cpu_pause();
      state = vq::load(&record_->state);
    }
  }

  // After a time-out: drops one sleeper registration (true). When a signal has
  // already counted this thread as woken, its kernel token is on the way: take it
  // (false) so neither the token nor the sleeper count goes astray.
  bool withdraw() {
    uint64_t state = vq::load(&record_->state);
    for (;;) {
      if (sleepers(state) == 0) {
        kernel_wait(record_);
        return false;
      }
      if (vq::cas(&record_->state, state, state - kOneSleeper)) return true;
      vq::cpu_pause();
      state = vq::load(&record_->state);
    }
  }

  // Time left after a successful wait; at least 1 so success never reads as a time-out.
  static uint64_t time_left(uint64_t timeout_ns, uint64_t start) {
    uint64_t spent = vq_host_time() - start;
    return spent < timeout_ns ? timeout_ns - spent : 1;
  }

  sem_record* record_;
};

}  // namespace

vq_sptr<zi_semaphore> vq_semaphore_create(uint32_t initial_count) {
  sem_record* record = pop_spare();
  if (record == nullptr) record = new_record();
  if (record == nullptr) return {};
  vq_sptr<zi_semaphore> semaphore = vq_new<zc_semaphore>(record, initial_count);
  if (!semaphore) {
    wake_all(record);
    push_spare(record);
  }
  return semaphore;
}
