// Decoding of imported text into UTF-8.
#include "vq_text_encoding.h"

#include <cstdio>

#include "vqbase/vq_host.h"

namespace text_encoding {
namespace {

// Length of the well-formed sequence at s[i], 0 when there is none.
size_t sequence_length(std::string_view s, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char c = p[i];
  if (c < 0x80) return 1;
  // The lead byte sets how many bytes follow and which range the second may take. The narrowed
  // ranges shut out overlong forms after E0 and F0, surrogates after ED and values past U+10FFFF
  // after F4.
  size_t extra;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they reach the final return 0 together with
  // stray continuation bytes and F5 upwards.
  if (c >= 0xC2 && c <= 0xDF) extra = 1;
  else if (c == 0xE0) extra = 2, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) extra = 2;
  else if (c == 0xED) extra = 2, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF) extra = 2;
  else if (c == 0xF0) extra = 3, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) extra = 3;
  else if (c == 0xF4) extra = 3, hi = 0x8F;
  else return 0;
  // A sequence cut off by the end of the text is ill-formed: a three-byte lead with two bytes left
  // has 2 <= 2. The check also guards the reads below.
  if (s.size() - i <= extra) return 0;
  if (p[i + 1] < lo || p[i + 1] > hi) return 0;
  for (size_t k = 2; k <= extra; ++k)
    if (p[i + k] < 0x80 || p[i + k] > 0xBF) return 0;
  return extra + 1;
}

// Writes one code point in one to four bytes: U+20AC becomes E2 82 AC. It does not check for
// surrogates, so callers have to replace them first.
void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

// Code points of bytes 0x80..0x9F in Windows-1252; the five unassigned bytes map
// to the C1 control of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Converts text in which each byte is one character; map gives the code point for a byte.
template <class Map>
std::string single_byte_to_utf8(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  // char may be signed, so the cast is what makes a high byte reach map as 0x80 to 0xFF instead of
  // a negative number.
  for (char ch : s) append_code_point(out, map(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

// The loop steps by whole sequences, using the n that the body has just set. Empty text counts as
// well formed.
bool is_utf8(std::string_view s) {
  for (size_t i = 0, n; i < s.size(); i += n)
    if ((n = sequence_length(s, i)) == 0) return false;
  return true;
}

std::string repaired_utf8(std::string_view s) {
  if (is_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    size_t n = sequence_length(s, i);
    if (n == 0) {
      append_code_point(out, kReplacement);
      // Moving on by a single byte lets decoding resume at the next good lead. E2 82 41 gives two
      // replacement characters, then "A".
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string windows1252_to_utf8(std::string_view s) {
  return single_byte_to_utf8(s, [](unsigned char c) -> char32_t {
    // Only 0x80 to 0x9F differ from ISO-8859-1: byte 0x80 picks entry 0, U+20AC, while 0xE9 stays
    // U+00E9.
    return c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
  });
}

std::string latin1_to_utf8(std::string_view s) {
  return single_byte_to_utf8(s, [](unsigned char c) -> char32_t { return c; });
}

// Reports the mark without removing it. utf16_to_utf8 does not skip one either, so a mark left in
// place would be written out as U+FEFF.
bom bom_of(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) return bom::utf8;
  if (s.starts_with("\xFF\xFE")) return bom::utf16le;
  if (s.starts_with("\xFE\xFF")) return bom::utf16be;
  return bom::none;
}

std::string utf16_to_utf8(std::string_view s, bool big_endian) {
  std::string out;
  out.reserve(s.size() / 2 + s.size() / 8);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t units = s.size() / 2;
  auto unit = [&](size_t i) -> char32_t {
    return big_endian ? char32_t(p[2 * i]) << 8 | p[2 * i + 1] : char32_t(p[2 * i + 1]) << 8 | p[2 * i];
  };
  for (size_t i = 0; i < units; ++i) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // The increment consumes the low surrogate, so the loop does not see it again. D83D DE00
      // gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      append_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (unit(++i) - 0xDC00));
    } else {
      append_code_point(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
  }
  // A last odd byte is half a unit.
  if (s.size() % 2) append_code_point(out, kReplacement);
  return out;
}

// Appends to bytes without clearing it, and leaves the file open for its owner to close. On a read
// error bytes keeps what was read before it.
bool read_whole_file(std::FILE* file, std::string& bytes) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  // A directory opens but does not read.
  return std::ferror(file) == 0;
}

bool read_whole_file(const char* path, std::string& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  const bool read = read_whole_file(file, bytes);
  // The file is closed whether or not the read succeeded.
  std::fclose(file);
  return read;
}

// An engine string ends at its first NUL: a NUL kept in a line would cut off the
// rest of that line and its line break, so the bytes go, the text stays and the
// user is told once where.
void drop_nul_bytes(std::string& text, const char* path) {
  if (text.find('\0') == std::string::npos) return;
  size_t lines = 0, first = 0, line = 1;
  bool counted = false;
  for (char c : text) {
    if (c == '\0' && !counted) {
      if (lines++ == 0) first = line;
      counted = true;
    } else if (c == '\n') {
      ++line;
      counted = false;
    }
  }
  std::erase(text, '\0');
  vq_warning("%s: NUL bytes dropped from %zu line%s, the first line %zu\n", path, lines, lines == 1 ? "" : "s",
             first);
}

}  // namespace text_encoding
