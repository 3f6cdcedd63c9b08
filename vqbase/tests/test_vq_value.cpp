// Typed values: storage choice, shared empty and zero values, conversion into
// caller buffers (including saturation of floating values), order, and zi_arg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_value.h"

namespace {

// Builds zi_value objects with the helpers make and one, then checks them by object identity, by
// raw element bytes and by reference counts. Conversions run from tables of Conversion rows: check
// creates a one-element value and copies it out into a zeroed integer. Ordering runs from tables
// of Order rows through _compare_value, which must give exactly -1, 0 or 1. The reference-count
// checks depend on which smart pointers are alive at that statement, so moving a line or adding a
// holder changes the expected numbers.
constexpr double kValueNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kValueInf = std::numeric_limits<double>::infinity();

// The vector dies when this returns, so the value has to own a copy of the elements; the tests
// read them back long afterwards.
template <class T>
vq_sptr<zi_value> make(std::vector<T> elements) {
  return zi_value::create(vq_type_of<T>::value, elements.data(), elements.size());
}
// Passes the address of its own parameter, which is gone after the return, so this too relies on
// create copying the element.
template <class T>
vq_sptr<zi_value> one(T element) {
  return zi_value::create(vq_type_of<T>::value, &element, 1);
}

// Reads the count straight from the object's header without taking a reference, so calling it does
// not disturb the number it reports.
uint32_t count_of(const zi_object* o) { return vq_header_of(o)->count; }

TEST(ZiValue, StorageIsChosenByElementBytes) {
  struct Case {
    vq_sptr<zi_value> v;
    const char* want;  // "scalar", "vector" or "xvec"
  };
  // The same string fills all five slots: only the number of 8-byte references matters for the
  // choice of storage, not what they point to.
  vq_sptr<zi_object> s = zi_string::create("s");
  zi_object* five[] = {s.get(), s.get(), s.get(), s.get(), s.get()};
  // The rows sit on both sides of a limit of 32 bytes, which still counts as "vector": 8 ints are
  // 32 bytes and 9 are 36, 4 doubles are 32 and 5 are 40, 4 references are 32 and 5 are 40. A lone
  // int is a "scalar".
  Case cases[] = {
      {one<int>(7), "scalar"},
      {make<int>(std::vector<int>(8, 1)), "vector"},
      {make<int>(std::vector<int>(9, 1)), "xvec"},
      {make<signed char>(std::vector<signed char>(32, 1)), "vector"},
      {make<signed char>(std::vector<signed char>(33, 1)), "xvec"},
      {make<double>({1, 2, 3, 4}), "vector"},
      {make<double>({1, 2, 3, 4, 5}), "xvec"},
      {zi_value::create(vq_type_objects, five, 4), "vector"},
      {zi_value::create(vq_type_objects, five, 5), "xvec"},
  };
  for (const Case& c : cases) {
    const zi_value* v = c.v.get();
    // Each storage class is a template on its element type, so the cast has to name the exact
    // type. A row with an element type not listed here would come out as "other" even if its
    // storage were right.
    const char* got = dynamic_cast<const _zi_scalar<int>*>(v) ? "scalar"
                      : dynamic_cast<const _zi_vector<int>*>(v) || dynamic_cast<const _zi_vector<signed char>*>(v) ||
                              dynamic_cast<const _zi_vector<double>*>(v) ||
                              dynamic_cast<const _zi_vector<vq_sptr<zi_object>>*>(v)
                          ? "vector"
                      : dynamic_cast<const _zi_xvec<int>*>(v) || dynamic_cast<const _zi_xvec<signed char>*>(v) ||
                              dynamic_cast<const _zi_xvec<double>*>(v) ||
                              dynamic_cast<const _zi_xvec<vq_sptr<zi_object>>*>(v)
                          ? "xvec"
                          : "other";
    EXPECT_STREQ(got, c.want) << "type " << v->_type() << " count " << v->_count();
  }
  vq_sptr<zi_value> xvec = make<double>({1, 2, 3, 4, 5});
  EXPECT_EQ(xvec->_count(), 5u);
  // Index -1 reads the eight bytes just before the first element as a 64-bit count, so _elements
  // points past the start of the block.
  EXPECT_EQ(static_cast<const uint64_t*>(xvec->_elements())[-1], 5u) << "the block starts with its count";
  EXPECT_EQ(static_cast<const double*>(xvec->_elements())[4], 5.0);
}

TEST(ZiValue, SingleZerosAreSharedPerType) {
  // Both temporaries live until the end of the statement, so equal pointers mean one shared
  // object, and unequal ones cannot come from a freed address being reused.
  EXPECT_EQ(one<int>(0), one<int>(0));
  EXPECT_NE(one<int>(0), one<unsigned>(0)) << "one zero per type";
  EXPECT_EQ(zi_value::create(vq_type_int32, nullptr, 1), one<int>(0)) << "null data counts as zero";

  // -0.0f equals zero as a number although its sign bit is set. It therefore gets the shared zero,
  // and the sign is lost, as the signbit check shows.
  vq_sptr<zi_value> negative_zero = one<float>(-0.0f);
  EXPECT_EQ(negative_zero, one<float>(0.0f));
  EXPECT_FALSE(std::signbit(*static_cast<const float*>(negative_zero->_elements())));

  vq_sptr<zi_value> nan = one<double>(kValueNaN);
  EXPECT_NE(nan, one<double>(kValueNaN)) << "NaN is not zero: a new object each time";
  EXPECT_TRUE(std::isnan(*static_cast<const double*>(nan->_elements())));

  // Unlike float, this type is judged by its bits: 0x8000 has one bit set and so gets an object of
  // its own.
  EXPECT_NE(one(vq_f16{0x8000}), one(vq_f16{0})) << "a half negative zero is not all bits zero";
  // A null reference is all zero bits, so it shares its type's zero just as null data does.
  EXPECT_EQ(one(vq_sptr<zi_object>()), zi_value::create(vq_type_objects, nullptr, 1));
  EXPECT_NE(one<int>(5), one<int>(5));
}

TEST(ZiValue, NoTypeOrNoElementsGiveTheSharedEmptyValue) {
  int data[] = {1, 2};
  // The data pointer and the type are both valid here; the count of 0 alone leads to the empty
  // value, whose type is void and not the int32 asked for.
  vq_sptr<zi_value> empty = zi_value::create(vq_type_int32, data, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->_count(), 0u);
  EXPECT_EQ(empty->_type(), vq_type_void);
  EXPECT_EQ(empty->_elements(), nullptr);
  // Data and count are valid for these calls, so the type code alone decides. The result is the
  // same object as for a count of 0, not a null pointer.
  for (uint32_t code : {0u, 3u, 9u, 0x10u, 0x23u, 0x29u, 0x100u, 0x208u + 1}) {
    EXPECT_EQ(zi_value::create(static_cast<vq_type>(code), data, 2), empty) << code;
  }
  // Null data stands for zero only with a count of 1, as tested above; with 2 elements create
  // returns a null pointer, which callers have to check for.
  EXPECT_FALSE(zi_value::create(vq_type_int32, nullptr, 2)) << "no elements to copy from";
}

TEST(ZiValue, TypeCodesAndNames) {
  EXPECT_STREQ(vq_type_name(vq_type_f16), "float16");
  EXPECT_STREQ(vq_type_name(vq_type_strings), "strings");
  EXPECT_STREQ(vq_type_name(vq_type_void), "void");
  // An unknown code gives a null name, so a caller has to test the result before using it as a
  // string.
  EXPECT_EQ(vq_type_name(3), nullptr);
  EXPECT_EQ(vq_type_size(vq_type_objects), 8u);
  EXPECT_EQ(vq_type_size(vq_type_f8), 1u);
  // Void has a name but is not an element type, so a non-null name does not prove that a value can
  // hold elements of that type.
  EXPECT_FALSE(vq_type_is_element(vq_type_void));
}

TEST(ZiValueCopy, PositionsPastTheEndAreZero) {
  vq_sptr<zi_value> v3 = make<int>({1, 2, 3});
  // Eight slots are the largest n in the table; a row with a larger n would need a bigger buffer.
  int out[8];
  struct Case {
    const zi_value* v;
    unsigned long first, n;
    std::vector<int> want;
  } cases[] = {
      {v3.get(), 0, 8, {1, 2, 3, 0, 0, 0, 0, 0}},
      {v3.get(), 3, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
      {v3.get(), 1, 1, {2}},
  };
  // Nine ints take 36 bytes and so use xvec storage, while v3 is a vector and single a scalar:
  // reading past the end is covered for all three.
  vq_sptr<zi_value> v9 = make<int>({1, 2, 3, 4, 5, 6, 7, 8, 9});
  vq_sptr<zi_value> single = one<int>(4);
  for (const Case& c : cases) {
    // Filled with 0x55 before the copy so that a zero in the result must have been written by it
    // and cannot be left over.
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(zi_value::copy_values(c.v, vq_type_int32, c.first, out, c.n), 0);
    EXPECT_EQ(std::vector<int>(out, out + c.n), c.want) << c.first;
  }
  std::memset(out, 0x55, sizeof out);
  // Starting at index 7 of 9, two elements remain (8 and 9) and the other two slots are
  // zero-filled.
  zi_value::copy_values(v9.get(), vq_type_int32, 7, out, 4);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{8, 9, 0, 0}));
  zi_value::copy_values(single.get(), vq_type_int32, 1, out, 3);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{0, 0, 0})) << "a scalar from index 1";
  // Adding 1 to ~0ul wraps to 0, so a plain sum of first and position would put element 0, the
  // number 1, into the second slot.
  zi_value::copy_values(v9.get(), vq_type_int32, ~0ul, out, 2);
  EXPECT_EQ(std::vector<int>(out, out + 2), (std::vector<int>{0, 0})) << "first near the top does not wrap";
}

