// The notification centre.
//
// Registrations live in slots of per-name tables whose levels grow four-fold
// and never move, so posts scan them while they grow. Every slot is listed
// under a head of its observer (and of its sender filter, when it has one);
// the heads are found in immutable arrays sorted by address, and a monitor held
// by each observed object lets go of its head's slots when the object dies.
// A slot counts the lists that name it plus the posts delivering to it, and is
// reused only when that count falls to zero.
#include "vqbase/vq_dispatch.h"

#include <atomic>
#include <cstring>

#include "vq_dispatch_levels.h"
#include "vqbase/vq_array.h"
#include "vqbase/vq_dict.h"

namespace {

enum : uint32_t { kFree = 0, kFilling = 1, kActive = 2, kRemoved = 3 };
constexpr int kLevels = 12;

struct slot {
  uint64_t word;  // state in the low half, references in the high half
  zi_weak* observer;
  vq_observer_fn fn;
  void* context;
  uint64_t sender;  // filter: the sender's address, 0 for any sender
  uint64_t owner;   // table address / 16, level in the top 4 bits
};
static_assert(sizeof(slot) == 48);

constexpr uint64_t kOneReference = uint64_t{1} << 32;
uint32_t state_of(uint64_t word) { return static_cast<uint32_t>(word); }
uint32_t references_of(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
uint64_t make_word(uint32_t state, uint32_t references) { return (uint64_t{references} << 32) | state; }

uint64_t load(const uint64_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
bool cas(uint64_t* p, uint64_t& expected, uint64_t desired) {
  return __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// A level block: the count of free slots, then the slots.
uint64_t level_bytes(int level) { return uint64_t{256} << (2 * level); }
uint64_t level_slots(int level) { return (level_bytes(level) - 8) / sizeof(slot); }
uint64_t* free_count(char* block) { return reinterpret_cast<uint64_t*>(block); }
slot* slots_of(char* block) { return reinterpret_cast<slot*>(block + 8); }

// The object in a pointer lock word, retained.
template <class T>
vq_sptr<T> read_word(uint64_t* word) {
  const uint64_t value = __vq_sync_lock_ptr(word);
  vq_sptr<T> object = vq_sptr<T>::borrow(reinterpret_cast<T*>(value));
  __vq_sync_unlock_ptr(word, value);
  return object;
}

// Swaps the word's object for replacement if it still holds expected.
template <class T>
bool install(uint64_t* word, const T* expected, vq_sptr<T>& replacement) {
  const uint64_t value = __vq_sync_lock_ptr(word);
  if (value != reinterpret_cast<uint64_t>(expected)) {
    __vq_sync_unlock_ptr(word, value);
    return false;
  }
  __vq_sync_unlock_ptr(word, reinterpret_cast<uint64_t>(replacement.detach()));
  vq_release(expected);  // the word's former reference
  return true;
}

// Takes the object out of a pointer lock word; the caller owns the reference.
template <class T>
vq_sptr<T> take_word(uint64_t* word) {
  const uint64_t value = __vq_sync_lock_ptr(word);
  __vq_sync_unlock_ptr(word, 0);
  return vq_sptr<T>::adopt(reinterpret_cast<T*>(value));
}

class zi_table final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x6aa5b776c7a5eba4ull, 0xfbb7312757aadc5full};

  explicit zi_table(const vq_sptr<zi_string>& name) : name_(name) {}
  ~zi_table() override;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_table, zi_object>(this, id); }

  const vq_sptr<zi_string>& name() const { return name_; }
  // The level block, made on first need; null when memory runs out.
  char* level(int index, bool create);
  // A free slot marked as being filled, with one reference for the caller.
  slot* claim();

  static zi_table* owner_table(const slot* s) {
    return reinterpret_cast<zi_table*>((s->owner & ((uint64_t{1} << 60) - 1)) << 4);
  }
  static int owner_level(const slot* s) { return static_cast<int>(s->owner >> 60); }

 private:
  vq_sptr<zi_string> name_;
  std::atomic<char*> levels_[kLevels] = {};
};

// Drops one reference of a slot, marking it removed when asked; the last
// reference frees it for reuse.
void drop_slot(slot* s, bool remove) {
  uint64_t word = load(&s->word);
  for (;;) {
    const uint32_t state = remove ? kRemoved : state_of(word);
    if (cas(&s->word, word, make_word(state, references_of(word) - 1))) break;
  }
  if (references_of(word) != 1) return;
  zi_table* table = zi_table::owner_table(s);
  char* block = table->level(zi_table::owner_level(s), false);
  zi_weak* observer = s->observer;
  s->observer = nullptr;
  s->fn = nullptr;
  s->context = nullptr;
  s->sender = 0;
  s->owner = 0;
  __atomic_store_n(&s->word, make_word(kFree, 0), __ATOMIC_RELEASE);
  __atomic_add_fetch(free_count(block), 1, __ATOMIC_ACQ_REL);
  vq_release(observer);
}

zi_table::~zi_table() {
  for (int l = 0; l < kLevels; ++l) {
    char* block = levels_[l].load(std::memory_order_acquire);
    if (block == nullptr) continue;
    for (uint64_t i = 0; i < level_slots(l); ++i) {
      slot* s = &slots_of(block)[i];
      const uint32_t state = state_of(load(&s->word));
      if (state == kActive || state == kRemoved) drop_slot(s, true);
    }
  }
  for (int l = 0; l < kLevels; ++l) __vq_dealloc(levels_[l].load(std::memory_order_acquire), level_bytes(l));
}

char* zi_table::level(int index, bool create) {
  char* block = levels_[index].load(std::memory_order_acquire);
  if (block != nullptr || !create) return block;
  char* fresh = static_cast<char*>(__vq_alloc(level_bytes(index)));
  if (fresh == nullptr) return nullptr;
  std::memset(fresh, 0, level_bytes(index));
  *free_count(fresh) = level_slots(index);
  if (levels_[index].compare_exchange_strong(block, fresh, std::memory_order_acq_rel)) return fresh;
  __vq_dealloc(fresh, level_bytes(index));  // another thread installed it first
  return block;
}

slot* zi_table::claim() {
  for (int l = 0; l < kLevels; ++l) {
    char* block = level(l, true);
    if (block == nullptr) return nullptr;
    if (load(free_count(block)) == 0) continue;
    for (uint64_t i = 0; i < level_slots(l); ++i) {
      slot* s = &slots_of(block)[i];
      uint64_t word = make_word(kFree, 0);
      if (!cas(&s->word, word, make_word(kFilling, 1))) continue;
      __atomic_sub_fetch(free_count(block), 1, __ATOMIC_ACQ_REL);
      s->owner = (reinterpret_cast<uint64_t>(this) >> 4) | (uint64_t(l) << 60);
      return s;
    }
  }
  return nullptr;
}

// One entry of a head's list.
struct head_node {
  head_node* next;
  slot* s;
};
static_assert(sizeof(head_node) == 16);

class _zi_dispatch;

// The slots listed for one object (an observer, or a sender used as a filter).
class zd_head final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xb5d891f9d926d618ull, 0x470becc4bfd815c5ull};

  zd_head(_zi_dispatch* centre, bool of_senders, uint64_t address)
      : centre_(centre), of_senders_(of_senders), address_(address) {}
  ~zd_head() override { release_nodes(take_all()); }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zd_head, zi_object>(this, id); }

  uint64_t address() const { return address_; }
  _zi_dispatch* centre() const { return __atomic_load_n(&centre_, __ATOMIC_ACQUIRE); }
  bool of_senders() const { return of_senders_; }
  void detach() { __atomic_store_n(&centre_, nullptr, __ATOMIC_RELEASE); }

  bool push(slot* s) {
    head_node* node = static_cast<head_node*>(__vq_alloc(sizeof(head_node)));
    if (node == nullptr) return false;
    __atomic_add_fetch(&s->word, kOneReference, __ATOMIC_ACQ_REL);
    node->s = s;
    node->next = reinterpret_cast<head_node*>(__vq_sync_lock_ptr(&list_));
    __vq_sync_unlock_ptr(&list_, reinterpret_cast<uint64_t>(node));
    return true;
  }

  // Unlinks the nodes whose slot passes take(); returns them as a list.
  template <class Pred>
  head_node* take_if(Pred take) {
    head_node* list = reinterpret_cast<head_node*>(__vq_sync_lock_ptr(&list_));
    head_node* taken = nullptr;
    head_node** link = &list;
    while (head_node* node = *link) {
      if (take(node->s)) {
        *link = node->next;
        node->next = taken;
        taken = node;
      } else {
        link = &node->next;
      }
    }
    __vq_sync_unlock_ptr(&list_, reinterpret_cast<uint64_t>(list));
    return taken;
  }

  head_node* take_all() {
    head_node* list = reinterpret_cast<head_node*>(__vq_sync_lock_ptr(&list_));
    __vq_sync_unlock_ptr(&list_, 0);
    return list;
  }

  // Drops the slot reference of each node (marking the slot removed) and frees the nodes.
  static void release_nodes(head_node* list) {
    while (list != nullptr) {
      head_node* next = list->next;
      drop_slot(list->s, true);
      __vq_dealloc(list, sizeof(head_node));
      list = next;
    }
  }

 private:
  _zi_dispatch* centre_;  // null once the centre is gone
  bool of_senders_;
  uint64_t address_;      // sort key; the object is not held
  uint64_t list_ = 0;     // pointer lock word: head_node list
};

