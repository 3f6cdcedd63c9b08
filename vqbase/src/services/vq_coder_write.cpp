// The archive writer: walks an object graph depth first, gives every object an
// index the first time it is met (pre-order) and writes its chunk once its
// children are written (post-order), so the root's chunk comes last.
#include <cstdio>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "services/vq_coder_format.h"
#include "services/vq_coder_index_table.h"
#include "services/vq_coder_parts.h"
#include "services/vq_dict_edit.h"
#include "services/vq_word_buffer.h"
#include "vqbase/vq_class.h"
#include "vqbase/vq_value.h"

using namespace vq_archive;

namespace {

struct same_object {
  bool operator()(const zi_object* a, const zi_object* b) const { return a == b; }
};
struct same_text {
  bool operator()(const zi_string* a, const zi_string* b) const { return zi_string::compare(a, b) == 0; }
};
// Equal texts (zi_string::compare) hash alike: a string without characters
// hashes as an empty text of its length.
uint64_t string_hash(const zi_string* s) {
  const char* characters = s->_characters();
  const uint64_t length = s->_length();
  return characters != nullptr ? text_hash(characters, length) : text_hash("", 0) ^ length;
}

// Hashes of texts worked out when their table slots were fetched ahead, so
// that writing them does not hash them again. Every string met stays alive
// until the walk ends (the tree holds it, or the walk keeps it), so no other
// string can take an address noted here.
class text_hashes {
 public:
  void note(const zi_string* s, uint64_t hash) { entries_[slot(s)] = entry{s, hash}; }
  uint64_t take(const zi_string* s) {
    entry& e = entries_[slot(s)];
    if (e.text != s) return string_hash(s);
    e.text = nullptr;
    return e.hash;
  }

 private:
  static size_t slot(const zi_string* s) { return (reinterpret_cast<uintptr_t>(s) >> 4) % kSize; }
  static constexpr size_t kSize = 16;
  struct entry {
    const zi_string* text = nullptr;
    uint64_t hash = 0;
  };
  entry entries_[kSize];
};

// Which interface of the walk an object answers first, found by querying in
// order. Classes answer queries by type, so it is looked up once per class; a
// kind that fails to answer for some object sends that object through the full
// query order again.
enum class kind { array, dict, map, value, string, instance, record, data, weak, arg, none };

kind kind_by_query(zi_object* object) {
  if (vq_query<zi_array>(object)) return kind::array;
  if (vq_query<zi_dict>(object)) return kind::dict;
  if (vq_query<zi_map>(object)) return kind::map;
  if (vq_query<zi_value>(object)) return kind::value;
  if (vq_query<zi_string>(object)) return kind::string;
  if (vq_query<zi_instance>(object)) return kind::instance;
  if (vq_query<zi_class>(object)) return kind::record;
  if (vq_query<zi_data>(object)) return kind::data;
  if (vq_query<zi_weak>(object)) return kind::weak;
  if (vq_query<zi_arg>(object)) return kind::arg;
  return kind::none;
}

// The kinds of the few classes an archive is usually made of.
class kind_cache {
 public:
  kind of(zi_object* object) {
    const std::type_info* type = &typeid(*object);
    for (const entry& e : entries_)
      if (e.type == type) return e.found;
    const kind found = kind_by_query(object);
    entries_[next_] = entry{type, found};
    next_ = (next_ + 1) % kSize;
    return found;
  }

 private:
  static constexpr size_t kSize = 8;
  struct entry {
    const std::type_info* type = nullptr;
    kind found = kind::none;
  };
  entry entries_[kSize];
  size_t next_ = 0;
};

// The writer's data words; their region may become an archive's block.
struct data_role;

// An archive handed out in the block it was built in. Its region goes back
// for the next archive once it is let go.
class mapped_archive final : public zi_data {
 public:
  ~mapped_archive() override { vq::recycled_regions<data_role>::give(std::move(region_), resident_); }
  const uint8_t* _bytes() const override { return bytes_; }
  uint64_t _length() const override { return length_; }