TEST(ZiValueCopy, NullValueZeroFillsAndANonTypeWritesNothing) {
  double d[3] = {7, 7, 7};
  EXPECT_EQ(zi_value::copy_values(nullptr, vq_type_float64, 0, d, 3), 0);
  EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{0, 0, 0}));

  unsigned char bytes[4] = {9, 9, 9, 9};
  vq_sptr<zi_value> v = make<int>({1, 2});
  // Three ways to write nothing: a code that is no type with a value, the same code without one,
  // and a count of 0. The nines must survive all of them.
  zi_value::copy_values(v.get(), static_cast<vq_type>(3), 0, bytes, 4);
  zi_value::copy_values(nullptr, static_cast<vq_type>(3), 0, bytes, 4);
  zi_value::copy_values(v.get(), vq_type_uint8, 0, bytes, 0);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 4), (std::vector<unsigned char>{9, 9, 9, 9}));
  // A null destination is accepted and still returns 0, so the return value does not tell whether
  // anything was written.
  EXPECT_EQ(zi_value::copy_values(v.get(), vq_type_uint8, 0, nullptr, 4), 0);

  zi_value::create(vq_type_int32, nullptr, 0)->_copy_values(vq_type_float64, 0, d, 2);
  // Marks the slot after the two being filled, to show that the zero fill stops at the requested
  // count.
  d[2] = 7;
  zi_value::copy_values(zi_value::create(vq_type_void, nullptr, 0).get(), vq_type_float64, 0, d, 2);
  EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{0, 0, 7})) << "the empty value zero-fills";
}

