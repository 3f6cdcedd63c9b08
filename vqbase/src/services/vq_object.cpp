// Counted objects: retain/release on the header, weak blocks, holding and
// waiting for an object's destruction.
#include "vqbase/vq_object.h"

#include <vector>

#include "vq_spin.h"

namespace {

// The header's first word: count in the low half, tag in the high half.
uint64_t* count_word(const zi_object* obj) { return reinterpret_cast<uint64_t*>(vq_header_of(obj)); }

#if defined(__SANITIZE_THREAD__)
// Header words are read at the width they are changed at (see vq_detail::header_words).
uint64_t load_count_word(const zi_object* obj) { return static_cast<uint64_t>(vq_detail::header_words(obj)); }
uint64_t load_weak_word(const zi_object* obj) { return static_cast<uint64_t>(vq_detail::header_words(obj) >> 64); }
#else
uint64_t load_count_word(const zi_object* obj) { return vq::load(count_word(obj)); }
uint64_t load_weak_word(const zi_object* obj) { return vq::load(&vq_header_of(obj)->weak); }
#endif
uint32_t count_of(uint64_t word) { return static_cast<uint32_t>(word); }
uint32_t tag_of(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
bool is_live(uint64_t word) { return (tag_of(word) & kVqTagMask) == kVqTagLive; }
uint64_t make_word(uint32_t count, uint32_t tag) { return (uint64_t{tag} << 32) | count; }
uint64_t dead_word(uint64_t word) { return make_word(count_of(word), kVqTagDead | (tag_of(word) & 0xFF)); }

// Changes count and tag, leaving the weak block as it is.
bool cas_count_word(const zi_object* obj, uint64_t expected, uint64_t desired) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer runs 16-byte compare-and-swap under a lock that 8-byte atomics
  // bypass, so there every header change goes through the 16-byte form.
  uint64_t weak = load_weak_word(obj);
  return vq::cas128(vq_header_of(obj), expected, weak, desired, weak);
#else
  return vq::cas(count_word(obj), expected, desired);
#endif
}

void mark_dead(const zi_object* obj) {
  uint64_t w = load_count_word(obj);
  while (!cas_count_word(obj, w, dead_word(w))) w = load_count_word(obj);
}

// Destroying an object releases what it holds, which may destroy those in
// turn: a deep tree (arrays nested thousands deep) would take as many nested
// destructor frames and overflow the stack. Past a modest depth, destructions
// are queued on the thread instead, and the frame at that depth runs them one
// after another.
constexpr int kNestedDestroys = 64;
thread_local int t_destroying = 0;
thread_local std::vector<zi_object*> t_queued_destroys;

void run_queued_destroys() {
  while (!t_queued_destroys.empty()) {
    zi_object* next = t_queued_destroys.back();
    t_queued_destroys.pop_back();
    delete next;
  }
}

void destroy(const zi_object* obj) {
  auto* object = const_cast<zi_object*>(obj);
  if (t_destroying >= kNestedDestroys) {
    t_queued_destroys.push_back(object);
    return;
  }
  ++t_destroying;
  delete object;
  if (t_destroying == kNestedDestroys) run_queued_destroys();
  --t_destroying;
}

// A further held object: records from __vq_alloc, newest first.
struct hold_record {
  hold_record* next;
  zi_object* object;
};
static_assert(sizeof(hold_record) == 16);

// Weak-control block: the target, a use count (1 for the target's own share,
// +1 per weak-to-strong conversion under way) and the objects the target holds.
class zc_weak final : public zi_weak {
 public:
  explicit zc_weak(zi_object* target) : target_(target) {}

  ~zc_weak() override {
    if (vq::load(&target_) != nullptr) vq::fatal_invariant();
  }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zc_weak, zi_object>(this, id); }

  vq_sptr<zi_object> _lock() override {
    uint32_t uses = vq::load(&uses_);
    for (;;) {
      if (uses == 0) return {};
      if (vq::cas(&uses_, uses, uses + 1)) break;
      vq::cpu_pause();
      uses = vq::load(&uses_);
    }
    zi_object* target = vq::load(&target_);
    vq_sptr<zi_object> result;
    if (target != nullptr && vq_retain(target) != 0) result = vq_sptr<zi_object>::adopt(target);
    drop_use();
    return result;
  }

  bool _alive() const override { return vq::load(&target_) != nullptr; }

  // The last use destroys the target: holds released newest first, then its destructor.
  void drop_use() {
    uint32_t uses = vq::load(&uses_);
    for (;;) {
      if (uses == 0) return;
      if (vq::cas(&uses_, uses, uses - 1)) break;
      vq::cpu_pause();
      uses = vq::load(&uses_);
    }
    if (uses == 1) destroy_target();
  }

  // Abandons a block that lost the race to be installed.
  void discard() {
    __atomic_store_n(&target_, nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&uses_, 0u, __ATOMIC_RELEASE);
    vq_release(this);
  }

  uint32_t hold(zi_object* other) {
    uint32_t count = vq_retain(other);
    if (count == 0) return 0;
    if (vq::load(&list_) == nullptr) {
      if (vq::load(&slot_a_) == nullptr && vq::cas(&slot_a_, static_cast<zi_object*>(nullptr), other)) return count;
      if (vq::load(&slot_b_) == nullptr && vq::cas(&slot_b_, static_cast<zi_object*>(nullptr), other)) return count;
    }
    auto* record = static_cast<hold_record*>(__vq_alloc(sizeof(hold_record)));
    if (record == nullptr) {
      vq_release(other);
      return 0;
    }
    record->object = other;
    hold_record* top = vq::load(&list_);
    for (;;) {
      record->next = top;
      if (vq::cas(&list_, top, record)) return count;
      vq::cpu_pause();
      top = vq::load(&list_);
    }
  }

