// Engine objects: counted references, interface queries, weak references,
// holding, the engine allocator, spin locks and semaphores.
//
// Rules every engine class follows:
//  - derive (non-virtually) from zi_object or one of its interfaces;
//  - declare `static constexpr vq_v2lu kId{...}` and override `_query` with
//    `return vq_query_as<Self, Base>(this, id);` when it has an identifier;
//  - create instances only with vq_new<T>(...) (never on the stack or with new);
//  - return objects as vq_sptr<T> by value (the receiver owns that reference);
//    take object arguments as `const vq_sptr<T>&` or `T*` (borrowed: retain
//    what you keep).
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "vqbase/vq_host.h"

// 128-bit interface identifier; the first word is compared first.
struct vq_v2lu {
  uint64_t first;
  uint64_t second;
  constexpr bool operator==(const vq_v2lu&) const = default;
  constexpr bool operator<(const vq_v2lu& o) const {
    return first != o.first ? first < o.first : second < o.second;
  }
};

// The 16 bytes immediately before every engine object.
struct alignas(16) vq_object_header {
  uint32_t count;  // strong references; saturated at kVqCountSaturated
  uint32_t tag;    // kVqTagLive | k while alive, kVqTagDead | k once dying (block is 2^k bytes)
  uint64_t weak;   // zc_weak block address, 0 until needed
};
static_assert(sizeof(vq_object_header) == 16);

inline constexpr uint32_t kVqTagLive = 0x01234500u;
inline constexpr uint32_t kVqTagDead = 0x05432100u;
inline constexpr uint32_t kVqTagMask = 0xFFFFFF00u;
inline constexpr uint32_t kVqCountSaturated = 0x7fffffffu;  // never changed, never destroyed

// Header of the object at obj (the address every reference stores).
inline vq_object_header* vq_header_of(const void* obj) {
  return reinterpret_cast<vq_object_header*>(const_cast<char*>(static_cast<const char*>(obj)) - 16);
}

class zi_object;
class zi_weak;

extern "C" {
// Block of 2^k bytes, k the smallest with 2^k >= size rounded up to 8; null for 0,
// for requests above 2^30 bytes, or when memory runs out. Above 2^32: "large alloc" error.
VQ_EXPORT void* __vq_alloc(uint64_t size);
// Returns a block; size must give the same size class as at allocation. Null does nothing.
VQ_EXPORT void __vq_dealloc(void* block, uint64_t size);
// Object block with header (count 1, live tag, no weak block); returns the address after the header.
VQ_EXPORT void* __vq_alloc_object(uint64_t object_size);
// Frees an object block whose tag is already dead (the deleting destructor calls this).
VQ_EXPORT void __vq_dealloc_object(void* object);
// Gives up the caller's reference to obj and blocks until obj's destruction has begun
// (its held objects released). Returns at once when that reference was the last.
VQ_EXPORT void __vq_wait_object(zi_object* obj);

// Pointer lock: the word holds a value; all ones means locked. Returns the value held.
VQ_EXPORT uint64_t __vq_sync_lock_ptr(uint64_t* word);
// Stores value back into a word locked by this thread, releasing it.
VQ_EXPORT void __vq_sync_unlock_ptr(uint64_t* word, uint64_t value);
// Reader/writer lock word: 0 free, n > 0 readers, 0xFFFFFFFF one writer. Not recursive.
VQ_EXPORT void __vq_sync_lock_read(uint32_t* word);
VQ_EXPORT void __vq_sync_unlock_read(uint32_t* word);
VQ_EXPORT void __vq_sync_lock_write(uint32_t* word);
VQ_EXPORT void __vq_sync_unlock_write(uint32_t* word);
}

// Null-tolerant retain/release (what vq_sptr uses). Retain returns the new count,
// 0 when not retained; release returns the count before, 1 when it destroyed the object.
VQ_EXPORT uint32_t vq_retain(const zi_object* obj);
VQ_EXPORT uint32_t vq_release(const zi_object* obj);