// One element of a source type converted into a target type, compared as bytes.
struct Conversion {
  vq_type from;
  uint64_t source;  // the element's bytes (native order), as an integer
  vq_type to;
  uint64_t want;    // the target element's bytes, as an integer
};

// Copies only sizeof t bytes, leaving the rest zero: int8_t(-1) becomes 0xFF, not a sign-extended
// integer. T may be at most eight bytes.
template <class T>
uint64_t bits(T t) {
  uint64_t b = 0;
  std::memcpy(&b, &t, sizeof t);
  return b;
}

void check(const Conversion& c, const char* what) {
  vq_sptr<zi_value> v = zi_value::create(c.from, &c.source, 1);
  // Starts at zero and is compared whole, so a copy writing more bytes than the target type holds
  // shows up as well, unless those bytes are zero.
  uint64_t got = 0;
  zi_value::copy_values(v.get(), c.to, 0, &got, 1);
  EXPECT_EQ(got, c.want) << what << ": from " << vq_type_name(c.from) << " 0x" << std::hex << c.source << " to "
                         << vq_type_name(c.to);
}

TEST(ZiValueCopy, IntegerAndBitPatternConversions) {
  // Narrowing keeps the low bits: 300 is 0x12C and gives 0x2C in f8. The last row is a tie, as
  // 2^53 + 1 lies midway between the doubles 2^53 and 2^53 + 2 and goes to the even one.
  const Conversion cases[] = {
      {vq_type_int8, bits<int8_t>(-1), vq_type_uint32, 0xFFFFFFFF},      // sign-extended
      {vq_type_uint8, 255, vq_type_int32, 255},                          // zero-extended
      {vq_type_int32, bits<int32_t>(-2), vq_type_int8, 0xFE},           // low bits
      {vq_type_int32, 0x12345, vq_type_uint16, 0x2345},
      {vq_type_uint64, ~0ull, vq_type_int64, ~0ull},
      {vq_type_f8, 0xFF, vq_type_float64, bits(-1.0)},                   // f8 counts as signed...
      {vq_type_f8, 0xFF, vq_type_int32, 0xFFFFFFFF},
      {vq_type_f8, 0xFF, vq_type_f16, 0xFFFF},
      {vq_type_f8, 0xFF, vq_type_uint16, 255},                           // ...but unsigned toward unsigned
      {vq_type_f16, 0x8001, vq_type_int32, bits<int32_t>(-32767)},
      {vq_type_f16, 0x8001, vq_type_uint8, 0x01},                        // cut to the low byte
      {vq_type_f16, 0x8001, vq_type_f8, 0x01},
      {vq_type_f16, 0x8001, vq_type_uint32, 0x8001},                     // zero-extended
      {vq_type_f16, 0x8001, vq_type_float32, bits(-32767.0f)},
      {vq_type_int32, 300, vq_type_f8, 0x2C},                            // low 8 bits
      {vq_type_int8, bits<int8_t>(-3), vq_type_f16, 0xFFFD},
      {vq_type_uint64, ~0ull, vq_type_float64, bits(18446744073709551616.0)},
      {vq_type_int64, (1ull << 53) + 1, vq_type_float64, bits(9007199254740992.0)},  // nearest even
  };
  for (const Conversion& c : cases) check(c, "integer");
}

