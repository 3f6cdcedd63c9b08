// Engine objects: provisional implementation, replaced by the engine allocator shortly.
#include "vqbase/vq_object.h"

#include <cstdlib>

namespace {
uint32_t size_class(uint64_t bytes) {
  uint32_t k = 3;
  while ((uint64_t{1} << k) < bytes) ++k;
  return k;
}
}  // namespace

void* __vq_alloc(uint64_t size) {
  if (size == 0 || size > (uint64_t{1} << 30)) return nullptr;
  void* p = nullptr;
  if (posix_memalign(&p, 16, uint64_t{1} << size_class(size)) != 0) return nullptr;
  return p;
}
void __vq_dealloc(void* block, uint64_t) { std::free(block); }
void* __vq_alloc_object(uint64_t n) {
  uint32_t k = size_class(n + 16);
  auto* h = static_cast<vq_object_header*>(__vq_alloc(uint64_t{1} << k));
  if (!h) return nullptr;
  *h = {1, kVqTagLive | k, 0};
  return h + 1;
}
void __vq_dealloc_object(void* object) { std::free(vq_header_of(object)); }
void __vq_wait_object(zi_object* obj) { vq_release(obj); }

uint64_t __vq_sync_lock_ptr(uint64_t* word) {
  if (!word) return 0;
  for (;;) {
    uint64_t v = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    if (v != ~uint64_t{0} && __atomic_compare_exchange_n(word, &v, ~uint64_t{0}, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return v;
    __builtin_ia32_pause();
  }
}
void __vq_sync_unlock_ptr(uint64_t* word, uint64_t value) { if (word) __atomic_store_n(word, value, __ATOMIC_RELEASE); }
void __vq_sync_lock_read(uint32_t* word) {
  for (;;) {
    uint32_t v = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    if (static_cast<int32_t>(v) >= 0 && __atomic_compare_exchange_n(word, &v, v + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    __builtin_ia32_pause();
  }
}
void __vq_sync_unlock_read(uint32_t* word) { __atomic_fetch_sub(word, 1, __ATOMIC_RELEASE); }
void __vq_sync_lock_write(uint32_t* word) {
  for (;;) {
    uint32_t v = 0;
    if (__atomic_compare_exchange_n(word, &v, 0xFFFFFFFFu, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    __builtin_ia32_pause();
  }
}
void __vq_sync_unlock_write(uint32_t* word) { __atomic_exchange_n(word, 0, __ATOMIC_RELEASE); }

uint32_t vq_retain(const zi_object* obj) {
  if (!obj) return 0;
  return __atomic_add_fetch(&vq_header_of(obj)->count, 1, __ATOMIC_RELAXED);
}
uint32_t vq_release(const zi_object* obj) {
  if (!obj) return 0;
  vq_object_header* h = vq_header_of(obj);
  uint32_t before = __atomic_fetch_sub(&h->count, 1, __ATOMIC_ACQ_REL);
  if (before == 1) {
    h->tag = kVqTagDead | (h->tag & 0xFF);
    delete const_cast<zi_object*>(obj);
  }
  return before;
}

zi_object::~zi_object() = default;
int32_t zi_object::_compare(const vq_sptr<zi_object>& other) const {
  auto a = reinterpret_cast<uintptr_t>(this), b = reinterpret_cast<uintptr_t>(other.get());
  return a == b ? 0 : a < b ? -1 : 1;
}
uint32_t zi_object::_hold(zi_object*) { return 0; }
uint32_t zi_object::_release() { return vq_release(this); }
uint32_t zi_object::_retain() { return vq_retain(this); }
vq_sptr<zi_object> zi_object::_query(vq_v2lu id) {
  return id == kId ? vq_sptr<zi_object>::borrow(this) : nullptr;
}
vq_sptr<zi_weak> zi_object::_weak() { return {}; }

vq_sptr<zi_semaphore> vq_semaphore_create(uint32_t) { return {}; }
