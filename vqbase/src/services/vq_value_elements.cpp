// Conversion of elements between the element types, and the element order.
//
// vq_f8 and vq_f16 are bit patterns: they convert and compare as signed 8- and
// 16-bit integers, except toward unsigned targets, which take their bits.
// Floating values convert to integers by truncation; NaN gives 0 and values out
// of the range of the intermediate integer saturate, so no conversion is undefined.
#include "services/vq_value_elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

enum class kind { sint, uint, flt, f8, f16, obj, str };

template <class T>
constexpr kind kind_of() {
  if constexpr (std::is_same_v<T, vq_f8>) return kind::f8;
  else if constexpr (std::is_same_v<T, vq_f16>) return kind::f16;
  else if constexpr (std::is_same_v<T, vq_sptr<zi_object>>) return kind::obj;
  else if constexpr (std::is_same_v<T, vq_sptr<zi_string>>) return kind::str;
  else if constexpr (std::is_floating_point_v<T>) return kind::flt;
  else if constexpr (std::is_signed_v<T>) return kind::sint;
  else return kind::uint;
}

template <class T>
constexpr bool is_reference = kind_of<T>() == kind::obj || kind_of<T>() == kind::str;

// Calls f with a null T* for the element type t; false for a code that is no element type.
template <class F>
bool visit_type(uint32_t t, F&& f) {
  switch (t) {
    case vq_type_int8: f(static_cast<signed char*>(nullptr)); return true;
    case vq_type_int16: f(static_cast<short*>(nullptr)); return true;
    case vq_type_int32: f(static_cast<int*>(nullptr)); return true;
    case vq_type_int64: f(static_cast<long long*>(nullptr)); return true;
    case vq_type_uint8: f(static_cast<unsigned char*>(nullptr)); return true;
    case vq_type_uint16: f(static_cast<unsigned short*>(nullptr)); return true;
    case vq_type_uint32: f(static_cast<unsigned int*>(nullptr)); return true;
    case vq_type_uint64: f(static_cast<unsigned long long*>(nullptr)); return true;
    case vq_type_f8: f(static_cast<vq_f8*>(nullptr)); return true;
    case vq_type_f16: f(static_cast<vq_f16*>(nullptr)); return true;
    case vq_type_float32: f(static_cast<float*>(nullptr)); return true;
    case vq_type_float64: f(static_cast<double*>(nullptr)); return true;
    case vq_type_objects: f(static_cast<vq_sptr<zi_object>*>(nullptr)); return true;
    case vq_type_strings: f(static_cast<vq_sptr<zi_string>*>(nullptr)); return true;
    default: return false;
  }
}

// An integer element seen as signed (f8/f16 sign-extended) ...
template <class S>
int64_t signed_of(S s) {
  if constexpr (kind_of<S>() == kind::f8) return static_cast<int8_t>(static_cast<uint8_t>(s));
  else if constexpr (kind_of<S>() == kind::f16) return static_cast<int16_t>(static_cast<uint16_t>(s));
  else return static_cast<int64_t>(s);
}
// ... and as unsigned (signed kinds sign-extended, f8/f16 by their bits).
template <class S>
uint64_t unsigned_of(S s) {
  if constexpr (kind_of<S>() == kind::f8) return static_cast<uint8_t>(s);
  else if constexpr (kind_of<S>() == kind::f16) return static_cast<uint16_t>(s);
  else return static_cast<uint64_t>(s);
}

// Truncations toward zero that saturate out of range and give 0 for NaN.
int32_t truncate_i32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0) return INT32_MAX;
  if (x <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}
int64_t truncate_i64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}
uint64_t truncate_u64(double x) {
  constexpr double k2p63 = 9223372036854775808.0;
  if (std::isnan(x)) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  if (x >= k2p63) return static_cast<uint64_t>(static_cast<int64_t>(x - k2p63)) | (uint64_t{1} << 63);
  return static_cast<uint64_t>(truncate_i64(x));
}