TEST(ZiValueCopy, FloatingToIntegerTruncatesThroughTheIntermediateWidth) {
  // The fraction is dropped toward zero first, then the low bits are kept: 300.7 becomes 300, or
  // 0x12C, and a byte keeps 0x2C, which is 44. For uint32, 1e10 less twice 2^32 leaves 1410065408.
  // For uint64, 1e19 is above the int64 maximum yet comes through whole, while -1.0 wraps to all
  // ones.
  const Conversion cases[] = {
      {vq_type_float64, bits(300.7), vq_type_uint8, 44},
      {vq_type_float64, bits(-1.5), vq_type_uint16, 65535},
      {vq_type_float64, bits(-1.9), vq_type_int32, bits<int32_t>(-1)},
      {vq_type_float64, bits(0.5), vq_type_f16, 0x0000},
      {vq_type_float64, bits(-2.5), vq_type_f8, 0xFE},
      {vq_type_float64, bits(1e10), vq_type_uint32, 1410065408},          // low 32 bits of the 64-bit truncation
      {vq_type_float64, bits(1e19), vq_type_uint64, 10000000000000000000ull},
      {vq_type_float64, bits(-1.0), vq_type_uint64, ~0ull},
      {vq_type_float32, bits(3.75f), vq_type_int64, 3},
      {vq_type_float32, bits(3.5f), vq_type_float64, bits(3.5)},
      {vq_type_float64, bits(0.1), vq_type_float32, bits(0.1f)},
  };
  for (const Conversion& c : cases) check(c, "floating");
}

