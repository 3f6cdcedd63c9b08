// Unique objects: the descriptor digest, the table of live objects by
// descriptor (kept bytes or digest) and by address, and the factories that
// construct on a miss.
#include "vqbase/vq_uniq.h"

#include <atomic>
#include <cstring>
#include <new>

#include "vq_uniq_key.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_value.h"

// One live (or being constructed) unique object. Lives in both tables'
// chains from construction until the object's destructor removes it.
struct zi_odb_entry {
  uint8_t digest[16];                   // of a kept descriptor: made when first asked for
  bool digest_made = false;             // changed under the object's bucket lock
  uint64_t hash = 0;                    // picks the digest bucket
  uint64_t length = 0;                  // of the descriptor's bytes
  std::atomic<zi_object*> object{nullptr};  // null while being constructed
  zi_odb_entry* digest_next = nullptr;
  zi_odb_entry* object_next = nullptr;
  uint32_t creation_lock = 0xFFFFFFFFu;  // held for writing by the constructing thread
  uint32_t life_lock = 0;                // read by waiters; written before the entry is freed
  uint32_t level = 0;
  uint32_t source_count = 0;
  uint32_t capacity = 0;             // bytes of the entry's block
  zi_odb_entry** sources = nullptr;  // in the entry's own block, after it

  // A kept descriptor's bytes, after the sources.
  const uint8_t* kept_bytes() const {
    return reinterpret_cast<const uint8_t*>(this + 1) + source_count * sizeof(zi_odb_entry*);
  }
  // Works out a kept descriptor's digest; under the object's bucket lock.
  const uint8_t* made_digest() {
    if (!digest_made) {
      vq_blake2b16 state;
      state.update(kept_bytes(), length);
      state.final(digest);
      digest_made = true;
    }
    return digest;
  }
};

