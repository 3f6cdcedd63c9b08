// Immutable arrays: owned item blocks, views into a source array's items, or
// copies of a base array's items with a few replaced.
#include "vqbase/vq_array.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "vqbase/vq_array_replace.h"

#include "services/vq_array_items.h"
#include "services/vq_shared_instance.h"

namespace {

// Array storage comes in several shapes, and one class serves them all: its flags and source
// reference tell the destructor which item references and which memory it must give up. Most
// construction and editing runs through concatenate, which gets zeroed slots from
// vq_array_with_slots and fills them with retained items. Sub-ranges, and removal at either end,
// only point into the source's items and hold the source. Replacing an item in a long array copies
// the pointers but retains just those that differ from a base. An edit that changes nothing
// returns the array it was given.
class _zi_array final : public zi_array {
 public:
  // Owned items: inline after the object (short arrays) or a block of their own.
  _zi_array(zi_object** items, uint64_t count, bool inline_items)
      : items_(items), count_(count), inline_items_(inline_items) {}
  // A view of a source's items.
  _zi_array(const vq_sptr<zi_array>& source, zi_object* const* items, uint64_t count)
      : source_(source), items_(const_cast<zi_object**>(items)), count_(count) {}
  // An owned block of count items equal to base's but for a few: base keeps the
  // shared ones alive, the block holds a reference to each item that differs.
  struct patch {};
  // The caller retains the differing items only after construction succeeds; base must have the
  // same count, as the two are compared slot by slot.
  _zi_array(patch, const vq_sptr<zi_array>& base, zi_object** items, uint64_t count)
      : source_(base), items_(items), count_(count), patched_(true) {}
  ~_zi_array() override {
    // Tested before source_, because a patched array has a source too but owns its block.
    if (patched_) {
      zi_object* const* shared = source_->_items();
      // The same comparison chose which items to retain at creation, and neither block changes in
      // between, so retains and releases match.
      for (uint64_t i = 0; i < count_; ++i)
        if (items_[i] != shared[i]) vq_release(items_[i]);
      __vq_dealloc(items_, count_ * sizeof(zi_object*));
      return;
    }
    // A view owns no item references; dropping source_ is all it does. The shared empty array has
    // null items.
    if (source_ || items_ == nullptr) return;
    for (uint64_t i = 0; i < count_; ++i) vq_release(items_[i]);
    // Inline items lie in the object's own allocation and go with it.
    if (!inline_items_) __vq_dealloc(items_, count_ * sizeof(zi_object*));
  }

  // The array whose items a patched array shares (never itself patched), or null.
  const vq_sptr<zi_array>& patch_base() const {
    static const vq_sptr<zi_array> none;
    return patched_ ? source_ : none;
  }

  vq_sptr<zi_object> _element(uint64_t index) const override {
    if (index >= count_) return {};
    return vq_sptr<zi_object>::borrow(items_[index]);
  }
  zi_object* const* _items() const override { return items_; }
  uint64_t _count() const override { return count_; }

 private:
  // Also set for a patched array, where it is the base.
  vq_sptr<zi_array> source_;  // set for a view
  zi_object** items_;
  uint64_t count_;
  bool inline_items_ = false;
  bool patched_ = false;
};

// Arrays up to this many elements take one allocation: the items follow the object.
constexpr uint64_t kInlineItems = 64;

std::atomic<zi_array*> g_empty_array{nullptr};

vq_sptr<zi_array> empty_array() {
  return vq_shared_instance(g_empty_array, [] { return vq_new<_zi_array>(nullptr, 0, false); });
}

vq_sptr<zi_array> keep(const zi_array* a) { return vq_sptr<zi_array>::borrow(const_cast<zi_array*>(a)); }

// Null counts as empty, so callers touch the array's items only once the count is known to be
// nonzero.
uint64_t count_of(const zi_array* a) { return a != nullptr ? a->_count() : 0; }

// Copies n elements into items, each retained.
void retain_into(zi_object** items, zi_object* const* from, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    items[i] = from[i];
    vq_detail::retain(from[i]);
  }
}

// A new owned array of the pieces laid end to end (each retained).
struct piece {
  // May point at a local variable of the caller, since concatenate reads it before returning.
  zi_object* const* items;
  uint64_t count;
};
vq_sptr<zi_array> concatenate(std::initializer_list<piece> pieces) {
  uint64_t n = 0;
  for (const piece& p : pieces) n += p.count;
  zi_object** items = nullptr;
  vq_sptr<zi_array> a = vq_array_with_slots(n, &items);
  if (!a) return {};
  for (const piece& p : pieces) {
    retain_into(items, p.items, p.count);
    items += p.count;
  }
  return a;
}

}  // namespace