TEST(ZiValueCopy, NaNAndOutOfRangeFloatingValuesSaturate) {
  // A C++ cast of NaN or of a number out of range is undefined, so these results need explicit
  // handling. Clamping comes before narrowing: 1e10 toward uint8 gives 0xFF, the low byte of
  // 0x7FFFFFFF, and 1e30 toward uint32 gives the low half of the int64 maximum.
  const Conversion cases[] = {
      {vq_type_float64, bits(kValueNaN), vq_type_int32, 0},
      {vq_type_float64, bits(kValueNaN), vq_type_uint8, 0},
      {vq_type_float64, bits(kValueNaN), vq_type_int64, 0},
      {vq_type_float64, bits(kValueNaN), vq_type_uint64, 0},
      {vq_type_float32, bits(std::numeric_limits<float>::quiet_NaN()), vq_type_f16, 0},
      {vq_type_float64, bits(1e10), vq_type_int32, 0x7FFFFFFF},
      {vq_type_float64, bits(-1e10), vq_type_int32, 0x80000000},
      {vq_type_float64, bits(kValueInf), vq_type_int64, 0x7FFFFFFFFFFFFFFF},
      {vq_type_float64, bits(-kValueInf), vq_type_int64, 0x8000000000000000},
      {vq_type_float64, bits(1e30), vq_type_uint64, ~0ull},
      {vq_type_float64, bits(kValueInf), vq_type_uint64, ~0ull},
      {vq_type_float64, bits(1e30), vq_type_uint32, 0xFFFFFFFF},
      {vq_type_float64, bits(1e10), vq_type_uint8, 0xFF},
  };
  for (const Conversion& c : cases) check(c, "saturating");
}

TEST(ZiValueCopy, ReferenceConversions) {
  vq_sptr<zi_object> s = zi_string::create("s");
  vq_sptr<zi_object> d = zi_dict::create();
  zi_object* objects[] = {s.get(), d.get()};
  vq_sptr<zi_value> v = zi_value::create(vq_type_objects, objects, 2);
  EXPECT_EQ(count_of(s.get()), 2u) << "the value holds one reference per element";

  // The copied string is a further reference to s, so its count goes from 2 to 3; the dictionary's
  // slot becomes null.
  vq_sptr<zi_string> as_strings[2];
  zi_value::copy_values(v.get(), vq_type_strings, 0, as_strings, 2);
  EXPECT_EQ(as_strings[0].get(), static_cast<zi_object*>(s.get()));
  EXPECT_FALSE(as_strings[1]) << "a dictionary is not a string";

  // The slots must hold valid pointers, null included, before the copy, because it assigns to them
  // and releases what they held.
  vq_sptr<zi_object> as_objects[3] = {nullptr, nullptr, d};
  zi_value::copy_values(v.get(), vq_type_objects, 0, as_objects, 2);
  EXPECT_EQ(as_objects[0], s);
  EXPECT_EQ(count_of(s.get()), 4u);
  vq_sptr<zi_object> overwritten = zi_string::create("old");
  as_objects[0] = overwritten;
  // Reads from index 1, the dictionary, into slot 0. That drops the array's hold on "old", whose
  // count goes from 2 back to 1.
  zi_value::copy_values(v.get(), vq_type_objects, 1, as_objects, 1);
  EXPECT_EQ(as_objects[0], d);
  EXPECT_EQ(count_of(overwritten.get()), 1u) << "assigning from a reference releases the old element";

  int numbers[2] = {5, 5};
  zi_value::copy_values(v.get(), vq_type_int32, 0, numbers, 2);
  EXPECT_EQ(numbers[0] + numbers[1], 0) << "references read as numbers are zero";

  // The other direction converts no better: numbers read as references give null pointers.
  vq_sptr<zi_object> from_numbers[2];
  zi_value::copy_values(make<int>({1, 2}).get(), vq_type_objects, 0, from_numbers, 2);
  EXPECT_FALSE(from_numbers[0] || from_numbers[1]);

  EXPECT_EQ(count_of(s.get()), 3u) << "s, the value and as_strings[0]";
  // Leaves s itself and as_strings[0], so strings copied out stay valid after their value is gone.
  v.reset();
  EXPECT_EQ(count_of(s.get()), 2u) << "destroying the value releases each element once";
}

