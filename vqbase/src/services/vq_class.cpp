// The class registry, instance creation by class name and deep copies.
#include "vqbase/vq_class.h"

#include "vq_module_class.h"

#include <atomic>
#include <unordered_map>

#include "vq_class_generation.h"

namespace {

// A declaration waiting to be taken into the table (16 bytes from the engine allocator).
struct pending_record {
  pending_record* next;
  zi_class* record;  // strong
};

struct name_hash {
  size_t operator()(const vq_sptr<zi_string>& name) const { return vq_string_hash(name); }
};
struct name_equal {
  bool operator()(const vq_sptr<zi_string>& a, const vq_sptr<zi_string>& b) const {
    return zi_string::compare(a.get(), b.get()) == 0;
  }
};
// unordered_map keeps its load factor at most 1.0 and grows as it fills.
using class_table = std::unordered_map<vq_sptr<zi_string>, vq_sptr<zi_class>, name_hash, name_equal>;

// Declarations are pushed onto pending without the lock; lock guards table alone. Lookups move the
// pending records across before they search.
struct registry {
  std::atomic<pending_record*> pending{nullptr};
  uint32_t lock = 0;
  class_table table;
};

// Moved after every declaration and removal (see vq_class_generation.h).
std::atomic<uint64_t> generation{0};

registry& the_registry() {
  static registry* const instance = new registry;  // never destroyed: classes outlive every object
  return *instance;
}

// Files one record under its name, or reports and skips it when name or base is missing. Runs with
// the write lock held, so an _info() override must not call zi_class::find(), which takes the same
// lock.
void take_in(registry& r, zi_class* record) {
  const vq_sptr<zi_dict> info = record->_info();
  const vq_sptr<zi_string> name = info ? info->value_as<zi_string>(zi_class::kNameKey()) : vq_sptr<zi_string>();
  if (!name) {
    vq_error("class has no name\n");
    return;
  }
  if (!info->value_as<zi_string>(zi_class::kBaseKey())) {
    vq_error("class %s has no base class\n", name->_characters());
    return;
  }
  // The same record declared again changes nothing. A different one replaces the entry even when
  // the redefinition is reported.
  auto found = r.table.find(name);
  if (found == r.table.end()) {
    r.table.emplace(name, vq_sptr<zi_class>::borrow(record));
  } else if (found->second.get() != record) {
    // A module's own declaration takes over from the record that stood in for it.
    if (!dynamic_cast<zi_module_class*>(found->second.get()))
      vq_error("redefinition of class %s\n", name->_characters());
    found->second = vq_sptr<zi_class>::borrow(record);
  }
}

// Moves every pending declaration into the table, newest first. The list is taken
// under the write lock: a lookup that finds it already taken must not read the
// table before the taking thread has put its records there.
void take_in_pending(registry& r) {
  // Keeps ordinary lookups off the write lock. Null may also mean that another thread is still
  // filing the records; the caller's own lock on the table then waits for it.
  if (r.pending.load(std::memory_order_acquire) == nullptr) return;
  __vq_sync_lock_write(&r.lock);
  pending_record* list = r.pending.exchange(nullptr, std::memory_order_acq_rel);
  while (list != nullptr) {
    pending_record* next = list->next;
    take_in(r, list->record);
    // Drops the reference declare() took; a filed record lives on through the table's own.
    vq_release(list->record);
    __vq_dealloc(list, sizeof(pending_record));
    list = next;
  }
  __vq_sync_unlock_write(&r.lock);
}

// Declared ahead because copying recurses: copy_object() goes through zi_instance::copy() and
// copied_elements() to copy_items(), which calls it for each element.
vq_sptr<zi_object> copy_object(const vq_sptr<zi_object>& object);

// Copies of every element of items; changed tells whether any copy is a new object.
bool copy_items(zi_object* const* items, uint64_t count, vq_sptr<zi_object>* copies) {
  bool changed = false;
  for (uint64_t i = 0; i < count; ++i) {
    copies[i] = copy_object(vq_sptr<zi_object>::borrow(items[i]));
    // Compared by identity, so an element that copies to itself does not count as a change.
    changed |= copies[i].get() != items[i];
  }
  return changed;
}

// The array's elements copied, or null when no element changed.
vq_sptr<zi_array> copied_elements(const vq_sptr<zi_array>& array) {
  if (!array || array->_count() == 0) return {};
  const uint64_t count = array->_count();
  auto* copies = new vq_sptr<zi_object>[count];
  vq_sptr<zi_array> result;
  if (copy_items(array->_items(), count, copies)) {
    // The cast below reads the smart pointers as plain ones, which holds only while each is
    // exactly one pointer in size.
    static_assert(sizeof(vq_sptr<zi_object>) == sizeof(zi_object*));
    result = zi_array::create(reinterpret_cast<zi_object* const*>(copies), count);
  }
  delete[] copies;
  return result;
}

// Instances are rebuilt through their class; containers are rebuilt only when something inside
// them changed; anything else is shared. An array of two numbers comes back as itself, while a
// number and an instance give a new array holding the same number and a new instance.
vq_sptr<zi_object> copy_object(const vq_sptr<zi_object>& object) {
  if (!object) return {};
  if (vq_sptr<zi_instance> instance = vq_query<zi_instance>(object)) return instance->_copy();
  if (vq_sptr<zi_array> array = vq_query<zi_array>(object)) return zi_instance::copy(array);
  if (vq_sptr<zi_dict> dict = vq_query<zi_dict>(object)) return zi_instance::copy(dict);
  if (vq_sptr<zi_map> map = vq_query<zi_map>(object)) return zi_instance::copy(map);
  return object;
}

}  // namespace