 private:
  void destroy_target() {
    zi_object* target = __atomic_exchange_n(&target_, nullptr, __ATOMIC_ACQ_REL);
    if (target == nullptr) return;
    mark_dead(target);
    release_holds();
    destroy(target);
  }

  void release_holds() {
    zi_object* a = __atomic_exchange_n(&slot_a_, nullptr, __ATOMIC_ACQ_REL);
    if (a == nullptr) return;
    if (zi_object* b = __atomic_exchange_n(&slot_b_, nullptr, __ATOMIC_ACQ_REL)) {
      hold_record* record = __atomic_exchange_n(&list_, nullptr, __ATOMIC_ACQ_REL);
      while (record != nullptr) {
        hold_record* next = record->next;
        vq_release(record->object);
        __vq_dealloc(record, sizeof(hold_record));
        record = next;
      }
      vq_release(b);
    }
    vq_release(a);
  }

  zi_object* target_;
  uint32_t uses_ = 1;
  zi_object* slot_a_ = nullptr;
  zi_object* slot_b_ = nullptr;
  hold_record* list_ = nullptr;
};

// Finds or installs obj's weak block; the result is borrowed.
zc_weak* weak_block(const zi_object* obj) {
  if (!is_live(load_count_word(obj))) vq::fatal_invariant();
  if (uint64_t existing = load_weak_word(obj)) return reinterpret_cast<zc_weak*>(existing);
  zc_weak* fresh = vq_new<zc_weak>(const_cast<zi_object*>(obj)).detach();
  if (fresh == nullptr) return nullptr;
  for (;;) {
    uint64_t word = load_count_word(obj);
    uint64_t existing = load_weak_word(obj);
    if (existing != 0) {
      fresh->discard();
      return reinterpret_cast<zc_weak*>(existing);
    }
    if (vq::cas128(vq_header_of(obj), word, 0, word, reinterpret_cast<uint64_t>(fresh))) return fresh;
    vq::cpu_pause();
  }
}

// Signals a semaphore when destroyed; the pointer is borrowed.
class zc_olock final : public zi_object {
 public:
  explicit zc_olock(zi_semaphore* semaphore) : semaphore_(semaphore) {}
  ~zc_olock() override {
    if (semaphore_ != nullptr) semaphore_->_signal();
    semaphore_ = nullptr;
  }

 private:
  zi_semaphore* semaphore_;
};

}  // namespace

uint32_t vq_retain(const zi_object* obj) {
  if (obj == nullptr) return 0;
  for (;;) {
    uint64_t w = load_count_word(obj);
    if (!is_live(w)) return 0;
    uint32_t count = count_of(w);
    if (count >= kVqCountSaturated) return count;
    if (count > 0) {
      if (cas_count_word(obj, w, w + 1)) return count + 1;
    } else {
      uint64_t weak = load_weak_word(obj);
      if (weak == 0) return 0;
      if (vq::cas128(vq_header_of(obj), w, weak, w + 1, weak)) return 1;
    }
    vq::cpu_pause();
  }
}

uint32_t vq_release(const zi_object* obj) {
  if (obj == nullptr) return 0;
  for (;;) {
    uint64_t w = load_count_word(obj);
    if (!is_live(w)) vq::fatal_invariant();
    uint32_t count = count_of(w);
    if (count >= kVqCountSaturated) return count;
    if (count == 0) vq::fatal_invariant();
    if (count >= 2) {
      if (cas_count_word(obj, w, w - 1)) return count;
    } else if (uint64_t weak = load_weak_word(obj); weak == 0) {
      // Dead before the destructor runs, so retains and waits see it dying.
      if (vq::cas128(vq_header_of(obj), w, 0, dead_word(w), 0)) {
        destroy(obj);
        return 1;
      }
    } else if (vq::cas128(vq_header_of(obj), w, weak, w - 1, 0)) {
      // Detaching the weak block in the same step makes a racing _lock fail cleanly;
      // whoever drops the block's last use destroys the object.
      auto* block = reinterpret_cast<zc_weak*>(weak);
      block->drop_use();
      vq_release(block);
      return 1;
    }
    vq::cpu_pause();
  }
}

zi_object::~zi_object() = default;

int32_t zi_object::_compare(const vq_sptr<zi_object>& other) const {
  auto self = reinterpret_cast<uintptr_t>(this);
  auto that = reinterpret_cast<uintptr_t>(other.get());
  return self == that ? 0 : self < that ? -1 : 1;
}

uint32_t zi_object::_hold(zi_object* other) {
  if (other == nullptr) return 0;
  zc_weak* block = weak_block(this);
  return block == nullptr ? 0 : block->hold(other);
}

uint32_t zi_object::_release() { return vq_release(this); }
uint32_t zi_object::_retain() { return vq_retain(this); }

vq_sptr<zi_object> zi_object::_query(vq_v2lu id) {
  return id == kId ? vq_sptr<zi_object>::borrow(this) : nullptr;
}

vq_sptr<zi_weak> zi_object::_weak() { return vq_sptr<zi_weak>::borrow(weak_block(this)); }

void __vq_wait_object(zi_object* obj) {
  if (obj == nullptr) return;
  vq_sptr<zi_semaphore> semaphore = vq_semaphore_create(0);
  if (!semaphore) vq::fatal_invariant();
  vq_sptr<zc_olock> olock = vq_new<zc_olock>(semaphore.get());
  if (!olock) vq::fatal_invariant();
  obj->_hold(olock.get());
  olock.reset();
  vq_release(obj);
  // Deep inside a destruction, obj's may have been queued behind this frame.
  run_queued_destroys();
  semaphore->_wait();
}