namespace {

constexpr uint32_t kBuckets = 65537;
constexpr int kInvalid = 22;

// Chain heads, each word a pointer lock. Zero-initialised with the library.
uint64_t digest_buckets[kBuckets];
uint64_t object_buckets[kBuckets];

uint32_t rotl5(uint32_t v) { return (v << 5) | (v >> 27); }

uint64_t digest_hash(const uint8_t digest[16]) {
  uint32_t d[4];
  memcpy(d, digest, 16);
  uint32_t h = d[0] ^ 0x8dde6e47u;
  h = rotl5(h) ^ d[1];
  h = rotl5(h) ^ d[2];
  h = rotl5(h) ^ d[3];
  return h;
}

// Both halves of a 64x64-bit product folded together.
uint64_t fold_product(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return uint64_t(product) ^ uint64_t(product >> 64);
}

// A quick hash of kept bytes: it only spreads entries; matches compare the bytes.
// Each 16-byte block is mixed on its own (with its position), so the
// multiplications do not wait for one another.
uint64_t bytes_hash(const uint8_t* p, uint64_t n) {
  constexpr uint64_t kStep = 0x9e3779b97f4a7c15ull, kOther = 0xe7037ed1a0b428dbull;
  uint64_t sum = n, position = 0xa0761d6478bd642full;
  for (; n >= 16; p += 16, n -= 16) {
    uint64_t w[2];
    memcpy(w, p, 16);
    sum += fold_product(w[0] ^ position, w[1] ^ kOther);
    position += kStep;
  }
  if (n != 0) {
    uint64_t w[2] = {0, 0};
    memcpy(w, p, n);
    sum += fold_product(w[0] ^ position, w[1] ^ kOther);
  }
  return fold_product(sum ^ kStep, kOther);
}

uint32_t digest_bucket(uint64_t hash) { return uint32_t(hash % kBuckets); }

uint32_t object_bucket(const zi_object* object) {
  const auto address = reinterpret_cast<uint64_t>(object);
  const auto lo = static_cast<uint32_t>(address);
  const auto hi = static_cast<uint32_t>(address >> 32);
  return (rotl5(lo ^ 0xd29f057fu) ^ hi) % kBuckets;
}

zi_odb_entry* head(uint64_t word) { return reinterpret_cast<zi_odb_entry*>(word); }
uint64_t word_of(zi_odb_entry* entry) { return reinterpret_cast<uint64_t>(entry); }

// Blocks of dead entries kept for the next new ones on the same thread:
// playback makes a few operations every frame and drops the last frame's.
struct spare_entries {
  static constexpr uint32_t kSlots = 8;
  void* blocks[kSlots];
  uint32_t sizes[kSlots];
  uint32_t count;
  bool armed;    // the hand-back at thread end is set up
  bool retired;  // the thread is ending: blocks go straight back
};
// Trivially destructible, so it stays usable while later thread-end destructors drop objects.
__attribute__((tls_model("initial-exec"))) thread_local spare_entries t_spares;

struct spares_owner {
  bool armed = false;
  ~spares_owner() {
    t_spares.retired = true;
    while (t_spares.count != 0) {
      --t_spares.count;
      __vq_dealloc(t_spares.blocks[t_spares.count], t_spares.sizes[t_spares.count]);
    }
  }
};
thread_local spares_owner t_spares_owner;

// Sizes go up in steps, so descriptors a few bytes apart share blocks.
uint32_t block_capacity(uint64_t size) { return uint32_t((size + 63) & ~uint64_t{63}); }

void* take_block(uint32_t capacity) {
  // The smallest block that fits, and at most twice the size asked for: the
  // operations of one frame differ in size, and each should find its own again.
  spare_entries& s = t_spares;
  uint32_t best = spare_entries::kSlots;
  for (uint32_t i = 0; i < s.count; ++i) {
    if (s.sizes[i] < capacity || s.sizes[i] / 2 > capacity) continue;
    if (best == spare_entries::kSlots || s.sizes[i] < s.sizes[best]) best = i;
  }
  if (best == spare_entries::kSlots) return __vq_alloc(capacity);
  void* block = s.blocks[best];
  --s.count;
  s.blocks[best] = s.blocks[s.count];
  s.sizes[best] = s.sizes[s.count];
  return block;
}

void give_block(void* block, uint32_t capacity) {
  spare_entries& s = t_spares;
  if (s.retired || s.count == spare_entries::kSlots) return __vq_dealloc(block, capacity);
  if (!s.armed) {
    s.armed = true;
    t_spares_owner.armed = true;  // first use registers its destructor for this thread
  }
  s.blocks[s.count] = block;
  s.sizes[s.count] = capacity;
  ++s.count;
}

void destroy_entry(zi_odb_entry* entry) {
  __vq_sync_lock_write(&entry->life_lock);  // waiters still looking at it finish first
  const uint32_t capacity = entry->capacity;
  entry->~zi_odb_entry();
  give_block(entry, capacity);
}

// Unlinks entry from its digest chain if it is there.
void unlink_digest(zi_odb_entry* entry) {
  uint64_t* bucket = &digest_buckets[digest_bucket(entry->hash)];
  zi_odb_entry* first = head(__vq_sync_lock_ptr(bucket));
  for (zi_odb_entry** link = &first; *link != nullptr; link = &(*link)->digest_next) {
    if (*link == entry) {
      *link = entry->digest_next;
      break;
    }
  }
  __vq_sync_unlock_ptr(bucket, word_of(first));
}

// The entry of a live unique object, found by address; the bucket stays locked
// only while the chain is walked, and copy runs under that lock.
template <class Copy>
bool with_entry_of(const zi_object* object, Copy copy) {
  if (object == nullptr) return false;
  uint64_t* bucket = &object_buckets[object_bucket(object)];
  if (__atomic_load_n(bucket, __ATOMIC_ACQUIRE) == 0) return false;
  const uint64_t first = __vq_sync_lock_ptr(bucket);
  bool found = false;
  for (zi_odb_entry* e = head(first); e != nullptr; e = e->object_next) {
    if (e->object.load(std::memory_order_relaxed) == object) {
      copy(e);
      found = true;
      break;
    }
  }
  __vq_sync_unlock_ptr(bucket, first);
  return found;
}

}  // namespace

// -- the digest

