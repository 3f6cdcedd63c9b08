// Reading a screenplay file into line strings: whole lines (however long),
// UTF-8 kept byte for byte, anything else read as Windows-1252.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "vq_fountain_text.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain.h"

namespace {

// Whether bytes form well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c == 0xE0) extra = 2, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) extra = 2;
    else if (c == 0xED) extra = 2, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) extra = 2;
    else if (c == 0xF0) extra = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) extra = 3;
    else if (c == 0xF4) extra = 3, hi = 0x8F;
    else return false;
    if (n - i <= extra) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k <= extra; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += extra + 1;
  }
  return true;
}

// Code points of bytes 0x80..0x9F in Windows-1252; the five unassigned bytes map
// to the C1 control of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string windows1252_to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    char32_t cp = c < 0x80 ? c : c < 0xA0 ? kWindows1252High[c - 0x80] : c;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool read_file(const char* path, std::string& bytes) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  // A directory opens but does not read.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

// One string per line, each with its line break; the last line may have none.
vq_sptr<zi_array> split_lines(std::string_view text) {
  std::vector<vq_sptr<zi_string>> lines;
  lines.reserve(text.size() / 32 + 1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    vq_sptr<zi_string> line = fountain::make_string(text.substr(start, end - start));
    if (!line) return {};
    lines.push_back(std::move(line));
    start = end;
  }
  return vq_array_from(lines);
}

}  // namespace

vq_sptr<zi_array> __import_text_file(const char* path) {
  if (path == nullptr) return {};
  std::string bytes;
  if (!read_file(path, bytes)) return {};
  // An engine string ends at its first NUL: a NUL kept in a line would cut off the
  // rest of that line and its line break, so the bytes go and the text stays.
  if (bytes.find('\0') != std::string::npos) std::erase(bytes, '\0');
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (is_utf8(text)) return split_lines(text);
  vq_warning("%s: not UTF-8 text, read as Windows-1252\n", path);
  return split_lines(windows1252_to_utf8(text));
}

vq_sptr<zi_array> __import_text_file(const vq_sptr<zi_string>& path) {
  return path ? __import_text_file(path->_characters()) : nullptr;
}