TEST(ZiValueCopy, ElementAsReadsOneConvertedElement) {
  // Follows the same rules as copy_values: -2.5 truncates toward zero to -2, and index 2, past the
  // end, reads as 0.
  vq_sptr<zi_value> v = make<double>({1.5, -2.5});
  EXPECT_EQ(v->element_as<int>(1), -2);
  EXPECT_EQ(v->element_as<float>(0), 1.5f);
  EXPECT_EQ(v->element_as<int>(2), 0);
  EXPECT_EQ(v->element_as<int64_t>(1), -2);
  EXPECT_EQ(v->element_as<uint64_t>(0), 1u);
}

// ---- order ----

struct Order {
  vq_sptr<zi_value> a, b;
  int32_t want;
};

TEST(ZiValueCompare, NumbersCompareExactlyAcrossTypes) {
  // Converting both sides to double would lose several of these: 2^53 + 1 would round to 2^53 and
  // compare equal, and so would the int64 maximum against 2^63. Likewise -1 converted to unsigned
  // would equal ~0ull. NaN equals itself and sorts below the numbers it meets, and 0.1f is
  // slightly above 0.1.
  const Order cases[] = {
      {one<int>(3), one<double>(3.0), 0},
      {one<int>(-1), one<unsigned long long>(~0ull), -1},
      {one<unsigned char>(200), one<signed char>(-56), 1},
      {one<double>(kValueNaN), one<double>(0.0), -1},
      {one<double>(0.0), one<double>(kValueNaN), 1},
      {one<double>(kValueNaN), one<double>(kValueNaN), 0},
      {one<int>(-5), one<double>(kValueNaN), 1},
      {one<double>(-kValueInf), one<long long>(INT64_MIN), -1},
      {one<long long>((1ll << 53) + 1), one<double>(9007199254740992.0), 1},
      {one<long long>(INT64_MAX), one<double>(9223372036854775808.0), -1},
      {one<unsigned long long>(~0ull), one<double>(18446744073709551616.0), -1},
      {one<unsigned long long>(~0ull - 1), one<unsigned long long>(~0ull), -1},
      {one<float>(0.1f), one<double>(0.1), 1},
      {one<double>(2.5), one<int>(2), 1},
      {one<int>(2), one<double>(2.5), -1},
      {one(vq_f8{0xFF}), one<signed char>(-1), 0},
      {one(vq_f16{0x8000}), one<short>(-32768), 0},
      {one(vq_f16{0x8000}), one<unsigned short>(0x8000), -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].a->_compare_value(cases[i].b), cases[i].want) << "case " << i;
  }
}

TEST(ZiValueCompare, ShorterValuesCountAsPaddedWithZeros) {
  // A difference in length decides nothing by itself: {1, 2} against 1 is {1, 2} against {1, 0},
  // hence 1, while {1, -1} gives -1. The padding zero also beats NaN. The first unequal position
  // settles the order, so {1, 2} is below {2, 1}.
  const Order cases[] = {
      {make<int>({1, 2}), one<int>(1), 1},
      {one<int>(1), make<int>({1, 2}), -1},
      {make<int>({1, 0}), one<int>(1), 0},
      {make<int>({1, -1}), one<int>(1), -1},
      {one<int>(1), make<double>({1.0, kValueNaN}), 1},
      {one<int>(5), make<int>({5, 0}), 0},
      {make<int>({5, 0, 0, 0, 0, 0, 0, 0, 0}), make<short>({5}), 0},
      {make<int>({1, 2}), make<int>({2, 1}), -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].a->_compare_value(cases[i].b), cases[i].want) << "case " << i;
  }
}