int vq_uniq_key::feed(zi_object* object) {
  if (object == nullptr) return put_u64(0);
  if (vq_sptr<zi_value> value = vq_query<zi_value>(object)) return feed_value(value.get());
  if (vq_sptr<zi_uniq> uniq = vq_query<zi_uniq>(object)) return feed_uniq(uniq.get());
  if (vq_sptr<zi_string> string = vq_query<zi_string>(object)) {
    put_id(zi_string::kId);
    put_u64(string->_length());
    return put(string->_characters(), string->_length());
  }
  if (vq_sptr<zi_dict> dict = vq_query<zi_dict>(object)) return feed_dict(dict.get());
  if (vq_sptr<zi_array> array = vq_query<zi_array>(object)) {
    put_id(zi_array::kId);
    return feed_items(array->_items(), array->_count());
  }
  if (vq_sptr<zi_data> data = vq_query<zi_data>(object)) {
    put_id(zi_data::kId);
    return put(data->_bytes(), data->_length());
  }
  vq_error("invalid object descriptor\n");
  return kInvalid;
}

void vq_uniq_key::begin_dict() {
  put_id(zi_dict::kId);
  entries_ = 0;
}

int vq_uniq_key::entry(const zi_string* key, zi_object* value) {
  put_key(entries_++, key);
  return feed(value);
}

void vq_uniq_key::entry_string(const zi_string* key, const zi_string* value) {
  put_key(entries_++, key);
  put_id(zi_string::kId);
  put_u64(value->_length());
  put(value->_characters(), value->_length());
}

void vq_uniq_key::entry_numbers(const zi_string* key, vq_type type, const void* elements, uint64_t count) {
  put_key(entries_++, key);
  put_numbers(type, elements, count);
}

void vq_uniq_key::put_key(uint64_t index, const zi_string* key) {
  put_u64(index);
  put_u64(key->_length());
  put(key->_characters(), key->_length());
}

int vq_uniq_key::put_numbers(uint32_t type, const void* elements, uint64_t count) {
  put_id(zi_value::kId);
  put_u32(type);
  return put(elements, count * (type & 0x0F));
}

int vq_uniq_key::feed_items(zi_object* const* items, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    if (int error = feed(items[i])) return error;
  }
  return 0;
}

int vq_uniq_key::feed_value(zi_value* value) {
  const uint32_t type = value->_type();
  switch (type) {
    case vq_type_int8: case vq_type_int16: case vq_type_int32: case vq_type_int64:
    case vq_type_uint8: case vq_type_uint16: case vq_type_uint32: case vq_type_uint64:
    case vq_type_f8: case vq_type_f16: case vq_type_float32: case vq_type_float64:
      return put_numbers(type, value->_elements(), value->_count());
    default:
      break;
  }
  put_id(zi_value::kId);
  put_u32(type);
  switch (type) {
    case vq_type_strings: {
      const auto* strings = static_cast<const vq_sptr<zi_string>*>(value->_elements());
      for (uint64_t i = 0; i < value->_count(); ++i) {
        const char* characters = strings[i] ? strings[i]->_characters() : nullptr;
        if (characters != nullptr) put(characters, strings[i]->_length() + 1);
      }
      return 0;
    }
    case vq_type_objects:
      return feed_items(static_cast<zi_object* const*>(value->_elements()), value->_count());
    default:
      return kInvalid;
  }
}

int vq_uniq_key::feed_uniq(zi_uniq* object) {
  uint8_t digest[16];
  uint32_t level = 0;
  zi_odb_entry* entry = nullptr;
  const bool found = with_entry_of(object, [&](zi_odb_entry* e) {
    memcpy(digest, e->made_digest(), 16);
    level = e->level;
    entry = e;
  });
  if (!found) vq_fatal("corrupted object database\n");
  put_id(zi_uniq::kId);
  put(digest, 16);
  if (level_ < level + 1) level_ = level + 1;
  if (source_count_ == kMaxSources) {
    vq_error("object has too many sources\n");
    return kInvalid;
  }
  sources_[source_count_++] = entry;
  return 0;
}

int vq_uniq_key::feed_dict(zi_dict* dict) {
  put_id(zi_dict::kId);
  const uint64_t count = dict->_count();
  if (count == 0) return 0;
  const vq_sptr<zi_array> keys = dict->_keys();
  const vq_sptr<zi_array> values = dict->_values();
  zi_object* const* key_items = keys ? keys->_items() : nullptr;
  zi_object* const* value_items = values ? values->_items() : nullptr;
  uint64_t included = 0;
  for (uint64_t i = 0; key_items != nullptr && i < count; ++i) {
    const auto* key = static_cast<const zi_string*>(key_items[i]);
    const char* characters = key ? key->_characters() : nullptr;
    if (characters == nullptr || key->_length() == 0 || characters[0] == '#') continue;
    put_key(included++, key);
    if (characters[0] == '-') {
      // Never shared: the digest names this very dictionary.
      put_id(zi_object::kId);
      put_u64(reinterpret_cast<uint64_t>(dict));
    } else if (int error = feed(value_items ? value_items[i] : nullptr)) {
      return error;
    }
  }
  return 0;
}

