// A map from addresses to small values, in one open-addressing array:
// no allocation per entry, and a lookup touches one or two cache lines, which
// keeps edits of large graphs from slowing down as the graph grows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "services/vq_engine_allocator.h"

namespace vq {

template <class V>
class pointer_map {
 public:
  size_t size() const { return used_ + (has_null_ ? 1 : 0); }

  V* find(const void* key) {
    if (key == nullptr) return has_null_ ? &null_value_ : nullptr;
    if (used_ == 0) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      slot& s = slots_[i];
      if (s.key == key) return &s.value;
      if (s.key == nullptr) return nullptr;
    }
  }
  const V* find(const void* key) const { return const_cast<pointer_map*>(this)->find(key); }

  // Starts loading key's home slot, for a lookup after other work.
  void prefetch(const void* key) const {
    if (key != nullptr && !slots_.empty()) __builtin_prefetch(&slots_[home(key)], 1);
  }

  // The value of key, made from value when absent; whether it was made. The
  // pointer holds until the next insertion.
  std::pair<V*, bool> insert(const void* key, V value) {
    if (key == nullptr) {
      if (has_null_) return {&null_value_, false};
      has_null_ = true;
      null_value_ = std::move(value);
      return {&null_value_, true};
    }
    if ((used_ + 1) * 2 > slots_.size()) grow();
    size_t i = home(key);
    for (; slots_[i].key != nullptr; i = (i + 1) & mask_)
      if (slots_[i].key == key) return {&slots_[i].value, false};
    slots_[i] = slot{key, std::move(value)};
    ++used_;
    return {&slots_[i].value, true};
  }

  // Removes key; false when absent. Later entries of its run move back so that
  // every entry stays reachable from its home slot.
  bool erase(const void* key) {
    if (key == nullptr) {
      if (!has_null_) return false;
      has_null_ = false;
      null_value_ = V{};
      return true;
    }
    if (used_ == 0) return false;
    size_t i = home(key);
    while (slots_[i].key != key) {
      if (slots_[i].key == nullptr) return false;
      i = (i + 1) & mask_;
    }
    for (size_t j = (i + 1) & mask_; slots_[j].key != nullptr; j = (j + 1) & mask_) {
      const size_t h = home(slots_[j].key);
      // Entry j may fill the hole at i unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (stays) continue;
      slots_[i] = std::move(slots_[j]);
      i = j;
    }
    slots_[i] = slot{};
    --used_;
    return true;
  }

  template <class F>
  void for_each(F f) const {
    if (has_null_) f(nullptr, null_value_);
    for (const slot& s : slots_)
      if (s.key != nullptr) f(s.key, s.value);
  }

 private:
  struct slot {
    const void* key = nullptr;
    V value{};
  };
  size_t home(const void* key) const {
    uint64_t x = reinterpret_cast<uint64_t>(key);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return size_t(x) & mask_;
  }
  void grow() {
    slot_array old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (slot& s : old) {
      if (s.key == nullptr) continue;
      size_t i = home(s.key);
      while (slots_[i].key != nullptr) i = (i + 1) & mask_;
      slots_[i] = std::move(s);
    }
  }

  using slot_array = std::vector<slot, engine_allocator<slot>>;
  slot_array slots_;  // a null key marks an empty slot
  size_t mask_ = 0;
  size_t used_ = 0;
  bool has_null_ = false;  // the null key lives beside the array
  V null_value_{};
};

}  // namespace vq
