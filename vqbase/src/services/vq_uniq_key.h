// The digest that identifies a unique object, written either from a whole
// descriptor or entry by entry. A caller that knows its descriptor's entries
// writes them in the dictionary's key order and meets the same object as the
// dictionary would, without building the dictionary first.
#pragma once
#include <cstdint>
#include <cstring>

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
  // An entry whose value is a plain string (as entry would write it).
  void entry_string(const zi_string* key, const zi_string* value);
  // An entry whose value is a plain numeric value of count elements.
  void entry_numbers(const zi_string* key, vq_type type, const void* elements, uint64_t count);

  // Short descriptors are matched by their bytes, kept with the object (the
  // digest is worked out only when asked for); long ones by their digest.
  static constexpr uint64_t kKeptBytes = 2048;
  bool kept() const { return length_ <= kKeptBytes; }
  const uint8_t* bytes() const { return bytes_; }
  uint64_t length() const { return length_; }
  // The digest of a long descriptor (call once).
  void finish(uint8_t out[16]) { state_.final(out); }
  uint32_t level() const { return level_; }
  uint32_t source_count() const { return source_count_; }
  zi_odb_entry* const* sources() const { return sources_; }

 private:
  int put(const void* bytes, uint64_t n) {
    if (n == 0) return 0;  // empty strings and data may have no bytes at all
    if (length_ + n <= kKeptBytes) {
      std::memcpy(bytes_ + length_, bytes, n);
    } else {
      if (kept()) state_.update(bytes_, length_);  // too long to keep: digest as it comes
      state_.update(bytes, n);
    }
    length_ += n;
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
  uint64_t length_ = 0;
  uint32_t level_ = 0;
  uint32_t source_count_ = 0;
  uint64_t entries_ = 0;  // entries written since begin_dict
  zi_odb_entry* sources_[kMaxSources];
  uint8_t bytes_[kKeptBytes];
};

// The live unique object for key (finished here), or a new one from make(argument) entered in
// the table when none lives. Null with an error line when make fails.
using vq_uniq_make = vq_sptr<zi_object> (*)(const void* argument);
vq_sptr<zi_object> vq_uniq_find_or_make(vq_uniq_key& key, vq_uniq_make make, const void* argument);
