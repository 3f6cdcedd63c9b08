// Completion events, their condition objects and chained continuations.
#include "vqbase/vq_event.h"

#include <atomic>

#include "vqbase/vq_port.h"

namespace {

class _zi_cond final : public zi_cond {
 public:
  explicit _zi_cond(vq_sptr<zi_weak> event) : event_(std::move(event)) {}

  // This condition still exists, so its event is pending as long as it lives.
  bool _pending() override { return event_ && event_->_alive(); }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_cond, zi_object>(this, id); }

 private:
  vq_sptr<zi_weak> event_;
};

class _zi_event final : public zi_event {
 public:
  ~_zi_event() override { vq_release(condition_.exchange(nullptr, std::memory_order_acq_rel)); }

  // Links a fresh event and its condition; false when memory runs out.
  bool attach(vq_sptr<zi_cond> condition) {
    condition_weak_ = condition->_weak();
    if (!condition_weak_) return false;
    condition_.store(condition.detach(), std::memory_order_release);
    return true;
  }

  vq_sptr<zi_cond> _condition() override {
    if (zi_cond* own = condition_.exchange(nullptr, std::memory_order_acq_rel)) {
      return vq_sptr<zi_cond>::adopt(own);
    }
    return vq_sptr<zi_cond>::adopt(static_cast<zi_cond*>(condition_weak_->_lock().detach()));
  }

  bool _pending() override {
    return condition_.load(std::memory_order_acquire) != nullptr || condition_weak_->_alive();
  }

  vq_sptr<zi_event> _then(zi_port* port, vq_job_fn fn, zi_object* argument) override;

  // Waits for the condition's destruction without taking it from the event.
  void wait() { __vq_wait_object(condition_weak_->_lock().detach()); }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_event, zi_object>(this, id); }

 private:
  std::atomic<zi_cond*> condition_{nullptr};  // owned until the first _condition call
  vq_sptr<zi_weak> condition_weak_;
};

// The continuation of a chained event. It is held by the source event's
// condition, so its destructor runs when the source completes (or at once when
// the source was already complete); the work is done there.
class zi_notify_obj final : public zi_object {
 public:
  zi_notify_obj(zi_event* source, zi_port* port, vq_job_fn fn, zi_object* argument)
      : source_(vq_sptr<zi_event>::borrow(source)),
        port_(vq_sptr<zi_port>::borrow(port)),
        fn_(fn),
        argument_(vq_sptr<zi_object>::borrow(argument)) {}

  ~zi_notify_obj() override {
    if (fn_ == nullptr) return;
    if (!port_) {
      fn_(argument_.get(), source_.get());
    } else if (vq_sptr<zi_event> posted = port_->_post(fn_, argument_.get(), source_.get())) {
      // The chained event completes with the posted command.
      if (vq_sptr<zi_cond> command = posted->_condition()) command->_hold(target_.get());
    } else {
      vq_error("chained event: the command could not be posted\n");
    }
  }

  void set_target(vq_sptr<zi_cond> target) { target_ = std::move(target); }
  // Gives up the work: the continuation completes its event without running.
  void disarm() { fn_ = nullptr; }

 private:
  vq_sptr<zi_event> source_;
  vq_sptr<zi_port> port_;
  vq_job_fn fn_;
  vq_sptr<zi_object> argument_;
  vq_sptr<zi_cond> target_;  // declared last: dropped first, after the work
};

vq_sptr<zi_event> _zi_event::_then(zi_port* port, vq_job_fn fn, zi_object* argument) {
  vq_sptr<zi_event> chained = vq_event_create();
  if (!chained) return {};
  vq_sptr<zi_notify_obj> continuation = vq_new<zi_notify_obj>(this, port, fn, argument);
  // Without a continuation the chained condition stays with its event.
  if (!continuation) return chained;
  continuation->set_target(chained->_condition());

  if (vq_sptr<zi_object> source = condition_weak_->_lock()) {
    if (source->_hold(continuation.get()) == 0) {
      continuation->disarm();
      vq_error("chained event: no memory to attach the continuation\n");
      return {};
    }
  }
  return chained;  // `continuation` goes out of scope: runs now if nothing holds it
}

}  // namespace

vq_sptr<zi_event> vq_event_create() {
  vq_sptr<_zi_event> event = vq_new<_zi_event>();
  if (!event) return {};
  vq_sptr<zi_weak> event_weak = event->_weak();
  if (!event_weak) return {};
  vq_sptr<_zi_cond> condition = vq_new<_zi_cond>(std::move(event_weak));
  if (!condition || !event->attach(std::move(condition))) return {};
  return event;
}

void vq_event_wait(zi_event* event) {
  if (event != nullptr) static_cast<_zi_event*>(event)->wait();
}
