// The archive reader. An archive comes from disk and may be damaged or
// crafted: every size, offset and reference is checked against the chunk that
// holds it before use, nesting is bounded, every chunk is decoded at most
// once. Structural damage (sizes and offsets outside their chunk, bad locator
// words, nesting, a chunk used twice) makes the whole archive read as null
// with one "error:" line; a malformed reference only reads as absent, with
// one warning line per archive.
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "services/vq_coder_format.h"
#include "services/vq_array_items.h"
#include "services/vq_coder_parts.h"
#include "services/vq_dict_edit.h"
#include "vqbase/vq_uniq.h"
#include "vqbase/vq_value.h"

using namespace vq_archive;

namespace {

class zi_decoder final : public zi_coder {
 public:
  explicit zi_decoder(const vq_sptr<zi_data>& archive) : archive_(archive) {}
  ~zi_decoder() override {
    vq::scratch_pool<slot, slot_role>::give(std::move(strong_));
    vq::scratch_pool<uint8_t, flag_role>::give(std::move(flags_));
    vq::scratch_pool<uint64_t, claim_role>::give(std::move(claimed_));
  }

  vq_sptr<zi_object> _decode(const vq_sptr<zi_data>& data) override;

  // The decoding role: one thread decodes from an archive at a time; true for
  // the outermost entry of this thread (a nested entry must not decode).
  bool take_role() {
    mutex_.lock();
    const auto self = static_cast<uint64_t>(pthread_self());
    if (holder_.load(std::memory_order_relaxed) != 0) return false;
    holder_.store(self, std::memory_order_relaxed);
    return true;
  }
  void drop_role(bool first) {
    if (first) holder_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
  }

  // A weakly referenced object, decoded on first use (under the role).
  vq_sptr<zi_object> resolve(uint64_t ref) {
    damage_ = nullptr;
    vq_sptr<zi_object> object = vq_sptr<zi_object>::borrow(decode_ref(ref));
    end_run();
    return report_damage() ? vq_sptr<zi_object>() : object;
  }
  bool refused() const { return damage_ != nullptr; }

  // Ends a decoding run: only proxies can still ask this reader for objects,
  // and they must find the ones that live on, without keeping them alive.
  void end_run() {
    held_.clear();
    class_name_.reset();
    class_record_.reset();
    for (kept_keys& kept : key_sets_) kept = kept_keys{};
    if (!made_proxies_) return;
    auto weaken = [](slot& entry) {
      if (!entry.object) return;
      entry.weak = entry.object->_weak();
      entry.object.reset();
    };
    for (slot& entry : strong_) weaken(entry);
    for (auto& [key, entry] : weak_) weaken(entry);
  }

 private:
  bool report_damage() {
    if (bad_reference_ && !warned_) {
      warned_ = true;
      vq_warning("archive references that name no object read as absent\n");
    }
    if (damage_ == nullptr) return false;
    vq_error("damaged archive: %s\n", damage_);
    return true;
  }
  std::nullptr_t damage(const char* why) {
    if (damage_ == nullptr) damage_ = why;
    return nullptr;
  }
  std::nullptr_t bad_reference() {
    bad_reference_ = true;
    ++report_.absent_references;
    return nullptr;
  }

 public:
  const zi_coder_report& report() const { return report_; }

 private:

