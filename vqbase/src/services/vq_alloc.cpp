// The engine allocator: power-of-two size classes on lock-free free lists fed by
// page mappings, and the object blocks that carry the 16-byte header.
#include <sys/mman.h>

#include <cstdlib>

#include "vq_address_ordered_free.h"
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

// Classes of a page or more can give memory back: from 64 KiB each block is a
// mapping of its own and is unmapped; smaller page classes are mapped in 256 KiB
// runs (one mapping per 4 KiB block would cost a system call each) and give their
// pages back in place and keep the address space for reuse.
constexpr uint32_t kPageClass = 12;
constexpr uint32_t kUnmappedClass = 16;
constexpr uint64_t kPageRunBytes = uint64_t{256} << 10;
// Free blocks a page class keeps resident: 16 MiB per class, for blocks up to
// 16 MiB; larger blocks are never kept.
constexpr uint32_t kKeptClassBytesLog = 24;
// Classes up to 32 KiB also have a small cache on each thread in front of the
// shared lists; it holds up to 256 KiB (and 256 blocks) per class.
constexpr uint32_t kLargestCachedClass = 15;
constexpr uint32_t kCacheBytesLog = 18;

uint64_t kept_blocks(uint32_t k) {
  return k < kPageClass || k > kKeptClassBytesLog ? 0 : uint64_t{1} << (kKeptClassBytesLog - k);
}
uint32_t cache_capacity(uint32_t k) { return k >= kCacheBytesLog - 8 ? 1u << (kCacheBytesLog - k) : 256u; }

struct alignas(64) free_list {
  uint64_t head = 0;
  uint64_t blocks = 0;  // blocks on the list, counted for page classes only
};
free_list g_lists[kClasses];

uint64_t& link_of(uint64_t block) { return *reinterpret_cast<uint64_t*>(block); }
uint64_t next_of(uint64_t block) { return __atomic_load_n(&link_of(block), __ATOMIC_RELAXED); }

// Pushes the chain first..last (already linked) in one step.
void push_chain(free_list& list, uint32_t k, uint64_t first, uint64_t last, uint64_t count) {
  if (k >= kPageClass) __atomic_fetch_add(&list.blocks, count, __ATOMIC_RELAXED);
  uint64_t* head = &list.head;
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

// Pops up to max blocks as one chain (first returned, last and count set); while
// this holds the list (head all ones) nobody can recycle its blocks under us,
// which is what keeps the list free of ABA.
uint64_t pop_chain(free_list& list, uint32_t k, uint32_t max, uint64_t* last, uint32_t* count) {
  uint64_t* head = &list.head;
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
    uint64_t end = first;
    uint32_t n = 1;
    uint64_t next = next_of(end);
    while (n < max && next != 0) {
      end = next;
      ++n;
      next = next_of(end);
    }
    __atomic_store_n(head, next, __ATOMIC_RELEASE);
    if (k >= kPageClass) __atomic_fetch_sub(&list.blocks, n, __ATOMIC_RELAXED);
    *last = end;
    *count = n;
    return first;
  }
}

// Blocks below a page are handed out lowest address first (see
// address_ordered_free), from a store per class under a lock. Freed chains go
// in while their blocks are still in this core's cache; when another thread
// holds the store they go to the lock-free list of their class instead, all of
// which the next taker moves in.
struct alignas(64) ordered_store {
  uint32_t lock;  // reader/writer word, taken as writer
  vq::address_ordered_free free;
};
ordered_store g_ordered[kPageClass];

bool try_lock_write(uint32_t* word) { return vq::load(word) == 0 && vq::cas(word, 0u, ~0u); }

// The whole list at once. Only takers pop a small class's list, and they hold
// its store's lock: nobody can recycle the head between the load and the swap.
uint64_t pop_all(free_list& list) {
  vq::backoff wait;
  for (;;) {
    uint64_t top = vq::load(&list.head);
    if (top == 0) return 0;
    if (top != kBusy && vq::cas(&list.head, top, uint64_t{0})) return top;
    wait();
  }
}

