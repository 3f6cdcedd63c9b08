// Command ports: a lock-word stack of incoming commands, a shared ready list in
// posting order, and pool threads that sleep on a semaphore when both are empty.
#include "vqbase/vq_port.h"

#include "vq_spin.h"

namespace {

vq_thread_key g_port_key{};

// How long an idle port thread watches for the next post before it sleeps:
// posts in a burst then cost no kernel wake-up on either side. The time adapts:
// a watch that ends empty halves it (the poster may be waiting for this very
// core, or posting more slowly than that), one that finds work doubles it.
constexpr uint64_t kLongestWatchNs = 20000;
constexpr uint64_t kShortestWatchNs = 500;
constexpr uint64_t kHeld = ~uint64_t{0};  // a pointer lock word while someone holds it

class zi_port_cmd final : public zi_object {
 public:
  zi_port_cmd(vq_job_fn fn, zi_object* first, zi_object* second, vq_sptr<zi_cond> completion)
      : first_(vq_sptr<zi_object>::borrow(first)),
        second_(vq_sptr<zi_object>::borrow(second)),
        completion_(std::move(completion)),
        fn_(fn) {}

  // Runs the work, then lets go of the completion: that completes the event
  // unless someone else still holds the condition. A command without work
  // only lets its arguments go on the port's thread.
  void run() {
    if (fn_) fn_(first_.get(), second_.get());
    completion_.reset();
  }

  zi_port_cmd* next = nullptr;

 private:
  // Destruction order: completion, second, first.
  vq_sptr<zi_object> first_;
  vq_sptr<zi_object> second_;
  vq_sptr<zi_cond> completion_;
  vq_job_fn fn_;
};

class _zi_port final : public zi_port {
 public:
  _zi_port(vq_sptr<zi_semaphore> wake, const vq_sptr<zi_string>& name, uint32_t thread_count, int32_t priority)
      : wake_(std::move(wake)), name_(name), thread_count_(thread_count), priority_(priority) {}

  vq_sptr<zi_event> _post(vq_job_fn fn, zi_object* first, zi_object* second) override {
    vq_sptr<zi_event> event = vq_event_create();
    if (!event) return {};
    vq_sptr<zi_port_cmd> command = vq_new<zi_port_cmd>(fn, first, second, event->_condition());
    if (!command) return {};  // the work will not run: no event rather than a completed one

    zi_port_cmd* head = reinterpret_cast<zi_port_cmd*>(__vq_sync_lock_ptr(&incoming_));
    command->next = head;
    __vq_sync_unlock_ptr(&incoming_, reinterpret_cast<uint64_t>(command.detach()));
    // Wake only after unlocking: a woken thread of higher priority would otherwise
    // preempt this one and spin on the word it still holds.
    if (head == nullptr) signal_sleeper();
    return event;
  }

  vq_sptr<zi_string> _name() override { return name_; }

  // Starts the serving threads on the default pool; false when none started.
  bool start() {
    uint32_t started = 0;
    for (uint32_t i = 0; i < thread_count_; ++i) {
      if (vq_thread_pool_submit(&serve, this, nullptr, static_cast<uint32_t>(priority_))) ++started;
    }
    return started > 0;
  }

 private:
  // Body of every thread of the port; the pool worker holds the port for good.
  static void serve(zi_object* port_object, zi_object*) {
    _zi_port* port = static_cast<_zi_port*>(port_object);
    vq_thread_key_set(&g_port_key, port);
    if (port->name_) vq_thread_set_name(port->name_->_characters());
    for (;;) port->take()->run();
  }