  vq_sptr<zi_object> walk_root(const vq_sptr<zi_data>& data);
  // Decoded objects are lent out: the slots (or held_) keep them until the run ends.
  zi_object* decode_ref(uint64_t ref);
  zi_object* decode_chunk(uint64_t index);
  zi_object* hold(vq_sptr<zi_object> object) {
    zi_object* raw = object.get();
    if (raw != nullptr) held_.push_back(std::move(object));
    return raw;
  }
  vq_sptr<zi_object> decode_located(uint64_t index);
  vq_sptr<zi_object> decode_payload(uint64_t tag, const uint8_t* payload, uint64_t size);
  vq_sptr<zi_object> container_of(uint64_t tag, size_t mark, uint64_t count);
  vq_sptr<zi_object> keyed_of(uint64_t tag, size_t mark, uint64_t count);
  vq_sptr<zi_object> array_taking(const uint8_t* words, size_t mark, uint64_t count);
  vq_sptr<zi_object> dict_taking(const uint8_t* words, size_t mark, uint64_t count);
  const vq_sptr<zi_array>* sorted_keys(zi_object* const* pairs, uint64_t count);
  // A reference to object for a holder being made: the slot's own when the
  // archive refers to the object only here (no count changes hands), else a new one.
  zi_object* take(uint64_t ref, zi_object* object) {
    if (object == nullptr) return nullptr;
    const uint64_t index = ref >> 2;
    if ((ref & 3) == 1 && index - 1 < locator_count_) {
      slot& entry = strong_[index];
      if (entry.object.get() == object && (flags_[index] & (kDecoding | kShared)) == 0) return entry.object.detach();
    }
    vq_detail::retain(object);
    return object;
  }
  // Back from a holder being made with a reference take gave: the slot keeps
  // an object nothing else holds until the run ends (see let_go).
  void settle(uint64_t ref, vq_sptr<zi_object> object) {
    if (!object || vq_detail::count_now(object.get()) >= 2) return;
    // Only a slot's own reference, taken, can be the last.
    if ((ref & 3) != 1 || (ref >> 2) - 1 >= locator_count_) return;
    slot& entry = strong_[ref >> 2];
    if (!entry.object) entry.object.swap(object);
  }
  vq_sptr<zi_object> decode_class(const uint8_t* payload);
  vq_sptr<zi_object> decode_arg(const uint8_t* payload);
  zi_string* class_name(zi_dict* state, vq_sptr<zi_string>& held);
  // An object the archive refers to once belongs to its holder once the holder
  // is made and holds it: its slot lets it go while it is still in the cache,
  // instead of at the end of the run. The slot then reads as absent, which only
  // an archive whose counts lie can notice. An object only its slot holds (its
  // holder was not made or passed it over) stays until the run ends, so that
  // no pointer lent during the run outlives its object.
  // The references are count words stride words apart.
  void let_go(const uint8_t* words, uint64_t count, uint64_t stride = 1) {
    if (damage_ != nullptr) return;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t ref = load_u64(words + i * stride * 8);
      if ((ref & 3) != 1 || (ref >> 2) - 1 >= locator_count_) continue;
      const uint64_t index = ref >> 2;
      slot& entry = strong_[index];
      const zi_object* object = entry.object.get();
      if ((flags_[index] & (kDecoding | kShared)) != 0 || object == nullptr) continue;
      if (vq_detail::count_now(object) < 2) continue;
      entry.object.reset();
    }
  }
  vq_sptr<zi_object> decode_instance(const uint8_t* payload);
  // Decodes count consecutive reference words onto the shared stack and returns
  // where they start; the caller pops them (items_.resize) when done. Nested
  // decodes push and pop above them, so the stack is one allocation per reader.
  size_t decode_refs(const uint8_t* words, uint64_t count) {
    const size_t mark = items_.size();
    items_.resize(mark + count);
    for (uint64_t i = 0; i < count && damage_ == nullptr; ++i) {
      zi_object* object = decode_ref(load_u64(words + i * 8));
      items_[mark + i] = object;
    }
    return mark;
  }