// Engine blocks (objects included) allocated so far on the calling thread.
VQ_EXPORT uint64_t vq_thread_allocations();
// Gives the free blocks of a page and more that the allocator keeps for reuse
// back to the system (what threads keep in their own caches stays).
VQ_EXPORT void vq_alloc_release_free();

namespace vq_detail {

#if defined(__SANITIZE_THREAD__)
// Both header words in one atomic read. Every header change is a 16-byte
// compare-and-swap in ThreadSanitizer builds, and reads must have the same
// width there: mixed-size atomics are outside its model and hide real reports.
inline unsigned __int128 header_words(const void* obj) {
  using u128 = unsigned __int128;
  return __sync_val_compare_and_swap(reinterpret_cast<u128*>(vq_header_of(obj)), u128{0}, u128{0});
}
#endif

// The strong count as it stands (it may change at once: a hint, not a decision).
inline uint32_t count_now(const zi_object* obj) {
#if defined(__SANITIZE_THREAD__)
  return static_cast<uint32_t>(header_words(obj));
#else
  return __atomic_load_n(&vq_header_of(obj)->count, __ATOMIC_ACQUIRE);
#endif
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer sees header changes only through the library's 16-byte form.
inline uint32_t retain(const zi_object* obj) { return vq_retain(obj); }
inline uint32_t release(const zi_object* obj) { return vq_release(obj); }
#else
inline uint64_t* count_word(const zi_object* obj) { return reinterpret_cast<uint64_t*>(vq_header_of(obj)); }
inline bool live(uint64_t word) { return (static_cast<uint32_t>(word >> 32) & kVqTagMask) == kVqTagLive; }

// The common case of vq_retain in the caller: a live object with references and
// room to count; everything else (and a lost race) goes the whole way.
inline uint32_t retain(const zi_object* obj) {
  if (obj == nullptr) return 0;
  uint64_t* word = count_word(obj);
  uint64_t w = __atomic_load_n(word, __ATOMIC_RELAXED);
  uint32_t count = static_cast<uint32_t>(w);
  if (live(w) && count - 1 < kVqCountSaturated - 1 &&
      __atomic_compare_exchange_n(word, &w, w + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
    return count + 1;
  return vq_retain(obj);
}

// The common case of vq_release in the caller: a count of two or more.
inline uint32_t release(const zi_object* obj) {
  if (obj == nullptr) return 0;  // moved-from references: no call
  uint64_t* word = count_word(obj);
  uint64_t w = __atomic_load_n(word, __ATOMIC_RELAXED);
  uint32_t count = static_cast<uint32_t>(w);
  if (live(w) && count - 2 < kVqCountSaturated - 2 &&
      __atomic_compare_exchange_n(word, &w, w - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
    return count;
  return vq_release(obj);
}
#endif

}  // namespace vq_detail

// Counted reference: copy retains, assignment swaps, destruction releases.
template <class T>
class vq_sptr {
 public:
  constexpr vq_sptr() noexcept = default;
  constexpr vq_sptr(std::nullptr_t) noexcept {}
  vq_sptr(const vq_sptr& other) noexcept : ptr_(other.ptr_) { vq_detail::retain(ptr_); }
  vq_sptr(vq_sptr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  vq_sptr(const vq_sptr<U>& other) noexcept : ptr_(other.get()) { vq_detail::retain(ptr_); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  vq_sptr(vq_sptr<U>&& other) noexcept : ptr_(other.detach()) {}
  ~vq_sptr() { vq_detail::release(ptr_); }

  vq_sptr& operator=(vq_sptr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes over a reference the caller owns (e.g. a fresh object).
  static vq_sptr adopt(T* p) noexcept {
    vq_sptr r;
    r.ptr_ = p;
    return r;
  }
  // Retains a borrowed pointer.
  static vq_sptr borrow(T* p) noexcept {
    vq_sptr r;
    r.ptr_ = p;
    vq_detail::retain(p);
    return r;
  }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  // Gives up the reference without releasing it; the caller now owns it.
  [[nodiscard]] T* detach() noexcept {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }
  void reset() noexcept { vq_sptr().swap(*this); }
  void swap(vq_sptr& other) noexcept { std::swap(ptr_, other.ptr_); }

  template <class U>
  bool operator==(const vq_sptr<U>& other) const noexcept { return ptr_ == other.get(); }
  bool operator==(std::nullptr_t) const noexcept { return ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Root of every engine class. Only _compare and _query are ever overridden.
class VQ_EXPORT zi_object {
 public:
  static constexpr vq_v2lu kId{0x0a0a279425ef40ecull, 0x823aaa67dc5b34fcull};

  virtual ~zi_object();
  // Order: 0 same object, -1 this address lower, +1 higher (null counts as address 0).
  virtual int32_t _compare(const vq_sptr<zi_object>& other) const;
  // Keeps other alive as long as this object lives; returns other's new count, 0 if not held.
  virtual uint32_t _hold(zi_object* other);
  // Count before the release (1 = destroyed); a saturated count is returned unchanged.
  virtual uint32_t _release();
  // New count; 0 when not retained (dying or not a live object).
  virtual uint32_t _retain();
  // This object retained when it answers id (its class or a base), else null.
  virtual vq_sptr<zi_object> _query(vq_v2lu id);
  // The object's weak block, retained (made on first use).
  virtual vq_sptr<zi_weak> _weak();

  // The deleting destructor returns the block to the engine allocator.
  static void operator delete(void* object) { __vq_dealloc_object(object); }

  zi_object(const zi_object&) = delete;
  zi_object& operator=(const zi_object&) = delete;

 protected:
  zi_object() = default;
};

// Weak reference to an object; outlives it.
class VQ_EXPORT zi_weak : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xdb888b5a6d443033ull, 0xf11641dbe0fda170ull};
  // A strong reference to the target, null once it is gone or dying.
  virtual vq_sptr<zi_object> _lock() = 0;
  // True while the target has not begun its destruction.
  virtual bool _alive() const = 0;
};

// The usual _query body: answers Self::kId with self, otherwise defers to Base.
template <class Self, class Base>
vq_sptr<zi_object> vq_query_as(Self* self, vq_v2lu id) {
  if (id == Self::kId) return vq_sptr<zi_object>::borrow(self);
  return self->Base::_query(id);
}

// Interface query by T::kId; null for a null object or an unanswered identifier.
template <class T>
vq_sptr<T> vq_query(zi_object* obj) {
  if (obj == nullptr) return {};
  return vq_sptr<T>::adopt(static_cast<T*>(obj->_query(T::kId).detach()));
}
template <class T, class U>
vq_sptr<T> vq_query(const vq_sptr<U>& obj) {
  return vq_query<T>(static_cast<zi_object*>(obj.get()));
}

// Creates an engine object in an engine block (count 1); null when allocation fails.
template <class T, class... Args>
vq_sptr<T> vq_new(Args&&... args) {
  static_assert(std::is_base_of_v<zi_object, T>, "engine objects derive from zi_object");
  static_assert(alignof(T) <= 16, "engine blocks are 16-byte aligned");
  void* memory = __vq_alloc_object(sizeof(T));
  if (memory == nullptr) return {};
  return vq_sptr<T>::adopt(::new (memory) T(std::forward<Args>(args)...));
}

// Counting semaphore; signal and wait touch the kernel only to sleep or wake.
class VQ_EXPORT zi_semaphore : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xfe92d724b05d4af7ull, 0x4c58e37877a84900ull};
  // Hands a token to a blocked thread or banks it; returns 0.
  virtual int32_t _signal() = 0;
  // Waits up to timeout_ns (2^60 or more: no limit); returns the nanoseconds left,
  // 0 when it timed out or timeout_ns was 0 (which does not even try).
  virtual uint64_t _timed_wait(uint64_t timeout_ns) = 0;
  // Takes a token, sleeping until one is signalled; returns 0.
  virtual int32_t _wait() = 0;
};

// New semaphore holding initial_count tokens, or null when memory runs out.
VQ_EXPORT vq_sptr<zi_semaphore> vq_semaphore_create(uint32_t initial_count);
