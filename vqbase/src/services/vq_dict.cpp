// Immutable dictionaries (string keys) and maps (object keys by address).
//
// Both keep a sorted, duplicate-free keys array and a parallel values array.
// Creators collect (key, value, sequence) entries, sort them by key and, among
// equal keys, keep the one given last.
#include "vqbase/vq_dict.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <typeinfo>

#include "services/vq_array_items.h"
#include "services/vq_dict_edit.h"
#include "services/vq_shared_instance.h"

namespace {

// Keys are ordered through an order handle taken once per key: for dictionaries
// the key's characters (zi_string::compare of two non-null texts), for maps the
// key's address. Keys without characters never enter a dictionary.
struct dict_keys {
  // The key must really be a zi_string: the cast is unchecked. The pointer returned belongs to the
  // string, so it holds good while the key is alive.
  static const void* order_of(const zi_object* key) { return static_cast<const zi_string*>(key)->_characters(); }
  // Equal pointers answer at once, which also covers two nulls. strcmp promises a sign and no
  // particular size, so the result is folded to -1, 0 or 1: for "a" against "c", r is negative and
  // (0) - (1) gives -1.
  static int32_t compare_order(const void* a, const void* b) {
    if (a == b) return 0;
    int r = std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
    return (r > 0) - (r < 0);
  }
  static int32_t compare(const zi_object* a, const zi_object* b) { return compare_order(order_of(a), order_of(b)); }
};
// Identity decides here, not content: two separate string objects with the same text are two
// different map keys.
struct map_keys {
  static const void* order_of(const zi_object* key) { return key; }
  static int32_t compare_order(const void* a, const void* b) { return a == b ? 0 : a < b ? -1 : 1; }
  static int32_t compare(const zi_object* a, const zi_object* b) { return compare_order(a, b); }
};

// One collected pair. The value is borrowed, so it has to outlive the builder's use of it;
// array_of takes the lasting reference. The key is borrowed too unless the builder owns its keys.
struct entry {
  zi_object* key;
  zi_object* value;
  uint64_t sequence;
  // Kept beside the key so that sorting compares handles directly and does not ask the key for
  // them at every comparison.
  const void* order;  // Keys::order_of(key)
};

// Growable list of entries: a few inline, then blocks doubling in size. When
// owns_keys is set each entry holds a reference to its key (keys made or queried
// while collecting).
template <class Keys>
class entry_builder {
 public:
  explicit entry_builder(bool owns_keys) : owns_keys_(owns_keys) {}
  // The first count_ entries are the ones whose key references are still held; sort_and_thin
  // releases those it drops and lowers count_ to match.
  ~entry_builder() {
    if (owns_keys_) {
      for (uint64_t i = 0; i < count_; ++i) vq_release(entries_[i].key);
    }
    // The inline entries are part of the builder itself, so a block is given back only after
    // grow() has moved to one, with the same byte size it was allocated with.
    if (entries_ != inline_) __vq_dealloc(entries_, capacity_ * sizeof(entry));
  }
  // A copy would release owned keys a second time, and its entries_ could point into the other
  // builder's inline_.
  entry_builder(const entry_builder&) = delete;
  entry_builder& operator=(const entry_builder&) = delete;

  // Takes a key (a reference when the builder owns keys); null keys are skipped.
  // A pair that does not fit is dropped and collection goes on.
  void add(zi_object* key, zi_object* value) {
    if (key == nullptr) return;
    // A failed grow() leaves the entries gathered so far intact. The reference handed over with
    // the key is dropped here because no entry will hold it. count_ stays as it was, which is how
    // merge_entries notices the loss.
    if (count_ == capacity_ && !grow()) {
      if (owns_keys_) vq_release(key);
      return;
    }
    entries_[count_] = {key, value, sequence_++, Keys::order_of(key)};
    ++count_;
  }