// A floating value into integer target D.
template <class D>
D integer_from_floating(double x) {
  if constexpr (std::is_same_v<D, unsigned long long>) return truncate_u64(x);
  else if constexpr (std::is_same_v<D, long long>) return truncate_i64(x);
  else if constexpr (std::is_same_v<D, unsigned int>) return static_cast<D>(truncate_i64(x));
  else if constexpr (kind_of<D>() == kind::f8) return static_cast<D>(static_cast<uint8_t>(truncate_i32(x)));
  else if constexpr (kind_of<D>() == kind::f16) return static_cast<D>(static_cast<uint16_t>(truncate_i32(x)));
  else return static_cast<D>(truncate_i32(x));
}

// One numeric element of type S into numeric type D.
template <class S, class D>
D convert_number(S s) {
  constexpr kind sk = kind_of<S>(), dk = kind_of<D>();
  if constexpr (std::is_same_v<S, D>) {
    return s;
  } else if constexpr (sk == kind::flt) {
    if constexpr (dk == kind::flt) return static_cast<D>(s);
    else return integer_from_floating<D>(static_cast<double>(s));
  } else if constexpr (dk == kind::flt) {
    if constexpr (sk == kind::uint) return static_cast<D>(s);
    else return static_cast<D>(signed_of(s));
  } else if constexpr (dk == kind::uint) {
    return static_cast<D>(unsigned_of(s));
  } else if constexpr (dk == kind::f8) {
    return static_cast<D>(static_cast<uint8_t>(unsigned_of(s)));
  } else if constexpr (dk == kind::f16) {
    return static_cast<D>(static_cast<uint16_t>(signed_of(s)));
  } else {
    return static_cast<D>(signed_of(s));
  }
}

// Sets a reference element to null without releasing what it held.
template <class D>
void clear_reference(D* d) {
  std::memset(static_cast<void*>(d), 0, sizeof(D));
}

template <class S, class D>
void convert_run(const S* src, D* dst, uint64_t n) {
  constexpr kind sk = kind_of<S>(), dk = kind_of<D>();
  for (uint64_t i = 0; i < n; ++i) {
    if constexpr (is_reference<S> && is_reference<D>) {
      if constexpr (sk == kind::obj && dk == kind::str) dst[i] = vq_query<zi_string>(src[i]);
      else dst[i] = D(src[i]);
    } else if constexpr (is_reference<D>) {
      clear_reference(dst + i);
    } else if constexpr (is_reference<S>) {
      dst[i] = D{};
    } else {
      dst[i] = convert_number<S, D>(src[i]);
    }
  }
}

// A numeric element for comparison: an exact integer or a floating value.
struct number {
  enum { sint, uint, flt } kind;
  int64_t i;
  uint64_t u;
  double f;
};

template <class T>
number number_of(T t) {
  if constexpr (kind_of<T>() == kind::flt) return {number::flt, 0, 0, static_cast<double>(t)};
  else if constexpr (kind_of<T>() == kind::uint) return {number::uint, 0, static_cast<uint64_t>(t), 0};
  else return {number::sint, signed_of(t), 0, 0};
}

int32_t sign(double x) { return (x > 0) - (x < 0); }

// Exact order of an integer against a finite or infinite double f (not NaN):
// the sign of (f - d) - (i - t), with d the integer as a capped double and t d as an integer.
int32_t compare_integer_with_floating(const number& n, double f) {
  if (n.kind == number::sint) {
    double d = std::min(static_cast<double>(n.i), 9223372036854774784.0);
    int64_t t = static_cast<int64_t>(d);
    return -sign((f - d) - static_cast<double>(n.i - t));
  }
  double d = std::min(static_cast<double>(n.u), 18446744073709549568.0);
  uint64_t t = static_cast<uint64_t>(d);
  return -sign((f - d) - static_cast<double>(static_cast<int64_t>(n.u - t)));
}

// NaN sorts below every number; two NaNs are equal.
int32_t compare_numbers(const number& a, const number& b) {
  if (a.kind == number::flt || b.kind == number::flt) {
    bool an = a.kind == number::flt && std::isnan(a.f);
    bool bn = b.kind == number::flt && std::isnan(b.f);
    if (an || bn) return bn - an;
    if (a.kind == number::flt && b.kind == number::flt) return (a.f > b.f) - (a.f < b.f);
    if (a.kind == number::flt) return -compare_integer_with_floating(b, a.f);
    return compare_integer_with_floating(a, b.f);
  }
  if (a.kind == b.kind) {
    return a.kind == number::sint ? (a.i > b.i) - (a.i < b.i) : (a.u > b.u) - (a.u < b.u);
  }
  if (a.kind == number::sint) return a.i < 0 ? -1 : (static_cast<uint64_t>(a.i) > b.u) - (static_cast<uint64_t>(a.i) < b.u);
  return b.i < 0 ? 1 : (a.u > static_cast<uint64_t>(b.i)) - (a.u < static_cast<uint64_t>(b.i));
}

