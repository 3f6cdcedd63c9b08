// Text dump of an archive's chunk tree, for debugging. It reads any bytes:
// sizes are cut to what is there, the walk stops at the end of its region and
// at the reader's nesting bound, and indentation stops growing past a few
// levels so the text stays proportional to the input.
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "services/vq_coder_format.h"
#include "services/vq_coder_parts.h"

using namespace vq_archive;

namespace {

// Turns raw archive bytes into indented text and a verdict of 0 or -1. The entry point starts walk
// on the whole block; walk reads one chunk header after another and hands each payload to chunk,
// which prints it by tag and, for the root and data containers, comes back to walk one level down.
// The text collects in one string and goes out as a single message. Then the real reader decodes
// the same bytes, so the verdict also covers what the walk lets pass.
constexpr int kMaxIndentLevel = 16;

class dumper {
 public:
  // Walks the chunks of [region, region + size) at a nesting level; returns
  // where the walk ended.
  uint64_t walk(const uint8_t* region, uint64_t size, int level) {
    uint64_t at = 0;
    // at never passes size, because a larger next returns below, so the subtraction cannot wrap.
    // Fewer than 16 bytes left end the walk: in 30 bytes, a chunk with 8 bytes of payload ends at
    // 24 and 6 stay unread.
    while (size - at >= kHeaderSize) {
      const uint64_t tag = load_u64(region + at);
      uint64_t length = load_u64(region + at + 8);
      const uint64_t left = size - at - kHeaderSize;
      if (length > left) {
        line(level, "invalid chunk size (%lu): truncating and resuming\n", (unsigned long)length);
        length = left;
      }
      const uint64_t consumed = chunk(tag, region + at + kHeaderSize, length, level);
      const uint64_t next = at + kHeaderSize + padded(consumed);
      // Padding can reach past the region: 5 payload bytes in a region of 21 put next at 24, an
      // overflow of 3. Returning size counts the region as read, so the caller does not report
      // leftover data too.
      if (next > size) {
        line(level, "chunk overflow: %lu bytes\n", (unsigned long)(next - size));
        return size;
      }
      at = next;
    }
    return at;
  }

  // The attribute counts the implicit object as argument 1, which makes the format argument 3.
  void line(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    indent(level);
    va_list args;
    va_start(args, format);
    append(format, args);
    va_end(args);
  }
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    append(format, args);
    va_end(args);
  }
  const std::string& text() const { return text_; }
  bool too_deep() const { return too_deep_; }