namespace {

zi_odb_entry* new_entry(const vq_uniq_key& fed, uint64_t hash, const uint8_t digest[16]) {
  const uint64_t sources = fed.source_count() * sizeof(zi_odb_entry*);
  const uint32_t capacity = block_capacity(sizeof(zi_odb_entry) + sources + (fed.kept() ? fed.length() : 0));
  void* memory = take_block(capacity);
  if (memory == nullptr) return nullptr;
  auto* entry = ::new (memory) zi_odb_entry;
  entry->capacity = capacity;
  entry->hash = hash;
  entry->length = fed.length();
  entry->level = fed.level();
  if (fed.source_count() != 0) {
    entry->sources = reinterpret_cast<zi_odb_entry**>(entry + 1);
    memcpy(entry->sources, fed.sources(), sources);
    entry->source_count = fed.source_count();
  }
  if (fed.kept()) {
    memcpy(const_cast<uint8_t*>(entry->kept_bytes()), fed.bytes(), fed.length());
  } else {
    memcpy(entry->digest, digest, 16);
    entry->digest_made = true;
  }
  return entry;
}

// Whether entry was made for the descriptor fed (by its bytes or its digest).
bool matches(const zi_odb_entry* entry, const vq_uniq_key& fed, uint64_t hash, const uint8_t digest[16]) {
  if (entry->hash != hash || entry->length != fed.length()) return false;
  return fed.kept() ? memcmp(entry->kept_bytes(), fed.bytes(), fed.length()) == 0
                    : memcmp(entry->digest, digest, 16) == 0;
}

// The plain unique object: nothing but its descriptor.
class _zi_uniq final : public zi_uniq {
 public:
  explicit _zi_uniq(const vq_sptr<zi_dict>& descriptor) : zi_uniq(descriptor) {}
};

class _zi_factory final : public zi_factory {
 public:
  vq_sptr<zi_dict> _info() const override {
    static const vq_sptr<zi_dict>& info = *::new vq_sptr<zi_dict>(vq_class_info("zi_uniq", "zi_instance", {}));
    return info;
  }
  vq_sptr<zi_object> _construct(const vq_sptr<zi_dict>& descriptor) const override {
    return vq_new<_zi_uniq>(descriptor);
  }
};

zi_class* const generic_factory = [] {
  zi_class* factory = vq_new<_zi_factory>().detach();  // lives for the whole process
  zi_class::declare(factory);
  return factory;
}();

}  // namespace

const vq_sptr<zi_string>& zi_uniq::kClassNameValue() { VQ_KEY_STRING("zi_uniq"); }

zi_uniq::~zi_uniq() {
  descriptor_.reset();
  vq_uniq_remove(this);
}

vq_sptr<zi_object> zi_uniq::_copy() { return vq_sptr<zi_object>::borrow(this); }
vq_sptr<zi_dict> zi_uniq::_state() const { return descriptor_; }
vq_sptr<zi_object> zi_uniq::_query(vq_v2lu id) { return vq_query_as<zi_uniq, zi_object>(this, id); }

vq_sptr<zi_object> zi_factory::_create(const vq_sptr<zi_dict>& dict) const { return uniq(this, dict); }
vq_sptr<zi_object> zi_factory::_query(vq_v2lu id) { return vq_query_as<zi_factory, zi_object>(this, id); }

vq_sptr<zi_object> zi_factory::uniq(const zi_factory* factory, const vq_sptr<zi_dict>& descriptor) {
  if (factory == nullptr) {
    vq_error("zi_factory::uniq called without a factory\n");
    return {};
  }
  vq_uniq_key fed;
  if (fed.feed(descriptor.get()) != 0) return {};
  struct construction {
    const zi_factory* factory;
    const vq_sptr<zi_dict>& descriptor;
  } const argument{factory, descriptor};
  return vq_uniq_find_or_make(
      fed,
      [](const void* a) {
        const auto* c = static_cast<const construction*>(a);
        return c->factory->_construct(c->descriptor);
      },
      &argument);
}

