// Assets, handles and unique ids, with the two interning tables.
#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "vqbase/vq_asset.h"
#include "vqbase/vq_dict_builder.h"

// Interns unique ids and handles, so that asking again for the same text, or the same uid and
// version, gives back the object that is still alive, and builds assets from a state dictionary. A
// creation locks its table, retains a live entry or records a bare pointer to a new object; that
// object's destructor takes the entry out again. A handle needs its uid object first, because that
// object's address is part of the handle's key. The class records declared at load time lead
// dictionary-based creation into the same tables.
const vq_sptr<zi_string>& zi_handle_uid::kClassNameValue() { VQ_KEY_STRING("zi_handle_uid"); }
const vq_sptr<zi_string>& zi_handle_uid::kUIDKey() { VQ_KEY_STRING("uid"); }
const vq_sptr<zi_string>& zi_handle_uid::kNameKey() { VQ_KEY_STRING("name"); }
const vq_sptr<zi_string>& zi_handle::kClassNameValue() { VQ_KEY_STRING("zi_handle"); }
const vq_sptr<zi_string>& zi_handle::kUIDObjKey() { VQ_KEY_STRING("uid_obj"); }
const vq_sptr<zi_string>& zi_handle::kVersionKey() { VQ_KEY_STRING("version"); }
const vq_sptr<zi_string>& zi_handle::kVersionDefaultValue() { VQ_KEY_STRING("$default"); }
const vq_sptr<zi_string>& zi_asset::kClassNameValue() { VQ_KEY_STRING("zi_asset"); }
const vq_sptr<zi_string>& zi_asset::kHandleKey() { VQ_KEY_STRING("handle"); }
const vq_sptr<zi_string>& zi_asset::kMetaKey() { VQ_KEY_STRING("meta"); }
const vq_sptr<zi_string>& zi_asset::kObjectKey() { VQ_KEY_STRING("object"); }

vq_sptr<zi_object> zi_handle_uid::_query(vq_v2lu id) { return vq_query_as<zi_handle_uid, zi_instance>(this, id); }
vq_sptr<zi_object> zi_handle::_query(vq_v2lu id) { return vq_query_as<zi_handle, zi_instance>(this, id); }
vq_sptr<zi_object> zi_asset::_query(vq_v2lu id) { return vq_query_as<zi_asset, zi_instance>(this, id); }

namespace {

void fill_random(uint8_t* bytes, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    ssize_t n = getrandom(bytes + filled, size - filled, 0);
    // getrandom may deliver fewer bytes than asked, or -1 when a signal interrupts it, so progress
    // counts positive results and the loop asks again for the rest.
    if (n > 0) filled += static_cast<size_t>(n);
  }
}

// Bumped in a forked child, whose pools must not repeat what the parent hands out.
std::atomic<uint64_t> fork_generation{0};

// An import makes an id per story node and handle, thousands at a time: a
// per-thread pool drawn from the system in batches keeps that to one call per
// 256 ids.
void random_bytes(uint8_t bytes[16]) {
  static std::once_flag watch_forks;
  // Handlers given to pthread_atfork add up and cannot be removed, so registration happens once
  // per process; the third argument is the one that runs in the child.
  std::call_once(watch_forks, [] {
    pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1, std::memory_order_relaxed); });
  });
  struct pool {
    uint8_t bytes[4096];
    // Starting at the full size makes a thread's first call fill its pool.
    size_t used = sizeof bytes;
    uint64_t generation = 0;
  };
  thread_local pool p;
  const uint64_t generation = fork_generation.load(std::memory_order_relaxed);
  // 4096 is a multiple of 16, so used lands exactly on the end after 256 ids and equality is
  // enough. A changed generation discards bytes that were copied into a child by fork.
  if (p.used == sizeof p.bytes || p.generation != generation) {
    fill_random(p.bytes, sizeof p.bytes);
    p.used = 0;
    p.generation = generation;
  }
  std::memcpy(bytes, p.bytes + p.used, 16);
  p.used += 16;
}

// Atomic, so the source can be replaced while other threads are making ids.
std::atomic<vq_random_source> random_source{random_bytes};

// A null string and an empty one give the same text; callers that must tell them apart keep a
// separate flag, as handle_key does.
std::string text_of(const zi_string* s) { return s ? std::string(s->_characters(), s->_length()) : std::string(); }

// Tables map texts to objects that remove their own entry when they die. An entry
// whose object is already dying does not count: a creation replaces it, and the
// dying object's destructor leaves an entry that no longer points to it alone.
template <class Key, class Object, class Hash = std::hash<Key>>
struct intern_table {
  std::mutex mutex;
  // The pointers are bare and hold no reference, otherwise no interned object could ever die.
  std::unordered_map<Key, Object*, Hash> entries;