  vq_sptr<zi_data> archive_;
  const uint8_t* bytes_ = nullptr;
  const uint8_t* locator_ = nullptr;
  uint64_t locator_count_ = 0;
  uint64_t data_offset_ = 0;  // of the "$data   " payload in the archive
  uint64_t data_size_ = 0;
  // What a reference decoded to, by index: strong references in a table as
  // long as the locator, the rarer weak ones in a map. While a decode runs the
  // slots hold their objects strongly, so every chunk is decoded once per run;
  // after the run they keep only weak blocks: unresolved proxies hold this
  // reader, and strong slots would keep them, and whatever holds them, alive for ever.
  // A weak key's slot exists once it was met; a strong one's state is in
  // flags_, apart, so that a slot is two words.
  struct slot {
    vq_sptr<zi_object> object;  // during a run
    vq_sptr<zi_weak> weak;      // after it (for a weak key: the proxy's weak block)
  };
  enum : uint8_t {
    kMet = 1,         // asked for in this reader's life
    kDecoding = 2,
    kLocated = 4,     // its chunk was claimed
    kReferenced = 8,  // some chunk (or the root) refers to it
    kShared = 16,     // more than one reference does: its slot must keep it
  };
  void count_references(uint64_t root);
  // The tables as long as the locator are the thread's scratch, reused by
  // its next archive: fresh pages for every archive cost more than the decoding.
  struct slot_role;
  struct flag_role;
  struct claim_role;
  std::vector<slot> strong_ = vq::scratch_pool<slot, slot_role>::take();
  std::vector<uint8_t> flags_ = vq::scratch_pool<uint8_t, flag_role>::take();
  std::unordered_map<uint64_t, slot> weak_;
  // One bit per 8-byte position of the data: a chunk already claimed by an index.
  std::vector<uint64_t> claimed_ = vq::scratch_pool<uint64_t, claim_role>::take();
  std::vector<zi_object*> items_;  // decoded references of the open containers
  std::vector<vq_sptr<zi_object>> held_;  // lent objects no slot holds (proxies, weakly met ones)
  std::vector<zi_object*> keys_, values_;  // one dictionary's pairs, split
  query_cache queries_;
  static constexpr size_t kKeySets = 8;
  // Recent dictionary key sets, shared by the dictionaries made; their items
  // and counts are kept beside them, read for every dictionary.
  struct kept_keys {
    vq_sptr<zi_array> keys;
    zi_object* const* items = nullptr;
    uint64_t count = 0;
  };
  kept_keys key_sets_[kKeySets];
  size_t next_key_set_ = 0;
  size_t last_key_set_ = 0;  // the last one found: dictionaries of one kind come in runs
  // The class named by the last instance's name object (a name is one shared
  // string in most archives); forgotten when a stand-in class is declared.
  vq_sptr<zi_string> class_name_;
  vq_sptr<zi_class> class_record_;
  // The slot of a key met before in this reader's life, or null.
  slot* met_slot(uint64_t index, bool weak) {
    if (!weak) return (flags_[index] & kMet) != 0 ? &strong_[index] : nullptr;
    auto found = weak_.find(index);
    return found != weak_.end() ? &found->second : nullptr;
  }
  bool made_proxies_ = false;
  bool bad_reference_ = false;
  bool warned_ = false;
  zi_coder_report report_;
  uint32_t depth_ = 0;
  const char* damage_ = nullptr;
  std::recursive_mutex mutex_;
  std::atomic<uint64_t> holder_{0};
};

// A weakly referenced object of an archive, decoded on first use.
class zi_weak_proxy final : public zi_weak {
 public:
  zi_weak_proxy(zi_decoder* reader, uint64_t ref) : reader_(reinterpret_cast<uint64_t>(reader)), ref_(ref) {
    vq_retain(reader);
  }
  ~zi_weak_proxy() override { vq_release(reinterpret_cast<zi_decoder*>(reader_)); }

  // Only the object interface: a holder written again writes this as absent.
  vq_sptr<zi_object> _query(vq_v2lu id) override { return zi_object::_query(id); }

  vq_sptr<zi_object> _lock() override {
    const vq_sptr<zi_decoder> reader = attached_reader();
    if (!reader) return resolved_ ? resolved_->_lock() : vq_sptr<zi_object>();
    const bool first = reader->take_role();
    vq_sptr<zi_object> object;
    if (resolved_) {
      object = resolved_->_lock();
    } else if (first) {
      object = reader->resolve(ref_);
      if (object) resolved_ = object->_weak();
      const uint64_t word = __vq_sync_lock_ptr(&reader_);
      __vq_sync_unlock_ptr(&reader_, 0);
      vq_release(reinterpret_cast<zi_decoder*>(word));
    }
    reader->drop_role(first);
    return object;
  }