  // Sorts by key, the latest entry first among equal keys, and drops the others.
  void sort_and_thin() {
    if (count_ < 2) return;
    // std::sort does not keep equal elements in order, so the sequence number settles ties. Keys
    // b, a, b with sequences 0, 1, 2 come out as a1, b2, b0.
    std::sort(entries_, entries_ + count_, [](const entry& a, const entry& b) {
      int32_t c = Keys::compare_order(a.order, b.order);
      return c != 0 ? c < 0 : a.sequence > b.sequence;
    });
    // Compacts in place: entries_[kept - 1] is the last key kept, and the first entry of a run of
    // equal keys is its latest. From a1, b2, b0 the entries a1 and b2 stay, and b0 gives up its
    // key if owned. Moving an entry down moves its reference with it, so no retain is needed.
    uint64_t kept = 1;
    for (uint64_t i = 1; i < count_; ++i) {
      if (Keys::compare_order(entries_[i].order, entries_[kept - 1].order) == 0) {
        if (owns_keys_) vq_release(entries_[i].key);
      } else {
        entries_[kept++] = entries_[i];
      }
    }
    count_ = kept;
  }

  uint64_t count() const { return count_; }
  const entry* entries() const { return entries_; }

 private:
  // Doubles the room, 16 to 32 and so on. The new block is obtained before the old one is touched,
  // so on failure the builder stays usable as it was. Entries are copied bitwise in effect, so key
  // references simply change place.
  bool grow() {
    uint64_t capacity = capacity_ * 2;
    auto* block = static_cast<entry*>(__vq_alloc(capacity * sizeof(entry)));
    if (block == nullptr) return false;
    std::copy(entries_, entries_ + count_, block);
    if (entries_ != inline_) __vq_dealloc(entries_, capacity_ * sizeof(entry));
    entries_ = block;
    capacity_ = capacity;
    return true;
  }

  static constexpr uint64_t kInline = 16;
  bool owns_keys_;
  entry inline_[kInline];
  // Points at inline_ or at an allocated block; comparing it with inline_ tells which, and so
  // whether there is something to free.
  entry* entries_ = inline_;
  uint64_t capacity_ = kInline;
  uint64_t count_ = 0;
  uint64_t sequence_ = 0;
};

// An owned array of n objects taken one by one through pick(i), each retained.
template <class Pick>
vq_sptr<zi_array> array_of(uint64_t n, Pick pick) {
  // vq_array_with_slots hands out the new array's slots through items, to be filled directly. What
  // pick returns is borrowed, so the array takes its own reference to each object.
  zi_object** items = nullptr;
  vq_sptr<zi_array> a = vq_array_with_slots(n, &items);
  if (!a) return {};
  for (uint64_t i = 0; i < n; ++i) {
    items[i] = pick(i);
    vq_detail::retain(items[i]);
  }
  return a;
}

// Entries shared by dictionaries and maps: sorted keys, parallel values.
class keyed_entries {
 public:
  keyed_entries() = default;
  keyed_entries(vq_sptr<zi_array> keys, vq_sptr<zi_array> values, uint64_t count)
      : keys_(std::move(keys)), values_(std::move(values)), count_(count) {}

  uint64_t count() const { return count_; }
  // Null when there are no entries, since the default-made object has no arrays. Callers check the
  // count before indexing.
  zi_object* const* key_items() const { return keys_ ? keys_->_items() : nullptr; }
  zi_object* const* value_items() const { return values_ ? values_->_items() : nullptr; }
  const vq_sptr<zi_array>& keys() const { return keys_; }
  const vq_sptr<zi_array>& values() const { return values_; }