// What the store could not record (no memory for its tables) is reused as it comes.
void push_left_out(uint32_t k, uint64_t first) {
  uint64_t last = first;
  for (uint64_t next = next_of(last); next != 0; next = next_of(last)) last = next;
  push_chain(g_lists[k], k, first, last, 0);  // small classes keep no count
}

void ordered_release(uint32_t k, uint64_t first, uint64_t last) {
  ordered_store& store = g_ordered[k];
  if (!try_lock_write(&store.lock)) return push_chain(g_lists[k], k, first, last, 0);
  __atomic_store_n(&link_of(last), 0, __ATOMIC_RELAXED);
  const uint64_t left_out = store.free.put(k, first);
  __vq_sync_unlock_write(&store.lock);
  if (left_out != 0) push_left_out(k, left_out);
}

uint64_t ordered_take(uint32_t k, uint32_t max, uint64_t* last, uint32_t* count) {
  ordered_store& store = g_ordered[k];
  __vq_sync_lock_write(&store.lock);
  const uint64_t left_out = store.free.put(k, pop_all(g_lists[k]));
  const uint64_t first = store.free.take(k, max, last, count);
  __vq_sync_unlock_write(&store.lock);
  if (left_out != 0) push_left_out(k, left_out);
  return first != 0 ? first : pop_chain(g_lists[k], k, max, last, count);
}

// Page-class blocks whose pages went back to the system, kept as runs of
// neighbouring blocks outside the blocks themselves (writing a link would bring
// a page back), so that the address space is reused before new pages are mapped.
struct cold_run {
  uint64_t start;
  uint64_t blocks;
};
// Trivially destructible: blocks are still freed while the process ends.
struct cold_store {
  uint32_t lock;  // reader/writer word, taken as writer
  uint64_t blocks;  // blocks in all runs, read without the lock
  cold_run* runs;
  uint64_t count, capacity;
};
cold_store g_cold[kUnmappedClass];

// Gives the pages of a chain of n blocks (at most a thread cache's worth) back to
// the system, one call per run of neighbouring blocks.
constexpr uint32_t kLongestChain = 256;

void give_back(uint32_t k, uint64_t first, uint64_t n) {
  const uint64_t size = uint64_t{1} << k;
  uint64_t blocks[kLongestChain];
  blocks[0] = first;
  for (uint64_t i = 1; i < n; ++i) blocks[i] = next_of(blocks[i - 1]);
  cold_run found[kLongestChain];
  uint64_t runs = 0;
  uint64_t low = first, high = first + size;
  for (uint64_t i = 1; i <= n; ++i) {
    uint64_t b = i < n ? blocks[i] : 0;
    if (i < n && b == high) {
      high += size;
    } else if (i < n && b + size == low) {
      low = b;
    } else {
      madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
      found[runs++] = cold_run{low, (high - low) >> k};
      low = b;
      high = b + size;
    }
  }
  cold_store& store = g_cold[k];
  __vq_sync_lock_write(&store.lock);
  if (store.count + runs > store.capacity) {
    uint64_t capacity = (store.capacity + runs) * 2;
    if (auto* grown = static_cast<cold_run*>(std::realloc(store.runs, capacity * sizeof(cold_run)))) {
      store.runs = grown;
      store.capacity = capacity;
    }
  }
  uint64_t added = 0;
  for (uint64_t r = 0; r < runs && store.count < store.capacity; ++r) {
    store.runs[store.count++] = found[r];
    added += found[r].blocks;
  }
  __atomic_fetch_add(&store.blocks, added, __ATOMIC_RELAXED);
  __vq_sync_unlock_write(&store.lock);
}

