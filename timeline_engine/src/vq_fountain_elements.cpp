// Screenplay lines into elements: the title page skipped, every body line
// classified against its neighbours, boneyards cut out as comment elements.
#include <vector>

#include "vq_fountain_lines.h"
#include "vq_fountain_text.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_screenplay.h"

using namespace fountain;

namespace {

// Turns an array of line strings into an array of typed screenplay elements. element_list gathers
// them, and a failed creation comes back as false, which makes the whole conversion return null
// rather than a partial list. The loop begins at the body and hands each line's code to the next
// classify call, so lines must be taken in order. A line that opens a hidden part is split into
// several elements, and the index then moves on to the line where that part closes.
class element_list {
 public:
  explicit element_list(size_t expected) { elements_.reserve(expected); }

  bool add(const zi_string* type, std::string_view text) { return add(type, make_string(text)); }
  bool add(const zi_string* type, const vq_sptr<zi_string>& text) {
    vq_sptr<zi_screenplay_element> e = zi_screenplay_element::create(
        vq_sptr<zi_string>::borrow(const_cast<zi_string*>(type)), text);
    if (!e) return false;
    elements_.push_back(std::move(e));
    return true;
  }
  vq_sptr<zi_array> array() const { return vq_array_from(elements_); }

 private:
  std::vector<vq_sptr<zi_screenplay_element>> elements_;
};

}  // namespace

vq_sptr<zi_array> __screenplay_elements_fountain(const vq_sptr<zi_array>& lines) {
  // Null input gives an empty array; a null result means that an element could not be made.
  if (!lines) return zi_array::create();
  zi_object* const* items = lines->_items();
  const uint64_t count = lines->_count();
  const zi_string* comment = zi_screenplay_element::kCommentValue().get();
  element_list out(count);
  // The body starts as if after a blank line, so its first line can be a heading or a cue.
  int32_t previous = vq_fountain_blank;
  auto next_of = [&](uint64_t i) { return i + 1 < count ? line_view(items[i + 1]) : std::string_view(); };

  for (uint64_t i = body_start(items, count); i < count; ++i) {
    std::string_view line = line_view(items[i]);
    size_t open = line.find("/*");
    if (open == std::string_view::npos) {
      previous = classify(line, next_of(i), i + 1 < count, previous);
      // The line itself, not a copy: the element shares the caller's string.
      auto* string = dynamic_cast<zi_string*>(items[i]);
      if (!out.add(type_for_code(previous), string ? vq_sptr<zi_string>::borrow(string) : make_string(line)))
        return {};
      continue;
    }
    // A boneyard: the text around it is one element each side, the hidden part comments.
    std::string_view head = line.substr(0, open);
    std::string_view rest = line.substr(open);
    std::vector<std::string_view> comments;
    std::string_view tail;
    bool closed = false;
    for (;;) {
      size_t close = rest.find("*/");
      if (close != std::string_view::npos) {
        comments.push_back(rest.substr(0, close + 2));
        tail = rest.substr(close + 2);
        closed = true;
        break;
      }
      comments.push_back(rest);
      // An unclosed comment runs to the last line; closed stays false and no tail element is
      // added.
      if (i + 1 == count) break;
      rest = line_view(items[++i]);
    }
    std::string around(head);
    around.append(tail);
    // i now stands on the closing line, so the neighbour looked at is the line after the comment.
    previous = classify(around, next_of(i), i + 1 < count, previous);
    const zi_string* type = type_for_code(previous);
    bool ok = out.add(type, head);
    for (std::string_view text : comments) ok = ok && out.add(comment, text);
    if (closed) ok = ok && out.add(type, tail);
    if (!ok) return {};
  }
  return out.array();
}