  // Index of key; the first and last keys are tried before bisecting. ~0 when absent.
  template <class Keys>
  uint64_t index_of(const zi_object* key) const {
    // The largest 64-bit value, so callers can test for absence with a plain "index >= count".
    constexpr uint64_t kAbsent = ~uint64_t{0};
    if (count_ == 0 || key == nullptr) return kAbsent;
    const void* order = Keys::order_of(key);
    // A string without characters is never stored as a dictionary key, and stopping here keeps
    // null out of strcmp.
    if (order == nullptr) return kAbsent;
    zi_object* const* k = key_items();
    auto compare = [order, k](uint64_t i) { return Keys::compare_order(order, Keys::order_of(k[i])); };
    int32_t c = compare(0);
    // Below the first key means below the whole sorted list, so the search can end here.
    if (c <= 0) return c == 0 ? 0 : kAbsent;
    // With a single entry, the last key is the first one, which has just been compared.
    if (count_ == 1) return kAbsent;
    c = compare(count_ - 1);
    if (c >= 0) return c == 0 ? count_ - 1 : kAbsent;
    // Both ends are ruled out, so the key can only lie strictly between lo and hi, and the loop
    // keeps that true. In a, c, e, g, i a search for g goes mid 2 (e), lo = 2, then mid 3 and
    // returns 3. A search for d goes mid 2, hi = 2, then mid 1, lo = 1, and ends absent as nothing
    // lies between.
    uint64_t lo = 0, hi = count_ - 1;
    while (hi > lo + 1) {
      uint64_t mid = lo + (hi - lo) / 2;
      c = compare(mid);
      if (c == 0) return mid;
      if (c < 0) hi = mid; else lo = mid;
    }
    return kAbsent;
  }

  template <class Keys>
  vq_sptr<zi_object> value_for(const zi_object* key) const {
    uint64_t i = index_of<Keys>(key);
    // Covers the absent index as well, which is larger than any count.
    if (i >= count_) return {};
    return vq_sptr<zi_object>::borrow(value_items()[i]);
  }

