// The digest that identifies a unique object, written either from a whole
// descriptor or entry by entry. A caller that knows its descriptor's entries
// writes them in the dictionary's key order and meets the same object as the
// dictionary would, without building the dictionary first.
#pragma once
#include <cstdint>

#include "vq_blake2b_stream.h"
#include "vqbase/vq_uniq.h"
#include "vqbase/vq_value.h"

struct zi_odb_entry;

class vq_uniq_key {
 public:
  static constexpr uint32_t kMaxSources = 64;

  // Any descriptor object (a dictionary for a whole descriptor); 0, or 22
  // with an error line when it cannot be digested.
  int feed(zi_object* object);

  // A dictionary written entry by entry: begin_dict, then each entry in the
  // order the dictionary sorts its keys (byte order). Keys are plain: not
  // empty, not starting with '#' or '-'.
  void begin_dict();
  int entry(const zi_string* key, zi_object* value);
  // An entry whose value is a plain numeric value of count elements.
  void entry_numbers(const zi_string* key, vq_type type, const void* elements, uint64_t count);

  void finish(uint8_t out[16]) { state_.final(out); }
  uint32_t level() const { return level_; }
  uint32_t source_count() const { return source_count_; }
  zi_odb_entry* const* sources() const { return sources_; }

 private:
  int put(const void* bytes, uint64_t n) {
    state_.update(bytes, n);
    return 0;
  }
  int put_u64(uint64_t v) { return put(&v, 8); }  // the host is little-endian
  int put_u32(uint32_t v) { return put(&v, 4); }
  void put_id(vq_v2lu id) {
    put_u64(id.first);
    put_u64(id.second);
  }
  void put_key(uint64_t index, const zi_string* key);
  int put_numbers(uint32_t type, const void* elements, uint64_t count);

  int feed_items(zi_object* const* items, uint64_t count);
  int feed_value(zi_value* value);
  int feed_uniq(zi_uniq* object);
  int feed_dict(zi_dict* dict);

  vq_blake2b16 state_;
  uint32_t level_ = 0;
  uint32_t source_count_ = 0;
  uint64_t entries_ = 0;  // entries written since begin_dict
  zi_odb_entry* sources_[kMaxSources];
};

// The live unique object for key (finished here), or a new one from make(argument) entered in
// the table when none lives. Null with an error line when make fails.
using vq_uniq_make = vq_sptr<zi_object> (*)(const void* argument);
vq_sptr<zi_object> vq_uniq_find_or_make(vq_uniq_key& key, vq_uniq_make make, const void* argument);
