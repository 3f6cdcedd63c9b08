// Typed values: creation and the storage classes (scalar, in-object vector,
// extended vector with its own block), the shared empty and zero values, and zi_arg.
#include "vqbase/vq_value.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include "services/vq_shared_instance.h"
#include "services/vq_value_elements.h"

namespace {

// True for the two smart-pointer element types, whose copies must retain and whose ends must
// release. The helpers below branch on it; the other element types are handled as plain bytes.
template <class T>
constexpr bool is_reference_element = std::is_same_v<T, vq_sptr<zi_object>> || std::is_same_v<T, vq_sptr<zi_string>>;

// Copies n elements into raw storage (references retained).
template <class T>
void construct_elements(T* to, const T* from, uint64_t n) {
  // The target is raw memory, so references are built with placement new; assignment would first
  // release whatever garbage bits the slot held.
  if constexpr (is_reference_element<T>) {
    for (uint64_t i = 0; i < n; ++i) ::new (to + i) T(from[i]);
  } else {
    std::memcpy(static_cast<void*>(to), from, n * sizeof(T));
  }
}

template <class T>
void destroy_elements(T* elements, uint64_t n) {
  if constexpr (is_reference_element<T>) {
    for (uint64_t i = 0; i < n; ++i) elements[i].~T();
  }
}

// The element that makes create() return the shared zero: all bits zero for
// integers and bit patterns, == 0.0 for floating kinds (so -0.0, not NaN), null references.
template <class T>
bool is_zero(const T& element) {
  if constexpr (std::is_floating_point_v<T>) return element == 0;
  else if constexpr (is_reference_element<T>) return !element;
  else return element == T{};
}

}  // namespace

// ---- storage classes ----

template <class T>
int32_t _zi_scalar<T>::_compare_value(const vq_sptr<zi_value>& other) const {
  // All storage classes hand over to one comparison, so the order depends on the elements and not
  // on how they are stored: a scalar 5 equals a vector {5, 0}, because the shorter side counts as
  // padded with zeros.
  return vq_compare_values(this, other.get());
}
template <class T>
int32_t _zi_scalar<T>::_copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const {
  return vq_copy_out(this, type, first, dst, count);
}

// Needs count <= kCapacity and readable elements; make_value sends longer input to make_xvec.
template <class T>
_zi_vector<T>::_zi_vector(const T* elements, uint64_t count) : count_(count) {
  T* area = reinterpret_cast<T*>(area_);
  if constexpr (is_reference_element<T>) {
    // Every slot gets a null reference first, including those past count, because the destructor
    // destroys all kCapacity slots and the assignments below need live targets.
    for (uint64_t i = 0; i < kCapacity; ++i) ::new (area + i) T();
    for (uint64_t i = 0; i < count; ++i) area[i] = elements[i];
  } else {
    std::memset(area_, 0, sizeof area_);
    construct_elements(area, elements, count);
  }
}
template <class T>
_zi_vector<T>::~_zi_vector() {
  destroy_elements(reinterpret_cast<T*>(area_), kCapacity);
}
template <class T>
int32_t _zi_vector<T>::_compare_value(const vq_sptr<zi_value>& other) const {
  return vq_compare_values(this, other.get());
}
template <class T>
int32_t _zi_vector<T>::_copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const {
  return vq_copy_out(this, type, first, dst, count);
}

// The block's first word holds the element count and the elements start 8 bytes in. The size
// passed to __vq_dealloc has to match what make_xvec allocated: 100 elements of 4 bytes give 408.
template <class T>
_zi_xvec<T>::~_zi_xvec() {
  uint64_t n = block_[0];
  destroy_elements(reinterpret_cast<T*>(block_ + 1), n);
  __vq_dealloc(block_, n * sizeof(T) + 8);
}
template <class T>
int32_t _zi_xvec<T>::_compare_value(const vq_sptr<zi_value>& other) const {
  return vq_compare_values(this, other.get());
}
template <class T>
int32_t _zi_xvec<T>::_copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const {
  return vq_copy_out(this, type, first, dst, count);
}

int32_t _zi_void::_compare_value(const vq_sptr<zi_value>& other) const { return vq_compare_values(this, other.get()); }
int32_t _zi_void::_copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const {
  return vq_copy_out(this, type, first, dst, count);
}

#define VQ_VALUE_STORAGE(T)       \
  template class _zi_scalar<T>; \
  template class _zi_vector<T>; \
  template class _zi_xvec<T>;
// The member functions are defined in this source file, so each element type is instantiated here
// for other sources to link against.
VQ_VALUE_ELEMENT_TYPES(VQ_VALUE_STORAGE)
#undef VQ_VALUE_STORAGE

// ---- creation ----

