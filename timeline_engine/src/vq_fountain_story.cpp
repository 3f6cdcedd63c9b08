// Pieces shared by the scene and story builders of the screenplay import.
#include "vq_fountain_story.h"

#include <string>

#include "vq_fountain_text.h"
#include "vqbase/vq_dict_builder.h"

using element = zi_screenplay_element;

namespace fountain {

// Holds the small helpers of the scene and story builders: fixed key strings, checked access to
// array items, joining of texts, a list of names without repeats, and the packing of finished
// assets and nodes. element_at gives null for an item of another class and has_type answers false
// for null, so callers can chain the two without a test between them.
const vq_sptr<zi_string>& name_key() { VQ_KEY_STRING("name"); }
const vq_sptr<zi_string>& level_key() { VQ_KEY_STRING("level"); }
const vq_sptr<zi_string>& start_key() { VQ_KEY_STRING("start"); }
const vq_sptr<zi_string>& end_key() { VQ_KEY_STRING("end"); }
vq_sptr<zi_value> number(double value) { return vq_value_of<double>({value}); }

// The index is not checked, so callers keep i below the array's count.
const zi_screenplay_element* element_at(zi_object* const* items, uint64_t i) {
  return dynamic_cast<const zi_screenplay_element*>(items[i]);
}
bool has_type(const zi_screenplay_element* e, const vq_sptr<zi_string>& type) {
  return e && e->type() && zi_string::compare(e->type(), type.get()) == 0;
}

// The combined texts of items [first, end).
vq_sptr<zi_string> combined(zi_object* const* items, uint64_t first, uint64_t end) {
  std::string text;
  // Texts are joined without a separator, so line breaks appear only where the texts hold them.
  for (uint64_t i = first; i < end; ++i)
    if (const zi_screenplay_element* e = element_at(items, i); e && e->text()) text.append(view(e->text()));
  return make_string(text);
}

// The text after a synopsis line's "=", trimmed.
vq_sptr<zi_string> synopsis_of(const zi_screenplay_element* e) {
  std::string_view t = view(e->text());
  if (!t.empty()) t.remove_prefix(1);
  return make_string(trim(t));
}

void unique_names::add(const vq_sptr<zi_string>& name) {
  // insert reports false for a name already seen, so the list keeps the order of first appearance.
  if (!name || !seen_.insert(view(name)).second) return;
  names_.push_back(name);
}

vq_sptr<zi_dict> result(const vq_sptr<zi_library>& library, const vq_sptr<zi_storynode>& node) {
  return vq_dict_of({{zi_screenplay::kLibraryKey(), library}, {zi_screenplay::kNodeKey(), node}});
}

// The library of everything built, entered in two batches.
vq_sptr<zi_library> library_of(const std::vector<vq_sptr<zi_asset>>& assets,
                               const std::vector<vq_sptr<zi_storynode>>& nodes) {
  vq_sptr<zi_library> library = zi_library::create();
  if (!library) return {};
  // Assets go in before the nodes that refer to them by handle, and a failed first batch returns
  // null.
  library = library->_replace_assets(vq_array_from(assets));
  return library ? library->_with_nodes(vq_array_from(nodes)) : nullptr;
}

}  // namespace fountain