// Takes up to max cold blocks of class k as a chain in address order.
uint64_t pop_cold(uint32_t k, uint32_t max, uint64_t* last, uint32_t* count) {
  cold_store& store = g_cold[k];
  if (__atomic_load_n(&store.blocks, __ATOMIC_RELAXED) == 0) return 0;
  __vq_sync_lock_write(&store.lock);
  uint64_t first = 0, n = 0;
  if (store.count != 0) {
    cold_run& run = store.runs[store.count - 1];
    n = run.blocks < max ? run.blocks : max;
    run.blocks -= n;
    first = run.start + (run.blocks << k);
    if (run.blocks == 0) --store.count;
    __atomic_fetch_sub(&store.blocks, n, __ATOMIC_RELAXED);
  }
  __vq_sync_unlock_write(&store.lock);
  if (n == 0) return 0;
  const uint64_t size = uint64_t{1} << k;
  for (uint64_t i = 0; i + 1 < n; ++i) link_of(first + i * size) = first + (i + 1) * size;
  *last = first + (n - 1) * size;
  *count = static_cast<uint32_t>(n);
  return first;
}

// Pops from the resident list of class k, then from its cold list.
uint64_t pop_any(uint32_t k, uint32_t max, uint64_t* last, uint32_t* count) {
  if (k < kPageClass) return ordered_take(k, max, last, count);
  uint64_t first = pop_chain(g_lists[k], k, max, last, count);
  if (first == 0 && k >= kPageClass && k < kUnmappedClass) first = pop_cold(k, max, last, count);
  return first;
}

// Hands a chain of n free blocks back to the shared lists of class k. A page class
// keeps a bounded number resident; the rest are unmapped (64 KiB and more) or
// have their pages given back.
void release_chain(uint32_t k, uint64_t first, uint64_t last, uint64_t n) {
  if (k < kPageClass) return ordered_release(k, first, last);
  free_list& list = g_lists[k];
  if (k >= kPageClass) {
    uint64_t keep = kept_blocks(k);
    uint64_t held = __atomic_load_n(&list.blocks, __ATOMIC_RELAXED);
    uint64_t room = held >= keep ? 0 : keep - held;
    if (n > room && k < kUnmappedClass) {
      // The first n - room blocks go cold, the rest stay resident.
      uint64_t cold = n - room;
      uint64_t split = first;
      for (uint64_t i = 1; i < cold; ++i) split = next_of(split);
      uint64_t rest = next_of(split);
      give_back(k, first, cold);
      if (room == 0) return;
      first = rest;
      n = room;
    }
    while (n > room) {
      uint64_t next = next_of(first);
      if (munmap(reinterpret_cast<void*>(first), uint64_t{1} << k) != 0) break;  // kept after all
      if (--n == 0) return;
      first = next;
    }
  }
  push_chain(list, k, first, last, n);
}

// Whole chains of page classes handed over by thread caches, kept beside the
// shared list of their class and taken back whole: a thread that frees what
// another allocates then moves a chain in one step instead of the other walking
// it block by block. The newest chain is taken first. Blocks here count as on
// the shared list. Smaller classes keep to address order instead.
struct cached_chain {
  uint64_t first;
  uint64_t last;
  uint64_t count;
};
// Room for the chains of a whole freed tree of objects (an archive read again
// after the last one was let go): a chain that finds no room goes to the shared
// list, and refilling from there walks it block by block.
constexpr uint32_t kDepotChains = 1024;
struct alignas(64) chain_depot {
  uint64_t lock;  // pointer lock word holding the number of chains
  cached_chain chains[kDepotChains];
};
chain_depot g_depots[kLargestCachedClass + 1];

// Page classes count depot blocks in their kept bound; false when over it.
bool count_kept(uint32_t k, uint64_t n) {
  if (k < kPageClass) return true;
  uint64_t before = __atomic_fetch_add(&g_lists[k].blocks, n, __ATOMIC_RELAXED);
  if (before + n <= kept_blocks(k)) return true;
  __atomic_fetch_sub(&g_lists[k].blocks, n, __ATOMIC_RELAXED);
  return false;
}

