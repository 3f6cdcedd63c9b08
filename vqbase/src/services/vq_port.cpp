// Command ports: a lock-word stack of incoming commands, a shared ready list in
// posting order, and pool threads that sleep on a semaphore when both are empty.
#include "vqbase/vq_port.h"

namespace {

vq_thread_key g_port_key{};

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
    if (head == nullptr) wake_->_signal();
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
        wake_->_wait();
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

  // A batch arrives with a single wake-up; while commands are left over, wake
  // one more thread so that an idle thread does not wait behind a busy one.
  void share(const zi_port_cmd* rest) {
    if (rest != nullptr && thread_count_ > 1) wake_->_signal();
  }

  uint64_t ready_ = 0;     // pointer lock word: taken commands, oldest first
  uint64_t incoming_ = 0;  // pointer lock word: posted commands, newest first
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
