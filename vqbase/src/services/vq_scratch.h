// Working buffers reused by the next task on the same thread. Large tables
// built from scratch for every archive spent most of their time on fresh pages
// (zero-filling and page faults); a buffer handed back keeps its pages warm.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace vq {

// Up to two spare buffers of T per thread (a growing table needs its old and its
// new storage at once), each at most kMaxBytes; bigger ones go back to the system.
// Role keeps buffers of one use apart from others of the same type, so that
// each use gets back storage of the size it needed last time.
template <class T, class Role = void>
class scratch_pool {
 public:
  static constexpr size_t kMaxBytes = size_t{16} << 20;

  // An empty vector, with the largest spare capacity this thread has.
  static std::vector<T> take() {
    spares& s = local();
    std::vector<T> out;
    const int pick = s.buffers[0].capacity() >= s.buffers[1].capacity() ? 0 : 1;
    out.swap(s.buffers[pick]);
    return out;
  }
  // Hands a buffer back; its elements are destroyed, the smaller spare is dropped.
  static void give(std::vector<T>&& buffer) {
    buffer.clear();
    if (buffer.capacity() * sizeof(T) > kMaxBytes) {
      std::vector<T>().swap(buffer);
      return;
    }
    spares& s = local();
    const int smaller = s.buffers[0].capacity() <= s.buffers[1].capacity() ? 0 : 1;
    if (buffer.capacity() > s.buffers[smaller].capacity()) s.buffers[smaller].swap(buffer);
    std::vector<T>().swap(buffer);
  }

 private:
  struct spares {
    std::vector<T> buffers[2];
  };
  static spares& local() {
    thread_local spares s;
    return s;
  }
};

// A vector taken from the pool for the life of one task.
template <class T, class Role = void>
class scratch_vector {
 public:
  scratch_vector() : items_(scratch_pool<T, Role>::take()) {}
  ~scratch_vector() { scratch_pool<T, Role>::give(std::move(items_)); }
  scratch_vector(const scratch_vector&) = delete;
  scratch_vector& operator=(const scratch_vector&) = delete;

  std::vector<T>& operator*() { return items_; }
  std::vector<T>* operator->() { return &items_; }
  const std::vector<T>& operator*() const { return items_; }
  const std::vector<T>* operator->() const { return &items_; }

 private:
  std::vector<T> items_;
};

}  // namespace vq