// Held by an observed object; its release (when the object dies) drops the head.
class zd_monitor final : public zi_object {
 public:
  explicit zd_monitor(vq_sptr<zd_head> head) : head_(std::move(head)) {}
  ~zd_monitor() override;

 private:
  vq_sptr<zd_head> head_;
};

class _zi_signal final : public zi_signal {
 public:
  _zi_signal(const vq_sptr<zi_string>& name, const vq_sptr<zi_object>& sender, const vq_sptr<zi_object>& info)
      : name_(name), sender_(sender), info_(info) {}
  vq_sptr<zi_object> _info() override { return info_; }
  vq_sptr<zi_string> _name() override { return name_; }
  vq_sptr<zi_object> _sender() override { return sender_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_signal, zi_object>(this, id); }

 private:
  vq_sptr<zi_string> name_;
  vq_sptr<zi_object> sender_;
  vq_sptr<zi_object> info_;
};

// Position of address in a head array sorted by address; found tells whether it is there.
uint64_t search(const zi_array* heads, uint64_t address, bool* found) {
  zi_object* const* items = heads->_items();
  uint64_t lo = 0, hi = heads->_count();
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    const uint64_t at = static_cast<zd_head*>(items[mid])->address();
    if (at == address) {
      *found = true;
      return mid;
    }
    if (at < address) lo = mid + 1;
    else hi = mid;
  }
  *found = false;
  return lo;
}