 private:
  vq_sptr<zi_array> keys_;
  vq_sptr<zi_array> values_;
  // Equals the length of both arrays; key i belongs with value i.
  uint64_t count_ = 0;
};

// Entries from a sorted, thinned builder; empty entries when it holds none.
template <class Keys>
bool entries_from(const entry_builder<Keys>& b, keyed_entries* out) {
  // The builder must have its entries sorted and unique by now, as they are copied in order and
  // index_of bisects them.
  uint64_t n = b.count();
  if (n == 0) {
    *out = keyed_entries();
    return true;
  }
  const entry* e = b.entries();
  // The arrays retain what they take, so the builder can release its own key references afterwards
  // without affecting the result.
  vq_sptr<zi_array> keys = array_of(n, [e](uint64_t i) { return e[i].key; });
  vq_sptr<zi_array> values = array_of(n, [e](uint64_t i) { return e[i].value; });
  if (!keys || !values) return false;
  *out = keyed_entries(std::move(keys), std::move(values), n);
  return true;
}

// What merging b over a gives, following the identity rules shared by
// dictionaries and maps: 'b' or 'a' when the result equals that input, else
// new entries in *out (sharing a's keys when the key set is a's).
enum class merged { a, b, fresh, failed };

template <class Keys>
merged merge_entries(const keyed_entries& a, const keyed_entries& b, keyed_entries* out) {
  uint64_t na = a.count(), nb = b.count();
  zi_object* const* ka = a.key_items();
  zi_object* const* kb = b.key_items();
  zi_object* const* va = a.value_items();
  zi_object* const* vb = b.value_items();
  // Both key lists are sorted and unique: one linear pass, b winning on equal keys.
  entry_builder<Keys> kept(false);
  // Compares value pointers, not contents: an equal but distinct object counts as a change.
  bool values_are_as = true;
  uint64_t added = 0;
  uint64_t i = 0, j = 0;
  while (i < na || j < nb) {
    // A list that has run out loses its turn: c is 1 once a is used up and -1 once b is, so
    // neither ka nor kb is read past its end.
    int32_t c = i == na ? 1 : j == nb ? -1 : Keys::compare(ka[i], kb[j]);
    // Counts the pairs that should be in the builder, whether or not add() found room for them.
    ++added;
    if (c < 0) {
      kept.add(ka[i], va[i]);
      ++i;
    } else {
      if (c == 0) {
        values_are_as = values_are_as && va[i] == vb[j];
        ++i;
      } else {
        values_are_as = false;  // a key of b that a lacks
      }
      kept.add(kb[j], vb[j]);
      ++j;
    }
  }
  if (kept.count() != added) return merged::failed;  // the builder ran out of memory
  // Every key of b is in the result with b's value, so a count equal to nb means that a brought no
  // key of its own. {x:1} merged with {x:2, y:3} gives 2 entries, and b itself is the answer. This
  // test comes first, so b is also returned when both inputs are equal.
  if (kept.count() == nb) return merged::b;
  // Every key of a is in the result too, so na entries mean exactly a's keys. {x:1, y:3} merged
  // with {x:2} keeps a's keys array and needs new values 2, 3.
  if (kept.count() == na) {
    if (values_are_as) return merged::a;
    const entry* e = kept.entries();
    vq_sptr<zi_array> values = array_of(na, [e](uint64_t k) { return e[k].value; });
    if (!values) return merged::failed;
    *out = keyed_entries(a.keys(), std::move(values), na);
    return merged::fresh;
  }
  // Two sorted, unique lists merged in step stay sorted and unique, so sort_and_thin is not
  // needed.
  return entries_from(kept, out) ? merged::fresh : merged::failed;
}

// Order of two entry sets of the same count: keys by compare_keys, then values.
int32_t compare_values(zi_object* const* va, zi_object* const* vb, uint64_t n) {
  if (va == vb) return 0;
  for (uint64_t i = 0; i < n; ++i) {
    // A null value sorts before a non-null one, and two nulls are equal: -(true) is -1 and
    // -(false) is 0. Otherwise the value in va decides through its own _compare.
    int32_t c = va[i] == nullptr ? -(vb[i] != nullptr) : va[i]->_compare(vq_sptr<zi_object>::borrow(vb[i]));
    if (c != 0) return c;
  }
  return 0;
}

// Gives two different objects opposite answers when they are swapped, as an ordering needs, but
// says nothing about their contents.
int32_t address_order(const void* a, const void* b) { return a == b ? 0 : a < b ? -1 : 1; }

// ---- dictionaries ----

class _zi_dict final : public zi_dict {
 public:
  explicit _zi_dict(keyed_entries entries) : entries_(std::move(entries)) {}

  static vq_sptr<zi_dict> make(const entry_builder<dict_keys>& b);
  static vq_sptr<zi_dict> empty();

  vq_sptr<zi_dict> _merge(const vq_sptr<zi_dict>& other) const override;
  vq_sptr<zi_object> _value_for_key(const vq_sptr<zi_string>& key) const override {
    return entries_.value_for<dict_keys>(key.get());
  }
  vq_sptr<zi_dict> _without_key(const vq_sptr<zi_string>& key) const override;
  uint64_t _count() const override { return entries_.count(); }
  vq_sptr<zi_array> _keys() const override { return entries_.keys(); }
  vq_sptr<zi_array> _values() const override { return entries_.values(); }

  const keyed_entries& entries() const { return entries_; }

