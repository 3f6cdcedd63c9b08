// Immutable strings (owned or views sharing an owner's tail), the string hash
// and text buffers.
#include "vqbase/vq_string.h"

#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "services/vq_shared_instance.h"

namespace {

class _zi_string final : public zi_string {
 public:
  // Owned characters: a block of length + 1 bytes from __vq_alloc, or the
  // bytes that follow the object in its own block.
  _zi_string(uint64_t length, char* characters) : length_(length), characters_(characters) {}
  // A view: ends where owner ends, so the owner's NUL serves it too.
  _zi_string(uint64_t length, const char* characters, const vq_sptr<zi_string>& owner)
      : length_(length), characters_(const_cast<char*>(characters)), owner_(owner) {}
  ~_zi_string() override {
    if (!owner_ && characters_ != nullptr && characters_ != inline_characters())
      __vq_dealloc(characters_, length_ + 1);
  }

  const char* _characters() const override { return characters_; }
  uint64_t _length() const override { return length_; }

  // Where characters kept in the object's own block begin.
  char* inline_characters() { return reinterpret_cast<char*>(this + 1); }

 private:
  uint64_t length_;
  char* characters_;
  vq_sptr<zi_string> owner_;
};

// Texts shorter than this share one block with their string object (at most
// 256 bytes with the header): most strings are short (names, keys, paths), and
// one allocation less each counts when an archive makes thousands.
constexpr uint64_t kInlineCharacters = 256 - sizeof(vq_object_header) - sizeof(_zi_string);

// Writes the n bytes, the tail_n bytes of tail and a NUL to characters.
void fill(char* characters, const char* bytes, uint64_t n, const char* tail, uint64_t tail_n) {
  if (n != 0) std::memcpy(characters, bytes, n);
  if (tail_n != 0) std::memcpy(characters + n, tail, tail_n);
  characters[n + tail_n] = '\0';
}

// A new string owning a copy of n bytes; null when memory runs out.
vq_sptr<zi_string> owned_copy(const char* bytes, uint64_t n, const char* tail = nullptr, uint64_t tail_n = 0) {
  const uint64_t length = n + tail_n;
  if (length < kInlineCharacters) {
    void* memory = __vq_alloc_object(sizeof(_zi_string) + length + 1);
    if (memory == nullptr) return {};
    char* characters = static_cast<char*>(memory) + sizeof(_zi_string);
    fill(characters, bytes, n, tail, tail_n);
    return vq_sptr<zi_string>::adopt(::new (memory) _zi_string(length, characters));
  }
  auto* characters = static_cast<char*>(__vq_alloc(length + 1));
  if (characters == nullptr) return {};
  fill(characters, bytes, n, tail, tail_n);
  vq_sptr<zi_string> s = vq_new<_zi_string>(length, characters);
  if (!s) __vq_dealloc(characters, length + 1);
  return s;
}

std::atomic<zi_string*> g_empty_string{nullptr};

vq_sptr<zi_string> empty_string() {
  return vq_shared_instance(g_empty_string, [] { return owned_copy("", 0); });
}

}  // namespace

vq_sptr<zi_string> zi_string::create(const char* s) {
  if (s == nullptr) return empty_string();
  return owned_copy(s, strnlen(s, 0x7fffffff));
}

vq_sptr<zi_string> zi_string::create(const char* s, unsigned long n) {
  if (s == nullptr || n == 0) return empty_string();
  return owned_copy(s, strnlen(s, n));
}

vq_sptr<zi_string> zi_string::create(const vq_sptr<zi_string>& src, unsigned long start, unsigned long count) {
  if (!src || src->_characters() == nullptr || count == 0 || start >= src->_length()) return empty_string();
  uint64_t length = src->_length();
  uint64_t n = std::min<uint64_t>(length - start, count);
  if (start + n == length) return vq_new<_zi_string>(n, src->_characters() + start, src);
  return owned_copy(src->_characters() + start, n);
}

vq_sptr<zi_string> zi_string::append(const zi_string* a, const zi_string* b) {
  auto keep = [](const zi_string* s) { return vq_sptr<zi_string>::borrow(const_cast<zi_string*>(s)); };
  if (b == nullptr) return keep(a);
  if (a == nullptr || a->_length() == 0) return keep(b);
  uint64_t na = a->_length(), nb = b->_length();
  if (nb == 0 || na + nb < na || na + nb + 1 < na) return keep(a);
  return owned_copy(a->_characters(), na, b->_characters(), nb);
}