  // The oldest command not yet taken; sleeps while there is none.
  vq_sptr<zi_port_cmd> take() {
    for (;;) {
      zi_port_cmd* ready = reinterpret_cast<zi_port_cmd*>(__vq_sync_lock_ptr(&ready_));
      if (ready != nullptr) {
        zi_port_cmd* rest = ready->next;
        __vq_sync_unlock_ptr(&ready_, reinterpret_cast<uint64_t>(rest));
        ready->next = nullptr;
        share(rest);
        return vq_sptr<zi_port_cmd>::adopt(ready);
      }
      // Only the holder of the ready word takes the incoming stack, so a batch is never split.
      zi_port_cmd* stack = reinterpret_cast<zi_port_cmd*>(__vq_sync_lock_ptr(&incoming_));
      __vq_sync_unlock_ptr(&incoming_, 0);
      if (stack == nullptr) {
        __vq_sync_unlock_ptr(&ready_, 0);
        if (!watch_for_work()) sleep();
        continue;
      }
      zi_port_cmd* oldest = nullptr;  // reverse the stack into posting order
      while (stack != nullptr) {
        zi_port_cmd* next = stack->next;
        stack->next = oldest;
        oldest = stack;
        stack = next;
      }
      zi_port_cmd* rest = oldest->next;
      oldest->next = nullptr;
      __vq_sync_unlock_ptr(&ready_, reinterpret_cast<uint64_t>(rest));
      share(rest);
      return vq_sptr<zi_port_cmd>::adopt(oldest);
    }
  }

  // Commands posted or left over by another thread. A held word says nothing
  // yet: idle threads would otherwise wake each other with their own looks.
  bool has_work() const {
    return holds_commands(__atomic_load_n(&incoming_, __ATOMIC_ACQUIRE)) ||
           holds_commands(__atomic_load_n(&ready_, __ATOMIC_ACQUIRE));
  }
  static bool holds_commands(uint64_t word) { return word != 0 && word != kHeld; }

  // True when work turns up within the watch time.
  bool watch_for_work() {
    const uint64_t watch = __atomic_load_n(&watch_ns_, __ATOMIC_RELAXED);
    const uint64_t start = vq_host_time();
    for (;;) {
      for (int i = 0; i < 64; ++i) {
        if (has_work()) {
          if (watch < kLongestWatchNs) __atomic_store_n(&watch_ns_, watch * 2, __ATOMIC_RELAXED);
          return true;
        }
        vq::cpu_pause();
      }
      if (vq_host_time() - start >= watch) break;
    }
    if (watch > kShortestWatchNs) __atomic_store_n(&watch_ns_, watch / 2, __ATOMIC_RELAXED);
    return false;
  }

  // Counts this thread as asleep before the last look, so a post either is seen
  // here or sees the count and signals. A held incoming word may be a post onto
  // a stack that is not empty (which signals nobody), so it counts as work. A
  // signal that finds the thread awake after all only costs one more turn.
  void sleep() {
    __atomic_fetch_add(&sleepers_, 1, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (__atomic_load_n(&incoming_, __ATOMIC_ACQUIRE) == 0 && !has_work()) wake_->_wait();
    __atomic_fetch_sub(&sleepers_, 1, __ATOMIC_RELAXED);
  }

  // A batch arrives with a single wake-up; while commands are left over, wake
  // one more thread so that an idle thread does not wait behind a busy one.
  void share(const zi_port_cmd* rest) {
    if (rest != nullptr && thread_count_ > 1) signal_sleeper();
  }

  // Signals when a thread counts as asleep; the fence pairs with the one in sleep().
  void signal_sleeper() {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (__atomic_load_n(&sleepers_, __ATOMIC_RELAXED) != 0) wake_->_signal();
  }

  uint64_t ready_ = 0;     // pointer lock word: taken commands, oldest first
  uint64_t incoming_ = 0;  // pointer lock word: posted commands, newest first
  uint32_t sleepers_ = 0;  // threads about to sleep or asleep on wake_
  uint64_t watch_ns_ = kLongestWatchNs;
  vq_sptr<zi_semaphore> wake_;
  vq_sptr<zi_string> name_;
  uint32_t thread_count_;
  int32_t priority_;
};

}  // namespace

vq_sptr<zi_port> vq_port_create(int32_t thread_count, int32_t priority, const vq_sptr<zi_string>& name) {
  vq_sptr<zi_semaphore> wake = vq_semaphore_create(0);
  if (!wake) return {};
  const uint32_t threads = thread_count > 0 ? static_cast<uint32_t>(thread_count) : 1;
  vq_sptr<_zi_port> port = vq_new<_zi_port>(std::move(wake), name, threads, priority);
  if (!port) return {};
  // A port whose commands would never run is no port: its posts would wait for ever.
  if (!port->start()) {
    vq_error("command port: no thread could be started\n");
    return {};
  }
  return port;
}

zi_port* vq_port_current() { return static_cast<zi_port*>(vq_thread_key_get(&g_port_key)); }