 private:
  // Not changed after construction. This is what lets results share a keys array or be the very
  // same dictionary as an input.
  keyed_entries entries_;
};

std::atomic<zi_dict*> g_empty_dict{nullptr};

vq_sptr<zi_dict> _zi_dict::empty() {
  return vq_shared_instance(g_empty_dict, [] { return vq_sptr<zi_dict>(vq_new<_zi_dict>(keyed_entries())); });
}

// Expects a builder that has been through sort_and_thin. Without entries the result is the shared
// empty dictionary; an empty pointer means an array could not be made.
vq_sptr<zi_dict> _zi_dict::make(const entry_builder<dict_keys>& b) {
  if (b.count() == 0) return empty();
  keyed_entries e;
  if (!entries_from(b, &e)) return {};
  return vq_new<_zi_dict>(std::move(e));
}

// The cast is unchecked, so the dictionary must be a _zi_dict. vq_dict_borrow_entries and
// vq_dict_prefetch_entries test the type before they get here.
const keyed_entries& entries_of(const zi_dict* d) { return static_cast<const _zi_dict*>(d)->entries(); }

// Lets const code hand back the same dictionary when nothing would change. The const_cast is there
// for the pointer type; nothing is written through it.
vq_sptr<zi_dict> keep(const zi_dict* d) { return vq_sptr<zi_dict>::borrow(const_cast<zi_dict*>(d)); }

// Pairs of other win over those held here. An empty side is settled without a merge, and an empty
// pointer is returned when memory runs out.
vq_sptr<zi_dict> _zi_dict::_merge(const vq_sptr<zi_dict>& other) const {
  if (!other || other->_count() == 0) return keep(this);
  if (_count() == 0) return other;
  keyed_entries out;
  switch (merge_entries<dict_keys>(entries_, entries_of(other.get()), &out)) {
    case merged::a: return keep(this);
    case merged::b: return other;
    case merged::fresh: return vq_new<_zi_dict>(std::move(out));
    case merged::failed: break;
  }
  return {};
}

// Decided by the key's presence, so a key stored with a null value goes too;
// removing the last entry gives the empty dictionary.
vq_sptr<zi_dict> _zi_dict::_without_key(const vq_sptr<zi_string>& key) const {
  uint64_t gone = entries_.index_of<dict_keys>(key.get());
  uint64_t n = entries_.count();
  if (gone >= n) return keep(this);
  if (n == 1) return empty();
  zi_object* const* k = entries_.key_items();
  zi_object* const* v = entries_.value_items();
  // Maps an index in the shorter result to one in the old arrays. With 4 entries and gone = 1, the
  // indexes 0, 1, 2 read 0, 2, 3, so the order holds and no sorting is needed.
  auto skip = [gone](uint64_t i) { return i < gone ? i : i + 1; };
  vq_sptr<zi_array> keys = array_of(n - 1, [&](uint64_t i) { return k[skip(i)]; });
  vq_sptr<zi_array> values = array_of(n - 1, [&](uint64_t i) { return v[skip(i)]; });
  if (!keys || !values) return {};
  return vq_new<_zi_dict>(keyed_entries(std::move(keys), std::move(values), n - 1));
}

// Adds a dictionary key unless it is null or has no characters.
void add_dict_key(entry_builder<dict_keys>& b, zi_string* key, zi_object* value, bool owned) {
  // With owned set, a rejected key gives up its reference here, as the builder does not get to see
  // it. An accepted key passes its reference to the builder.
  if (key == nullptr || key->_characters() == nullptr) {
    if (owned) vq_release(key);
    return;
  }
  b.add(key, value);
}

// The variadic creators receive pointers to smart pointers; a null one stands for a null value,
// not for the end of the list.
zi_object* value_at(const vq_sptr<zi_object>* value) { return value != nullptr ? value->get() : nullptr; }

}  // namespace

vq_sptr<zi_dict> zi_dict::create() { return _zi_dict::empty(); }

// Changes the value of a key that is already there and gives an empty pointer when it is not; it
// does not insert. The same value pointer returns the same dictionary. Otherwise the new one
// shares the keys array, which lets zi_dict::compare skip the keys.
vq_sptr<zi_dict> vq_dict_replacing(const zi_dict* dict, const zi_string* key, zi_object* value) {
  if (dict == nullptr || key == nullptr || key->_characters() == nullptr) return {};
  const keyed_entries& e = entries_of(dict);
  const uint64_t at = e.index_of<dict_keys>(key);
  const uint64_t n = e.count();
  if (at >= n) return {};
  zi_object* const* v = e.value_items();
  if (v[at] == value) return keep(dict);
  vq_sptr<zi_array> values = array_of(n, [&](uint64_t i) { return i == at ? value : v[i]; });
  if (!values) return {};
  return vq_new<_zi_dict>(keyed_entries(e.keys(), std::move(values), n));
}