  bool _alive() const override {
    if (attached_reader()) return true;
    return resolved_ && resolved_->_alive();
  }

 private:
  vq_sptr<zi_decoder> attached_reader() const {
    auto* word = const_cast<uint64_t*>(&reader_);
    const uint64_t value = __vq_sync_lock_ptr(word);
    vq_sptr<zi_decoder> reader = vq_sptr<zi_decoder>::borrow(reinterpret_cast<zi_decoder*>(value));
    __vq_sync_unlock_ptr(word, value);
    return reader;
  }

  uint64_t reader_;  // the reader (strong) until resolved; a pointer lock word
  uint64_t ref_;     // strong form of the reference
  vq_sptr<zi_weak> resolved_;
};

vq_sptr<zi_object> zi_decoder::_decode(const vq_sptr<zi_data>& data) {
  vq_sptr<zi_object> root = walk_root(data);
  end_run();
  if (report_damage()) return {};
  return root;
}

// The root chunk's children in order; the root reference ends the walk.
vq_sptr<zi_object> zi_decoder::walk_root(const vq_sptr<zi_data>& data) {
  bytes_ = data->_bytes();
  const uint64_t length = data->_length();
  if (bytes_ == nullptr || length < kHeaderSize) return damage("shorter than a chunk");
  if (load_u64(bytes_) != kRoot) return damage("not an archive");
  const uint64_t root_size = load_u64(bytes_ + 8);
  if (root_size > length - kHeaderSize) return damage("truncated");

  const uint64_t end = kHeaderSize + root_size;
  for (uint64_t at = kHeaderSize; end - at >= kHeaderSize;) {
    const uint64_t tag = load_u64(bytes_ + at);
    const uint64_t size = load_u64(bytes_ + at + 8);
    const uint64_t payload = at + kHeaderSize;
    if (size > end - payload) return damage("chunk runs past the archive");
    if (tag == 0) break;
    if (tag == kLocator) {
      locator_ = bytes_ + payload;
      locator_count_ = size / kLocatorEntrySize;
    } else if (tag == kData) {
      data_offset_ = payload;
      data_size_ = size;
    } else if (tag == kRef && size >= 8) {
      // Both sizes come from chunks inside the archive, so the tables stay
      // within a small multiple of its length.
      strong_.resize(locator_count_ + 1);
      flags_.assign(locator_count_ + 1, 0);
      claimed_.assign(data_size_ / 512 + 1, 0);
      const uint64_t root = load_u64(bytes_ + payload);
      count_references(root);
      return vq_sptr<zi_object>::borrow(decode_ref(root));
    }
    // "$version" is not compared: every version is read the same way, and
    // the caller decides what a newer one means.
    if (tag == kVersion && size >= 8) report_.version = load_u64(bytes_ + payload);
    at = payload + padded(size) > end ? end : payload + padded(size);
  }
  return damage("no root reference");
}

