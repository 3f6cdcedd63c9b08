// Classification of screenplay lines and the text tests built on it.
#include <vector>

#include "vq_fountain_lines.h"
#include "vq_fountain_text.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_screenplay.h"

using namespace fountain;
using element = zi_screenplay_element;

namespace fountain {

// Decides what a screenplay line is from its own text, the code of the line before it and whether
// the line after it is blank. classify makes that decision with the help of the small text tests,
// and its result is passed back in as previous for the following line. type_for_code and
// code_for_type translate between codes and shared type strings. The title-page functions find
// where the body begins, and the underscored functions offer the same logic on string objects or
// pull titles, locations and labels out of a line.
bool is_scene_heading(std::string_view text) {
  if (text.starts_with('.')) return !text.starts_with("..");
  static constexpr std::string_view kPrefixes[] = {
      "int.", "ext.", "i/e.", "i./e.", "est.", "ext ", "int ", "i/e ", "est ",
      "int/ext.", "int/ext ", "int./ext.", "int./ext ", "establishing",
  };
  for (std::string_view prefix : kPrefixes)
    if (starts_with_nocase(text, prefix)) return true;
  return false;
}

// The size test keeps text[1] in range. ".5TH FLOOR" passes, while "..." and ". x" do not.
bool is_forced_heading(std::string_view text) {
  if (text.size() < 2 || text[0] != '.') return false;
  const auto c = static_cast<unsigned char>(text[1]);
  // Letters of other scripts start with a byte past ASCII.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

bool is_section(std::string_view text) { return text.starts_with('#'); }

bool is_scene_label(std::string_view text) {
  std::string_view t = trim(text);
  // The word must follow the brackets directly: "[[LABEL: Roof]]" passes, "[[ LABEL: Roof]]" does
  // not.
  return t.starts_with("[[") && t.ends_with("]]") && t.substr(2).starts_with("LABEL:");
}

// Works in three stages whose order matters: leading marks win over everything, then come the
// forms that need a blank line before them, and last the lines that continue a speech. A blank
// line gets its own code, so it also ends any speech in progress.
int32_t classify(std::string_view line, std::string_view next, bool has_next, int32_t previous) {
  if (is_blank(line)) return vq_fountain_blank;
  const std::string_view t = trim(line);
  if (t.starts_with('@')) return vq_fountain_character;
  if (t.starts_with('!')) return vq_fountain_action;
  // Has to come before the single "=" test, which would otherwise take page breaks as synopses.
  if (t.starts_with("===")) return vq_fountain_page_break;
  if (t.starts_with('=')) return vq_fountain_synopsis;
  // "> FADE OUT." is a transition; "> The End <" is marked on both sides and goes on to the later
  // tests.
  if (t.starts_with('>') && !t.ends_with('<')) return vq_fountain_transition;
  if (t.starts_with('~')) return vq_fountain_lyric;
  // A forced heading needs no blank line after it (".OPENING TITLES" over centred lines).
  if (previous == vq_fountain_blank && is_forced_heading(t)) return vq_fountain_scene;
  // The end of the text counts as a blank line, so a closing "CUT TO:" can still be a transition.
  const bool next_blank = !has_next || is_blank(next);
  const bool capitals = is_capitals(t);
  if (previous == vq_fountain_blank) {
    // A heading after a blank line stays one when its action follows without a blank.
    if (is_scene_heading(t) && (next_blank || !t.starts_with('.'))) return vq_fountain_scene;
    // A section needs a blank line on both sides; "# Act One" with text right below it is not one.
    if (next_blank && is_section(t)) return vq_fountain_section;
  }
  if (capitals && previous == vq_fountain_blank && next_blank && t.ends_with("TO:")) return vq_fountain_transition;
  if (previous == vq_fountain_blank && !next_blank) {
    // Only the part before a bracket is judged: "ANNA (V.O.)" is tested as "ANNA". Without a
    // bracket find gives npos and the whole line is taken. "(beat)" leaves an empty name and "12"
    // is a number, so neither is a cue.
    std::string_view name = trim(t.substr(0, t.find('(')));
    if (!name.empty() && is_capitals(name) && !is_number(name)) return vq_fountain_character;
  }
  // A speech goes on until a blank line or a marked line. Within it, a line wholly in round
  // brackets is a parenthetical.
  if (previous == vq_fountain_character || previous == vq_fountain_dialogue)
    return t.starts_with('(') && t.ends_with(')') ? vq_fountain_parenthetical : vq_fountain_dialogue;
  // The line after a parenthetical is dialogue even when it is in brackets itself.
  if (previous == vq_fountain_parenthetical) return vq_fountain_dialogue;
  return is_scene_label(line) ? vq_fountain_scene_label : vq_fountain_action;
}

// Blank lines, page breaks, lyrics and the "other" code have no type string and give null.
const zi_string* type_for_code(int32_t code) {
  switch (code) {
    case vq_fountain_action: return element::kActionValue().get();
    case vq_fountain_character: return element::kCharacterValue().get();
    case vq_fountain_comment: return element::kCommentValue().get();
    case vq_fountain_dialogue: return element::kDialogueValue().get();
    case vq_fountain_parenthetical: return element::kParValue().get();
    case vq_fountain_scene: return element::kSceneValue().get();
    case vq_fountain_scene_label: return element::kSceneLabelValue().get();
    case vq_fountain_section: return element::kSeqValue().get();
    case vq_fountain_synopsis: return element::kSynopsisValue().get();
    case vq_fountain_transition: return element::kTransitionValue().get();
    default: return nullptr;
  }
}

// Compares the string values rather than the pointers, so an equal string made elsewhere is
// recognised too. A null type stands for a blank line.
int32_t code_for_type(const zi_string* type) {
  if (type == nullptr) return vq_fountain_blank;
  // Built once, on the first call. It keeps raw pointers, so the shared value strings have to
  // outlive it.
  static const std::pair<const zi_string*, int32_t> kCodes[] = {
      {element::kActionValue().get(), vq_fountain_action},
      {element::kCharacterValue().get(), vq_fountain_character},
      {element::kDialogueValue().get(), vq_fountain_dialogue},
      {element::kParValue().get(), vq_fountain_parenthetical},
      {element::kSceneValue().get(), vq_fountain_scene},
      {element::kSceneLabelValue().get(), vq_fountain_scene_label},
      {element::kSeqValue().get(), vq_fountain_section},
      {element::kTransitionValue().get(), vq_fountain_transition},
  };
  for (const auto& [value, code] : kCodes)
    if (zi_string::compare(type, value) == 0) return code;
  // Comment and synopsis types end up here. The result differs from blank, so a following line
  // fails the tests that need a blank line above.
  return vq_fountain_other;
}

bool is_title_continuation(std::string_view line) {
  return !is_blank(line) && (line.starts_with('\t') || line.starts_with("   "));
}

// "Title: Big Fish" passes with the key "Title"; "INT. HOUSE: DAY" fails because a full stop is
// not allowed in a key.
bool is_title_entry(std::string_view line) {
  const size_t colon = line.find(':');
  // Refusing a colon in first place keeps the key non-empty, which key.front() below relies on.
  if (colon == 0 || colon == std::string_view::npos) return false;
  const std::string_view key = line.substr(0, colon);
  const auto first = static_cast<unsigned char>(key.front());
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first >= 0x80)) return false;
  for (char c : key) {
    const auto b = static_cast<unsigned char>(c);
    const bool word = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
    if (!word && c != ' ' && c != '-' && c != '_' && c != '/' && c != '\'') return false;
  }
  // "FADE IN:" or "CUT TO:" opening a script is a transition, not an entry.
  return !(is_capitals(key) && is_blank(line.substr(colon + 1)));
}

