// Immutable byte strings, the string hash and growable text buffers.
//
// Strings never change after construction; their characters are always followed
// by a NUL. Bytes are not interpreted: comparison is byte-wise (strcmp).
// Key accessors of engine classes return `const vq_sptr<zi_string>&` to a
// function-local static (see VQ_KEY_STRING); callers use it without retaining.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "vqbase/vq_object.h"

class VQ_EXPORT zi_string : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x71bae66e96752002ull, 0x6f594e95682df803ull};

  // Null -> the shared empty string; else a copy of strnlen(s, 0x7fffffff) bytes.
  static vq_sptr<zi_string> create(const char* s);
  // Null s or n = 0 -> the empty string; else a copy of the first strnlen(s, n) bytes.
  static vq_sptr<zi_string> create(const char* s, unsigned long n);
  // At most count bytes of src from start. A range running to src's end is a view
  // sharing src's characters; an earlier end is a copy; nothing left -> empty string.
  static vq_sptr<zi_string> create(const vq_sptr<zi_string>& src, unsigned long start, unsigned long count);
  // a + b as a new string; returns an operand itself when the other is null or empty.
  static vq_sptr<zi_string> append(const zi_string* a, const zi_string* b);
  // Byte order of two texts: same characters pointer 0, null left -1, null right +1, else strcmp.
  static int32_t compare(const zi_string* a, const zi_string* b);

  // The NUL-terminated bytes (borrowed, live as long as the string).
  virtual const char* _characters() const = 0;
  // Number of bytes, not counting the NUL.
  virtual uint64_t _length() const = 0;

  // compare() against another string, address order against any other object.
  int32_t _compare(const vq_sptr<zi_object>& other) const override;
  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// Hash of a string's length and bytes (0 for null and for the empty string).
VQ_EXPORT uint64_t vq_string_hash(const vq_sptr<zi_string>& s);

// Growable NUL-terminated text, built piece by piece; one thread at a time.
class VQ_EXPORT zi_sbuf : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xdbe05496c0ed7fc1ull, 0x5819304bb8e0bc8e};

  // The text (borrowed), null until the buffer first grows.
  virtual const char* _characters() const = 0;
  virtual uint64_t _length() const = 0;
  // Appends n bytes; 0, or 12 when memory (or the 2^32-byte ceiling) runs out.
  virtual int32_t _append(const char* bytes, uint64_t n) = 0;
  // Appends printf-style text formatted in the C locale; 0, 12 (no memory) or 22 (bad format).
  virtual int32_t _append_format(const char* format, va_list args) = 0;
  // Cuts the text to n bytes when longer; returns the resulting length. Never shrinks the block.
  virtual uint64_t _truncate(uint64_t n) = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

// A new empty text buffer (no block yet), null when memory runs out.
VQ_EXPORT vq_sptr<zi_sbuf> vq_text_buffer_create();

// Body of a key accessor: a process-wide string made on first call, never destroyed.
//   const vq_sptr<zi_string>& zi_class::kNameKey() { VQ_KEY_STRING("name"); }
#define VQ_KEY_STRING(literal)                                                        \
  static const vq_sptr<zi_string>& vq_key_ =                                          \
      *::new vq_sptr<zi_string>(zi_string::create(literal)); /* leaked on purpose */ \
  return vq_key_