// Which objects more than one reference names. The counts in the locator are
// only what the writer noted: a hand-made or damaged archive may say 1 for an
// object it shares, and a slot that gave away such an object would read the
// next reference as absent. Every located chunk that holds references is
// counted (a chunk two indices locate twice over, which only errs on the safe side).
void zi_decoder::count_references(uint64_t root) {
  auto note = [this](uint64_t ref) {
    if ((ref & 1) == 0 || ref < 4 || (ref >> 2) - 1 >= locator_count_) return;
    uint8_t& flags = flags_[ref >> 2];
    flags |= (flags & kReferenced) != 0 ? kShared : kReferenced;
  };
  note(root);
  // Indices run in pre-order and chunks lie in post-order: each chunk is
  // fetched a few indices ahead (the offset clamped to the data, unchecked
  // otherwise: a fetch reads nothing).
  constexpr uint64_t kAhead = 16;
  const uint8_t* data = bytes_ + data_offset_;
  for (uint64_t index = 1; index <= locator_count_; ++index) {
    if (index + kAhead <= locator_count_) {
      const uint64_t ahead = (load_u64(locator_ + (index + kAhead - 1) * kLocatorEntrySize) << 2) & ~uint64_t{7};
      __builtin_prefetch(data + (ahead < data_size_ ? ahead : 0));
    }
    const uint64_t word = load_u64(locator_ + (index - 1) * kLocatorEntrySize);
    if ((word & 1) == 0 || (word >> 62) != 0) continue;
    const uint64_t offset = (word << 2) & ~uint64_t{7};
    if (offset > data_size_ || data_size_ - offset < kHeaderSize) continue;
    const uint8_t* chunk = bytes_ + data_offset_ + offset;
    const uint64_t tag = load_u64(chunk);
    uint64_t size = load_u64(chunk + 8);
    if (size > data_size_ - offset - kHeaderSize) continue;
    if (tag == kObject || tag == kClass || tag == kArg) {
      if (size < 16) continue;
      size = 16;
    } else if (tag != kArray && tag != kDict && tag != kMap && tag != kObjects && tag != kStrings) {
      continue;
    }
    for (uint64_t at = 0; at + 8 <= size; at += 8) note(load_u64(chunk + kHeaderSize + at));
  }
}

zi_object* zi_decoder::decode_ref(uint64_t ref) {
  if (ref == 0) return nullptr;
  if (ref < 4 || (ref & 1) == 0) return bad_reference();
  const uint64_t index = ref >> 2;
  if (index - 1 >= locator_count_) return bad_reference();
  if (slot* found = met_slot(index, is_weak(ref))) {
    slot& entry = *found;
    // A key being decoded: a reference back to an enclosing object reads as absent.
    if (entry.object || (!is_weak(ref) && (flags_[index] & kDecoding) != 0)) return entry.object.get();
    if (!entry.weak) return nullptr;  // decoded as absent
    if (vq_sptr<zi_object> alive = entry.weak->_lock()) {
      if (is_weak(ref)) return hold(std::move(alive));
      entry.object = std::move(alive);  // pinned again for this run
      return entry.object.get();
    }
    // Gone since an earlier run: decoded afresh below.
  }
  if (!is_weak(ref)) return decode_chunk(index);
  vq_sptr<zi_weak_proxy> proxy = vq_new<zi_weak_proxy>(this, strong_ref(index));
  if (proxy) {
    weak_[index] = slot{nullptr, proxy->_weak()};
    made_proxies_ = true;
  }
  return hold(std::move(proxy));
}

zi_object* zi_decoder::decode_chunk(uint64_t index) {
  flags_[index] |= kMet | kDecoding;  // marks the object as being decoded
  strong_[index].weak.reset();
  vq_sptr<zi_object> object = decode_located(index);
  slot& entry = strong_[index];
  if (entry.object && entry.object != object) vq_fatal("internal coder error\n");
  flags_[index] &= ~kDecoding;
  if (damage_ != nullptr) object.reset();
  entry.object.swap(object);
  return entry.object.get();
}

vq_sptr<zi_object> zi_decoder::decode_located(uint64_t index) {
  if (depth_ >= kMaxNesting) return damage("objects nested too deeply");
  const uint64_t word = load_u64(locator_ + (index - 1) * kLocatorEntrySize);
  if ((word & 1) == 0 || (word >> 62) != 0) return damage("invalid locator word");
  const uint64_t offset = (word << 2) & ~uint64_t{7};
  if (offset > data_size_ || data_size_ - offset < kHeaderSize) return damage("locator outside the data");
  // A chunk decodes for one index only (again for it when its object died since).
  uint64_t& claim = claimed_[offset / 512];
  const uint64_t bit = uint64_t{1} << (offset / 8 % 64);
  if ((claim & bit) != 0 && (flags_[index] & kLocated) == 0) return damage("two objects share one chunk");
  claim |= bit;
  flags_[index] |= kLocated;
  const uint8_t* chunk = bytes_ + data_offset_ + offset;
  const uint64_t tag = load_u64(chunk);
  const uint64_t size = load_u64(chunk + 8);
  if (size > data_size_ - offset - kHeaderSize) return damage("chunk runs past the data");
  if (tag == 0) return {};
  ++depth_;
  vq_sptr<zi_object> object = decode_payload(tag, chunk + kHeaderSize, size);
  --depth_;
  return object;
}

