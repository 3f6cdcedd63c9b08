// Archive layout shared by the writer, the reader and the dump: chunk tags,
// little-endian words, and the growable buffer the writer fills.
//
// A chunk is {8-byte tag, u64 payload size, payload, zero padding to 8}.
// An archive is one "zi_coder" chunk holding "$version", "$locator" (16-byte
// entries {locator word, reference count}), "$data   " (the object chunks) and
// "ref     " (the root reference). A reference is 0 (absent), index * 4 + 1
// (strong) or index * 4 + 3 (weak); a locator word is (offset in "$data" >> 2) | 1.
#pragma once
#include <cstdint>
#include <cstring>
#include <iterator>
#include <typeinfo>
#include <vector>

#include "services/vq_scratch.h"
#include "vqbase/vq_data.h"

namespace vq_archive {

// The tag as the 64-bit little-endian word of its 8 blank-padded characters.
constexpr uint64_t tag(const char (&name)[9]) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<uint8_t>(name[i]);
  return word;
}

inline constexpr uint64_t kRoot = tag("zi_coder");
inline constexpr uint64_t kVersion = tag("$version");
inline constexpr uint64_t kLocator = tag("$locator");
inline constexpr uint64_t kData = tag("$data   ");
inline constexpr uint64_t kRef = tag("ref     ");
inline constexpr uint64_t kArray = tag("array   ");
inline constexpr uint64_t kDict = tag("dict    ");
inline constexpr uint64_t kMap = tag("map     ");
inline constexpr uint64_t kObjects = tag("objects ");
inline constexpr uint64_t kStrings = tag("strings ");
inline constexpr uint64_t kVoid = tag("void    ");
inline constexpr uint64_t kString = tag("string  ");
inline constexpr uint64_t kBytes = tag("data    ");
inline constexpr uint64_t kObject = tag("object  ");
inline constexpr uint64_t kClass = tag("class   ");
inline constexpr uint64_t kArg = tag("arg     ");

inline constexpr uint64_t kFormatVersion = 0x10000;  // 1.0.0
inline constexpr uint64_t kHeaderSize = 16;
inline constexpr uint64_t kLocatorEntrySize = 16;
// Object chunks nested inside one another (the root is level 1): the writer
// refuses to write deeper and the reader to read deeper, so that every
// archive written can be read back within a thread's stack.
inline constexpr uint32_t kMaxNesting = 256;