bool depot_put(uint32_t k, uint64_t first, uint64_t last, uint64_t n) {
  if (k < kPageClass) return false;
  chain_depot& depot = g_depots[k];
  uint64_t seen = vq::load(&depot.lock);
  if ((seen != kBusy && seen >= kDepotChains) || !count_kept(k, n)) return false;
  uint64_t held = __vq_sync_lock_ptr(&depot.lock);
  if (held >= kDepotChains) {
    __vq_sync_unlock_ptr(&depot.lock, held);
    if (k >= kPageClass) __atomic_fetch_sub(&g_lists[k].blocks, n, __ATOMIC_RELAXED);
    return false;
  }
  depot.chains[held] = cached_chain{first, last, n};
  __vq_sync_unlock_ptr(&depot.lock, held + 1);
  return true;
}

uint64_t depot_take(uint32_t k, uint64_t* last, uint32_t* count) {
  if (k < kPageClass) return 0;
  chain_depot& depot = g_depots[k];
  if (vq::load(&depot.lock) == 0) return 0;
  uint64_t held = __vq_sync_lock_ptr(&depot.lock);
  if (held == 0) {
    __vq_sync_unlock_ptr(&depot.lock, 0);
    return 0;
  }
  cached_chain chain = depot.chains[held - 1];
  __vq_sync_unlock_ptr(&depot.lock, held - 1);
  if (k >= kPageClass) __atomic_fetch_sub(&g_lists[k].blocks, chain.count, __ATOMIC_RELAXED);
  *last = chain.last;
  *count = static_cast<uint32_t>(chain.count);
  return chain.first;
}

// Classes below a page map runs as large as what the class has mapped so far,
// up to one huge page: a class that holds a large tree of objects gets it in
// huge pages (spread over small pages, a walk over 100,000 objects misses the
// TLB on most of them), one that stays small keeps to a few pages.
constexpr uint64_t kHugeRunBytes = uint64_t{2} << 20;
uint64_t g_small_mapped[kPageClass];  // bytes mapped so far per class below a page

uint64_t small_run_bytes(uint32_t k) {
  const uint64_t mapped = __atomic_load_n(&g_small_mapped[k], __ATOMIC_RELAXED);
  if (mapped < kPage) return kPage;
  if (mapped >= kHugeRunBytes) return kHugeRunBytes;
  return uint64_t{1} << (63 - __builtin_clzll(mapped));
}