 private:
  // Four spaces a level, up to 64 columns.
  void indent(int level) { text_.append(static_cast<size_t>(level < kMaxIndentLevel ? level : kMaxIndentLevel) * 4, ' '); }
  // The chunks inside a container chunk, one level deeper while the bound allows.
  void walk_inside(const uint8_t* payload, uint64_t size, int level) {
    // Only container chunks recurse, and this test bounds the stack they use. The flag outlives
    // the walk and turns the final result into -1.
    if (level >= static_cast<int>(kMaxNesting)) {
      line(level, "chunks nested deeper than %u levels: not shown\n", kMaxNesting);
      too_deep_ = true;
      return;
    }
    walk(payload, size, level);
  }
  void append(const char* format, va_list args) {
    char buffer[256];
    va_list copy;
    // Formatting uses up an argument list, and a long text needs a second pass over the same
    // arguments, so the first pass works on a copy.
    va_copy(copy, args);
    const int n = vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0) return;
    // n leaves out the terminating zero: 255 characters still fit the buffer, 256 take the second
    // pass.
    if (static_cast<size_t>(n) < sizeof buffer) {
      text_.append(buffer, static_cast<size_t>(n));
    } else {
      std::string wide(static_cast<size_t>(n) + 1, '\0');
      vsnprintf(wide.data(), wide.size(), format, args);
      text_.append(wide.data(), static_cast<size_t>(n));
    }
  }

  // Word i of a payload, zero where the payload is too short.
  static uint64_t word(const uint8_t* payload, uint64_t size, uint64_t i) {
    uint64_t v = 0;
    if (size >= (i + 1) * 8) v = load_u64(payload + i * 8);
    return v;
  }
  static const char* kind(uint64_t ref) { return is_weak(ref) ? "weak" : "ref"; }
  // Takes a reference because the pointer returned points into the caller's own tag; a by-value
  // parameter would be gone on return. The 8 bytes have no terminator, hence the %.8s where it is
  // printed.
  static const char* name(const uint64_t& tag) { return reinterpret_cast<const char*>(&tag); }

  // Prints one chunk; returns the payload bytes it accounted for.
  uint64_t chunk(uint64_t tag, const uint8_t* payload, uint64_t size, int level) {
    if (tag == kRoot) {
      line(level, "<%.8s>\n", name(tag));
      walk_inside(payload, size, level + 1);
      line(level, "</%.8s>\n", name(tag));
    } else if (tag == kData) {
      line(level, "<$data>\n");
      walk_inside(payload, size, level + 1);
      line(level, "</$data>\n");
    } else if (tag == kLocator) {
      line(level, "<%.8s>\n", name(tag));
      for (uint64_t i = 0; i + kLocatorEntrySize <= size; i += kLocatorEntrySize) {
        // Undoes the locator packing: offset 24 is stored as 24 >> 2 | 1 = 7, 7 << 2 is 28, and
        // clearing the low three bits gives 24 again.
        const uint64_t offset = (load_u64(payload + i) << 2) & ~uint64_t{7};
        line(level + 1, "<loc count=%lu>%08lu</loc>\n", (unsigned long)load_u64(payload + i + 8), (unsigned long)offset);
      }
      line(level, "</%.8s>\n", name(tag));
    } else if (tag == kVersion) {
      // Major, minor and patch sit in successive bytes from bit 16 down: 0x10203 prints as 1.2.3.
      const uint64_t v = word(payload, size, 0);
      line(level, "<version>%lu.%lu.%lu</version>\n", (unsigned long)(v >> 16), (unsigned long)((v >> 8) & 255),
           (unsigned long)(v & 255));
    } else if (tag == kRef) {
      const uint64_t r = word(payload, size, 0);
      // The low two bits hold the kind and the rest the index: 13 prints as ref 3, 15 as weak 3.
      line(level, "<%s>%lu</%s>\n", kind(r), (unsigned long)(r >> 2), kind(r));
    } else if (tag == kArg) {
      const uint64_t a = word(payload, size, 0), b = word(payload, size, 1);
      line(level, "<arg>\n");
      line(level + 1, "<%s>%lu</%s> <%s>%lu</%s>\n", kind(a), (unsigned long)(a >> 2), kind(a), kind(b),
           (unsigned long)(b >> 2), kind(b));
      line(level, "</arg>\n");
    } else if (tag == kObject) {
      // The first word refers to the class and the second to the object's state; a payload too
      // short for either prints 0 there.
      line(level, "<object class=%lu>%lu</object>\n", (unsigned long)(word(payload, size, 0) >> 2),
           (unsigned long)(word(payload, size, 1) >> 2));
    } else if (tag == kClass) {
      line(level, "<class base=%lu>%lu</class>\n", (unsigned long)(word(payload, size, 0) >> 2),
           (unsigned long)(word(payload, size, 1) >> 2));
    } else if (tag == kArray) {
      const uint64_t count = size / 8;
      line(level, "<array>\n");
      for (uint64_t i = 0; i < count; ++i) {
        const uint64_t r = load_u64(payload + i * 8);
        line(level + 1, "<%s>%lu</%s>\n", kind(r), (unsigned long)(r >> 2), kind(r));
      }
      line(level, "</array>\n");
      // Only whole words count as consumed, so walk steps on from the last full reference, not
      // from the declared size.
      return count * 8;
    } else if (tag == kDict || tag == kMap) {
      const char* what = tag == kDict ? "dict" : "map";
      const uint64_t count = size / 16;
      line(level, "<%s>\n", what);
      for (uint64_t i = 0; i < count; ++i) {
        const uint64_t k = load_u64(payload + i * 16), v = load_u64(payload + i * 16 + 8);
        line(level + 1, "<key>%lu</key> <%s>%lu</%s>\n", (unsigned long)(k >> 2), kind(v), (unsigned long)(v >> 2),
             kind(v));
      }
      line(level, "</%s>\n", what);
      return count * 16;
    } else if (tag == kString) {
      // The precision argument is an int, so larger sizes are capped before the cast. Printing
      // also ends at the first zero byte in the text.
      line(level, "<string>%.*s</string>\n", static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size),
           reinterpret_cast<const char*>(payload));
    } else if (tag == kStrings || tag == kObjects) {
      const uint64_t count = size / 8;
      line(level, "<values type=%s>", tag == kStrings ? "string" : "object");
      // add, unlike line, puts no indentation before its text, which keeps all the values on one
      // row.
      for (uint64_t i = 0; i < count; ++i) add("%s%lu", i ? " " : "", (unsigned long)(load_u64(payload + i * 8) >> 2));
      add("</values>\n");
      return count * 8;
    } else if (const numeric_kind* numeric = numeric_by_tag(tag)) {
      const uint64_t count = size / numeric->width;
      line(level, "<%s>", numeric->name);
      for (uint64_t i = 0; i < count; ++i) element(*numeric, payload + i * numeric->width, i ? " " : "");
      add("</%s>\n", numeric->name);
      return count * numeric->width;
    } else if (tag == kBytes) {
      line(level, "<data size=%lu>\n", (unsigned long)size);
      // Rows of 64 bytes: 150 bytes print as rows of 64, 64 and 22.
      for (uint64_t i = 0; i < size; i += 64) {
        indent(level + 1);
        for (uint64_t j = i; j < size && j < i + 64; ++j) add("%02X", payload[j]);
        text_ += '\n';
      }
      line(level, "</data>\n");
    } else if (tag == kVoid) {
      line(level, "<void></void>\n");
    } else {
      line(level, "<0x%016lx size=%lu></0x%016lx>\n", (unsigned long)tag, (unsigned long)size, (unsigned long)tag);
    }
    return size;
  }

  void element(const numeric_kind& kind, const uint8_t* p, const char* separator) {
    // The argument only selects the type. The bytes are copied out because a payload may not be
    // aligned for its element width.
    auto read = [p](auto v) {
      memcpy(&v, p, sizeof v);
      return v;
    };
    switch (kind.type) {
      case 0x01: add("%s%d", separator, read(int8_t{})); break;
      case 0x02: add("%s%d", separator, read(int16_t{})); break;
      case 0x04: add("%s%d", separator, read(int32_t{})); break;
      case 0x08: add("%s%ld", separator, (long)read(int64_t{})); break;
      case 0x11: add("%s%u", separator, read(uint8_t{})); break;
      case 0x12: add("%s%u", separator, read(uint16_t{})); break;
      case 0x14: add("%s%u", separator, read(uint32_t{})); break;
      case 0x18: add("%s%lu", separator, (unsigned long)read(uint64_t{})); break;
      // The 8-bit and 16-bit floats are shown as their raw bits in hexadecimal.
      case 0x21: add("%s0x%02x", separator, read(uint8_t{})); break;
      case 0x22: add("%s0x%04x", separator, read(uint16_t{})); break;
      // Precision counts the digits after the point, so 8 and 16 give 9 and 17 significant digits,
      // enough to read back the exact float or double.
      case 0x24: floating(read(float{}), 8, separator); break;
      case 0x28: floating(read(double{}), 16, separator); break;
    }
  }
  // Scientific notation in the C locale whatever the process's locale.
  template <class F>
  void floating(F value, int precision, const char* separator) {
    // The longest double at this precision takes 24 characters, so the conversion always fits.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
    text_ += separator;
    text_.append(buffer, result.ptr);
  }

  std::string text_;
  bool too_deep_ = false;
};

}  // namespace

int vq_archive::dump(const vq_sptr<zi_data>& data) {
  if (!data || data->_bytes() == nullptr || data->_length() == 0) return 0;
  dumper out;
  const uint64_t end = out.walk(data->_bytes(), data->_length(), 0);
  int result = out.too_deep() ? -1 : 0;
  if (end != data->_length()) {
    out.line(0, "ignored data after last chunk: %lu bytes\n", (unsigned long)(data->_length() - end));
    result = -1;
  }
  // The text goes through "%s" because strings from the archive may hold percent signs, which must
  // not be taken as a format.
  vq_message("%s", out.text().c_str());
  // Whatever the reader refuses fails here too (it says why on its own line).
  bool refused = false;
  // The decoded object is dropped at once; only the refusal matters, and it overrides a walk that
  // found nothing wrong.
  decode(data, &refused);
  return refused ? -1 : result;
}