  // The live object for key, retained; requires the mutex.
  vq_sptr<Object> live(const Key& key) {
    auto it = entries.find(key);
    if (it == entries.end()) return {};
    // The pointer can still be followed here: a dying object must pass through forget, which waits
    // for this mutex, before its memory goes away.
    if (it->second->_retain() == 0) return {};  // dying
    // The retain above already counted this reference, so it is adopted and not counted again.
    return vq_sptr<Object>::adopt(it->second);
  }
  void forget(const Key& key, Object* object) {
    std::lock_guard lock(mutex);
    auto it = entries.find(key);
    // The address is compared because a creation may have put a new object under the same key
    // while this one was dying; erasing by key alone would drop the live one.
    if (it != entries.end() && it->second == object) entries.erase(it);
  }
};

class uid_object;
class handle_object;

struct handle_key {
  // The uid is compared by address, which works because uids are interned. A handle owns its uid
  // until after its own entry is gone, so the address cannot be reused for another uid in the
  // meantime.
  const zi_handle_uid* uid;
  // Separates no version from an empty one: null gives {false, ""} and an empty string gives
  // {true, ""}.
  bool has_version;
  std::string version;
  bool operator==(const handle_key&) const = default;
};
struct handle_key_hash {
  size_t operator()(const handle_key& k) const {
    // Adding has_version makes the hashes of a null and an empty version under one uid differ by
    // one.
    return std::hash<const void*>()(k.uid) * 31 + std::hash<std::string>()(k.version) + k.has_version;
  }
};

intern_table<std::string, uid_object>& uid_table() {
  static auto* table = new intern_table<std::string, uid_object>;  // lives for the process
  return *table;
}
intern_table<handle_key, handle_object, handle_key_hash>& handle_table() {
  // Never destroyed, so that a handle released during static destruction still finds the table its
  // destructor needs.
  static auto* table = new intern_table<handle_key, handle_object, handle_key_hash>;
  return *table;
}

class uid_object final : public zi_handle_uid {
 public:
  uid_object(const vq_sptr<zi_dict>& state, const vq_sptr<zi_string>& uid) : state_(state), uid_(uid) {}
  // Members are destroyed after this body, so uid_ can still supply the text the entry was stored
  // under.
  ~uid_object() override { uid_table().forget(text_of(uid_.get()), this); }
  // A copy is the object itself; a second object with the same text would break the comparisons by
  // address.
  vq_sptr<zi_object> _copy() override { return vq_sptr<zi_object>::borrow(this); }
  vq_sptr<zi_dict> _state() const override { return state_; }
  vq_sptr<zi_string> _uid() const override { return uid_; }

 private:
  vq_sptr<zi_dict> state_;
  vq_sptr<zi_string> uid_;
};

class handle_object final : public zi_handle {
 public:
  handle_object(const vq_sptr<zi_dict>& state, const vq_sptr<zi_handle_uid>& uid, const vq_sptr<zi_string>& version)
      : state_(state), uid_(uid), version_(version) {
    // The uid may be null, for example when a handle is made from a null handle; the uid string is
    // then null too.
    uid_string_ = uid_ ? uid_->_uid() : nullptr;
    // These are the bare pointers behind uid_string_ and version_, which own the strings for as
    // long as the handle lives.
    uid_text_ = uid_string_.get();
    version_text_ = version_.get();
  }
  ~handle_object() override { handle_table().forget(key(), this); }

  // Must build the same key as handle_for does, or the destructor would not find its entry.
  handle_key key() const { return {uid_.get(), version_ != nullptr, text_of(version_.get())}; }
  vq_sptr<zi_object> _copy() override { return vq_sptr<zi_object>::borrow(this); }
  vq_sptr<zi_dict> _state() const override { return state_; }
  vq_sptr<zi_string> _uid() const override { return uid_string_; }
  vq_sptr<zi_string> _version() const override { return version_; }
  vq_sptr<zi_handle_uid> _uid_obj() const override { return uid_; }
  int32_t _compare(const vq_sptr<zi_object>& other) const override {
    // Handles are ordered by uid and version; an object of another kind is left to the base
    // comparison.
    if (vq_sptr<zi_handle> h = vq_query<zi_handle>(other)) return compare(this, h.get());
    return zi_object::_compare(other);
  }

 private:
  vq_sptr<zi_dict> state_;
  vq_sptr<zi_handle_uid> uid_;
  vq_sptr<zi_string> version_;
  vq_sptr<zi_string> uid_string_;
};

