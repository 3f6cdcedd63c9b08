// Thread pools and their workers, thread-specific keys, OS thread start-up
// with round-robin priorities, and OS thread names.
#include "vqbase/vq_thread.h"

#include <errno.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kLevels = 5;

std::atomic<vq_thread_create_fn> g_create_function{nullptr};
vq_thread_key g_worker_key{};

// Index 0..4 of a priority level; anything outside -2..+2 is the lowest level.
int level_index(int32_t level) { return level >= -2 && level <= 2 ? level + 2 : 0; }

int round_robin_priority(int index) {
  const int lo = sched_get_priority_min(SCHED_RR);
  const int hi = sched_get_priority_max(SCHED_RR);
  switch (index) {
    case 0: return lo;
    case 1: return (3 * lo + hi) / 4;
    case 2: return (lo + hi) / 2;
    case 3: return (3 * hi + lo) / 4;
    default: return hi;
  }
}

int create_thread(const pthread_attr_t* attr, void* (*body)(void*), void* argument) {
  vq_thread_create_fn create = g_create_function.load(std::memory_order_acquire);
  if (create == nullptr) create = pthread_create;
  pthread_t thread;
  return create(&thread, attr, body, argument);
}

int set_policy(pthread_attr_t* attr, int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  int rc = pthread_attr_setschedpolicy(attr, policy);
  return rc != 0 ? rc : pthread_attr_setschedparam(attr, &param);
}

// A detached, system-scope thread asking for round-robin scheduling at the
// level's priority; an unprivileged process gets the normal policy instead.
int start_thread(int index, void* (*body)(void*), void* argument) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  rc = set_policy(&attr, SCHED_RR, round_robin_priority(index));
  if (rc == 0) rc = create_thread(&attr, body, argument);
  if (rc == EPERM || rc == ENOTSUP) {
    rc = set_policy(&attr, SCHED_OTHER, 0);
    if (rc == 0) rc = create_thread(&attr, body, argument);
  }
  pthread_attr_destroy(&attr);
  return rc;
}

// The object held in a pointer lock word, retained.
vq_sptr<zi_object> read_held(uint64_t* word) {
  const uint64_t value = __vq_sync_lock_ptr(word);
  vq_sptr<zi_object> object = vq_sptr<zi_object>::borrow(reinterpret_cast<zi_object*>(value));
  __vq_sync_unlock_ptr(word, value);
  return object;
}

// Stores object (retained) in a pointer lock word and drops the previous one.
void replace_held(uint64_t* word, zi_object* object) {
  vq_retain(object);
  const uint64_t old = __vq_sync_lock_ptr(word);
  __vq_sync_unlock_ptr(word, reinterpret_cast<uint64_t>(object));
  vq_release(reinterpret_cast<zi_object*>(old));
}

class _zi_thread final : public zi_thread {
 public:
  _zi_thread(uint64_t* home, vq_sptr<zi_semaphore> go) : home_(home), go_(std::move(go)) {}

  vq_job_fn _function() override { return function_.load(std::memory_order_acquire); }
  vq_sptr<zi_object> _first() override { return read_held(&first_); }
  vq_sptr<zi_object> _second() override { return read_held(&second_); }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_thread, zi_object>(this, id); }

  // Called by the pool on an idle worker: hands it the job and starts it.
  void assign(vq_job_fn fn, zi_object* first, zi_object* second) {
    replace_held(&first_, first);
    replace_held(&second_, second);
    function_.store(fn, std::memory_order_release);
    go_->_signal();
  }

  bool has_home() const { return home_ != nullptr; }
  void lose_home() { home_ = nullptr; }

  // Takes an idle worker off a stack; null when the stack is empty.
  static vq_sptr<_zi_thread> pop(uint64_t* stack) {
    const uint64_t head = __vq_sync_lock_ptr(stack);
    _zi_thread* worker = reinterpret_cast<_zi_thread*>(head);
    __vq_sync_unlock_ptr(stack, worker != nullptr ? reinterpret_cast<uint64_t>(worker->link_) : 0);
    if (worker == nullptr) return {};
    worker->link_ = nullptr;
    return vq_sptr<_zi_thread>::borrow(worker);
  }

  // Worker thread body; argument is a reference owned by the thread.
  static void* main(void* argument) {
    vq_sptr<_zi_thread> self = vq_sptr<_zi_thread>::adopt(static_cast<_zi_thread*>(argument));
    vq_thread_key_set(&g_worker_key, self.get());
    while (self->has_home()) {
      self->go_->_wait();
      self->run_job();
      self->park();
    }
    return nullptr;
  }

 private:
  // The arguments are all let go before the job shows as finished.
  void run_job() {
    {
      const vq_sptr<zi_object> first = read_held(&first_);
      const vq_sptr<zi_object> second = read_held(&second_);
      function_.load(std::memory_order_acquire)(first.get(), second.get());
    }
    replace_held(&first_, nullptr);
    replace_held(&second_, nullptr);
    function_.store(nullptr, std::memory_order_release);
  }

  // Back onto the idle stack of its level. The thread's own reference keeps
  // the worker alive; the stack links it without holding it.
  void park() {
    const uint64_t head = __vq_sync_lock_ptr(home_);
    link_ = reinterpret_cast<_zi_thread*>(head);
    __vq_sync_unlock_ptr(home_, reinterpret_cast<uint64_t>(this));
  }

  std::atomic<vq_job_fn> function_{nullptr};
  uint64_t first_ = 0;   // pointer lock words holding the job's arguments
  uint64_t second_ = 0;
  uint64_t* home_;       // idle stack of its pool and level; null when its thread never started
  _zi_thread* link_ = nullptr;
  vq_sptr<zi_semaphore> go_;  // binary: signalled once per assigned job
};