int32_t zi_string::compare(const zi_string* a, const zi_string* b) {
  const char* pa = a != nullptr ? a->_characters() : nullptr;
  const char* pb = b != nullptr ? b->_characters() : nullptr;
  if (pa == pb) return 0;
  if (pb == nullptr) return 1;
  if (pa == nullptr) return -1;
  int r = std::strcmp(pa, pb);
  return (r > 0) - (r < 0);
}

int32_t zi_string::_compare(const vq_sptr<zi_object>& other) const {
  if (vq_sptr<zi_string> s = vq_query<zi_string>(other)) return compare(this, s.get());
  return zi_object::_compare(other);
}

vq_sptr<zi_object> zi_string::_query(vq_v2lu id) { return vq_query_as<zi_string, zi_object>(this, id); }

uint64_t vq_string_hash(const vq_sptr<zi_string>& s) {
  if (!s) return 0;
  uint64_t h = s->_length();
  const char* p = s->_characters();
  for (uint64_t i = 0; p != nullptr && i < s->_length(); ++i) {
    h += static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(p[i])));
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

// ---- text buffers ----

namespace {

constexpr uint64_t kBufferCeiling = uint64_t{1} << 32;

// The C locale, so that numbers format the same whatever the process locale is.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

class _zi_sbuf final : public zi_sbuf {
 public:
  ~_zi_sbuf() override {
    if (bytes_ != nullptr) __vq_dealloc(bytes_, capacity_);
  }

  const char* _characters() const override { return bytes_; }
  uint64_t _length() const override { return length_; }

  int32_t _append(const char* bytes, uint64_t n) override {
    if (n == 0) return 0;
    if (int32_t err = grow(n)) return err;
    std::memcpy(bytes_ + length_, bytes, n);
    length_ += n;
    bytes_[length_] = '\0';
    return 0;
  }

  int32_t _append_format(const char* format, va_list args) override {
    locale_t previous = uselocale(c_locale());
    int32_t result = format_into(format, args);
    uselocale(previous);
    return result;
  }

  uint64_t _truncate(uint64_t n) override {
    if (length_ <= n) return length_;
    length_ = n;
    bytes_[n] = '\0';
    return n;
  }

 private:
  int32_t format_into(const char* format, va_list args) {
    for (;;) {
      uint64_t room = capacity_ - length_;
      va_list copy;
      va_copy(copy, args);
      int r = std::vsnprintf(bytes_ != nullptr ? bytes_ + length_ : nullptr, room, format, copy);
      va_end(copy);
      if (r < 0) return 22;
      if (room > static_cast<uint64_t>(r)) {
        length_ += static_cast<uint64_t>(r);
        bytes_[length_] = '\0';
        return 0;
      }
      if (int32_t err = grow(static_cast<uint64_t>(r) + 1)) return err;
    }
  }

  // Makes room for n more bytes and the NUL: powers of two from 8 up to 2^32.
  int32_t grow(uint64_t n) {
    if (n == 0 || capacity_ - length_ > n) return 0;
    uint64_t need = length_ + n + 1;
    uint64_t capacity = 8;
    while (capacity < need && capacity < kBufferCeiling) capacity <<= 1;
    if (capacity <= capacity_ || need > kBufferCeiling) return 12;
    auto* block = static_cast<char*>(__vq_alloc(capacity));
    if (block == nullptr) return 12;
    if (bytes_ != nullptr) {
      std::memcpy(block, bytes_, length_ + 1);
      __vq_dealloc(bytes_, capacity_);
    }
    bytes_ = block;
    capacity_ = capacity;
    return 0;
  }

  uint64_t capacity_ = 0;
  uint64_t length_ = 0;
  char* bytes_ = nullptr;
};

}  // namespace

vq_sptr<zi_object> zi_sbuf::_query(vq_v2lu id) { return vq_query_as<zi_sbuf, zi_object>(this, id); }

vq_sptr<zi_sbuf> vq_text_buffer_create() { return vq_new<_zi_sbuf>(); }
