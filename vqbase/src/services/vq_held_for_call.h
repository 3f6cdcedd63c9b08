// An object handed on for the length of one call without a retain and a
// release: whoever called into it holds it at least that long. Copies taken
// from get() count as usual, so a callee may keep what it is handed.
#pragma once
#include "vqbase/vq_object.h"

template <class T>
class vq_held_for_call {
 public:
  explicit vq_held_for_call(const T* object) : self_(vq_sptr<T>::adopt(const_cast<T*>(object))) {}
  ~vq_held_for_call() { (void)self_.detach(); }
  vq_held_for_call(const vq_held_for_call&) = delete;
  vq_held_for_call& operator=(const vq_held_for_call&) = delete;
  const vq_sptr<T>& get() const { return self_; }

 private:
  vq_sptr<T> self_;
};