// Returns an array whose slots the caller must fill with references it has retained, because the
// destructor releases every slot. Null means n was zero or too large, or memory ran out.
vq_sptr<zi_array> vq_array_with_slots(uint64_t n, zi_object*** slots) {
  // The bound keeps n * 8 from wrapping.
  if (n == 0 || n > (UINT64_MAX >> 4)) return {};
  uint64_t bytes = n * sizeof(zi_object*);
  if (n <= kInlineItems) {
    void* memory = __vq_alloc_object(sizeof(_zi_array) + bytes);
    if (memory == nullptr) return {};
    auto* items = reinterpret_cast<zi_object**>(static_cast<char*>(memory) + sizeof(_zi_array));
    // Recycled blocks still hold old contents, such as free-list links.
    std::fill_n(items, n, nullptr);
    *slots = items;
    // The allocation already starts with a count of 1, which adopt takes over.
    return vq_sptr<zi_array>::adopt(::new (memory) _zi_array(items, n, true));
  }
  auto* items = static_cast<zi_object**>(__vq_alloc(bytes));
  if (items == nullptr) return {};
  std::fill_n(items, n, nullptr);
  vq_sptr<zi_array> a = vq_new<_zi_array>(items, n, false);
  if (!a) {
    // No array owns the block yet. The size must match the allocation, since the allocator derives
    // the size class from it.
    __vq_dealloc(items, bytes);
    return {};
  }
  *slots = items;
  return a;
}

vq_sptr<zi_array> zi_array::create() { return empty_array(); }

vq_sptr<zi_array> zi_array::create(zi_object* const* objects, unsigned long n) {
  if (objects == nullptr || n == 0) return empty_array();
  return concatenate({{objects, n}});
}

vq_sptr<zi_array> zi_array::create(const vq_sptr<zi_object>* first, const vq_sptr<zi_object>* second,
                                   va_list rest) {
  if (first == nullptr) return {};
  zi_object* one = first->get();
  if (second == nullptr) return concatenate({{&one, 1}});
  uint64_t n = 2;
  // Counting consumes a copy, because rest is read again from its start to fill the slots.
  va_list counting;
  va_copy(counting, rest);
  while (va_arg(counting, const vq_sptr<zi_object>*) != nullptr) ++n;
  va_end(counting);
  zi_object** items = nullptr;
  vq_sptr<zi_array> a = vq_array_with_slots(n, &items);
  if (!a) return {};
  items[0] = first->get();
  items[1] = second->get();
  for (uint64_t i = 2; i < n; ++i) items[i] = va_arg(rest, const vq_sptr<zi_object>*)->get();
  for (uint64_t i = 0; i < n; ++i) vq_retain(items[i]);
  return a;
}

vq_sptr<zi_array> zi_array::create_list(const vq_sptr<zi_object>* first, ...) {
  va_list rest;
  va_start(rest, first);
  // With a null first there may be no further argument to read.
  const vq_sptr<zi_object>* second = first != nullptr ? va_arg(rest, const vq_sptr<zi_object>*) : nullptr;
  vq_sptr<zi_array> result = create(first, second, rest);
  va_end(rest);
  return result;
}

vq_sptr<zi_array> zi_array::create(const vq_sptr<zi_array>& source, unsigned long start, unsigned long count) {
  if (!source || source->_items() == nullptr || count == 0 || start >= source->_count()) return empty_array();
  // Cuts the range at the end of the source: 10 items, start 7 and count 5 give 3.
  uint64_t n = std::min<uint64_t>(source->_count() - start, count);
  return vq_new<_zi_array>(source, source->_items() + start, n);
}