// For the lines "Title: X", "   more", "" and "INT. ROOM" the answer is 2, the index of the blank
// line. Leading blank lines are skipped but still counted in the index.
uint64_t title_page_end(zi_object* const* lines, uint64_t count) {
  uint64_t i = 0;
  while (i < count && is_blank(line_view(lines[i]))) ++i;
  if (i == count || !is_title_entry(line_view(lines[i]))) return 0;
  for (++i; i < count; ++i) {
    std::string_view line = line_view(lines[i]);
    if (is_blank(line)) return i;
    // Anything else before the blank line means the top was never a title page.
    if (!is_title_entry(line) && !is_title_continuation(line)) return 0;
  }
  // The block reached the end without a blank line, so the whole text is title page and no body is
  // left.
  return count;
}

// Without a title page the search starts at 0 and only leading blank lines are skipped. The result
// equals count when nothing but blank lines remains.
uint64_t body_start(zi_object* const* lines, uint64_t count) {
  uint64_t i = title_page_end(lines, count);
  while (i < count && is_blank(line_view(lines[i]))) ++i;
  return i;
}

// The view points into the string, so the array has to stay alive while it is used.
std::string_view line_view(zi_object* line) {
  // Lines are strings; anything else in a line array reads as an empty line.
  auto* s = dynamic_cast<zi_string*>(line);
  return view(s);
}

}  // namespace fountain

// A null next means there is no following line; classify treats that like a blank one.
int32_t _fountain_classify_line(const vq_sptr<zi_string>& line, const vq_sptr<zi_string>& next,
                                int32_t previous_code) {
  return classify(view(line), view(next), next != nullptr, previous_code);
}

int32_t _fountain_code_for_type(const vq_sptr<zi_string>& type) { return code_for_type(type.get()); }

vq_sptr<zi_string> _fountain_type_for_code(int32_t code) {
  return vq_sptr<zi_string>::borrow(const_cast<zi_string*>(type_for_code(code)));
}

vq_sptr<zi_string> _fountain_element_type(const vq_sptr<zi_string>& line, const vq_sptr<zi_string>& next,
                                          const vq_sptr<zi_string>& previous_type) {
  // The previous type goes through its code first, so a null previous type has the effect of a
  // blank line above.
  const int32_t code = classify(view(line), view(next), next != nullptr, code_for_type(previous_type.get()));
  return vq_sptr<zi_string>::borrow(const_cast<zi_string*>(type_for_code(code)));
}