vq_sptr<zi_object> vq_uniq_find_or_make(vq_uniq_key& fed, vq_uniq_make make, const void* argument) {
  uint8_t digest[16] = {};
  uint64_t hash;
  if (fed.kept()) {
    hash = bytes_hash(fed.bytes(), fed.length());
  } else {
    fed.finish(digest);
    hash = digest_hash(digest);
  }
  uint64_t* bucket = &digest_buckets[digest_bucket(hash)];

  // Objects are retained straight from the table: the object's destructor
  // removes its entry from this chain (and waits for the entry's life lock)
  // before its memory goes, so an object met here under either lock is still
  // readable, and retaining it fails once it is dying.
  for (;;) {
    zi_odb_entry* first = head(__vq_sync_lock_ptr(bucket));
    zi_odb_entry* entry = first;
    for (; entry != nullptr; entry = entry->digest_next) {
      if (!matches(entry, fed, hash, digest)) continue;
      zi_object* live = entry->object.load(std::memory_order_acquire);
      if (live == nullptr) break;  // being constructed
      if (vq_retain(live) != 0) {
        __vq_sync_unlock_ptr(bucket, word_of(first));
        return vq_sptr<zi_object>::adopt(live);
      }
      // Dying: its destructor removes the entry; a fresh one goes in front.
    }

    if (entry != nullptr) {
      // Another thread is constructing it: wait for that, keeping the entry alive meanwhile.
      __vq_sync_lock_read(&entry->life_lock);
      __vq_sync_unlock_ptr(bucket, word_of(first));
      __vq_sync_lock_read(&entry->creation_lock);
      zi_object* made = entry->object.load(std::memory_order_acquire);
      vq_sptr<zi_object> object;
      if (made != nullptr && vq_retain(made) != 0) object = vq_sptr<zi_object>::adopt(made);
      __vq_sync_unlock_read(&entry->creation_lock);
      __vq_sync_unlock_read(&entry->life_lock);
      if (object) return object;
      continue;  // the construction failed or the object already died: look again
    }

    zi_odb_entry* fresh = new_entry(fed, hash, digest);
    if (fresh == nullptr) {
      __vq_sync_unlock_ptr(bucket, word_of(first));
      return {};
    }
    fresh->digest_next = first;
    __vq_sync_unlock_ptr(bucket, word_of(fresh));

    vq_sptr<zi_object> object = make(argument);
    if (!object) {
      vq_error("factory failed to create an object\n");
      // Drop the entry so that waiters and later requests construct anew.
      unlink_digest(fresh);
      __vq_sync_unlock_write(&fresh->creation_lock);
      destroy_entry(fresh);
      return {};
    }
    uint64_t* home = &object_buckets[object_bucket(object.get())];
    fresh->object_next = head(__vq_sync_lock_ptr(home));
    fresh->object.store(object.get(), std::memory_order_release);
    __vq_sync_unlock_ptr(home, word_of(fresh));
    __vq_sync_unlock_write(&fresh->creation_lock);
    return object;
  }
}

void vq_uniq_remove(zi_object* object) {
  if (object == nullptr) return;
  uint64_t* bucket = &object_buckets[object_bucket(object)];
  zi_odb_entry* first = head(__vq_sync_lock_ptr(bucket));
  zi_odb_entry* entry = nullptr;
  for (zi_odb_entry** link = &first; *link != nullptr; link = &(*link)->object_next) {
    if ((*link)->object.load(std::memory_order_relaxed) == object) {
      entry = *link;
      *link = entry->object_next;
      break;
    }
  }
  __vq_sync_unlock_ptr(bucket, word_of(first));
  if (entry == nullptr) return;
  unlink_digest(entry);
  destroy_entry(entry);
}

vq_v2lu vq_uniq_digest(const zi_object* object) {
  vq_v2lu digest{0, 0};
  with_entry_of(object, [&](zi_odb_entry* e) { memcpy(&digest, e->made_digest(), 16); });
  return digest;
}