  void adopt(vq::page_region& region, const uint8_t* from, const uint8_t* to) {
    region_ = std::move(region);
    resident_ = region_.drop_pages_outside(from, to);
    bytes_ = from;
    length_ = static_cast<uint64_t>(to - from);
  }

 private:
  vq::page_region region_;
  size_t resident_ = 0;
  const uint8_t* bytes_ = nullptr;
  uint64_t length_ = 0;
};

class _zi_coder final : public zi_coder {
 public:
  vq_sptr<zi_data> _encode(const vq_sptr<zi_object>& object) override {
    if (!object) return {};
    const uint64_t root_ref = encode(object.get());
    if (!failed_ && wrote_weak_) too_deep_ = read_back_depth(root_ref) > kMaxNesting;
    if (too_deep_) {
      vq_error("cannot write objects nested deeper than %u levels\n", kMaxNesting);
      return {};
    }
    if (failed_ || data_.empty()) return {};
    return assemble(root_ref);
  }

 private:
  static constexpr int kRecentBits = 6;
  struct recent {
    const zi_object* object = nullptr;
    uint64_t index = 0;
  };
  // The archive in one block: the root chunk holding "$version", "$locator",
  // "$data   " and "ref     ", whose sizes are all known by now.
  vq_sptr<zi_data> assemble(uint64_t root_ref) {
    const uint64_t locator_size = locator_.size() * 8;
    const uint64_t data_size = data_.size() * 8;
    const uint64_t root_size = (kHeaderSize + 8) + (kHeaderSize + locator_size) + (kHeaderSize + data_size) +
                               (kHeaderSize + 8);
    if (root_size > zi_mbuf::kMaxCapacity - kHeaderSize) return {};
    const uint64_t head[] = {kRoot, root_size, kVersion, 8, kFormatVersion, kLocator, locator_size};
    const uint64_t data_head[] = {kData, data_size};
    const uint64_t tail[] = {kRef, 8, root_ref};
    if (data_.mapped() && data_.lead() >= sizeof head + locator_size + sizeof data_head)
      return assemble_in_place(head, sizeof head, data_head, tail);
    vq_sptr<zi_mbuf> out = vq_new<zi_mbuf>();
    if (!out || out->reserve(kHeaderSize + root_size) == 0) return {};
    bool written = out->append(head, sizeof head);
    written = written && out->append(locator_.data(), locator_size);
    written = written && out->append(data_head, sizeof data_head);
    written = written && out->append(data_.data(), data_size);
    written = written && out->append(tail, sizeof tail);
    return written ? out : vq_sptr<zi_data>();
  }
  // A large archive is built around its data where the data lies: the head and
  // the locator go into the room left before it, the tail after it, and the
  // block is handed out without copying the data.
  vq_sptr<zi_data> assemble_in_place(const uint64_t* head, size_t head_size, const uint64_t (&data_head)[2],
                                     const uint64_t (&tail)[3]) {
    uint64_t* tail_at = data_.extend(3);
    if (tail_at == nullptr) return {};
    memcpy(tail_at, tail, sizeof tail);
    const uint64_t locator_size = locator_.size() * 8;
    auto* data = reinterpret_cast<uint8_t*>(data_.data());
    uint8_t* start = data - sizeof data_head - locator_size - head_size;
    memcpy(start, head, head_size);
    memcpy(start + head_size, locator_.data(), locator_size);
    memcpy(data - sizeof data_head, data_head, sizeof data_head);
    const uint8_t* end = data + data_.size() * 8;
    vq_sptr<mapped_archive> out = vq_new<mapped_archive>();
    if (!out) return {};
    out->adopt(data_.region(), start, end);
    return out;
  }

