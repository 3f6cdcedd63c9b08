// Line tests of the screenplay reader over byte views, shared by its units.
#pragma once
#include <cstdint>
#include <string_view>

#include "vqbase/vq_string.h"

namespace fountain {

bool is_scene_heading(std::string_view text);
// A single "." before a letter or digit: a heading whatever the next line holds.
bool is_forced_heading(std::string_view text);
bool is_section(std::string_view text);
bool is_scene_label(std::string_view text);
// The line code; has_next is false after the last line.
int32_t classify(std::string_view line, std::string_view next, bool has_next, int32_t previous);
// The shared type string of a code (borrowed), null for codes without a type.
const zi_string* type_for_code(int32_t code);
int32_t code_for_type(const zi_string* type);
// "Key: value" at a line's start, the key made of words.
bool is_title_entry(std::string_view line);
// A non-blank line indented by a tab or three blanks: more of the value above.
bool is_title_continuation(std::string_view line);
// Index of the blank line (or the end) closing the title-page block at the top
// of lines[0..count); 0 when the top is no such block.
uint64_t title_page_end(zi_object* const* lines, uint64_t count);
// Index of the first body line: the first non-blank line after the title page.
uint64_t body_start(zi_object* const* lines, uint64_t count);
// The bytes of a line of a line array (empty for a non-string).
std::string_view line_view(zi_object* line);

}  // namespace fountain