// The twelve numeric element types: chunk tag, type code and element width.
struct numeric_kind {
  uint64_t tag;
  uint32_t type;
  uint32_t width;
  const char* name;  // as the dump prints it
};
inline constexpr numeric_kind kNumericKinds[] = {
    {tag("int8    "), 0x01, 1, "int8"},    {tag("int16   "), 0x02, 2, "int16"},
    {tag("int32   "), 0x04, 4, "int32"},   {tag("int64   "), 0x08, 8, "int64"},
    {tag("uint8   "), 0x11, 1, "uint8"},   {tag("uint16  "), 0x12, 2, "uint16"},
    {tag("uint32  "), 0x14, 4, "uint32"},  {tag("uint64  "), 0x18, 8, "uint64"},
    {tag("float8  "), 0x21, 1, "float8"},  {tag("float16 "), 0x22, 2, "float16"},
    {tag("float32 "), 0x24, 4, "float32"}, {tag("float64 "), 0x28, 8, "float64"},
};
// A switch, not a walk: the reader asks for every value it decodes.
inline const numeric_kind* numeric_by_tag(uint64_t t) {
  switch (t) {
#define VQ_NUMERIC_CASE(i) \
  case kNumericKinds[i].tag: \
    return &kNumericKinds[i];
    VQ_NUMERIC_CASE(0) VQ_NUMERIC_CASE(1) VQ_NUMERIC_CASE(2) VQ_NUMERIC_CASE(3)
    VQ_NUMERIC_CASE(4) VQ_NUMERIC_CASE(5) VQ_NUMERIC_CASE(6) VQ_NUMERIC_CASE(7)
    VQ_NUMERIC_CASE(8) VQ_NUMERIC_CASE(9) VQ_NUMERIC_CASE(10) VQ_NUMERIC_CASE(11)
#undef VQ_NUMERIC_CASE
    default:
      return nullptr;
  }
}
static_assert(std::size(kNumericKinds) == 12);
inline const numeric_kind* numeric_by_type(uint32_t type) {
  for (const auto& kind : kNumericKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

// Archive bytes carry no alignment promise: read and write words bytewise.
inline uint64_t load_u64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}
inline void store_u64(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }

inline uint64_t padded(uint64_t size) { return (size + 7) & ~uint64_t{7}; }

// Reference helpers.
inline constexpr uint64_t strong_ref(uint64_t index) { return index * 4 + 1; }
inline constexpr bool is_weak(uint64_t ref) { return (ref & 2) != 0; }

// Spreads the bits of a word (the low 32 bits place a key in index_table).
inline uint64_t mix_word(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  return x ^ (x >> 33);
}
inline uint64_t address_hash(const void* p) { return mix_word(reinterpret_cast<uint64_t>(p)); }

// Hash of n characters, eight at a time (only compared within one run).
inline uint64_t text_hash(const char* p, uint64_t n) {
  uint64_t h = n * 0x9e3779b97f4a7c15ull;
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  if (i < n) {
    // The last bytes gathered in a register: copied through memory, a word
    // assembled from smaller stores waits for them to drain.
    const auto* b = reinterpret_cast<const uint8_t*>(p + i);
    const uint64_t left = n - i;
    uint64_t w = 0;
    if (left >= 4) {
      uint32_t head, tail;
      memcpy(&head, b, 4);
      memcpy(&tail, b + left - 4, 4);
      w = head | uint64_t{tail} << 32;
    } else {
      w = b[0] | uint64_t{b[left / 2]} << 8 | uint64_t{b[left - 1]} << 16;
    }
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
  }
  return mix_word(h);
}

// Interface queries without counting. Every engine class answers _query from
// the identifier alone, so what one object of a class answered, all of them
// answer: once an object has answered T with itself, the others of its class
// are used as T directly (a query retains and releases the object, which for
// millions of objects is most of a walk's cost). Classes that answer with
// another object are still asked every time.
class query_cache {
 public:
  // object as T, or null; held keeps an answer that is another object.
  template <class T>
  T* as(zi_object* object, vq_sptr<T>& held) {
    if (object == nullptr) return nullptr;
    const std::type_info* type = &typeid(*object);
    entry& e = entries_[(reinterpret_cast<uintptr_t>(type) >> 4 ^ T::kId.first) % kSize];
    if (e.type != type || e.id != T::kId.first) {
      held = vq_query<T>(object);
      e = entry{type, T::kId.first, !held ? answer::none : held.get() == object ? answer::self : answer::other};
      return held.get();
    }
    switch (e.found) {
      case answer::none: return nullptr;
      case answer::self: return static_cast<T*>(object);
      case answer::other: break;
    }
    held = vq_query<T>(object);
    return held.get();
  }

 private:
  enum class answer : uint8_t { none, self, other };
  struct entry {
    const std::type_info* type = nullptr;
    uint64_t id = 0;
    answer found = answer::none;
  };
  static constexpr size_t kSize = 64;
  entry entries_[kSize];
};

}  // namespace vq_archive

// Growable byte buffer that is also a data block: the writer's output.
class zi_mbuf final : public zi_data {
 public:
  static constexpr vq_v2lu kId{0x35626f1eb4fc4e6bull, 0xf093354af741caffull};
  static constexpr uint64_t kMaxCapacity = uint64_t{1} << 32;

  ~zi_mbuf() override;
  const uint8_t* _bytes() const override { return storage_; }
  uint64_t _length() const override { return length_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_mbuf, zi_data>(this, id); }

  // Room for size bytes in all; size, or 0 when it cannot be had (beyond 4 GiB or no memory).
  uint64_t reserve(uint64_t size);
  // Appends n bytes (zeros when bytes is null); false when the buffer cannot grow.
  bool append(const void* bytes, uint64_t n);
  // Writes n bytes at offset, extending the length when it writes past it.
  bool write(uint64_t offset, const void* bytes, uint64_t n);
  uint8_t* storage() { return storage_; }

 private:
  uint64_t capacity_ = 0;
  uint64_t length_ = 0;
  uint8_t* storage_ = nullptr;
};