  // Strings are found by their text alone, which also finds the same object.
  uint64_t assign(zi_object* object, bool by_address = true) {
    if (depth_ > kMaxNesting) too_deep_ = failed_ = true;
    const uint64_t index = ++assigned_;
    uint64_t* entry = locator_.extend(2);
    if (entry == nullptr) {
      failed_ = true;
      return index;
    }
    entry[0] = 0;
    entry[1] = 1;
    fetch_for_writing(entry);
    fetch_for_writing(keys_.end());
    if (by_address && lone(object)) {
      // Marked, so that a weak reference met later can still list it.
      if (!keys_.push_back(reinterpret_cast<uint64_t>(object) | kLoneMark)) failed_ = true;
      return index;
    }
    if (!keys_.push_back(reinterpret_cast<uint64_t>(object))) failed_ = true;
    if (by_address && !objects_.insert(address_hash(object), index)) failed_ = true;
    return index;
  }
  // An object only its parent holds is met once: a second strong path would
  // hold it too, and a weak one met earlier left its target kept. Such objects
  // stay out of the address table (most of a tree is made of them, and the
  // table then fits the cache) until a weak reference turns up, which may lead
  // back to any of them.
  static constexpr uint64_t kLoneMark = 1;
  bool lone(const zi_object* object) const { return !listing_all_ && vq_detail::count_now(object) == 1; }
  void list_lone_objects() {
    if (listing_all_) return;
    listing_all_ = true;
    uint64_t* keys = keys_.data();
    for (uint64_t i = 0; i < keys_.size(); ++i) {
      if ((keys[i] & kLoneMark) == 0) continue;
      keys[i] &= ~kLoneMark;
      if (!objects_.insert(address_hash(reinterpret_cast<const zi_object*>(keys[i])), i + 1)) failed_ = true;
    }
  }
  // Objects made for the walk (a computed state, a weak reference's target)
  // are kept until the end, so that no other object can take their address.
  zi_object* keep(vq_sptr<zi_object> object) {
    zi_object* raw = object.get();
    if (raw != nullptr) kept_->push_back(std::move(object));
    return raw;
  }
  // The buffers are written in order: lines a little ahead of the end are
  // fetched for writing, so that stores do not wait for them (a store that
  // waits holds up every atomic count after it).
  static void fetch_for_writing(const uint64_t* end) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(end) + kWriteAhead * 8), 1);
  }
  static constexpr size_t kWriteAhead = 256;  // words
  void count_reference(uint64_t index) { ++locator_[index * 2 - 1]; }
  // Writes the chunk of index to the data (header, payload, zero padding to 8);
  // the reference, or 0 for an empty payload.
  uint64_t chunk(uint64_t index, uint64_t tag, const void* payload, uint64_t n) {
    if (failed_) return 0;
    const size_t at = data_.size();
    locator_[index * 2 - 2] = (at << 1) | 1;  // the byte offset >> 2
    if (n > zi_mbuf::kMaxCapacity || at * 8 > zi_mbuf::kMaxCapacity - n) {
      failed_ = true;
      return 0;
    }
    const size_t words = (n + 7) / 8;
    uint64_t* w = data_.extend(2 + words);
    if (w == nullptr) {
      failed_ = true;
      return 0;
    }
    w[0] = tag;
    w[1] = n;
    fetch_for_writing(w);
    if (n == 0) return 0;
    w[1 + words] = 0;
    memcpy(w + 2, payload, n);
    return strong_ref(index);
  }
  // Reference lists are collected on one stack shared by the whole walk.
  uint64_t chunk_from(uint64_t index, uint64_t tag, size_t mark) {
    const uint64_t ref = chunk(index, tag, refs_->data() + mark, (refs_->size() - mark) * 8);
    refs_->resize(mark);
    return ref;
  }

  uint64_t encode(zi_object* object) {
    if (object == nullptr || failed_) return 0;
    const uint64_t hash = address_hash(object);
    // The slot is fetched while the object's class is looked at.
    objects_.prefetch(hash);
    // Shared objects (keys, tags) come back all the time: a small table of the
    // recent ones answers them without a miss in the large one.
    recent& hot = recent_[hash >> (64 - kRecentBits)];
    if (hot.object == object) {
      count_reference(hot.index);
      return strong_ref(hot.index);
    }
    // Strings are listed by their text only: the address table never holds
    // them, and a probe there would be a miss for nothing.
    const kind k = kinds_.of(object);
    if (k != kind::string && !lone(object)) {
      if (const uint64_t index = objects_.find(object, hash, object_at())) return met_again(hot, object, index);
    }
    ++depth_;
    uint64_t ref = encode_as(object, k);
    if (ref == kNotAnswered) {
      // This object does not answer as its class does: the full query order.
      const kind again = kind_by_query(object);
      const uint64_t index =
          k == kind::string && again != kind::string ? objects_.find(object, hash, object_at()) : 0;
      ref = index != 0 ? met_again(hot, object, index) : encode_as(object, again);
    }
    --depth_;
    return ref != kNotAnswered ? ref : 0;
  }
  uint64_t met_again(recent& hot, const zi_object* object, uint64_t index) {
    hot = recent{object, index};
    count_reference(index);
    return strong_ref(index);
  }

  static constexpr uint64_t kNotAnswered = ~uint64_t{0};
  // The object written as one kind; kNotAnswered when it does not answer that interface.
  uint64_t encode_as(zi_object* object, kind k) {
    switch (k) {
      case kind::array: {
        vq_sptr<zi_array> held;
        if (zi_array* array = queries_.as(object, held))
          return encode_refs(assign(object), kArray, array->_items(), array->_count());
        break;
      }
      case kind::dict: {
        vq_sptr<zi_dict> held;
        if (zi_dict* dict = queries_.as(object, held)) {
          vq_dict_entries e;
          if (vq_dict_borrow_entries(dict, &e)) return encode_pairs(object, kDict, e.keys, e.count, e.values, e.count);
          return encode_pairs(object, kDict, dict->_keys(), dict->_values());
        }
        break;
      }
      case kind::map: {
        vq_sptr<zi_map> held;
        if (zi_map* map = queries_.as(object, held)) return encode_pairs(object, kMap, map->_keys(), map->_values());
        break;
      }
      case kind::value: {
        vq_sptr<zi_value> held;
        if (zi_value* value = queries_.as(object, held)) return encode_value(object, value);
        break;
      }
      case kind::string: {
        vq_sptr<zi_string> held;
        if (zi_string* string = queries_.as(object, held)) return encode_string(object, string);
        break;
      }
      case kind::instance: {
        vq_sptr<zi_instance> held;
        if (zi_instance* instance = queries_.as(object, held)) return encode_instance(object, instance);
        break;
      }
      case kind::record: {
        vq_sptr<zi_class> held;
        if (zi_class* record = queries_.as(object, held)) return encode_class(object, record);
        break;
      }
      case kind::data: {
        vq_sptr<zi_data> held;
        if (zi_data* data = queries_.as(object, held)) {
          const uint64_t index = assign(object);
          return chunk(index, kBytes, data->_bytes(), data->_length());
        }
        break;
      }
      case kind::weak: {
        vq_sptr<zi_weak> held;
        if (zi_weak* weak = queries_.as(object, held)) return encode_weak(weak);
        break;
      }
      case kind::arg: {
        vq_sptr<zi_arg> held;
        if (zi_arg* arg = queries_.as(object, held)) {
          const uint64_t index = assign(object);
          const uint64_t refs[2] = {encode(arg->_name().get()), encode(arg->_value().get())};
          return chunk(index, kArg, refs, sizeof refs);
        }
        break;
      }
      case kind::none:
        break;
    }
    return kNotAnswered;
  }

  uint64_t encode_weak(zi_weak* weak) {
    // The target takes the reference's own level: a weak reference has no chunk.
    wrote_weak_ = true;
    list_lone_objects();
    --depth_;
    const uint64_t ref = encode(keep(weak->_lock()));
    ++depth_;
    return ref != 0 ? ref | 3 : 0;
  }

  // The table slots and the objects a container is about to visit are fetched
  // a few items ahead: the tree and the table are mostly out of the cache.
  static constexpr uint64_t kAhead = 6;
  void prefetch(zi_object* object) {
    if (object == nullptr) return;
    __builtin_prefetch(object);
    objects_.prefetch(address_hash(object));
  }
  void prefetch(zi_object* const* items, uint64_t count) {
    for (uint64_t i = 0; i < count && i < kAhead; ++i) prefetch(items[i]);
  }

  uint64_t encode_refs(uint64_t index, uint64_t tag, zi_object* const* items, uint64_t count) {
    prefetch(items, count);
    const size_t mark = refs_->size();
    if (count <= kAhead) {
      for (uint64_t i = 0; i < count; ++i) refs_->push_back(encode(items[i]));
      return chunk_from(index, tag, mark);
    }
    // A long list: each item's own tree is fetched a level at a time ahead of it.
    item_states states;
    for (uint64_t i = 0; i < kFetchHeld && i < count; ++i) fetch_held(items[i], states[i]);
    for (uint64_t i = 0; i < kFetchInner && i < count; ++i) fetch_inner(items[i], states[i]);
    for (uint64_t i = 0; i < count; ++i) {
      // The list itself is read ahead too: a line of it serves eight items.
      if (i % 8 == 0) __builtin_prefetch(items + i + kListAhead);
      if (i + kAhead < count) prefetch(items[i + kAhead]);
      if (i + kFetchHeld < count) fetch_held(items[i + kFetchHeld], states[i + kFetchHeld]);
      if (i + kFetchInner < count) fetch_inner(items[i + kFetchInner], states[i + kFetchInner]);
      fetched_ = fetched_state{items[i], &states[i]};
      const uint64_t ref = encode(items[i]);
      fetched_ = {};
      states[i].reset();
      refs_->push_back(ref);
    }
    return chunk_from(index, tag, mark);
  }

  // Stages of fetching ahead, in items before the one written: the object
  // itself (kAhead), what it holds directly (an instance's state, found now and
  // handed to its writing; a dictionary's or array's item storage), then the
  // objects in that storage.
  static constexpr uint64_t kFetchHeld = 4;
  static constexpr uint64_t kListAhead = 64;
  static constexpr uint64_t kFetchInner = 2;
  class item_states {
   public:
    vq_sptr<zi_dict>& operator[](uint64_t i) { return states_[i % kSlots]; }

   private:
    static constexpr uint64_t kSlots = 8;
    static_assert(kSlots > kFetchHeld);
    vq_sptr<zi_dict> states_[kSlots];
  };
  struct fetched_state {
    const zi_object* object = nullptr;
    vq_sptr<zi_dict>* state = nullptr;
  };
  // Only objects held by their list alone: a shared one is likely written already.
  void fetch_held(zi_object* object, vq_sptr<zi_dict>& state) {
    if (object == nullptr || vq_detail::count_now(object) != 1) return;
    switch (kinds_.of(object)) {
      case kind::instance: {
        vq_sptr<zi_instance> other;
        zi_instance* instance = queries_.as(object, other);
        if (instance == nullptr || other) return;
        state = instance->_state();
        if (!state) return;
        vq_dict_prefetch_entries(state.get());
        objects_.prefetch(address_hash(state.get()));
        return;
      }
      case kind::dict: {
        vq_sptr<zi_dict> other;
        zi_dict* dict = queries_.as(object, other);
        if (dict != nullptr && !other) vq_dict_prefetch_entries(dict);
        return;
      }
      case kind::array: {
        vq_sptr<zi_array> other;
        zi_array* array = queries_.as(object, other);
        if (array != nullptr && !other) __builtin_prefetch(array->_items());
        return;
      }
      default:
        return;
    }
  }
  static constexpr uint64_t kFetchMost = 8;  // items fetched of each inner list
  void fetch_inner(zi_object* object, const vq_sptr<zi_dict>& state) {
    if (object == nullptr || vq_detail::count_now(object) != 1) return;
    auto fetch_all = [](zi_object* const* items, uint64_t count) {
      for (uint64_t i = 0; i < count && i < kFetchMost; ++i) __builtin_prefetch(items[i]);
    };
    if (kinds_.of(object) == kind::array) {
      vq_sptr<zi_array> other;
      zi_array* array = queries_.as(object, other);
      if (array != nullptr && !other) fetch_all(array->_items(), array->_count());
      return;
    }
    vq_dict_entries e;
    if (!entries_ahead(object, state, &e)) return;
    fetch_all(e.keys, e.count);
    fetch_all(e.values, e.count);
  }
  // The entries of a dictionary item, or of an instance's state fetched ahead.
  bool entries_ahead(zi_object* object, const vq_sptr<zi_dict>& state, vq_dict_entries* e) {
    zi_dict* dict = state.get();
    if (kinds_.of(object) == kind::dict) {
      vq_sptr<zi_dict> other;
      zi_dict* own = queries_.as(object, other);
      dict = other ? nullptr : own;
    }
    return dict != nullptr && vq_dict_borrow_entries(dict, e);
  }

  uint64_t encode_pairs(zi_object* object, uint64_t tag, const vq_sptr<zi_array>& keys,
                        const vq_sptr<zi_array>& values) {
    const uint64_t count = keys ? keys->_count() : 0;
    const uint64_t value_count = values ? values->_count() : 0;
    return encode_pairs(object, tag, count != 0 ? keys->_items() : nullptr, count,
                        value_count != 0 ? values->_items() : nullptr, value_count);
  }
  uint64_t encode_pairs(zi_object* object, uint64_t tag, zi_object* const* key_items, uint64_t count,
                        zi_object* const* value_items, uint64_t value_count) {
    const uint64_t index = assign(object);
    prefetch(key_items, count);
    prefetch(value_items, value_count);
    fetch_text_slots(value_items, value_count);
    const size_t mark = refs_->size();
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t key = encode(key_items[i]);
      refs_->push_back(key);
      const uint64_t value = i < value_count ? encode(value_items[i]) : 0;
      refs_->push_back(value);
    }
    return chunk_from(index, tag, mark);
  }

  // A unique text is a probe at a random place in the text table: once the
  // table is out of the cache, the slots of a dictionary's string values are
  // fetched before its first entry is written.
  void fetch_text_slots(zi_object* const* values, uint64_t count) {
    if (!strings_.outgrew_cache()) return;
    for (uint64_t i = 0; i < count && i < kAhead; ++i) {
      zi_object* value = values[i];
      if (value == nullptr || vq_detail::count_now(value) != 1 || kinds_.of(value) != kind::string) continue;
      vq_sptr<zi_string> other;
      const zi_string* text = queries_.as(value, other);
      if (text == nullptr || other) continue;
      const uint64_t hash = string_hash(text);
      strings_.prefetch(hash);
      hashes_.note(text, hash);
    }
  }

  uint64_t encode_value(zi_object* object, zi_value* value) {
    const uint64_t index = assign(object);
    const uint32_t type = value->_type();
    if (type == 0x108 || type == 0x208) {
      return encode_refs(index, type == 0x108 ? kObjects : kStrings,
                         static_cast<zi_object* const*>(value->_elements()), value->_count());
    }
    if (const numeric_kind* kind = numeric_by_type(type))
      return chunk(index, kind->tag, value->_elements(), value->_count() * kind->width);
    return chunk(index, kVoid, nullptr, 0);
  }
  uint64_t encode_string(zi_object* object, zi_string* string) {
    const uint64_t hash = hashes_.take(string);
    if (const uint64_t index = strings_.find(string, hash, string_at())) {
      recent_[address_hash(object) >> (64 - kRecentBits)] = recent{object, index};
      count_reference(index);
      return strong_ref(index);
    }
    const uint64_t index = assign(object, false);
    if (failed_) return 0;
    keys_[index - 1] = reinterpret_cast<uint64_t>(string);
    if (!strings_.insert(hash, index)) failed_ = true;
    // The characters and their terminating zero byte.
    const char* characters = string->_characters();
    if (characters == nullptr) return chunk(index, kString, "", 1);
    return chunk(index, kString, characters, string->_length() + 1);
  }

  uint64_t encode_instance(zi_object* object, zi_instance* instance) {
    vq_sptr<zi_dict> own_state;
    if (fetched_.object == object && *fetched_.state)
      own_state = std::move(*fetched_.state);
    else
      own_state = instance->_state();
    // A state only this walk holds was made for it and is kept to the end; one
    // its instance holds too is let go once written, while its line is at hand.
    zi_object* state = own_state.get();
    if (state != nullptr && vq_detail::count_now(state) == 1) keep(std::move(own_state));
    // Its table slot is fetched while the class name is looked up.
    prefetch(state);
    zi_class* record = class_of(static_cast<zi_dict*>(state));
    if (record == nullptr) return 0;
    const uint64_t index = assign(object);
    const uint64_t refs[2] = {encode(record), encode(state)};
    return chunk(index, kObject, refs, sizeof refs);
  }

  // The class named by an instance's state, looked up once per name text
  // (decoded trees carry a string of their own in every instance); the records
  // found are held until the end, as kept objects are.
  zi_class* class_of(zi_dict* state) {
    zi_string* name = class_name(state);
    if (name == nullptr) {
      vq_error("instance has no class name\n");
      return nullptr;
    }
    if (name == last_name_.get()) return last_class_;
    const char* characters = name->_characters();
    if (characters == nullptr) {
      // No text to know it by: looked up each time.
      unnamed_classes_.push_back(zi_class::find(vq_sptr<zi_string>::borrow(name)));
      return unnamed_classes_.back().get();
    }
    std::string text(characters, name->_length());
    auto found = classes_.find(text);
    if (found == classes_.end())
      found = classes_.emplace(std::move(text), zi_class::find(vq_sptr<zi_string>::borrow(name))).first;
    last_name_ = vq_sptr<zi_string>::borrow(name);
    last_class_ = found->second.get();
    return last_class_;
  }

  // The state's "$class" string (borrowed from the state), or null.
  zi_string* class_name(zi_dict* state) {
    vq_dict_entries e;
    if (state == nullptr || !vq_dict_borrow_entries(state, &e)) {
      held_name_ = state ? state->value_as<zi_string>(zi_instance::kClassNameKey()) : nullptr;
      return held_name_.get();
    }
    // Keys are sorted: "$class" is usually the first.
    const char* wanted = zi_instance::kClassNameKey()->_characters();
    for (uint64_t i = 0; i < e.count; ++i) {
      const int order = strcmp(static_cast<const zi_string*>(e.keys[i])->_characters(), wanted);
      if (order > 0) break;
      if (order == 0) {
        vq_sptr<zi_string> other;
        zi_string* name = queries_.as(e.values[i], other);
        held_name_ = std::move(other);
        return name;
      }
    }
    return nullptr;
  }

  uint64_t encode_class(zi_object* object, zi_class* record) {
    const uint64_t index = assign(object);
    const vq_sptr<zi_dict> info = record->_info();
    const vq_sptr<zi_string> base_name = info ? info->value_as<zi_string>(zi_class::kBaseKey()) : vq_sptr<zi_string>();
    const vq_sptr<zi_class> base = base_name ? zi_class::find(base_name) : vq_sptr<zi_class>();
    if (base_name && !base && zi_string::compare(base_name.get(), zi_instance::kClassNameValue().get()) != 0)
      fprintf(stdout, "unknown base class %s\n", base_name->_characters());
    const uint64_t refs[2] = {encode(keep(base)), encode(keep(info))};
    return chunk(index, kClass, refs, sizeof refs);
  }

  // How deep the reader will nest when it reads the archive back: it does not
  // follow weak references, so an object first written below a weak one is
  // read where its first strong reference lies, which may be deeper.
  uint32_t read_back_depth(uint64_t root_ref) const {
    const uint64_t* data = data_.data();
    const uint64_t* locator = locator_.data();
    std::vector<bool> seen(assigned_ + 1, false);
    struct frame {
      const uint64_t* words;
      uint64_t left;  // references still to read
    };
    std::vector<frame> path;
    uint32_t deepest = 0;
    auto enter = [&](uint64_t ref) {
      if ((ref & 3) != 1 || seen[ref >> 2]) return;
      seen[ref >> 2] = true;
      const uint64_t* chunk = data + (locator[((ref >> 2) - 1) * 2] >> 1);
      const uint64_t tag = chunk[0];
      const bool holds_refs = tag == kArray || tag == kObjects || tag == kStrings || tag == kDict || tag == kMap ||
                              tag == kObject || tag == kClass || tag == kArg;
      path.push_back(frame{chunk + 2, holds_refs ? chunk[1] / 8 : 0});
      if (path.size() > deepest) deepest = static_cast<uint32_t>(path.size());
    };
    enter(root_ref);
    while (!path.empty() && deepest <= kMaxNesting) {
      frame& top = path.back();
      if (top.left == 0) {
        path.pop_back();
        continue;
      }
      const uint64_t ref = *top.words++;
      --top.left;
      enter(ref);
    }
    return deepest;
  }

  uint64_t assigned_ = 0;
  bool failed_ = false;
  bool too_deep_ = false;
  bool wrote_weak_ = false;
  bool listing_all_ = false;  // every object goes into the address table
  uint32_t depth_ = 0;
  // The key of each index from 1: the object, or for a string the string it
  // answered as (which its table compares by text).
  struct keys_role;
  vq::word_buffer<keys_role> keys_{0, zi_mbuf::kMaxCapacity};
  template <class T>
  struct key_at {
    const vq::word_buffer<keys_role>* keys;
    const T* operator()(uint64_t index) const { return reinterpret_cast<const T*>(keys->data()[index - 1]); }
  };
  key_at<zi_object> object_at() const { return {&keys_}; }
  key_at<zi_string> string_at() const { return {&keys_}; }
  index_table<const zi_object*, same_object> objects_;
  index_table<const zi_string*, same_text> strings_;  // by contents
  text_hashes hashes_;
  recent recent_[1 << kRecentBits];
  kind_cache kinds_;
  query_cache queries_;
  vq_sptr<zi_string> held_name_;  // a class name answered by another object
  fetched_state fetched_;  // the state fetched ahead for the list item being written
  std::unordered_map<std::string, vq_sptr<zi_class>> classes_;  // by name text
  vq_sptr<zi_string> last_name_;  // the name met last and its class
  zi_class* last_class_ = nullptr;
  std::vector<vq_sptr<zi_class>> unnamed_classes_;
  vq::scratch_vector<vq_sptr<zi_object>> kept_;
  vq::scratch_vector<uint64_t> refs_;
  // The "$data   " payload as words (chunks are padded to 8 bytes) and the
  // locator entries {locator word, reference count}, by index from 1.
  struct locator_role;
  // The data may end up as the archive's own block: room is left before it
  // for the head and the locator (at most the archive's limit). Data larger
  // than a core's cache moves there, while that is cheap, rather than being
  // copied out whole at the end.
  static constexpr size_t kDataLead = zi_mbuf::kMaxCapacity + vq::page_region::kHugePage;
  static constexpr size_t kDataCopiedUpTo = size_t{1} << 20;
  vq::word_buffer<data_role> data_{kDataLead, zi_mbuf::kMaxCapacity, kDataCopiedUpTo};
  vq::word_buffer<locator_role> locator_{0, zi_mbuf::kMaxCapacity};
};

}  // namespace

vq_sptr<zi_data> vq_archive::encode(const vq_sptr<zi_object>& object) {
  const vq_sptr<_zi_coder> writer = vq_new<_zi_coder>();
  return writer ? writer->_encode(object) : vq_sptr<zi_data>();
}
