// Process-wide shared objects (empty string, array, dictionary, map, value),
// made on first use, installed by compare-and-swap and never destroyed.
#pragma once
#include <atomic>

#include "vqbase/vq_object.h"

// Returns the object in slot retained, making it with make() on first use.
// A thread that loses the installation race drops its own copy. Null only when
// make() fails (no memory).
template <class T, class Make>
vq_sptr<T> vq_shared_instance(std::atomic<T*>& slot, Make make) {
  T* installed = slot.load(std::memory_order_acquire);
  if (installed == nullptr) {
    vq_sptr<T> fresh = make();
    if (!fresh) return {};
    if (slot.compare_exchange_strong(installed, fresh.get(), std::memory_order_acq_rel)) {
      installed = fresh.detach();  // the slot keeps this reference for the life of the process
    }
  }
  return vq_sptr<T>::borrow(installed);
}