TEST(ZiValueCompare, EmptyNumbersAndReferences) {
  vq_sptr<zi_value> empty = zi_value::create(vq_type_void, nullptr, 0);
  vq_sptr<zi_string> a = zi_string::create("a"), b = zi_string::create("b"), none;
  zi_string* ab[] = {a.get(), b.get()};
  zi_string* a_null[] = {a.get(), nullptr};
  zi_string* null_only[] = {nullptr, nullptr};
  vq_sptr<zi_value> strings_ab = zi_value::create(vq_type_strings, ab, 2);
  vq_sptr<zi_value> strings_a = zi_value::create(vq_type_strings, ab, 1);
  vq_sptr<zi_value> objects_ab = zi_value::create(vq_type_objects, ab, 2);
  // The ranks run from empty through numbers to references, whatever the contents: 9 is below the
  // string "a". Among references a missing element counts as null, so {"a", null} equals {"a"},
  // and null sorts below a string.
  const Order cases[] = {
      {empty, empty, 0},
      {empty, one<int>(0), -1},
      {one<int>(0), empty, 1},
      {one<int>(9), strings_a, -1},
      {strings_a, one<int>(9), 1},
      {strings_a, strings_ab, -1},
      {zi_value::create(vq_type_strings, a_null, 2), strings_a, 0},
      {zi_value::create(vq_type_strings, null_only, 2), strings_a, -1},
      {objects_ab, zi_value::create(vq_type_objects, ab, 2), 0},
      {zi_value::create(vq_type_objects, a_null, 2), objects_ab, -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].a->_compare_value(cases[i].b), cases[i].want) << "case " << i;
  }
  // A null pointer ranks below even the empty value, so the two are not interchangeable in an
  // ordering.
  EXPECT_EQ(one<int>(1)->_compare_value(vq_sptr<zi_value>()), 1);
  EXPECT_EQ(empty->_compare_value(vq_sptr<zi_value>()), 1);
  EXPECT_NE(objects_ab->_compare_value(strings_ab), 0) << "objects and strings never compare equal";
  // Which of the two comes first is left open; the order only has to reverse when the operands are
  // swapped, as sorting requires.
  EXPECT_EQ(objects_ab->_compare_value(strings_ab), -strings_ab->_compare_value(objects_ab));
}

TEST(ZiValueCompare, ObjectCompareUsesValuesOrAddresses) {
  vq_sptr<zi_value> three = one<int>(3);
  EXPECT_EQ(three->_compare(one<double>(3.0)), 0);
  EXPECT_EQ(three->_compare(vq_sptr<zi_object>()), 1);
  vq_sptr<zi_dict> d = zi_dict::create();
  // A value and a dictionary have no common order, so their addresses decide. These differ from
  // run to run, which is why the expected sign is computed here.
  EXPECT_EQ(three->_compare(d), three.get() < static_cast<zi_object*>(d.get()) ? -1 : 1);
  EXPECT_EQ(vq_query<zi_value>(three), three);
  EXPECT_FALSE(vq_query<zi_dict>(three));
}

TEST(ZiArg, HoldsANameAndAValue) {
  vq_sptr<zi_string> name = zi_string::create("gain");
  // A nonzero number gets its own object, so the counts below are this test's alone; a single zero
  // would be the shared object.
  vq_sptr<zi_value> value = one<double>(0.5);
  vq_sptr<zi_arg> arg = zi_arg::create(name, value);
  ASSERT_TRUE(arg);
  EXPECT_EQ(arg->_name(), name);
  EXPECT_EQ(arg->_value(), value);
  EXPECT_EQ(count_of(value.get()), 2u);
  EXPECT_EQ(vq_query<zi_arg>(arg), arg);
  EXPECT_FALSE(vq_query<zi_value>(arg));
  // The argument held one reference to the value beside the local one, and dropping it must give
  // that reference back.
  arg.reset();
  EXPECT_EQ(count_of(value.get()), 1u);

  // Both parts are optional: the argument is still created, and its getters return null, which
  // callers have to expect.
  vq_sptr<zi_arg> unnamed = zi_arg::create(nullptr, nullptr);
  EXPECT_FALSE(unnamed->_name());
  EXPECT_FALSE(unnamed->_value());
}

}  // namespace