// The exact type is checked because entries_of casts blindly. The pointers handed out are borrowed
// from the dictionary's arrays and need it to stay alive; for an empty dictionary they are null
// with a count of 0. On false, out is left alone.
bool vq_dict_borrow_entries(const zi_dict* dict, vq_dict_entries* out) {
  if (dict == nullptr || typeid(*dict) != typeid(_zi_dict)) return false;
  const keyed_entries& e = entries_of(dict);
  *out = vq_dict_entries{e.key_items(), e.value_items(), e.count()};
  return true;
}

void vq_dict_prefetch_entries(const zi_dict* dict) {
  if (dict == nullptr || typeid(*dict) != typeid(_zi_dict)) return;
  const keyed_entries& e = entries_of(dict);
  // An array's items follow its object in the same block: two lines each.
  for (const zi_array* a : {e.keys().get(), e.values().get()}) {
    if (a == nullptr) continue;
    // The address is handled as an integer since the second one may lie beyond the array object
    // itself. Prefetches are hints and do not change the result.
    const auto at = reinterpret_cast<uintptr_t>(a);
    __builtin_prefetch(reinterpret_cast<const void*>(at));
    __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
  }
}

// Nothing is sorted or checked beyond the lengths: the caller must pass keys that are zi_strings
// with characters, in strcmp order and without duplicates, such as the keys of another dictionary.
// Lookups bisect them as they stand. No keys, or a different number of values, gives an empty
// pointer.
vq_sptr<zi_dict> vq_dict_over_keys(const vq_sptr<zi_array>& keys, vq_sptr<zi_array> values) {
  const uint64_t n = keys ? keys->_count() : 0;
  if (n == 0 || !values || values->_count() != n) return {};
  return vq_new<_zi_dict>(keyed_entries(keys, std::move(values), n));
}

// Arguments are key, value pairs closed by a null key pointer, which has no value after it. A key
// that points to an empty smart pointer is skipped and does not end the list. Keys are borrowed,
// since the caller's smart pointers hold them during the call.
vq_sptr<zi_dict> zi_dict::create(const vq_sptr<zi_string>* key, ...) {
  entry_builder<dict_keys> b(false);
  va_list args;
  va_start(args, key);
  for (; key != nullptr; key = va_arg(args, const vq_sptr<zi_string>*)) {
    add_dict_key(b, key->get(), value_at(va_arg(args, const vq_sptr<zi_object>*)), false);
  }
  va_end(args);
  b.sort_and_thin();
  return _zi_dict::make(b);
}

vq_sptr<zi_dict> zi_dict::create(const char* key, ...) {
  // The strings are made here and detached into the builder, so it must own them. "a", x, "b", y,
  // "a", z gives a with z and b with y.
  entry_builder<dict_keys> b(true);
  va_list args;
  va_start(args, key);
  for (; key != nullptr; key = va_arg(args, const char*)) {
    zi_object* value = value_at(va_arg(args, const vq_sptr<zi_object>*));
    add_dict_key(b, zi_string::create(key).detach(), value, true);
  }
  va_end(args);
  b.sort_and_thin();
  return _zi_dict::make(b);
}

vq_sptr<zi_dict> zi_dict::create(zi_string* const* keys, zi_object* const* values, unsigned long n) {
  // Both arrays are required even if the values would be null; a null element in values is fine
  // and is stored as a null value.
  if (keys == nullptr || values == nullptr || n == 0) return _zi_dict::empty();
  entry_builder<dict_keys> b(false);
  for (unsigned long i = 0; i < n; ++i) add_dict_key(b, keys[i], values[i], false);
  b.sort_and_thin();
  return _zi_dict::make(b);
}