namespace {

std::atomic<zi_value*> g_empty_value{nullptr};

vq_sptr<zi_value> empty_value() {
  return vq_shared_instance(g_empty_value, [] { return vq_sptr<zi_value>(vq_new<_zi_void>()); });
}

// The shared single zero of type T, made once and never destroyed.
template <class T>
vq_sptr<zi_value> zero_value() {
  // There is one static per T, so a zero int32 and a zero float64 are different objects. The
  // language runs the initialiser once even when threads arrive together.
  static zi_value* const zero = vq_new<_zi_scalar<T>>(T{}).detach();
  return vq_sptr<zi_value>::borrow(zero);
}

template <class T>
vq_sptr<zi_value> make_xvec(const T* elements, uint64_t n) {
  // Keeps n * sizeof(T) + 8 from wrapping. With 8-byte elements the largest n let through is 2^61
  // - 2, which needs 2^64 - 8 bytes; one more would wrap to 0.
  if (n > (UINT64_MAX - 8) / sizeof(T)) return {};
  uint64_t bytes = n * sizeof(T) + 8;
  auto* block = static_cast<uint64_t*>(__vq_alloc(bytes));
  if (block == nullptr) return {};
  block[0] = n;
  construct_elements(reinterpret_cast<T*>(block + 1), elements, n);
  vq_sptr<zi_value> v = vq_new<_zi_xvec<T>>(block);
  // The block belongs to the value only once that exists. If vq_new gives null, the elements built
  // above are released and the block is freed here.
  if (!v) {
    destroy_elements(reinterpret_cast<T*>(block + 1), n);
    __vq_dealloc(block, bytes);
  }
  return v;
}

// Expects n >= 1, and elements non-null when n > 1; create() ensures both. Only a single zero is
// shared: {0, 0} still gets a vector of its own.
template <class T>
vq_sptr<zi_value> make_value(const T* elements, uint64_t n) {
  if (n == 1) {
    if (elements == nullptr || is_zero(elements[0])) return zero_value<T>();
    return vq_new<_zi_scalar<T>>(elements[0]);
  }
  if (n > _zi_vector<T>::kCapacity) return make_xvec(elements, n);
  return vq_new<_zi_vector<T>>(elements, n);
}

// Element type codes in the order of their archive names.
struct type_name {
  uint32_t type;
  const char* name;
};
constexpr type_name kTypeNames[] = {
    {vq_type_void, "void"},       {vq_type_int8, "int8"},       {vq_type_int16, "int16"},
    {vq_type_int32, "int32"},     {vq_type_int64, "int64"},     {vq_type_uint8, "uint8"},
    {vq_type_uint16, "uint16"},   {vq_type_uint32, "uint32"},   {vq_type_uint64, "uint64"},
    {vq_type_f8, "float8"},       {vq_type_f16, "float16"},     {vq_type_float32, "float32"},
    {vq_type_float64, "float64"}, {vq_type_objects, "objects"}, {vq_type_strings, "strings"},
};

}  // namespace

// void has a name in the table above but size 0, so it is not an element type.
bool vq_type_is_element(uint32_t type) { return vq_type_size(type) != 0; }

uint32_t vq_type_size(uint32_t type) {
  switch (type) {
    case vq_type_int8: case vq_type_uint8: case vq_type_f8: return 1;
    case vq_type_int16: case vq_type_uint16: case vq_type_f16: return 2;
    case vq_type_int32: case vq_type_uint32: case vq_type_float32: return 4;
    case vq_type_int64: case vq_type_uint64: case vq_type_float64:
    case vq_type_objects: case vq_type_strings: return 8;
    default: return 0;
  }
}

const char* vq_type_name(uint32_t type) {
  for (const type_name& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  return nullptr;
}

// Null means failure, while the empty value is a real object. For int32 with null data, count 0
// gives the empty value, count 1 the shared zero and count 2 null.
vq_sptr<zi_value> zi_value::create(vq_type type, const void* data, unsigned long count) {
  if (count == 0 || !vq_type_is_element(type)) return empty_value();
  if (data == nullptr && count > 1) return {};  // nothing to copy from
  vq_sptr<zi_value> result;
  switch (type) {
// Expands to one case per element type, which turns the runtime code into the static type
// make_value needs.
#define VQ_CASE(T)                                                          \
  case vq_type_of<T>::value:                                                \
    result = make_value(static_cast<const T*>(data), count); \
    break;
    VQ_VALUE_ELEMENT_TYPES(VQ_CASE)
#undef VQ_CASE
    default: break;
  }
  return result;
}

// A null value reads as one without elements, so dst is filled with zeros. For reference types dst
// must already hold valid or null references: converted slots are assigned, which releases the old
// one, but slots past the end are overwritten without a release. Null slots suit both.
int zi_value::copy_values(const zi_value* value, vq_type type, unsigned long first, void* dst, unsigned long count) {
  if (value == nullptr) return vq_copy_out(nullptr, type, first, dst, count);
  return value->_copy_values(type, first, dst, count);
}

// Any value sorts after null. An object that is not a value has no elements to compare, so the
// general object order decides.
int32_t zi_value::_compare(const vq_sptr<zi_object>& other) const {
  if (!other) return 1;
  if (vq_sptr<zi_value> v = vq_query<zi_value>(other)) return _compare_value(v);
  return zi_object::_compare(other);
}

vq_sptr<zi_object> zi_value::_query(vq_v2lu id) { return vq_query_as<zi_value, zi_object>(this, id); }

// ---- named values ----

namespace {

class _zi_arg final : public zi_arg {
 public:
  _zi_arg(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value) : name_(name), value_(value) {}
  vq_sptr<zi_string> _name() const override { return name_; }
  vq_sptr<zi_value> _value() const override { return value_; }

 private:
  vq_sptr<zi_string> name_;  // members go in reverse: the value is released first
  vq_sptr<zi_value> value_;
};

}  // namespace

// Name and value are stored as given, without a check, so a null one comes back as null from
// _name() or _value().
vq_sptr<zi_arg> zi_arg::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value) {
  return vq_new<_zi_arg>(name, value);
}

vq_sptr<zi_object> zi_arg::_query(vq_v2lu id) { return vq_query_as<zi_arg, zi_object>(this, id); }
