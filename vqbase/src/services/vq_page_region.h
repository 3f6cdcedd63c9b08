// Large working buffers in anonymous memory reserved up front. They grow within
// their reservation without moving, and ask for huge pages: on this kind of
// machine a fresh 4 KiB page costs far more to fault in than its bytes cost to
// write, while a 2 MiB page costs about as much as copying it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vq {

class page_region {
 public:
  static constexpr size_t kHugePage = size_t{2} << 20;

  page_region() = default;
  ~page_region() { unmap(); }
  page_region(const page_region&) = delete;
  page_region& operator=(const page_region&) = delete;
  page_region(page_region&& other) noexcept { take(other); }
  page_region& operator=(page_region&& other) noexcept {
    if (this != &other) {
      unmap();
      take(other);
    }
    return *this;
  }

  // Reserves bytes of zeroed memory, made only where first touched; false when
  // the address space cannot be had (the region is then empty). The first
  // small_head bytes stay in small pages: a buffer that is usually small then
  // holds only what it touched.
  bool reserve(size_t bytes, size_t small_head = 0);
  void unmap();
  // Grows the region to bytes, moving its pages (not their contents) when the
  // addresses after it are taken; false (the region unchanged) when it cannot.
  bool resize(size_t bytes);
  // Gives back the pages wholly outside [from, to) and keeps the addresses;
  // the bytes of pages that may stay.
  size_t drop_pages_outside(const uint8_t* from, const uint8_t* to);

  uint8_t* base() const { return base_; }
  size_t size() const { return size_; }
  bool empty() const { return base_ == nullptr; }

 private:
  void take(page_region& other) {
    base_ = other.base_;
    size_ = other.size_;
    other.base_ = nullptr;
    other.size_ = 0;
  }
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
};

// A thread's spare regions for one use (Role), reserved on first borrow and
// kept between tasks so that the next task finds its pages warm. Only the
// first huge page of each stays in small pages: a use that stays small holds
// only what it touched.
template <class Role, int N>
class spare_regions {
 public:
  // At most this much of a thread's memory stays with it per spare.
  static constexpr size_t kBytes = size_t{16} << 20;

  // A spare no task of this thread is using, or null (all busy, or no address space).
  static page_region* borrow() {
    spares& s = local();
    for (int i = 0; i < N; ++i)
      if (!s.in_use[i] && (!s.regions[i].empty() || s.regions[i].reserve(kBytes, page_region::kHugePage))) {
        s.in_use[i] = true;
        return &s.regions[i];
      }
    return nullptr;
  }
  static void give_back(page_region* region) {
    spares& s = local();
    for (int i = 0; i < N; ++i)
      if (region == &s.regions[i]) s.in_use[i] = false;
  }

 private:
  struct spares {
    page_region regions[N];
    bool in_use[N] = {};
  };
  static spares& local() {
    thread_local spares s;
    return s;
  }
};

// A region handed out with what was built in it (an archive's block), kept for
// the next task of the same use (Role) once its holder is done: a large task
// then writes to warm pages instead of faulting in fresh ones, as a task that
// fits a thread's spare does. One region is kept per use, process-wide (the
// holder may die on any thread), and only up to kMostBytes of pages.
template <class Role>
class recycled_regions {
 public:
  static constexpr size_t kMostBytes = size_t{64} << 20;

  // The kept region, when it is at least bytes long.
  static bool take(page_region& into, size_t bytes) {
    kept& k = local();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.region.size() < bytes) return false;
    into = std::move(k.region);
    return true;
  }
  // Keeps region when none is kept and its pages (resident_bytes) are few
  // enough; unmaps it otherwise.
  static void give(page_region&& region, size_t resident_bytes) {
    if (region.empty() || resident_bytes > kMostBytes) return region.unmap();
    kept& k = local();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.region.empty()) k.region = std::move(region);
  }

 private:
  struct kept {
    std::mutex mutex;
    page_region region;
  };
  // Never destroyed: holders may give back while the process exits.
  static kept& local() {
    static kept* k = new kept;
    return *k;
  }
};

}  // namespace vq