vq_sptr<zi_array> vq_array_replacing(const vq_sptr<zi_array>& array, uint64_t index,
                                     const vq_sptr<zi_object>& object) {
  const uint64_t n = count_of(array.get());
  if (index >= n) return array;
  zi_object* const* items = array->_items();
  // Short arrays count every item: one block, no base to keep.
  if (n <= kInlineItems) {
    zi_object* one = object.get();
    return concatenate({{items, index}, {&one, 1}, {items + index + 1, n - index - 1}});
  }
  // Patches of a patched array share its base, so edits never chain arrays.
  const auto* own = dynamic_cast<const _zi_array*>(array.get());
  // A view or another implementation of zi_array serves as base itself.
  const vq_sptr<zi_array>& base = own && own->patch_base() ? own->patch_base() : array;
  auto* block = static_cast<zi_object**>(__vq_alloc(n * sizeof(zi_object*)));
  if (block == nullptr) return {};
  // Copied without retaining; the array passed in keeps these items alive meanwhile.
  std::memcpy(block, items, n * sizeof(zi_object*));
  block[index] = object.get();
  zi_object* const* shared = base->_items();
  uint64_t differing = 0;
  // Counted afresh against the base, so putting an original item back lowers the number.
  for (uint64_t i = 0; i < n; ++i) differing += block[i] != shared[i] ? 1 : 0;
  // Once many items differ the base mostly keeps replaced items alive: a full copy.
  if (differing > n / 4) {
    // With 100 items, 25 differing slots still make a patch and 26 lead here. The copy retains
    // every item, so the block is only scratch.
    vq_sptr<zi_array> copy = concatenate({{block, n}});
    __vq_dealloc(block, n * sizeof(zi_object*));
    return copy;
  }
  vq_sptr<zi_array> patched = vq_new<_zi_array>(_zi_array::patch{}, base, block, n);
  if (!patched) {
    __vq_dealloc(block, n * sizeof(zi_object*));
    return {};
  }
  for (uint64_t i = 0; i < n; ++i)
    if (block[i] != shared[i]) vq_retain(block[i]);
  return patched;
}

vq_sptr<zi_array> zi_array::insert(const zi_array* array, zi_object* object, unsigned long index) {
  uint64_t n = count_of(array);
  if (n == 0) return concatenate({{&object, 1}});
  // An index past the end appends.
  uint64_t at = std::min<uint64_t>(index, n);
  zi_object* const* items = array->_items();
  return concatenate({{items, at}, {&object, 1}, {items + at, n - at}});
}

vq_sptr<zi_array> zi_array::insert_array(const zi_array* a, const zi_array* b, unsigned long index) {
  uint64_t na = count_of(a), nb = count_of(b);
  if (na == 0) return keep(b);
  // The other array is shared, not copied.
  if (nb == 0) return keep(a);
  if (na + nb < na) return {};
  uint64_t at = std::min<uint64_t>(index, na);
  zi_object* const* items = a->_items();
  return concatenate({{items, at}, {b->_items(), nb}, {items + at, na - at}});
}

uint64_t zi_array::find(const zi_array* array, const zi_object* object) {
  uint64_t n = count_of(array);
  zi_object* const* items = n != 0 ? array->_items() : nullptr;
  for (uint64_t i = 0; i < n; ++i) {
    if (object == nullptr ? items[i] == nullptr
                          : object->_compare(vq_sptr<zi_object>::borrow(items[i])) == 0) {
      return i;
    }
  }
  // This value is beyond any index, so remove_at returns the array unchanged when remove finds
  // nothing.
  return ~uint64_t{0};
}

vq_sptr<zi_array> zi_array::remove_at(const zi_array* array, unsigned long index) {
  if (array == nullptr) return {};
  uint64_t n = array->_count();
  if (index >= n) return keep(array);
  vq_sptr<zi_array> self = keep(array);
  // A view avoids copying but keeps the removed item alive through its source. For a single item
  // the count is 0 and the shared empty array results.
  if (index == 0) return create(self, 1, n - 1);
  if (index == n - 1) return create(self, 0, n - 1);
  zi_object* const* items = array->_items();
  return concatenate({{items, index}, {items + index + 1, n - index - 1}});
}

vq_sptr<zi_array> zi_array::remove(const zi_array* array, const zi_object* object) {
  return remove_at(array, find(array, object));
}

int32_t zi_array::compare(const zi_array* a, const zi_array* b) {
  uint64_t n = count_of(a);
  // Arrays of different lengths are ordered by address, so the sign says nothing about their
  // contents.
  if (n != count_of(b)) return a < b ? -1 : 1;
  zi_object* const* va = n != 0 ? a->_items() : nullptr;
  zi_object* const* vb = n != 0 ? b->_items() : nullptr;
  for (uint64_t i = 0; i < n; ++i) {
    // Two null slots are equal, and a null slot sorts before an object.
    int32_t c = va[i] == nullptr ? -(vb[i] != nullptr) : va[i]->_compare(vq_sptr<zi_object>::borrow(vb[i]));
    if (c != 0) return c;
  }
  return 0;
}

int32_t zi_array::_compare(const vq_sptr<zi_object>& other) const {
  if (vq_sptr<zi_array> a = vq_query<zi_array>(other)) return compare(this, a.get());
  return zi_object::_compare(other);
}

vq_sptr<zi_object> zi_array::_query(vq_v2lu id) { return vq_query_as<zi_array, zi_object>(this, id); }