vq_sptr<zi_string> screenplay_element_type(const vq_sptr<zi_string>& line, const vq_sptr<zi_string>& next,
                                           const vq_sptr<zi_string>& previous_type) {
  return _fountain_element_type(line, next, previous_type);
}

bool _fountain_is_scene_heading(const vq_sptr<zi_string>& text) { return is_scene_heading(view(text)); }
bool _fountain_is_section(const vq_sptr<zi_string>& text) { return is_section(view(text)); }
bool _fountain_is_scene_label(const vq_sptr<zi_string>& text) { return is_scene_label(view(text)); }

int32_t _fountain_sequence_depth(const vq_sptr<zi_string>& text) {
  // The run of marks only: a "#" inside the title ('# Act #2') must not deepen it.
  std::string_view t = view(text);
  // Starts at the first mark wherever it stands: "## Two" gives first 0, end 2 and depth 2. Text
  // without a mark has depth 0.
  size_t first = t.find('#');
  if (first == std::string_view::npos) return 0;
  size_t end = t.find_first_not_of('#', first);
  // A line that ends in marks, such as "###", has no character to stop at, so its run lasts to the
  // end of the text.
  if (end == std::string_view::npos) end = t.size();
  return static_cast<int32_t>(std::min<size_t>(end - first, INT32_MAX));
}

// "## Act Two" gives "Act Two". A line of marks alone gives an empty string, and text without
// marks is only trimmed.
vq_sptr<zi_string> _fountain_section_title(const vq_sptr<zi_string>& text) {
  std::string_view t = trim(view(text));
  size_t marks = t.find_first_not_of('#');
  t = marks == std::string_view::npos ? std::string_view() : t.substr(marks);
  return make_string(trim(t));
}

// Takes what lies between the first blank and the first " - ": in "INT. HOUSE - DAY" these are at
// 4 and 10, which leaves "HOUSE". A heading without a dash has no location.
vq_sptr<zi_string> screenplay_scene_location(const vq_sptr<zi_string>& heading) {
  std::string_view h = view(heading);
  size_t dash = h.find(" - ");
  if (dash == std::string_view::npos) return {};
  // Always found, since the dash pattern itself begins with a blank. In "HOUSE - DAY" both are at
  // 5, so the location is empty and null is returned.
  size_t blank = h.find(' ');
  std::string_view location = trim(h.substr(blank, dash - blank));
  return location.empty() ? nullptr : make_string(location);
}

// Null when the marker is absent, unlike a marker with no text after it, which gives an empty
// string. Without closing brackets the label runs to the end.
vq_sptr<zi_string> _fountain_scene_label_text(const vq_sptr<zi_string>& text) {
  std::string_view t = view(text);
  const std::string_view marker = view(zi_screenplay::kSceneLabelMarkerKey());
  size_t at = t.find(marker);
  if (at == std::string_view::npos) return {};
  t.remove_prefix(at + marker.size());
  return make_string(trim(t.substr(0, t.find("]]"))));
}

// Builds keys and values side by side, so entry n of one list belongs to entry n of the other.
// Only leading blanks are trimmed from a value, so line breaks stay in and separate its joined
// lines.
vq_sptr<zi_dict> _fountain_read_title_page(const vq_sptr<zi_array>& lines) {
  if (!lines) return {};
  std::vector<vq_sptr<zi_string>> keys;
  std::vector<std::string> values;
  zi_object* const* items = lines->_items();
  for (uint64_t i = 0, n = lines->_count(); i < n; ++i) {
    std::string_view line = line_view(items[i]);
    // The search starts at the second byte, so a key is never empty.
    size_t colon = line.size() > 1 ? line.find(':', 1) : std::string_view::npos;
    // An indented line continues the value above, colon or not.
    if (colon != std::string_view::npos && !is_space(line.front())) {
      keys.push_back(make_string(line.substr(0, colon)));
      values.emplace_back(trim_leading(line.substr(colon + 1)));
    } else if (!values.empty()) {
      values.back().append(trim_leading(line));
    } else {
      // A line before the first key makes a value without a key. The values then stay one ahead,
      // and the size check below returns null.
      values.emplace_back(trim_leading(line));
    }
  }
  if (keys.size() != values.size()) return {};
  std::vector<vq_sptr<zi_string>> value_strings;
  value_strings.reserve(values.size());
  for (const std::string& value : values) value_strings.push_back(make_string(value));
  return zi_dict::create(vq_array_from(keys), vq_array_from(value_strings));
}

uint64_t _fountain_title_page_end(const vq_sptr<zi_array>& lines) {
  return lines ? title_page_end(lines->_items(), lines->_count()) : 0;
}

uint64_t _fountain_body_start(const vq_sptr<zi_array>& lines) {
  return lines ? body_start(lines->_items(), lines->_count()) : 0;
}