vq_sptr<zi_object> zi_decoder::decode_payload(uint64_t tag, const uint8_t* payload, uint64_t size) {
  switch (tag) {
    case kArray:
    case kObjects:
    case kStrings: {
      const uint64_t count = size / 8;
      if (count == 0) return {};
      const size_t mark = decode_refs(payload, count);
      vq_sptr<zi_object> made;
      if (damage_ == nullptr) made = tag == kArray ? array_taking(payload, mark, count) : container_of(tag, mark, count);
      // An array made took over every reference it could: nothing is left to let go.
      if (tag != kArray || !made) let_go(payload, count);
      items_.resize(mark);
      return made;
    }
    case kDict:
    case kMap: {
      const uint64_t count = size / 16;
      if (count == 0) return {};
      // Key, value, key, value: the order the writer met them in, so that
      // nesting is counted the same way on both sides.
      const size_t mark = decode_refs(payload, count * 2);
      vq_sptr<zi_object> made;
      if (damage_ == nullptr && tag == kDict) made = dict_taking(payload, mark, count);
      if (made) {
        let_go(payload, count, 2);  // the values were taken over; the keys are shared
      } else {
        if (damage_ == nullptr) made = keyed_of(tag, mark, count);
        let_go(payload, count * 2);
      }
      items_.resize(mark);
      return made;
    }
    case kString:
      return zi_string::create(reinterpret_cast<const char*>(payload), size);
    case kBytes:
      return vq_data_range(archive_, static_cast<uint64_t>(payload - bytes_), size);
    case kObject:
    case kClass:
    case kArg: {
      if (size < 16) return {};
      vq_sptr<zi_object> made =
          tag == kObject ? decode_instance(payload) : tag == kClass ? decode_class(payload) : decode_arg(payload);
      let_go(payload, 2);
      return made;
    }
    default:
      break;
  }
  // Numbers last: the other tags are found without a walk of the kinds.
  if (const numeric_kind* kind = numeric_by_tag(tag)) {
    const uint64_t count = size / kind->width;
    if (count == 0) return {};
    if (reinterpret_cast<uintptr_t>(payload) % kind->width == 0)
      return zi_value::create(static_cast<vq_type>(kind->type), payload, count);
    std::vector<uint64_t> aligned((count * kind->width + 7) / 8);
    memcpy(aligned.data(), payload, count * kind->width);
    return zi_value::create(static_cast<vq_type>(kind->type), aligned.data(), count);
  }
  if (tag != kVoid) ++report_.unknown_chunks;
  return {};  // "void    " and unknown tags read as absent
}

// The array of count decoded items from mark on the stack.
vq_sptr<zi_object> zi_decoder::array_taking(const uint8_t* words, size_t mark, uint64_t count) {
  zi_object** slots = nullptr;
  vq_sptr<zi_array> array = vq_array_with_slots(count, &slots);
  if (!array) return {};
  for (uint64_t i = 0; i < count; ++i) slots[i] = take(load_u64(words + i * 8), items_[mark + i]);
  return array;
}