// A huge-page run: aligned to its size, so that it can be one huge page.
void* map_huge_run() {
  void* mapping = mmap(nullptr, 2 * kHugeRunBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return mapping;
  const auto start = reinterpret_cast<uint64_t>(mapping);
  const uint64_t aligned = (start + kHugeRunBytes - 1) & ~(kHugeRunBytes - 1);
  if (aligned > start) munmap(mapping, aligned - start);
  const uint64_t end = start + 2 * kHugeRunBytes;
  if (end > aligned + kHugeRunBytes) munmap(reinterpret_cast<void*>(aligned + kHugeRunBytes), end - aligned - kHugeRunBytes);
  madvise(reinterpret_cast<void*>(aligned), kHugeRunBytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

// Maps fresh pages for class k: the first block is the result, the rest of the
// mapping goes to the free lists, largest class first.
uint64_t map_blocks(uint32_t k) {
  uint64_t block = uint64_t{1} << k;
  uint64_t length = (block + kPage - 1) & ~(kPage - 1);
  if (k >= kPageClass && k < kUnmappedClass) length = kPageRunBytes;
  if (k < kPageClass) length = small_run_bytes(k);
  void* mapping = length == kHugeRunBytes
                      ? map_huge_run()
                      : mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return 0;
  if (k < kPageClass) __atomic_fetch_add(&g_small_mapped[k], length, __ATOMIC_RELAXED);
  uint64_t base = reinterpret_cast<uint64_t>(mapping);
  uint64_t offset = block;
  for (uint32_t j = k; j >= 3 && length - offset >= 8; --j) {
    uint64_t size = uint64_t{1} << j;
    uint64_t count = (length - offset) >> j;
    if (count == 0) continue;
    uint64_t first = base + offset;
    uint64_t last = first + (count - 1) * size;
    for (uint64_t b = first; b < last; b += size) link_of(b) = b + size;
    push_chain(g_lists[j], j, first, last, count);
    offset += count * size;
  }
  return base;
}

// A thread's cache of one class: a chain through the blocks' first words.
struct class_cache {
  uint64_t head;
  uint64_t tail;  // the block pushed first, so the whole chain can go back in one step
  uint32_t count;
};

struct thread_cache {
  class_cache classes[kLargestCachedClass + 1];
  bool registered;  // the flush at thread end is set up
  bool retired;     // the thread is ending: blocks go straight to the shared lists
};
// Trivially destructible, so it stays usable while later thread-end destructors free blocks.
__attribute__((tls_model("initial-exec"))) thread_local thread_cache t_cache;

// Hands the whole cache of class k over (a thread ending).
void flush_class(uint32_t k) {
  class_cache& c = t_cache.classes[k];
  if (c.count == 0) return;
  if (!depot_put(k, c.head, c.tail, c.count)) release_chain(k, c.head, c.tail, c.count);
  c.head = 0;
  c.count = 0;
}

// A full cache hands over its older half and keeps the blocks freed last,
// which are still in this core's cache.
void spill_class(uint32_t k) {
  class_cache& c = t_cache.classes[k];
  uint32_t keep = c.count / 2;
  if (keep == 0) return flush_class(k);
  uint64_t split = c.head;
  for (uint32_t i = 1; i < keep; ++i) split = link_of(split);
  uint64_t first = link_of(split);
  uint64_t last = c.tail;
  uint64_t n = c.count - keep;
  c.tail = split;
  c.count = keep;
  if (!depot_put(k, first, last, n)) release_chain(k, first, last, n);
}

// Returns the thread's cached blocks to the shared lists when the thread ends.
struct cache_owner {
  bool armed = false;
  ~cache_owner() {
    t_cache.retired = true;
    for (uint32_t k = 3; k <= kLargestCachedClass; ++k) flush_class(k);
  }
};
thread_local cache_owner t_cache_owner;

// Refills an empty cache from the shared list (mapping pages when that is empty)
// and hands out one block.
uint64_t refill(uint32_t k) {
  if (!t_cache.registered) {
    t_cache.registered = true;
    t_cache_owner.armed = true;  // first use registers its destructor for this thread
  }
  uint64_t last = 0;
  uint32_t count = 0;
  uint64_t first = depot_take(k, &last, &count);
  if (first == 0) first = pop_any(k, cache_capacity(k) / 2 + 1, &last, &count);
  if (first == 0) return map_blocks(k);
  if (count > 1) {
    class_cache& c = t_cache.classes[k];
    c.head = __atomic_load_n(&link_of(first), __ATOMIC_RELAXED);
    c.tail = last;
    c.count = count - 1;
  }
  return first;
}

void* block_alloc(uint32_t k, uint64_t) {
  if (k <= kLargestCachedClass && !t_cache.retired) {
    class_cache& c = t_cache.classes[k];
    if (c.count != 0) {
      uint64_t block = c.head;
      c.head = link_of(block);
      --c.count;
      // A block freed long ago is out of the core's cache, and the next pop reads
      // its first word: fetched now, its miss overlaps the caller's work.
      __builtin_prefetch(reinterpret_cast<const void*>(c.head), 1);
      return reinterpret_cast<void*>(block);
    }
    return reinterpret_cast<void*>(refill(k));
  }
  uint64_t last = 0;
  uint32_t count = 0;
  uint64_t block = pop_any(k, 1, &last, &count);
  if (block == 0) block = map_blocks(k);
  return reinterpret_cast<void*>(block);
}

void block_free(void* block, uint32_t k) {
  if (k >= kClasses) return;  // no block of such a class was ever handed out
  uint64_t b = reinterpret_cast<uint64_t>(block);
  if (k <= kLargestCachedClass && k >= 3 && !t_cache.retired) {
    class_cache& c = t_cache.classes[k];
    if (c.count >= cache_capacity(k)) spill_class(k);
    if (c.count == 0) c.tail = b;
    link_of(b) = c.head;
    c.head = b;
    ++c.count;
    return;
  }
  release_chain(k, b, b, 1);
}

// Hands the free pages of the small classes and every kept free block of the
// page classes back to the system, the latter a chain at a time, so the lists
// stay usable by other threads meanwhile.
void release_free_blocks() {
  for (uint32_t k = 3; k < kPageClass; ++k) {
    ordered_store& store = g_ordered[k];
    __vq_sync_lock_write(&store.lock);
    const uint64_t left_out = store.free.put(k, pop_all(g_lists[k]));
    store.free.give_back_whole_spans(k, [](uint64_t start, uint64_t bytes) {
      madvise(reinterpret_cast<void*>(start), bytes, MADV_DONTNEED);
    });
    __vq_sync_unlock_write(&store.lock);
    if (left_out != 0) push_left_out(k, left_out);
  }
  for (uint32_t k = kPageClass; k <= kLargestClass; ++k) {
    uint64_t last = 0, stuck = 0;
    uint32_t count = 0;
    for (;;) {
      uint64_t first = k <= kLargestCachedClass ? depot_take(k, &last, &count) : 0;
      if (first == 0) first = pop_chain(g_lists[k], k, kLongestChain, &last, &count);
      if (first == 0) break;
      if (k < kUnmappedClass) {
        give_back(k, first, count);
        continue;
      }
      for (uint32_t i = 0; i < count; ++i) {
        const uint64_t next = i + 1 < count ? next_of(first) : 0;
        // A block that will not unmap stays kept, after this pass.
        if (munmap(reinterpret_cast<void*>(first), uint64_t{1} << k) != 0) {
          link_of(first) = stuck;
          stuck = first;
        }
        first = next;
      }
    }
    for (uint64_t block = stuck; block != 0;) {
      const uint64_t next = next_of(block);
      push_chain(g_lists[k], k, block, block, 1);
      block = next;
    }
  }
}

#else  // System allocator: every block is visible to the sanitizers at its used size.

void* block_alloc(uint32_t, uint64_t used) {
  void* p = nullptr;
  return posix_memalign(&p, 16, (used + 15) & ~uint64_t{15}) == 0 ? p : nullptr;
}

void block_free(void* block, uint32_t) { std::free(block); }

void release_free_blocks() {}

#endif

}  // namespace

namespace {
// Blocks handed out on this thread; benchmarks read it to count allocations per operation.
// Initial-exec: counting must not cost a TLS lookup call per allocation.
__attribute__((tls_model("initial-exec"))) thread_local uint64_t thread_allocations = 0;
}  // namespace

uint64_t vq_thread_allocations() { return thread_allocations; }

void vq_alloc_release_free() { release_free_blocks(); }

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
#if defined(__SANITIZE_THREAD__)
  // At the width every other header access has there (see vq_detail::header_words).
  using u128 = unsigned __int128;
  u128 seen = vq_detail::header_words(object);
  const auto tag = static_cast<uint32_t>(seen >> 32);
  if ((tag & kVqTagMask) != kVqTagDead) vq::fatal_invariant();
  while (!__sync_bool_compare_and_swap(reinterpret_cast<u128*>(header), seen, seen >> 64 << 64))
    seen = vq_detail::header_words(object);
#else
  uint32_t tag = vq::load(&header->tag);
  if ((tag & kVqTagMask) != kVqTagDead) vq::fatal_invariant();
  __atomic_store_n(reinterpret_cast<uint64_t*>(header), 0, __ATOMIC_RELAXED);
#endif
  block_free(header, tag & 0xFF);
}
