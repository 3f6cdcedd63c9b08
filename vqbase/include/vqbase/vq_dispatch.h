// The notification centre: named notifications from senders to observers.
//
// An observer registers a callback for a notification name, optionally only for
// one sender. Posting calls every matching callback at once, on the posting
// thread, with no lock held, so callbacks may register, remove or post again.
// Observers and senders are held weakly: a registration disappears by itself
// when either object is destroyed.
//
//   class view : public zi_object {
//     void changed(const vq_sptr<zi_signal>& signal);
//   };
//   centre->_observe(my_view, vq_observer_method<view, &view::changed>(), name, nullptr);
#pragma once
#include <cstdint>

#include "vqbase/vq_string.h"

// What a post hands to each observer.
class VQ_EXPORT zi_signal : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xd66b014bce5ef587ull, 0x3c30f280188de5f7ull};
  // Each retained for the caller; info and sender may be null.
  virtual vq_sptr<zi_object> _info() = 0;
  virtual vq_sptr<zi_string> _name() = 0;
  virtual vq_sptr<zi_object> _sender() = 0;
};

// A callback as two words: a function and the context it is called with.
using vq_observer_fn = void (*)(void* context, zi_object* observer, const vq_sptr<zi_signal>& signal);
struct vq_observer_op {
  vq_observer_fn fn = nullptr;  // null asks for removal
  void* context = nullptr;
};

// A member function of the observer's class as a callback.
template <class T, void (T::*Method)(const vq_sptr<zi_signal>&)>
constexpr vq_observer_op vq_observer_method() {
  return {[](void*, zi_object* observer, const vq_sptr<zi_signal>& signal) {
            (static_cast<T*>(observer)->*Method)(signal);
          },
          nullptr};
}

class VQ_EXPORT zi_dispatch : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xf7ba3c6f13e632f8ull, 0xf40cf14fa8e03a3dull};

  // With op.fn set: registers op for name (and only posts from sender, when
  // given). Returns 0, 22 for a null name, 12 when no slot or memory is left.
  // With op.fn null: removes the observer's registrations for name and sender,
  // each only when given (neither: all of them); returns 0.
  // A null observer does nothing and returns 0.
  virtual int32_t _observe(const vq_sptr<zi_object>& observer, vq_observer_op op, const vq_sptr<zi_string>& name,
                           const vq_sptr<zi_object>& sender) = 0;
  // Calls every registration of name whose sender filter is absent or sender; returns 0.
  virtual int32_t _post(const vq_sptr<zi_string>& name, const vq_sptr<zi_object>& info,
                        const vq_sptr<zi_object>& sender) = 0;
};

// A new, empty centre, or null when memory runs out.
VQ_EXPORT vq_sptr<zi_dispatch> vq_dispatch_create();
// The process-wide centre (made on first use, never destroyed; not retained).
VQ_EXPORT zi_dispatch* vq_dispatch_default();