number read_number(vq_type t, const void* elements, uint64_t i) {
  number n{};
  visit_type(t, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    if constexpr (!is_reference<T>) n = number_of(static_cast<const T*>(elements)[i]);
  });
  return n;
}

int32_t order(int32_t c) { return (c > 0) - (c < 0); }

// Element i of a against element i of b (same family); a null b side stands for zero.
int32_t compare_element(int family, const zi_value* a, const zi_value* b, uint64_t i) {
  const number zero{number::sint, 0, 0, 0};
  if (family == 0) return compare_numbers(read_number(a->_type(), a->_elements(), i),
                                          b ? read_number(b->_type(), b->_elements(), i) : zero);
  zi_object* x = static_cast<zi_object* const*>(a->_elements())[i];
  zi_object* y = b ? static_cast<zi_object* const*>(b->_elements())[i] : nullptr;
  if (b == nullptr) return x != nullptr;
  if (family == 2) return order(zi_string::compare(static_cast<zi_string*>(x), static_cast<zi_string*>(y)));
  if (x == nullptr) return -(y != nullptr);
  return order(x->_compare(vq_sptr<zi_object>::borrow(y)));
}

// 0 numbers, 1 object references, 2 string references.
int family_of(vq_type t) { return t == vq_type_objects ? 1 : t == vq_type_strings ? 2 : 0; }

}  // namespace

void vq_convert_elements(vq_type st, const void* src, vq_type dt, void* dst, uint64_t n) {
  visit_type(st, [&](auto* stag) {
    using S = std::remove_pointer_t<decltype(stag)>;
    visit_type(dt, [&](auto* dtag) {
      using D = std::remove_pointer_t<decltype(dtag)>;
      convert_run(static_cast<const S*>(src), static_cast<D*>(dst), n);
    });
  });
}

int32_t vq_copy_out(const zi_value* value, vq_type dt, uint64_t first, void* dst, uint64_t n) {
  uint32_t size = vq_type_size(dt);
  if (size == 0 || dst == nullptr || n == 0) return 0;
  uint64_t count = value != nullptr ? value->_count() : 0;
  uint64_t converted = first < count ? std::min(count - first, n) : 0;
  if (converted != 0) {
    const vq_type st = value->_type();
    const char* from = static_cast<const char*>(value->_elements()) + first * vq_type_size(st);
    // Plain numbers of the type asked for (the common read of a parameter) are copied as they are.
    const bool plain = st == dt && st != vq_type_f8 && st != vq_type_f16 && st < 0x100;
    if (plain) std::memcpy(dst, from, converted * size);
    else vq_convert_elements(st, from, dt, dst, converted);
  }
  std::memset(static_cast<char*>(dst) + converted * size, 0, (n - converted) * size);
  return 0;
}

int32_t vq_compare_values(const zi_value* a, const zi_value* b) {
  if (b == nullptr) return 1;
  uint64_t na = a->_count(), nb = b->_count();
  if (na == 0) return nb == 0 ? 0 : -1;
  if (nb == 0) return 1;
  int fa = family_of(a->_type()), fb = family_of(b->_type());
  if (fa != fb) return fa < fb ? -1 : 1;
  uint64_t shared = std::min(na, nb);
  for (uint64_t i = 0; i < shared; ++i) {
    if (int32_t c = compare_element(fa, a, b, i)) return c;
  }
  // The shorter value counts as padded with zeros.
  const zi_value* longer = na > nb ? a : b;
  for (uint64_t i = shared; i < longer->_count(); ++i) {
    if (int32_t c = compare_element(fa, longer, nullptr, i)) return longer == a ? c : -c;
  }
  return 0;
}
