// Typed values: immutable runs of elements of one element type (numbers, object
// references or string references), their conversion into caller buffers and
// their order; the named value zi_arg.
#pragma once
#include <cstdint>

#include "vqbase/vq_string.h"

// Element type codes: byte size plus 0x10 unsigned, 0x20 floating kinds,
// 0x100 object references, 0x200 string references. No other code is a type.
enum vq_type : uint32_t {
  vq_type_void = 0x0,  // the empty value
  vq_type_int8 = 0x1,
  vq_type_int16 = 0x2,
  vq_type_int32 = 0x4,
  vq_type_int64 = 0x8,
  vq_type_uint8 = 0x11,
  vq_type_uint16 = 0x12,
  vq_type_uint32 = 0x14,
  vq_type_uint64 = 0x18,
  vq_type_f8 = 0x21,       // 8-bit pattern; converts and compares as a signed 8-bit integer
  vq_type_f16 = 0x22,      // IEEE half pattern; converts and compares as a signed 16-bit integer
  vq_type_float32 = 0x24,
  vq_type_float64 = 0x28,
  vq_type_objects = 0x108,  // vq_sptr<zi_object>
  vq_type_strings = 0x208,  // vq_sptr<zi_string>
};

// Bit-pattern element types, distinct from the integers of the same size.
enum class vq_f8 : uint8_t {};
enum class vq_f16 : uint16_t {};

// True for the fourteen element types (not for 0 or any other code).
VQ_EXPORT bool vq_type_is_element(uint32_t type);
// Bytes per element: 1, 2, 4 or 8; 0 for a code that is no element type.
VQ_EXPORT uint32_t vq_type_size(uint32_t type);
// Archive name of a type code ("int32", "float64", "objects", "void"...); null for no type.
VQ_EXPORT const char* vq_type_name(uint32_t type);

class VQ_EXPORT zi_value : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x4de9d3b5c8fe6e94ull, 0x3dc974fa033c0faeull};

  // count elements of type copied from data (references retained). A code that is
  // no element type or count 0 -> the shared empty value; one zero element -> the
  // shared zero of that type (-0.0 counts as zero, NaN does not); null data counts as
  // zero for one element and gives null for more. Null on no memory.
  static vq_sptr<zi_value> create(vq_type type, const void* data, unsigned long count);
  // Fills dst with count elements of type converted from value's elements
  // [first, first + count); positions past the value's end are zero (null references).
  // A null value zero-fills; a null dst, count 0 or no element type writes nothing. Returns 0.
  // Reference targets: elements copied from references are assigned (old reference
  // released); every other written position is set to null without releasing.
  // Floating values out of an integer target's range saturate; NaN gives 0.
  static int copy_values(const zi_value* value, vq_type type, unsigned long first, void* dst, unsigned long count);

  // -1, 0 or 1. Null other 1; empty values first; numbers before references;
  // elements compare exactly across types (NaN below every number, NaNs equal);
  // a shorter value counts as padded with zeros, so trailing zeros do not matter.
  virtual int32_t _compare_value(const vq_sptr<zi_value>& other) const = 0;
  virtual uint64_t _count() const = 0;
  virtual vq_type _type() const = 0;
  // copy_values() for this (non-null) value.
  virtual int32_t _copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const = 0;
  // The first element, read as a plain array of the element type; null for the empty value.
  virtual const void* _elements() const = 0;

  // Null other 1; another value by _compare_value; any other object by address.
  int32_t _compare(const vq_sptr<zi_object>& other) const override;
  vq_sptr<zi_object> _query(vq_v2lu id) override;

  // Convenience: element index converted to T (a numeric element type); 0 past the end.
  template <class T>
  T element_as(unsigned long index) const;
};

// A named value; either part may be null.
class VQ_EXPORT zi_arg : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x4d0b3aaf5a2f34fcull, 0xb53f0e945d9c563eull};

  static vq_sptr<zi_arg> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value);
  // Both retained (null where null was given).
  virtual vq_sptr<zi_string> _name() const = 0;
  virtual vq_sptr<zi_value> _value() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// Element type code of a C++ element type.
