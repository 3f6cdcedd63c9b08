// Text files from other programs arrive as UTF-8, Windows-1252, ISO-8859-1 or
// UTF-16; everything the importers keep is UTF-8.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace text_encoding {

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_utf8(std::string_view s);
// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string repaired_utf8(std::string_view s);
std::string windows1252_to_utf8(std::string_view s);
std::string latin1_to_utf8(std::string_view s);

enum class bom { none, utf8, utf16le, utf16be };
bom bom_of(std::string_view s);
// UTF-16 code units after a byte-order mark; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::string_view s, bool big_endian);

// The bytes of a file; false when it cannot be opened or read.
bool read_whole_file(const char* path, std::string& bytes);
// The rest of an open file; false when it does not read.
bool read_whole_file(std::FILE* file, std::string& bytes);
// Drops NUL bytes, which would end an engine string early, with one warning
// line naming the file, how many lines lost some and the first of them.
void drop_nul_bytes(std::string& text, const char* path);

}  // namespace text_encoding
