// The engine allocator: power-of-two size classes on lock-free free lists fed by
// page mappings, and the object blocks that carry the 16-byte header.
#include <sys/mman.h>

#include <cstdlib>

#include "vq_spin.h"
#include "vqbase/vq_object.h"

namespace {

[[maybe_unused]] constexpr uint32_t kClasses = 33;        // size classes 0..32, only 3.. are used
constexpr uint32_t kLargestClass = 30;   // blocks above 2^30 bytes are not handed out
[[maybe_unused]] constexpr uint64_t kBusy = ~uint64_t{0};  // head value while a pop owns the list
[[maybe_unused]] constexpr uint64_t kPage = 4096;

// Smallest k with 2^k >= bytes (bytes >= 1).
uint32_t class_for_bytes(uint64_t bytes) {
  return bytes <= 1 ? 0 : 64 - static_cast<uint32_t>(__builtin_clzll(bytes - 1));
}

// Size class of a request: rounded up to 8 bytes first, so never below 3.
uint32_t class_for_request(uint64_t size) { return class_for_bytes((size + 7) & ~uint64_t{7}); }

[[maybe_unused]] bool report_if_large(uint32_t k) {
  if (k <= 32) return false;
  vq_error("large alloc\n");
  return true;
}

#ifndef VQ_SYSTEM_ALLOC

struct alignas(64) free_list {
  uint64_t head = 0;
};
free_list g_lists[kClasses];

uint64_t& link_of(uint64_t block) { return *reinterpret_cast<uint64_t*>(block); }

// Pushes the chain first..last (already linked) in one step.
void push_chain(uint32_t k, uint64_t first, uint64_t last) {
  uint64_t* head = &g_lists[k].head;
  vq::backoff wait;
  for (;;) {
    uint64_t top = vq::load(head);
    if (top != kBusy) {
      __atomic_store_n(&link_of(last), top, __ATOMIC_RELAXED);
      if (vq::cas(head, top, first)) return;
    }
    wait();
  }
}

// Pops a block; while this holds the list (head all ones) nobody can recycle the
// first block under us, which is what keeps the list free of ABA.
uint64_t pop(uint32_t k) {
  uint64_t* head = &g_lists[k].head;
  vq::backoff wait;
  for (;;) {
    if (vq::load(head) == 0) return 0;
    uint64_t first = __atomic_exchange_n(head, kBusy, __ATOMIC_ACQ_REL);
    if (first == kBusy) {
      wait();
      if (vq::load(head) == 0) return 0;
      continue;
    }
    if (first == 0) {
      __atomic_store_n(head, 0, __ATOMIC_RELEASE);
      return 0;
    }
    __atomic_store_n(head, __atomic_load_n(&link_of(first), __ATOMIC_RELAXED), __ATOMIC_RELEASE);
    return first;
  }
}

// Maps fresh pages for class k: the first block is the result, the rest of the
// mapping goes to the free lists, largest class first.
uint64_t map_blocks(uint32_t k) {
  uint64_t block = uint64_t{1} << k;
  uint64_t length = (block + kPage - 1) & ~(kPage - 1);
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return 0;
  uint64_t base = reinterpret_cast<uint64_t>(mapping);
  uint64_t offset = block;
  for (uint32_t j = k; j >= 3 && length - offset >= 8; --j) {
    uint64_t size = uint64_t{1} << j;
    uint64_t count = (length - offset) >> j;
    if (count == 0) continue;
    uint64_t first = base + offset;
    uint64_t last = first + (count - 1) * size;
    for (uint64_t b = first; b < last; b += size) link_of(b) = b + size;
    push_chain(j, first, last);
    offset += count * size;
  }
  return base;
}

void* block_alloc(uint32_t k, uint64_t) {
  uint64_t block = pop(k);
  if (block == 0) block = map_blocks(k);
  return reinterpret_cast<void*>(block);
}

void block_free(void* block, uint32_t k) {
  if (k >= kClasses) return;  // no block of such a class was ever handed out
  uint64_t b = reinterpret_cast<uint64_t>(block);
  push_chain(k, b, b);
}

#else  // System allocator: every block is visible to the sanitizers at its used size.

void* block_alloc(uint32_t, uint64_t used) {
  void* p = nullptr;
  return posix_memalign(&p, 16, (used + 15) & ~uint64_t{15}) == 0 ? p : nullptr;
}

void block_free(void* block, uint32_t) { std::free(block); }

#endif

}  // namespace

namespace {
// Blocks handed out on this thread; benchmarks read it to count allocations per operation.
thread_local uint64_t thread_allocations = 0;
}  // namespace

uint64_t vq_thread_allocations() { return thread_allocations; }

void* __vq_alloc(uint64_t size) {
  ++thread_allocations;
  if (size == 0 || size + 7 < size) return nullptr;
  uint32_t k = class_for_request(size);
  if (report_if_large(k) || k > kLargestClass) return nullptr;
  return block_alloc(k, size);
}

void __vq_dealloc(void* block, uint64_t size) {
  if (block == nullptr) return;
  block_free(block, size == 0 ? 0 : class_for_request(size));
}

void* __vq_alloc_object(uint64_t object_size) {
  ++thread_allocations;
  // Requests too large for any object block fail softly: sizes can come from input.
  if ((object_size >> 4) > 0x0FFFFFFEu) {
    vq_error("large alloc\n");
    return nullptr;
  }
  uint32_t k = class_for_bytes(object_size + 16);
  if (k > kLargestClass) {
    vq_error("large alloc\n");
    return nullptr;
  }
  auto* header = static_cast<vq_object_header*>(block_alloc(k, object_size + 16));
  if (header == nullptr) vq::fatal_invariant();
  header->count = 1;
  header->tag = kVqTagLive | k;
  header->weak = 0;
  return header + 1;
}

void __vq_dealloc_object(void* object) {
  if (object == nullptr) return;
  vq_object_header* header = vq_header_of(object);
  uint32_t tag = vq::load(&header->tag);
  if ((tag & kVqTagMask) != kVqTagDead) vq::fatal_invariant();
  __atomic_store_n(reinterpret_cast<uint64_t*>(header), 0, __ATOMIC_RELAXED);
  block_free(header, tag & 0xFF);
}
