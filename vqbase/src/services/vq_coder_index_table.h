// The writer's tables from an object (or a text) to its index in the archive.
#pragma once
#include <cstdint>
#include <cstring>

#include "services/vq_page_region.h"

namespace vq_archive {

// Open-addressing table from a key to a non-zero object index; keys are never
// removed. Equal(a, b) must hold only for keys given the same hash. A slot is
// 32 bits of its key's hash and the index (8 bytes: the table is probed for
// nearly every object, and the smaller it is the more of it stays cached); the
// key itself is asked of the caller, by index, only on a likely match, and
// growing never looks at the keys again (for strings that would mean reading
// every text once more). A table starts at the size the thread's
// previous one of its kind needed. Slots up to 16 MiB live in one of the
// thread's two spare regions of the kind (warm from the last task; a growing
// table needs its old and its new slots at once); larger tables live in a
// region of their own, whose fresh pages are already zero, i.e. empty slots.
template <class Key, class Equal>
class index_table {
 public:
  index_table() = default;
  index_table(const index_table&) = delete;
  index_table& operator=(const index_table&) = delete;
  ~index_table() {
    last_used() = used_;
    let_spare_go();
  }

  // key_at(index) gives the key inserted with index.
  template <class KeyAt>
  uint64_t find(const Key& key, uint64_t hash, const KeyAt& key_at) const {
    if (slots_ == nullptr) return 0;
    const auto tag = static_cast<uint32_t>(hash);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const slot& s = slots_[i];
      if (s.value == 0) return 0;
      if (s.hash == tag && Equal()(key_at(s.value), key)) return s.value;
    }
  }
  // Whether the slots have outgrown what a core keeps cached while a large
  // walk streams through it: probes are then worth fetching ahead.
  bool outgrew_cache() const { return capacity_ * sizeof(slot) > kCachedBytes; }
  void prefetch(uint64_t hash) const {
    if (slots_ != nullptr) __builtin_prefetch(&slots_[hash & mask_]);
  }
  // value fits 32 bits: an archive holds at most 4 GiB, 16 locator bytes per
  // object. False when the table cannot grow (no memory).
  bool insert(uint64_t hash, uint64_t value) {
    if ((used_ + 1) * 2 > capacity_ && !grow()) return false;
    place(slots_, mask_, slot{static_cast<uint32_t>(hash), static_cast<uint32_t>(value)});
    ++used_;
    return true;
  }

 private:
  static constexpr size_t kCachedBytes = size_t{256} << 10;
  struct slot {
    uint32_t hash;
    uint32_t value;  // 0: empty
  };
  // Two per kind of table: a growing table needs its old and its new slots at once.
  using spares = vq::spare_regions<index_table, 2>;
  void let_spare_go() {
    if (spare_ != nullptr) spares::give_back(spare_);
    spare_ = nullptr;
  }

  static void place(slot* slots, size_t mask, const slot& s) {
    size_t i = s.hash & mask;
    while (slots[i].value != 0) i = (i + 1) & mask;
    slots[i] = s;
  }
  static size_t& last_used() {
    thread_local size_t used = 0;
    return used;
  }
  bool grow() {
    size_t size = capacity_ * 2;
    if (size == 0) {
      size = 256;
      while (size < last_used() * 2) size *= 2;
    }
    vq::page_region region;
    slot* slots = nullptr;
    vq::page_region* spare = size * sizeof(slot) <= spares::kBytes ? spares::borrow() : nullptr;
    if (spare != nullptr) {
      slots = reinterpret_cast<slot*>(spare->base());
      memset(static_cast<void*>(slots), 0, size * sizeof(slot));
    } else {
      if (!region.reserve(size * sizeof(slot))) return false;
      slots = reinterpret_cast<slot*>(region.base());
    }
    const size_t mask = size - 1;
    for (size_t i = 0; i < capacity_; ++i)
      if (slots_[i].value != 0) place(slots, mask, slots_[i]);
    let_spare_go();
    spare_ = spare;
    region_ = std::move(region);
    slots_ = slots;
    capacity_ = size;
    mask_ = mask;
    return true;
  }

  slot* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t mask_ = 0;
  size_t used_ = 0;
  vq::page_region* spare_ = nullptr;  // the spare region holding the slots, if any
  vq::page_region region_;  // the slots when no spare holds them
};

}  // namespace vq_archive