class asset_object final : public zi_asset {
 public:
  // Reads the three parts out of the state once, so the accessors need no lookup. Assets are not
  // interned, so there is no table entry to remove.
  explicit asset_object(const vq_sptr<zi_dict>& state)
      : state_(state),
        handle_ref_(state ? state->value_as<zi_handle>(kHandleKey()) : nullptr),
        meta_ref_(state ? state->value_as<zi_dict>(kMetaKey()) : nullptr),
        object_ref_(state ? state->value_as<zi_instance>(kObjectKey()) : nullptr) {
    handle_ = handle_ref_.get();
    meta_ = meta_ref_.get();
    object_ = object_ref_.get();
  }
  vq_sptr<zi_object> _copy() override { return vq_sptr<zi_object>::borrow(this); }
  vq_sptr<zi_dict> _state() const override { return state_; }
  vq_sptr<zi_handle> _handle() const override { return handle_ref_; }
  vq_sptr<zi_dict> _meta() const override { return meta_ref_; }
  vq_sptr<zi_instance> _object() const override { return object_ref_; }

 private:
  vq_sptr<zi_dict> state_;
  vq_sptr<zi_handle> handle_ref_;
  vq_sptr<zi_dict> meta_ref_;
  vq_sptr<zi_instance> object_ref_;
};

std::string fresh_uid_text() {
  uint8_t bytes[16];
  random_source.load()(bytes);
  uint32_t words[4];
  // Bytes are taken lowest first: 01 02 03 04 becomes 0x04030201 and prints as "04030201". The top
  // byte is widened before its shift, since 0x80 << 24 does not fit an int.
  for (int i = 0; i < 4; ++i)
    words[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | uint32_t(bytes[4 * i + 3]) << 24;
  // The text takes 4 * 8 digits and 3 spaces, 35 characters, plus the terminator.
  char text[64];
  std::snprintf(text, sizeof text, "%08x %08x %08x %08x", words[0], words[1], words[2], words[3]);
  return text;
}

// Returns the live handle for this uid and version or makes one. A null uid and a null version are
// both accepted and form keys of their own.
vq_sptr<zi_handle> handle_for(const vq_sptr<zi_handle_uid>& uid, const vq_sptr<zi_string>& version) {
  auto& table = handle_table();
  handle_key key{uid.get(), version != nullptr, text_of(version.get())};
  // Held from the lookup to the insertion, so two threads asking for the same key cannot each make
  // a handle.
  std::lock_guard lock(table.mutex);
  if (vq_sptr<handle_object> live = table.live(key)) return live;
  vq_sptr<zi_dict> state = vq_dict_of({{zi_instance::kClassNameKey(), zi_handle::kClassNameValue()},
                                       {zi_handle::kUIDObjKey(), uid},
                                       {zi_handle::kVersionKey(), version}});
  vq_sptr<handle_object> handle = state ? vq_new<handle_object>(state, uid, version) : nullptr;
  // This also overwrites the entry of a dying handle, whose destructor then sees a different
  // address and leaves it alone.
  if (handle) table.entries[key] = handle.get();
  return handle;
}

// Class records that intern instead of constructing.
class uid_class final : public zi_class {
 public:
  explicit uid_class(const vq_sptr<zi_dict>& info) : info_(info) {}
  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& dict) const override { return zi_handle_uid::create(dict); }

 private:
  vq_sptr<zi_dict> info_;
};

class handle_class final : public zi_class {
 public:
  explicit handle_class(const vq_sptr<zi_dict>& info) : info_(info) {}
  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& dict) const override {
    // The state is rebuilt from the uid and version, so other entries of the dictionary are not
    // carried over. A null version stays null; the default is filled in by zi_handle::create from
    // a name.
    if (!dict) return {};
    return handle_for(dict->value_as<zi_handle_uid>(zi_handle::kUIDObjKey()),
                      dict->value_as<zi_string>(zi_handle::kVersionKey()));
  }

 private:
  vq_sptr<zi_dict> info_;
};

// Initialising this constant runs the declarations at load time. detach gives up the local
// reference, so the class records are not released when the lambda ends.
[[maybe_unused]] const bool declared = [] {
  zi_class::declare(vq_new<uid_class>(vq_class_info("zi_handle_uid", "zi_instance", nullptr)).detach());
  zi_class::declare(
      vq_new<handle_class>(vq_class_info("zi_handle", "zi_instance",
                                         vq_dict_of({{zi_instance::kClassNameKey(), zi_handle::kClassNameValue()}})))
          .detach());
  vq_class_declare<asset_object>("zi_asset", "zi_instance");
  return true;
}();

}  // namespace

