// Free blocks of one small size class, handed out lowest address first.
// Blocks reused in the order they were freed scatter a structure that is built,
// let go and built again a little further each round (objects die in another
// order than they are made in); taken lowest first, a new structure's blocks
// lie in the order it makes them, as in fresh memory.
// Blocks are grouped in aligned spans of 64, one bit each, in a hash table;
// the spans holding free blocks wait on a heap by address. The caller holds a
// lock around every call. Its own tables come from the system allocator.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace vq {

class address_ordered_free {
 public:
  // Records the blocks of 2^k bytes chained from first (linked through their
  // first words, the last link zero); 0, or the first block left out (no
  // memory for the tables, or a block not aligned to its size), still chained
  // to the rest.
  uint64_t put(uint32_t k, uint64_t first) {
    for (uint64_t b = first; b != 0;) {
      const uint64_t key = b >> (k + 6);
      if ((b & ((uint64_t{1} << k) - 1)) != 0) return b;
      span* s = last_ != nullptr && key_of(*last_) == key ? last_ : find_or_add(key);
      if (s == nullptr) return b;
      if ((s->key & kQueued) == 0) {
        if (!push_heap(key)) return b;
        s->key |= kQueued;
      }
      last_ = s;
      const uint64_t next = link(b);
      s->bits |= uint64_t{1} << ((b >> k) & 63);
      ++blocks_;
      b = next;
    }
    return 0;
  }

  // Takes up to max blocks, lowest addresses first, as a chain in address
  // order (its last block's link is zero); the first block, or 0 when empty.
  uint64_t take(uint32_t k, uint32_t max, uint64_t* last, uint32_t* count) {
    uint64_t first = 0, previous = 0;
    uint32_t n = 0;
    while (n < max && heap_size_ != 0) {
      const uint64_t key = heap_[0];
      span* s = find(key);
      while (s->bits != 0 && n < max) {
        const uint64_t b = ((key << 6) | static_cast<uint64_t>(__builtin_ctzll(s->bits))) << k;
        s->bits &= s->bits - 1;
        // Blocks freed long ago are out of the cache and each gets a link written:
        // the block a few further on is fetched for writing (free spans are
        // mostly whole, so it is likely one of the next taken).
        __builtin_prefetch(reinterpret_cast<const void*>(b + (kFetchAhead << k)), 1);
        if (previous != 0) link(previous) = b;
        else first = b;
        previous = b;
        ++n;
      }
      if (s->bits == 0) {
        std::pop_heap(heap_, heap_ + heap_size_, std::greater<>());
        --heap_size_;
        s->key &= ~kQueued;
      }
    }
    if (n == 0) return 0;
    link(previous) = 0;
    blocks_ -= n;
    *last = previous;
    *count = n;
    return first;
  }

  uint64_t blocks() const { return blocks_; }

  // Gives the pages of every wholly free span back to the system: a block's
  // contents are dead while it is recorded here (take writes its link anew).
  // A span of 2^k-byte blocks is a page or more from k = 6.
  template <class GiveBack>
  void give_back_whole_spans(uint32_t k, GiveBack give_back) const {
    if (k < 6) return;
    for (uint64_t i = 0; i < capacity_; ++i)
      if (spans_[i].key != 0 && spans_[i].bits == ~uint64_t{0})
        give_back(key_of(spans_[i]) << (k + 6), uint64_t{64} << k);
  }

 private:
  static constexpr uint64_t kFetchAhead = 8;
  static constexpr uint64_t kQueued = uint64_t{1} << 63;  // in a span's key: its key is on the heap
  struct span {
    uint64_t key;  // 0: an empty slot
    uint64_t bits;
  };
  static uint64_t& link(uint64_t block) { return *reinterpret_cast<uint64_t*>(block); }
  static uint64_t key_of(const span& s) { return s.key & ~kQueued; }
  uint64_t slot_of(uint64_t key) const { return (key * 0x9e3779b97f4a7c15ull) >> shift_; }

  span* find(uint64_t key) {
    for (uint64_t i = slot_of(key);; i = (i + 1) & (capacity_ - 1))
      if (key_of(spans_[i]) == key || spans_[i].key == 0) return &spans_[i];
  }
  span* find_or_add(uint64_t key) {
    if ((used_ + 1) * 2 > capacity_ && !grow()) return nullptr;
    span* s = find(key);
    if (s->key == 0) {
      s->key = key;
      ++used_;
    }
    return s;
  }
  bool grow() {
    const uint64_t capacity = capacity_ == 0 ? 256 : capacity_ * 2;
    auto* spans = static_cast<span*>(std::calloc(capacity, sizeof(span)));
    if (spans == nullptr) return false;
    span* old = spans_;
    const uint64_t old_capacity = capacity_;
    spans_ = spans;
    capacity_ = capacity;
    shift_ = static_cast<uint32_t>(__builtin_clzll(capacity)) + 1;
    for (uint64_t i = 0; i < old_capacity; ++i)
      if (old[i].key != 0) *find(key_of(old[i])) = old[i];
    std::free(old);
    last_ = nullptr;
    return true;
  }
  bool push_heap(uint64_t key) {
    if (heap_size_ == heap_capacity_) {
      const uint64_t capacity = heap_capacity_ == 0 ? 256 : heap_capacity_ * 2;
      auto* grown = static_cast<uint64_t*>(std::realloc(heap_, capacity * sizeof(uint64_t)));
      if (grown == nullptr) return false;
      heap_ = grown;
      heap_capacity_ = capacity;
    }
    heap_[heap_size_++] = key;
    std::push_heap(heap_, heap_ + heap_size_, std::greater<>());
    return true;
  }

  // Trivially destructible and zero to start: blocks are still freed while the process ends.
  span* spans_;
  uint64_t capacity_;
  uint64_t used_;
  uint32_t shift_;
  span* last_;  // the span met last: a chain's blocks mostly share spans
  uint64_t* heap_;
  uint64_t heap_size_;
  uint64_t heap_capacity_;
  uint64_t blocks_;
};

}  // namespace vq