class _zi_dispatch final : public zi_dispatch {
 public:
  _zi_dispatch(vq_sptr<zi_dict> keys, vq_sptr<zi_array> observers, vq_sptr<zi_array> senders)
      : keys_(reinterpret_cast<uint64_t>(keys.detach())),
        observers_(reinterpret_cast<uint64_t>(observers.detach())),
        senders_(reinterpret_cast<uint64_t>(senders.detach())) {}

  ~_zi_dispatch() override {
    for (uint64_t* word : {&observers_, &senders_}) {
      vq_sptr<zi_array> heads = take_word<zi_array>(word);
      for (uint64_t i = 0; i < heads->_count(); ++i) {
        zd_head* head = static_cast<zd_head*>(heads->_items()[i]);
        head->detach();
        zd_head::release_nodes(head->take_all());
      }
    }
    take_word<zi_dict>(&keys_);  // the tables let go of what is left
  }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_dispatch, zi_object>(this, id); }

  int32_t _observe(const vq_sptr<zi_object>& observer, vq_observer_op op, const vq_sptr<zi_string>& name,
                   const vq_sptr<zi_object>& sender) override {
    if (!observer) return 0;
    if (op.fn == nullptr) return remove(observer.get(), name.get(), sender.get());
    if (!name) return 22;
    vq_sptr<zi_table> table = find_table(name, true);
    if (!table) return 12;
    slot* s = table->claim();
    if (s == nullptr) return 12;
    s->observer = observer->_weak().detach();
    s->fn = op.fn;
    s->context = op.context;
    s->sender = reinterpret_cast<uint64_t>(sender.get());

    bool listed = s->observer != nullptr && list_slot(&observers_, false, observer.get(), s);
    if (listed && sender) listed = list_slot(&senders_, true, sender.get(), s);
    if (!listed) {
      drop_slot(s, true);  // the lists already naming it let go of it later
      return 12;
    }
    uint64_t word = load(&s->word);  // publish, giving up the claim's reference
    while (!cas(&s->word, word, make_word(kActive, references_of(word) - 1))) {
    }
    return 0;
  }

  int32_t _post(const vq_sptr<zi_string>& name, const vq_sptr<zi_object>& info,
                const vq_sptr<zi_object>& sender) override {
    vq_sptr<zi_table> table = find_table(name, false);
    if (!table) return 0;
    const uint64_t from = reinterpret_cast<uint64_t>(sender.get());
    vq_sptr<zi_signal> signal;
    for (int l = 0; l < kLevels; ++l) {
      char* block = table->level(l, false);
      if (block == nullptr) break;
      for (uint64_t i = 0; i < level_slots(l); ++i) {
        slot* s = &slots_of(block)[i];
        if (!pin(s)) continue;
        if (s->sender == 0 || s->sender == from) {
          if (vq_sptr<zi_object> observer = s->observer->_lock()) {
            if (!signal) signal = vq_new<_zi_signal>(name, sender, info);
            if (signal) s->fn(s->context, observer.get(), signal);
          }
        }
        drop_slot(s, false);
      }
    }
    return 0;
  }

  // Number of slot levels made for name so far.
  int level_count(const vq_sptr<zi_string>& name) {
    vq_sptr<zi_table> table = find_table(name, false);
    int count = 0;
    while (table && count < kLevels && table->level(count, false) != nullptr) ++count;
    return count;
  }

  // Lets go of a monitored object's head: its slots and its place in the array.
  void forget(zd_head* head) {
    vq_sptr<zd_head> keep = vq_sptr<zd_head>::borrow(head);
    head_node* nodes = head->take_all();
    prune_other_side(nodes, head->of_senders());
    zd_head::release_nodes(nodes);
    uint64_t* word = head->of_senders() ? &senders_ : &observers_;
    for (;;) {
      vq_sptr<zi_array> heads = read_word<zi_array>(word);
      bool found = false;
      const uint64_t index = search(heads.get(), head->address(), &found);
      if (!found || static_cast<zd_head*>(heads->_items()[index]) != head) return;
      vq_sptr<zi_array> shrunk = zi_array::remove_at(heads.get(), index);
      if (!shrunk) return;
      if (install(word, heads.get(), shrunk)) return;
    }
  }

 private:
  // Takes a slot reference for a post when the slot is active.
  static bool pin(slot* s) {
    uint64_t word = load(&s->word);
    while (state_of(word) == kActive) {
      if (cas(&s->word, word, word + kOneReference)) return true;
    }
    return false;
  }

  // The table of name, made when asked and missing.
  vq_sptr<zi_table> find_table(const vq_sptr<zi_string>& name, bool create) {
    if (!name) return {};
    for (;;) {
      vq_sptr<zi_dict> keys = read_word<zi_dict>(&keys_);
      vq_sptr<zi_object> found = keys->_value_for_key(name);
      if (found || !create) return vq_sptr<zi_table>::adopt(static_cast<zi_table*>(found.detach()));
      vq_sptr<zi_table> table = vq_new<zi_table>(name);
      if (!table || table->level(0, true) == nullptr) return {};
      zi_string* key = name.get();
      zi_object* value = table.get();
      vq_sptr<zi_dict> entry = zi_dict::create(&key, &value, 1);
      vq_sptr<zi_dict> grown = entry ? keys->_merge(entry) : nullptr;
      if (!grown) return {};
      if (install(&keys_, keys.get(), grown)) return table;
    }
  }

  // Lists slot s under the head of object (made when missing).
  bool list_slot(uint64_t* word, bool of_senders, zi_object* object, slot* s) {
    vq_sptr<zd_head> head = find_head(word, of_senders, object);
    return head && head->push(s);
  }

  vq_sptr<zd_head> find_head(uint64_t* word, bool of_senders, zi_object* object) {
    const uint64_t address = reinterpret_cast<uint64_t>(object);
    for (;;) {
      vq_sptr<zi_array> heads = read_word<zi_array>(word);
      bool found = false;
      const uint64_t index = search(heads.get(), address, &found);
      if (found) return vq_sptr<zd_head>::adopt(static_cast<zd_head*>(heads->_element(index).detach()));
      if (object == nullptr) return {};
      vq_sptr<zd_head> head = vq_new<zd_head>(this, of_senders, address);
      if (!head) return {};
      vq_sptr<zi_array> grown = zi_array::insert(heads.get(), head.get(), index);
      if (!grown) return {};
      if (!install(word, heads.get(), grown)) continue;
      // The object's death must take the head away, or a newcomer at its address would inherit it.
      vq_sptr<zd_monitor> monitor = vq_new<zd_monitor>(head);
      if (!monitor || object->_hold(monitor.get()) == 0) {
        if (monitor) monitor.reset();  // runs forget()
        else forget(head.get());
        return {};
      }
      return head;
    }
  }

  // The head of object without making one.
  vq_sptr<zd_head> existing_head(uint64_t* word, uint64_t address) {
    vq_sptr<zi_array> heads = read_word<zi_array>(word);
    bool found = false;
    const uint64_t index = search(heads.get(), address, &found);
    if (!found) return {};
    return vq_sptr<zd_head>::adopt(static_cast<zd_head*>(heads->_element(index).detach()));
  }

  int32_t remove(zi_object* observer, const zi_string* name, zi_object* sender) {
    vq_sptr<zd_head> head = existing_head(&observers_, reinterpret_cast<uint64_t>(observer));
    if (!head) return 0;
    const uint64_t from = reinterpret_cast<uint64_t>(sender);
    head_node* taken = head->take_if([&](slot* s) {
      const uint32_t state = state_of(load(&s->word));
      if (state == kRemoved) return true;
      if (state != kActive) return false;
      if (sender != nullptr && s->sender != from) return false;
      return name == nullptr || zi_string::compare(zi_table::owner_table(s)->name().get(), name) == 0;
    });
    prune_other_side(taken, false);
    zd_head::release_nodes(taken);
    return 0;
  }

  // A slot let go of by one side stays listed on the other (its sender's or its
  // observer's head) until that side lets go too; do it now, so that a
  // long-lived sender does not collect the slots of observers long gone.
  void prune_other_side(head_node* nodes, bool from_senders) {
    for (head_node* node = nodes; node != nullptr; node = node->next) {
      slot* s = node->s;
      vq_sptr<zd_head> other;
      if (from_senders) {
        vq_sptr<zi_object> observer = s->observer != nullptr ? s->observer->_lock() : nullptr;
        if (observer) other = existing_head(&observers_, reinterpret_cast<uint64_t>(observer.get()));
      } else if (s->sender != 0) {
        other = existing_head(&senders_, s->sender);
      }
      if (!other) continue;
      head_node* stale = other->take_if([s](slot* candidate) { return candidate == s; });
      zd_head::release_nodes(stale);
    }
  }

  uint64_t keys_;       // pointer lock word: zi_dict name -> zi_table
  uint64_t observers_;  // pointer lock word: zi_array of zd_head by address
  uint64_t senders_;    // pointer lock word: zi_array of zd_head by address
};

zd_monitor::~zd_monitor() {
  if (_zi_dispatch* centre = head_->centre()) centre->forget(head_.get());
}

}  // namespace

vq_sptr<zi_dispatch> vq_dispatch_create() {
  vq_sptr<zi_dict> keys = zi_dict::create();
  vq_sptr<zi_array> observers = zi_array::create();
  vq_sptr<zi_array> senders = zi_array::create();
  if (!keys || !observers || !senders) return {};
  return vq_new<_zi_dispatch>(std::move(keys), std::move(observers), std::move(senders));
}

zi_dispatch* vq_dispatch_default() {
  static zi_dispatch* const centre = vq_dispatch_create().detach();  // lives for the process
  return centre;
}

int vq_dispatch_level_count(zi_dispatch* centre, const vq_sptr<zi_string>& name) {
  return centre != nullptr ? static_cast<_zi_dispatch*>(centre)->level_count(name) : 0;
}