// The dictionary of count decoded key, value pairs from mark on the stack when
// its keys are strings in the order a dictionary keeps them (as every writer
// writes them); null otherwise, for the general way.
vq_sptr<zi_object> zi_decoder::dict_taking(const uint8_t* words, size_t mark, uint64_t count) {
  zi_object* const* pairs = items_.data() + mark;
  const vq_sptr<zi_array>* keys = sorted_keys(pairs, count);
  if (keys == nullptr) return {};
  zi_object** slots = nullptr;
  vq_sptr<zi_array> values = vq_array_with_slots(count, &slots);
  if (!values) return {};
  for (uint64_t i = 0; i < count; ++i) slots[i] = take(load_u64(words + (i * 2 + 1) * 8), pairs[i * 2 + 1]);
  return vq_dict_over_keys(*keys, std::move(values));
}

// The keys of count pairs as an array a dictionary can share, or null when
// they are not all strings with characters in strictly increasing order.
// Dictionaries of one archive mostly repeat a few key sets: the recent sets
// are kept and shared. The answer is the kept set: lent, not counted.
const vq_sptr<zi_array>* zi_decoder::sorted_keys(zi_object* const* pairs, uint64_t count) {
  for (size_t n = 0; n < kKeySets; ++n) {
    const size_t at = (last_key_set_ + n) % kKeySets;
    const kept_keys& known = key_sets_[at];
    if (known.count != count) continue;
    uint64_t i = 0;
    while (i < count && known.items[i] == pairs[i * 2]) ++i;
    if (i != count) continue;
    last_key_set_ = at;
    return &known.keys;
  }
  const char* previous = nullptr;
  for (uint64_t i = 0; i < count; ++i) {
    vq_sptr<zi_string> other;
    const zi_string* key = queries_.as(pairs[i * 2], other);
    if (key == nullptr || other) return nullptr;
    const char* characters = key->_characters();
    if (characters == nullptr || (previous != nullptr && strcmp(previous, characters) >= 0)) return nullptr;
    previous = characters;
  }
  zi_object** slots = nullptr;
  vq_sptr<zi_array> keys = vq_array_with_slots(count, &slots);
  if (!keys) return nullptr;
  for (uint64_t i = 0; i < count; ++i) {
    slots[i] = pairs[i * 2];
    vq_detail::retain(slots[i]);
  }
  kept_keys& kept = key_sets_[next_key_set_];
  last_key_set_ = next_key_set_;
  next_key_set_ = (next_key_set_ + 1) % kKeySets;
  kept.items = keys->_items();
  kept.count = count;
  kept.keys.swap(keys);
  return &kept.keys;
}

// The value of count decoded items from mark on the stack.
vq_sptr<zi_object> zi_decoder::container_of(uint64_t tag, size_t mark, uint64_t count) {
  zi_object* const* raw = items_.data() + mark;
  if (tag == kObjects) return zi_value::create(vq_type_objects, raw, count);
  // Items that are not strings read as absent.
  keys_.clear();
  std::vector<vq_sptr<zi_string>> held;
  for (uint64_t i = 0; i < count; ++i) {
    vq_sptr<zi_string> other;
    keys_.push_back(queries_.as(raw[i], other));
    if (other) held.push_back(std::move(other));
  }
  return zi_value::create(vq_type_strings, keys_.data(), count);
}

// The dictionary or map of count decoded key, value pairs from mark on the stack.
vq_sptr<zi_object> zi_decoder::keyed_of(uint64_t tag, size_t mark, uint64_t count) {
  keys_.clear();
  values_.clear();
  std::vector<vq_sptr<zi_string>> held;  // keys answered by other objects
  for (uint64_t i = 0; i < count; ++i) {
    zi_object* key = items_[mark + i * 2];
    if (tag != kMap) {
      vq_sptr<zi_string> other;
      key = queries_.as(key, other);
      if (other) held.push_back(std::move(other));
    }
    keys_.push_back(key);
    values_.push_back(items_[mark + i * 2 + 1]);
  }
  if (tag == kMap) return zi_map::create(keys_.data(), values_.data(), count);
  return zi_dict::create(reinterpret_cast<zi_string* const*>(keys_.data()), values_.data(), count);
}

