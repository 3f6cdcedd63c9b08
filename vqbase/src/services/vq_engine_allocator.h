// A standard-library allocator over the engine's blocks. Large tables that are
// made and dropped again and again (graph edits) then reuse resident blocks
// instead of fresh mappings the system must fault in page by page.
#pragma once
#include <cstddef>
#include <new>

#include "vqbase/vq_object.h"

namespace vq {

template <class T>
struct engine_allocator {
  using value_type = T;

  engine_allocator() noexcept = default;
  template <class U>
  engine_allocator(const engine_allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > (uint64_t{1} << 30) / sizeof(T)) throw std::bad_array_new_length();
    void* block = __vq_alloc(bytes(n));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t n) noexcept { __vq_dealloc(block, bytes(n)); }
  static uint64_t bytes(std::size_t n) { return (n == 0 ? 1 : n) * sizeof(T); }

  template <class U>
  bool operator==(const engine_allocator<U>&) const noexcept { return true; }
};

}  // namespace vq