vq_sptr<zi_dict> zi_dict::create(const vq_sptr<zi_array>& keys, const vq_sptr<zi_array>& values) {
  // The query's result is held by a local pointer that ends with the loop pass, so its reference
  // is moved into the builder.
  entry_builder<dict_keys> b(true);
  uint64_t n = keys ? keys->_count() : 0;
  uint64_t nv = values ? values->_count() : 0;
  for (uint64_t i = 0; i < n; ++i) {
    vq_sptr<zi_string> key = vq_query<zi_string>(keys->_items()[i]);
    // Objects that are not strings are passed over together with their value, as i counts
    // positions in keys. Keys s, 7, t with values x, y give s with x and t with null.
    if (!key) continue;
    add_dict_key(b, key.detach(), i < nv ? values->_items()[i] : nullptr, true);
  }
  b.sort_and_thin();
  return _zi_dict::make(b);
}

// Null counts as an empty dictionary, so the two compare equal. Different counts fall back to
// address order. Otherwise the keys decide before any value does: {a:9, b:1} comes before {a:1,
// c:1} because b is below c.
int32_t zi_dict::compare(const zi_dict* a, const zi_dict* b) {
  uint64_t n = a != nullptr ? a->_count() : 0;
  if (n != (b != nullptr ? b->_count() : 0)) return address_order(a, b);
  if (n == 0) return 0;
  const keyed_entries& ea = entries_of(a);
  const keyed_entries& eb = entries_of(b);
  zi_object* const* ka = ea.key_items();
  zi_object* const* kb = eb.key_items();
  // Dictionaries made by vq_dict_replacing or by a merge may share one keys array; the same
  // pointer means equal keys, so the loop is skipped.
  for (uint64_t i = 0; ka != kb && i < n; ++i) {
    if (int32_t c = dict_keys::compare(ka[i], kb[i])) return c;
  }
  return compare_values(ea.value_items(), eb.value_items(), n);
}

// Contents are compared when the other object can be queried as a dictionary; otherwise the
// general object order applies.
int32_t zi_dict::_compare(const vq_sptr<zi_object>& other) const {
  if (vq_sptr<zi_dict> d = vq_query<zi_dict>(other)) return compare(this, d.get());
  return zi_object::_compare(other);
}

vq_sptr<zi_object> zi_dict::_query(vq_v2lu id) { return vq_query_as<zi_dict, zi_object>(this, id); }

// ---- maps ----

namespace {

class _zi_map final : public zi_map {
 public:
  explicit _zi_map(keyed_entries entries) : entries_(std::move(entries)) {}

  static vq_sptr<zi_map> make(const entry_builder<map_keys>& b);
  static vq_sptr<zi_map> empty();

  vq_sptr<zi_map> _merge(const vq_sptr<zi_map>& other) const override;
  vq_sptr<zi_object> _value_for_key(const vq_sptr<zi_object>& key) const override {
    return entries_.value_for<map_keys>(key.get());
  }
  uint64_t _count() const override { return entries_.count(); }
  vq_sptr<zi_array> _keys() const override { return entries_.keys(); }
  vq_sptr<zi_array> _values() const override { return entries_.values(); }

  const keyed_entries& entries() const { return entries_; }

 private:
  keyed_entries entries_;
};

std::atomic<zi_map*> g_empty_map{nullptr};

vq_sptr<zi_map> _zi_map::empty() {
  return vq_shared_instance(g_empty_map, [] { return vq_sptr<zi_map>(vq_new<_zi_map>(keyed_entries())); });
}

// As for dictionaries, the builder must have been sorted and thinned, here by key address.
vq_sptr<zi_map> _zi_map::make(const entry_builder<map_keys>& b) {
  if (b.count() == 0) return empty();
  keyed_entries e;
  if (!entries_from(b, &e)) return {};
  return vq_new<_zi_map>(std::move(e));
}

const keyed_entries& entries_of(const zi_map* m) { return static_cast<const _zi_map*>(m)->entries(); }

// Follows the dictionary merge, with keys matched by address: equal text in two key objects stays
// two entries.
vq_sptr<zi_map> _zi_map::_merge(const vq_sptr<zi_map>& other) const {
  if (!other || other->_count() == 0) return vq_sptr<zi_map>::borrow(const_cast<_zi_map*>(this));
  if (_count() == 0) return other;
  keyed_entries out;
  switch (merge_entries<map_keys>(entries_, entries_of(other.get()), &out)) {
    case merged::a: return vq_sptr<zi_map>::borrow(const_cast<_zi_map*>(this));
    case merged::b: return other;
    case merged::fresh: return vq_new<_zi_map>(std::move(out));
    case merged::failed: break;
  }
  return {};
}

}  // namespace

