// Reading a screenplay file into line strings: whole lines (however long),
// UTF-8 kept byte for byte, UTF-16 decoded by its byte-order mark, anything
// else read as Windows-1252.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "vq_fountain_text.h"
#include "vq_text_encoding.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain.h"

namespace {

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
  using namespace text_encoding;
  if (path == nullptr) return {};
  std::string bytes;
  if (!read_whole_file(path, bytes)) return {};
  const bom mark = bom_of(bytes);
  if (mark == bom::utf16le || mark == bom::utf16be) {
    bytes = utf16_to_utf8(std::string_view(bytes).substr(2), mark == bom::utf16be);
    drop_nul_bytes(bytes, path);
    return split_lines(bytes);
  }
  drop_nul_bytes(bytes, path);
  std::string_view text = bytes;
  // The mark would hide a first-line heading.
  if (mark == bom::utf8) text.remove_prefix(3);
  if (is_utf8(text)) return split_lines(text);
  vq_warning("%s: not UTF-8 text, read as Windows-1252\n", path);
  return split_lines(windows1252_to_utf8(text));
}

vq_sptr<zi_array> __import_text_file(const vq_sptr<zi_string>& path) {
  return path ? __import_text_file(path->_characters()) : nullptr;
}