// Null puts the per-thread pool back. A source must fill all 16 bytes and may be called from
// several threads at once.
void vq_handle_set_random_source(vq_random_source source) { random_source.store(source ? source : random_bytes); }

void vq_random_bytes(uint8_t bytes[16]) { random_source.load()(bytes); }

// With a uid text in the dictionary this returns the live object for it, or makes one; without, it
// makes an object with a fresh text.
vq_sptr<zi_handle_uid> zi_handle_uid::create(const vq_sptr<zi_dict>& dict) {
  vq_sptr<zi_string> given = dict ? dict->value_as<zi_string>(kUIDKey()) : nullptr;
  vq_sptr<zi_dict> base = vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()}});
  vq_sptr<zi_dict> state = dict ? base->_merge(dict) : base;
  auto& table = uid_table();
  // One lock covers the lookup, the choice of a fresh text and the insertion, so no other thread
  // can claim the text in between.
  std::lock_guard lock(table.mutex);
  std::string text;
  if (given) {
    text = text_of(given.get());
    // The live object comes back unchanged, so other entries passed this time, such as a name,
    // have no effect on it.
    if (vq_sptr<uid_object> live = table.live(text)) return live;
  } else {
    // Regenerate while the text is in use: a repeat must never merge two assets.
    do text = fresh_uid_text();
    while (table.live(text));
    given = zi_string::create(text.c_str(), text.size());
  }
  // Writes the text into the state as well, which matters when it was generated and the caller's
  // dictionary had none.
  state = state ? state->_merge(vq_dict_of({{kUIDKey(), given}})) : nullptr;
  vq_sptr<uid_object> uid = state ? vq_new<uid_object>(state, given) : nullptr;
  if (uid) table.entries[text] = uid.get();
  return uid;
}

vq_sptr<zi_handle> zi_handle::create() { return create(vq_sptr<zi_string>()); }

vq_sptr<zi_handle> zi_handle::create(const vq_sptr<zi_string>& name) {
  // No uid text is passed on, so two calls with the same name give two different handles; the name
  // is just an entry in the uid's state.
  vq_sptr<zi_dict> dict = name ? vq_dict_of({{zi_handle_uid::kNameKey(), name}}) : zi_dict::create();
  vq_sptr<zi_handle_uid> uid = zi_handle_uid::create(dict);
  if (!uid) return {};
  return handle_for(uid, kVersionDefaultValue());
}

vq_sptr<zi_handle> zi_handle::create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_string>& version) {
  vq_sptr<zi_dict> state = handle ? handle->_state() : nullptr;
  // Shares the uid object of the given handle and changes the version alone. A null handle leads
  // to a handle without a uid.
  return handle_for(state ? state->value_as<zi_handle_uid>(kUIDObjKey()) : nullptr, version);
}

// Looks up and never creates: null comes back unless both the uid and the handle are alive.
vq_sptr<zi_handle> zi_handle::find(const vq_sptr<zi_string>& uid, const vq_sptr<zi_string>& version) {
  if (!uid) return {};
  // Declared outside the locked block because dropping the last reference runs the uid's
  // destructor, which locks the same mutex and would deadlock. Holding it also keeps the address
  // valid for the second lookup.
  vq_sptr<uid_object> owner;
  {
    auto& table = uid_table();
    std::lock_guard lock(table.mutex);
    owner = table.live(text_of(uid.get()));
  }
  if (!owner) return {};
  vq_sptr<zi_handle> found;
  {
    auto& table = handle_table();
    std::lock_guard lock(table.mutex);
    found = table.live({owner.get(), version != nullptr, text_of(version.get())});
  }
  return found;  // `owner` is released here, outside both mutexes
}

int zi_handle::compare(const zi_handle* a, const zi_handle* b) {
  const zi_string* ua = a ? a->uid_text() : nullptr;
  const zi_string* ub = b ? b->uid_text() : nullptr;
  // Interned uids share one string object, so different addresses mean different uids. The order
  // follows addresses, so it holds within one run and must not be stored.
  if (ua != ub) return ua < ub ? -1 : 1;
  return zi_string::compare(a ? a->version_text() : nullptr, b ? b->version_text() : nullptr);
}

vq_sptr<zi_asset> zi_asset::create(const vq_sptr<zi_handle>& handle, const vq_sptr<zi_dict>& meta,
                                   const vq_sptr<zi_instance>& object) {
  vq_sptr<zi_dict> state = vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()},
                                       {kHandleKey(), handle},
                                       {kMetaKey(), meta},
                                       {kObjectKey(), object}});
  // The asset is built from the finished state, so its parts and its dictionary agree; without a
  // state the result is null.
  return state ? vq_sptr<zi_asset>(vq_new<asset_object>(state)) : nullptr;
}