vq_sptr<zi_map> zi_map::create() { return _zi_map::empty(); }

vq_sptr<zi_map> zi_map::create(const vq_sptr<zi_object>* key, const vq_sptr<zi_object>* value, ...) {
  entry_builder<map_keys> b(false);
  va_list args;
  va_start(args, value);
  while (key != nullptr) {
    // A null key object is skipped by add(), while a null key pointer ends the loop.
    b.add(key->get(), value_at(value));
    key = va_arg(args, const vq_sptr<zi_object>*);
    // The value is read only after a real key, so the closing null needs no partner in the
    // argument list.
    if (key != nullptr) value = va_arg(args, const vq_sptr<zi_object>*);
  }
  va_end(args);
  b.sort_and_thin();
  return _zi_map::make(b);
}

vq_sptr<zi_map> zi_map::create(zi_object* const* keys, zi_object* const* values, unsigned long n) {
  if (keys == nullptr || values == nullptr || n == 0) return _zi_map::empty();
  entry_builder<map_keys> b(false);
  for (unsigned long i = 0; i < n; ++i) b.add(keys[i], values[i]);
  b.sort_and_thin();
  return _zi_map::make(b);
}

vq_sptr<zi_map> zi_map::create(const vq_sptr<zi_array>& keys, const vq_sptr<zi_array>& values) {
  // Without keys this creator gives an empty pointer, where the other creators give the empty map.
  if (!keys || keys->_count() == 0 || keys->_items() == nullptr) return {};
  uint64_t n = keys->_count();
  uint64_t nv = values ? values->_count() : 0;
  vq_sptr<zi_array> fitted;
  // Makes the values as long as the keys. With 3 keys, 5 values are cut to the first 3, and 2
  // values are filled up to v0, v1, null.
  if (nv == n) {
    fitted = values;
  } else if (nv > n) {
    fitted = zi_array::create(values, 0, n);
  } else {
    zi_object* const* v = nv != 0 ? values->_items() : nullptr;
    fitted = array_of(n, [&](uint64_t i) { return i < nv ? v[i] : nullptr; });
  }
  if (!fitted) return _zi_map::empty();
  return vq_new<_zi_map>(keyed_entries(keys, std::move(fitted), n));
}

// Null and the empty map compare equal, and maps of different counts are ordered by address.
// Otherwise zi_array::compare decides, on the keys first and on the values when those are equal.
int32_t zi_map::compare(const zi_map* a, const zi_map* b) {
  uint64_t n = a != nullptr ? a->_count() : 0;
  if (n != (b != nullptr ? b->_count() : 0)) return address_order(a, b);
  if (n == 0) return 0;
  const keyed_entries& ea = entries_of(a);
  const keyed_entries& eb = entries_of(b);
  if (int32_t c = zi_array::compare(ea.keys().get(), eb.keys().get())) return c;
  return zi_array::compare(ea.values().get(), eb.values().get());
}

int32_t zi_map::_compare(const vq_sptr<zi_object>& other) const {
  if (vq_sptr<zi_map> m = vq_query<zi_map>(other)) return compare(this, m.get());
  return zi_object::_compare(other);
}

vq_sptr<zi_object> zi_map::_query(vq_v2lu id) { return vq_query_as<zi_map, zi_object>(this, id); }