template <class T>
struct vq_type_of;
template <> struct vq_type_of<signed char> { static constexpr vq_type value = vq_type_int8; };
template <> struct vq_type_of<short> { static constexpr vq_type value = vq_type_int16; };
template <> struct vq_type_of<int> { static constexpr vq_type value = vq_type_int32; };
template <> struct vq_type_of<long long> { static constexpr vq_type value = vq_type_int64; };
template <> struct vq_type_of<unsigned char> { static constexpr vq_type value = vq_type_uint8; };
template <> struct vq_type_of<unsigned short> { static constexpr vq_type value = vq_type_uint16; };
template <> struct vq_type_of<unsigned int> { static constexpr vq_type value = vq_type_uint32; };
template <> struct vq_type_of<unsigned long long> { static constexpr vq_type value = vq_type_uint64; };
template <> struct vq_type_of<vq_f8> { static constexpr vq_type value = vq_type_f8; };
template <> struct vq_type_of<vq_f16> { static constexpr vq_type value = vq_type_f16; };
template <> struct vq_type_of<float> { static constexpr vq_type value = vq_type_float32; };
template <> struct vq_type_of<double> { static constexpr vq_type value = vq_type_float64; };
template <> struct vq_type_of<vq_sptr<zi_string>> { static constexpr vq_type value = vq_type_strings; };
template <> struct vq_type_of<vq_sptr<zi_object>> { static constexpr vq_type value = vq_type_objects; };
// int64_t and uint64_t are long on this platform: same codes as long long.
template <> struct vq_type_of<long> { static constexpr vq_type value = vq_type_int64; };
template <> struct vq_type_of<unsigned long> { static constexpr vq_type value = vq_type_uint64; };

template <class T>
T zi_value::element_as(unsigned long index) const {
  T out{};
  _copy_values(vq_type_of<T>::value, index, &out, 1);
  return out;
}

// Storage classes chosen by zi_value::create; nothing else constructs them.
// One element inside the object.
template <class T>
class _zi_scalar final : public zi_value {
 public:
  explicit _zi_scalar(const T& element) : element_(element) {}
  int32_t _compare_value(const vq_sptr<zi_value>& other) const override;
  uint64_t _count() const override { return 1; }
  vq_type _type() const override { return vq_type_of<T>::value; }
  int32_t _copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const override;
  const void* _elements() const override { return &element_; }

 private:
  T element_;
};

// 2 to 32 / sizeof(T) elements inside the object.
template <class T>
class _zi_vector final : public zi_value {
 public:
  static constexpr uint64_t kCapacity = 32 / sizeof(T);
  _zi_vector(const T* elements, uint64_t count);
  ~_zi_vector() override;
  int32_t _compare_value(const vq_sptr<zi_value>& other) const override;
  uint64_t _count() const override { return count_; }
  vq_type _type() const override { return vq_type_of<T>::value; }
  int32_t _copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const override;
  const void* _elements() const override { return area_; }

 private:
  uint64_t count_;
  alignas(8) unsigned char area_[32];
};

// More elements, in a block of count (u64) followed by the elements.
template <class T>
class _zi_xvec final : public zi_value {
 public:
  explicit _zi_xvec(uint64_t* block) : block_(block) {}  // adopts a filled block
  ~_zi_xvec() override;
  int32_t _compare_value(const vq_sptr<zi_value>& other) const override;
  uint64_t _count() const override { return block_[0]; }
  vq_type _type() const override { return vq_type_of<T>::value; }
  int32_t _copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const override;
  const void* _elements() const override { return block_ + 1; }

 private:
  uint64_t* block_;
};

// The empty value: no elements, type 0.
class VQ_EXPORT _zi_void final : public zi_value {
 public:
  int32_t _compare_value(const vq_sptr<zi_value>& other) const override;
  uint64_t _count() const override { return 0; }
  vq_type _type() const override { return vq_type_void; }
  int32_t _copy_values(vq_type type, unsigned long first, void* dst, unsigned long count) const override;
  const void* _elements() const override { return nullptr; }
};

// The fourteen element types, for instantiating the storage classes.
#define VQ_VALUE_ELEMENT_TYPES(X)                                                                    \
  X(signed char) X(short) X(int) X(long long) X(unsigned char) X(unsigned short) X(unsigned int)     \
  X(unsigned long long) X(vq_f8) X(vq_f16) X(float) X(double) X(vq_sptr<zi_string>) X(vq_sptr<zi_object>)

// Instantiated once, in the engine library.
#define VQ_VALUE_EXTERN_STORAGE(T)             \
  extern template class VQ_EXPORT _zi_scalar<T>; \
  extern template class VQ_EXPORT _zi_vector<T>; \
  extern template class VQ_EXPORT _zi_xvec<T>;
VQ_VALUE_ELEMENT_TYPES(VQ_VALUE_EXTERN_STORAGE)
#undef VQ_VALUE_EXTERN_STORAGE
