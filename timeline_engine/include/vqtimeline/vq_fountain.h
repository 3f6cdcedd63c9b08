// The Fountain screenplay reader: a file into lines, lines into screenplay
// elements, and the small text tests the screenplay code shares.
//
// Lines are engine strings holding their line break; every element's text is the
// line (or the part of a line) it came from, so combining the elements of a body
// gives its bytes back. White space and letter case are ASCII only.
#pragma once
#include <cstdint>

#include "vqbase/vq_dict.h"

// Line codes of the classification.
enum vq_fountain_code : int32_t {
  vq_fountain_blank = 0,
  vq_fountain_action = 1,
  vq_fountain_character = 2,
  vq_fountain_comment = 3,  // made by the boneyard cut, never by classification
  vq_fountain_dialogue = 4,
  vq_fountain_lyric = 5,
  vq_fountain_page_break = 6,
  vq_fountain_parenthetical = 7,
  vq_fountain_scene = 8,
  vq_fountain_scene_label = 9,
  vq_fountain_section = 10,
  vq_fountain_synopsis = 11,
  vq_fountain_transition = 12,
  vq_fountain_other = 13,
};

// The file's lines, each with its line break; null when it cannot be read. A leading
// UTF-8 byte-order mark is dropped; text that is not UTF-8 is read as Windows-1252
// (with one warning line naming the path); NUL bytes are dropped.
VQ_EXPORT vq_sptr<zi_array> __import_text_file(const vq_sptr<zi_string>& path);
VQ_EXPORT vq_sptr<zi_array> __import_text_file(const char* path);

// Code of a line given the line after it (null after the last) and the previous element's code.
VQ_EXPORT int32_t _fountain_classify_line(const vq_sptr<zi_string>& line, const vq_sptr<zi_string>& next,
                                          int32_t previous_code);
// Element type of an element's type (a previous element's) and back; 13 for unknown types, 0 for null.
VQ_EXPORT int32_t _fountain_code_for_type(const vq_sptr<zi_string>& type);
VQ_EXPORT vq_sptr<zi_string> _fountain_type_for_code(int32_t code);
// Element type (or null) of a line given the next line and the previous element's type.
VQ_EXPORT vq_sptr<zi_string> _fountain_element_type(const vq_sptr<zi_string>& line, const vq_sptr<zi_string>& next,
                                                    const vq_sptr<zi_string>& previous_type);
// The same function under the name the program calls.
VQ_EXPORT vq_sptr<zi_string> screenplay_element_type(const vq_sptr<zi_string>& line, const vq_sptr<zi_string>& next,
                                                     const vq_sptr<zi_string>& previous_type);

// The elements of the lines' body (after the title page), boneyards cut out as comments.
VQ_EXPORT vq_sptr<zi_array> __screenplay_elements_fountain(const vq_sptr<zi_array>& lines);

VQ_EXPORT bool _fountain_is_scene_heading(const vq_sptr<zi_string>& text);
VQ_EXPORT bool _fountain_is_section(const vq_sptr<zi_string>& text);
VQ_EXPORT bool _fountain_is_scene_label(const vq_sptr<zi_string>& text);
// Length of the run of "#" that starts at the first "#"; 0 without one.
VQ_EXPORT int32_t _fountain_sequence_depth(const vq_sptr<zi_string>& text);
// The section line trimmed, without its leading "#" marks.
VQ_EXPORT vq_sptr<zi_string> _fountain_section_title(const vq_sptr<zi_string>& text);
// The trimmed text between the heading's first blank and its first " - "; null without " - ".
VQ_EXPORT vq_sptr<zi_string> screenplay_scene_location(const vq_sptr<zi_string>& heading);
// The trimmed name between "LABEL:" and "]]"; null without "LABEL:".
VQ_EXPORT vq_sptr<zi_string> _fountain_scene_label_text(const vq_sptr<zi_string>& text);
// Title-page keys to values (values keep their line breaks); null when a value has no key.
VQ_EXPORT vq_sptr<zi_dict> _fountain_read_title_page(const vq_sptr<zi_array>& lines);
// The title page is the block of "Key: value" entries (with continuation lines
// indented by a tab or three blanks) at the very top, closed by the first blank
// line. Index of that blank line (or the count of lines); 0 without a title page.
VQ_EXPORT uint64_t _fountain_title_page_end(const vq_sptr<zi_array>& lines);
// Index of the first line of the body: the first non-blank line after the title
// page; the count of lines when there is none.
VQ_EXPORT uint64_t _fountain_body_start(const vq_sptr<zi_array>& lines);
