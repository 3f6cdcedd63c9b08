// Reserved regions of anonymous memory for large working buffers.
#include "services/vq_page_region.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vq {
namespace {

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}
// Works for any non-zero step, not just powers of two: 5000 to 4096 gives 8192, and 8192 stays. A
// sum past the top of the address range wraps to a small value, which reserve and resize detect as
// length < bytes.
uintptr_t round_up(uintptr_t x, size_t to) { return (x + to - 1) / to * to; }
uintptr_t round_down(uintptr_t x, size_t to) { return x / to * to; }

// The guard matters because munmap rejects a zero length, which occurs when the mapping is already
// aligned.
void unmap_range(uintptr_t from, uintptr_t to) {
  if (to > from) munmap(reinterpret_cast<void*>(from), to - from);
}

}  // namespace

bool page_region::reserve(size_t bytes, size_t small_head) {
  unmap();
  if (bytes == 0) return false;
  // Aligned to a huge page, so that every whole 2 MiB of the region can be one.
  const size_t length = round_up(bytes, kHugePage);
  if (length < bytes || length + kHugePage < length) return false;
  // One spare huge page guarantees room for an aligned start. For 3 MiB, length is 4 MiB and 6 MiB
  // are mapped; a start 1 MiB past a boundary loses 1 MiB at each end.
  void* mapping = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return false;
  const auto start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t aligned = round_up(start, kHugePage);
  unmap_range(start, aligned);
  unmap_range(aligned + length, start + length + kHugePage);
  base_ = reinterpret_cast<uint8_t*>(aligned);
  size_ = length;
  const size_t head = round_up(small_head, kHugePage);
  if (head < size_) madvise(base_ + head, size_ - head, MADV_HUGEPAGE);
  return true;
}

// Never shrinks. After success the base may differ, so pointers taken from base() earlier must be
// fetched again.
bool page_region::resize(size_t bytes) {
  if (base_ == nullptr || bytes <= size_) return base_ != nullptr;
  const size_t length = round_up(bytes, kHugePage);
  if (length < bytes) return false;
  void* moved = mremap(base_, size_, length, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return false;
  base_ = static_cast<uint8_t*>(moved);
  size_ = length;
  madvise(base_, size_, MADV_HUGEPAGE);
  return true;
}

void page_region::unmap() {
  if (base_ != nullptr) munmap(base_, size_);
  base_ = nullptr;
  size_ = 0;
}

// Rounds outwards, so pages shared with the kept range survive. With 4 KiB pages, offsets 5000 to
// 9000 keep 4096 to 12288 and return 8192, whether or not those pages were touched.
size_t page_region::drop_pages_outside(const uint8_t* from, const uint8_t* to) {
  const auto begin = reinterpret_cast<uintptr_t>(base_);
  const uintptr_t end = begin + size_;
  const uintptr_t keep_from = round_down(reinterpret_cast<uintptr_t>(from), page_size());
  const uintptr_t keep_to = round_up(reinterpret_cast<uintptr_t>(to), page_size());
  if (keep_from > begin) madvise(base_, keep_from - begin, MADV_DONTNEED);
  if (end > keep_to) madvise(reinterpret_cast<void*>(keep_to), end - keep_to, MADV_DONTNEED);
  return keep_to - keep_from;
}

}  // namespace vq