vq_sptr<zi_object> zi_decoder::decode_arg(const uint8_t* payload) {
  const vq_sptr<zi_string> name = vq_query<zi_string>(decode_ref(load_u64(payload)));
  const vq_sptr<zi_value> value = vq_query<zi_value>(decode_ref(load_u64(payload + 8)));
  if (damage_ != nullptr) return {};
  return zi_arg::create(name, value);
}

vq_sptr<zi_object> zi_decoder::decode_class(const uint8_t* payload) {
  const vq_sptr<zi_class> base = vq_query<zi_class>(decode_ref(load_u64(payload)));
  const vq_sptr<zi_dict> info = vq_query<zi_dict>(decode_ref(load_u64(payload + 8)));
  if (damage_ != nullptr || !info) return {};
  const vq_sptr<zi_string> name = info->value_as<zi_string>(zi_class::kNameKey());
  if (!name) return {};
  if (vq_sptr<zi_class> known = zi_class::find(name)) return known;
  vq_error("unknown class %s\n", name->_characters());
  ++report_.unknown_classes;
  if (!base) return {};
  // Objects of the class are made by its registered base; the archived info stays with it.
  vq_sptr<zi_class> standin = vq_new<zi_standin>(base, info);
  zi_class::declare(standin.get());
  class_name_.reset();
  return standin;
}

// The state's "$class" string, borrowed from the state (held keeps another
// object answering for it); null when there is none.
zi_string* zi_decoder::class_name(zi_dict* state, vq_sptr<zi_string>& held) {
  vq_dict_entries e;
  if (!vq_dict_borrow_entries(state, &e)) {
    held = state->value_as<zi_string>(zi_instance::kClassNameKey());
    return held.get();
  }
  // Keys are sorted: "$class" is usually the first.
  const char* wanted = zi_instance::kClassNameKey()->_characters();
  for (uint64_t i = 0; i < e.count; ++i) {
    const int order = strcmp(static_cast<const zi_string*>(e.keys[i])->_characters(), wanted);
    if (order > 0) break;
    if (order == 0) return queries_.as(e.values[i], held);
  }
  return nullptr;
}

vq_sptr<zi_object> zi_decoder::decode_instance(const uint8_t* payload) {
  decode_ref(load_u64(payload));  // the class first: it may declare a stand-in
  const uint64_t state_ref = load_u64(payload + 8);
  zi_object* decoded = decode_ref(state_ref);
  vq_sptr<zi_dict> held;
  zi_dict* state = queries_.as(decoded, held);
  if (damage_ != nullptr || state == nullptr) return {};
  vq_sptr<zi_string> held_name;
  zi_string* name = class_name(state, held_name);
  if (name == nullptr) return {};
  if (name != class_name_.get()) {
    class_name_ = vq_sptr<zi_string>::borrow(name);
    class_record_ = zi_class::find(class_name_);
  }
  // A unique class's record is its factory: the shared object for the state.
  if (!class_record_) return {};
  if (held) return class_record_->_create(held);
  // The slot's own reference when the archive refers to the state only here.
  vq_sptr<zi_dict> taken = vq_sptr<zi_dict>::adopt(static_cast<zi_dict*>(take(state_ref, decoded)));
  vq_sptr<zi_object> made = class_record_->_create(taken);
  settle(state_ref, std::move(taken));
  return made;
}

}  // namespace

vq_sptr<zi_object> vq_archive::decode(const vq_sptr<zi_data>& data, bool* refused, zi_coder_report* report) {
  if (refused != nullptr) *refused = false;
  if (report != nullptr) *report = zi_coder_report{};
  if (!data) return {};
  const vq_sptr<zi_decoder> reader = vq_new<zi_decoder>(data);
  if (!reader) return {};
  const bool first = reader->take_role();
  vq_sptr<zi_object> root = reader->_decode(data);
  if (refused != nullptr) *refused = reader->refused();
  if (report != nullptr) *report = reader->report();
  reader->drop_role(first);
  return root;
}