class _zi_thread_pool final : public zi_thread_pool {
 public:
  explicit _zi_thread_pool(uint64_t* idle) : idle_(idle) {}

  // The idle stacks are left behind on purpose: workers still running a job
  // park there afterwards, and parked workers wait there for good.
  ~_zi_thread_pool() override { vq_error("thread pool deleted\n"); }

  vq_sptr<zi_thread> _run(vq_job_fn fn, zi_object* first, zi_object* second, int32_t priority) override {
    const int index = level_index(priority);
    uint64_t* stack = &idle_[index];
    vq_sptr<_zi_thread> worker = _zi_thread::pop(stack);
    if (!worker) worker = start_worker(stack, index);
    if (!worker) return {};
    worker->assign(fn, first, second);
    return worker;
  }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_thread_pool, zi_object>(this, id); }

 private:
  static vq_sptr<_zi_thread> start_worker(uint64_t* stack, int index) {
    vq_sptr<zi_semaphore> go = vq_semaphore_create(0);
    if (!go) return {};
    vq_sptr<_zi_thread> worker = vq_new<_zi_thread>(stack, std::move(go));
    if (!worker) return {};
    vq_retain(worker.get());  // the thread's own reference
    const int rc = start_thread(index, &_zi_thread::main, worker.get());
    if (rc != 0) {
      vq_release(worker.get());
      worker->lose_home();
      vq_error("thread pool: cannot start a thread (%s)\n", strerror(rc));
      return {};
    }
    return worker;
  }

  uint64_t* idle_;  // kLevels pointer lock words, levels -2 .. +2
};

zi_thread_pool* default_pool() {
  static zi_thread_pool* const pool = vq_thread_pool_create().detach();  // lives for the process
  return pool;
}

}  // namespace

vq_sptr<zi_thread_pool> vq_thread_pool_create() {
  void* idle = __vq_alloc(kLevels * sizeof(uint64_t));
  if (idle == nullptr) return {};
  std::memset(idle, 0, kLevels * sizeof(uint64_t));
  vq_sptr<_zi_thread_pool> pool = vq_new<_zi_thread_pool>(static_cast<uint64_t*>(idle));
  if (!pool) __vq_dealloc(idle, kLevels * sizeof(uint64_t));
  return pool;
}

vq_sptr<zi_thread> vq_thread_pool_submit(vq_job_fn fn, zi_object* first, zi_object* second, uint32_t priority) {
  zi_thread_pool* pool = default_pool();
  if (pool == nullptr) return {};
  return pool->_run(fn, first, second, static_cast<int32_t>(priority));
}

zi_thread* vq_thread_current() { return static_cast<zi_thread*>(vq_thread_key_get(&g_worker_key)); }

int32_t vq_thread_key_set(vq_thread_key* key, void* value) {
  if (key == nullptr) return 22;
  if (__atomic_load_n(&key->state, __ATOMIC_ACQUIRE) != kVqThreadKeyReady) {
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&key->state, &expected, ~0u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      pthread_key_t os_key;
      while (pthread_key_create(&os_key, nullptr) != 0) usleep(100000);
      key->reserved = 0;
      key->key = os_key;
      __atomic_store_n(&key->state, kVqThreadKeyReady, __ATOMIC_RELEASE);
    } else {
      while (__atomic_load_n(&key->state, __ATOMIC_ACQUIRE) != kVqThreadKeyReady) sched_yield();
    }
  }
  return pthread_setspecific(static_cast<pthread_key_t>(key->key), value);
}

void* vq_thread_key_get(vq_thread_key* key) {
  if (key == nullptr || __atomic_load_n(&key->state, __ATOMIC_ACQUIRE) != kVqThreadKeyReady) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(key->key));
}

int vq_thread_set_name(const char* name) {
  if (name == nullptr) return EINVAL;
  constexpr size_t kMax = 15;  // the OS refuses longer names
  size_t n = strlen(name);
  if (n > kMax) {
    n = kMax;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;  // not inside a character
  }
  char cut[kMax + 1];
  std::memcpy(cut, name, n);
  cut[n] = '\0';
  return pthread_setname_np(pthread_self(), cut);
}

void vq_thread_set_create_function(vq_thread_create_fn create) {
  g_create_function.store(create, std::memory_order_release);
}