const vq_sptr<zi_string>& zi_class::kNameKey() { VQ_KEY_STRING("name"); }
const vq_sptr<zi_string>& zi_class::kBaseKey() { VQ_KEY_STRING("base"); }
const vq_sptr<zi_string>& zi_class::kInitializerKey() { VQ_KEY_STRING("initializer"); }
const vq_sptr<zi_string>& zi_class::kDescriptionKey() { VQ_KEY_STRING("description"); }
const vq_sptr<zi_string>& zi_class::kVersionKey() { VQ_KEY_STRING("version"); }
const vq_sptr<zi_string>& zi_class::kClassNameValue() { VQ_KEY_STRING("zi_class"); }
const vq_sptr<zi_string>& zi_instance::kClassNameKey() { VQ_KEY_STRING("$class"); }
const vq_sptr<zi_string>& zi_instance::kClassNameValue() { VQ_KEY_STRING("zi_instance"); }

// May be called from several threads at once. The record is only queued here: its name and base
// are not looked at until the next lookup or removal takes the queue in. When the queue entry
// cannot be allocated, the declaration is dropped.
void zi_class::declare(zi_class* record) {
  if (record == nullptr) return;
  auto* pending = static_cast<pending_record*>(__vq_alloc(sizeof(pending_record)));
  if (pending == nullptr) return;
  vq_retain(record);
  pending->record = record;
  registry& r = the_registry();
  pending->next = r.pending.load(std::memory_order_relaxed);
  // A failed exchange reloads pending->next with the current head, so the loop needs no body.
  // Release order makes the entry's fields visible to the thread that takes the list.
  while (!r.pending.compare_exchange_weak(pending->next, pending, std::memory_order_release,
                                          std::memory_order_relaxed)) {
  }
  // Moved after the push, so whoever sees the new number can also find the record.
  generation.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t vq_class_generation() { return generation.load(std::memory_order_acquire); }

vq_sptr<zi_class> zi_class::find(const vq_sptr<zi_string>& name) {
  registry& r = the_registry();
  take_in_pending(r);
  if (!name) return {};
  __vq_sync_lock_read(&r.lock);
  auto found = r.table.find(name);
  // Copied under the lock, so the caller holds its own reference even if the class is forgotten
  // right after.
  vq_sptr<zi_class> record = found == r.table.end() ? vq_sptr<zi_class>() : found->second;
  __vq_sync_unlock_read(&r.lock);
  return record;
}

// Looks up the class named in the instance's state. A state without a name is reported, while a
// name that is not registered just gives null.
vq_sptr<zi_class> zi_class::find(const zi_instance* instance) {
  if (instance == nullptr) return {};
  const vq_sptr<zi_dict> state = instance->_state();
  const vq_sptr<zi_string> name =
      state ? state->value_as<zi_string>(zi_instance::kClassNameKey()) : vq_sptr<zi_string>();
  if (!name) {
    vq_error("instance has no class name\n");
    return {};
  }
  return find(name);
}

void zi_class::forget(const vq_sptr<zi_string>& name) {
  if (!name) return;
  registry& r = the_registry();
  take_in_pending(r);  // a pending declaration of the name must not come back later
  // Declared outside the locked stretch so that a last reference is dropped after the unlock, and
  // the record's destructor does not run under the lock.
  vq_sptr<zi_class> removed;
  __vq_sync_lock_write(&r.lock);
  auto found = r.table.find(name);
  if (found != r.table.end()) {
    removed = std::move(found->second);
    r.table.erase(found);
  }
  __vq_sync_unlock_write(&r.lock);
  // Moves even when the name was not in the table.
  generation.fetch_add(1, std::memory_order_acq_rel);
}

// Null, without a report, when the dictionary has no class name or the name is not registered. The
// record found gets the whole dictionary, class name included.
vq_sptr<zi_object> zi_class::create_instance(const vq_sptr<zi_dict>& dict) {
  if (!dict) return {};
  const vq_sptr<zi_string> name = dict->value_as<zi_string>(zi_instance::kClassNameKey());
  if (!name) return {};
  const vq_sptr<zi_class> record = find(name);
  return record ? record->_create(dict) : vq_sptr<zi_object>();
}

// A record that keeps this default has no name, so take_in() refuses it.
vq_sptr<zi_dict> zi_class::_info() const { return {}; }
vq_sptr<zi_object> zi_class::_create(const vq_sptr<zi_dict>&) const { return {}; }
vq_sptr<zi_object> zi_class::_query(vq_v2lu id) { return vq_query_as<zi_class, zi_object>(this, id); }

vq_sptr<zi_object> zi_standin::_create(const vq_sptr<zi_dict>& dict) const {
  return base_ ? base_->_create(dict) : vq_sptr<zi_object>();
}

vq_sptr<zi_object> zi_instance::copy(const vq_sptr<zi_object>& object) { return copy_object(object); }

vq_sptr<zi_array> zi_instance::copy(const vq_sptr<zi_array>& array) {
  vq_sptr<zi_array> copied = copied_elements(array);
  return copied ? copied : array;
}

// Only the values are copied; the keys are shared with the original. When no value changed, the
// same dictionary comes back, not a duplicate.
vq_sptr<zi_dict> zi_instance::copy(const vq_sptr<zi_dict>& dict) {
  if (!dict) return {};
  vq_sptr<zi_array> values = copied_elements(dict->_values());
  return values ? zi_dict::create(dict->_keys(), values) : dict;
}

vq_sptr<zi_map> zi_instance::copy(const vq_sptr<zi_map>& map) {
  if (!map) return {};
  vq_sptr<zi_array> values = copied_elements(map->_values());
  return values ? zi_map::create(map->_keys(), values) : map;
}

// Copies the state deeply first, then has the class build a new instance from it. The result is
// null when the state names no registered class.
vq_sptr<zi_object> zi_instance::_copy() { return zi_class::create_instance(copy(_state())); }
vq_sptr<zi_object> zi_instance::_query(vq_v2lu id) { return vq_query_as<zi_instance, zi_object>(this, id); }

vq_sptr<zi_dict> vq_class_info(const char* name, const char* base, const vq_sptr<zi_dict>& defaults) {
  const vq_sptr<zi_object> name_string = zi_string::create(name);
  const vq_sptr<zi_object> base_string = zi_string::create(base);
  const vq_sptr<zi_object> initializer = defaults;
  // Null defaults leave the "initializer" entry out altogether. The closing nullptr ends the
  // argument list.
  if (!defaults) return zi_dict::create("name", &name_string, "base", &base_string, nullptr);
  return zi_dict::create("name", &name_string, "base", &base_string, "initializer", &initializer, nullptr);
}
