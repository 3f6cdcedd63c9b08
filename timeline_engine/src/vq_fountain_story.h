// Pieces shared by the scene and story builders of the screenplay import.
#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vqbase/vq_library.h"
#include "vqbase/vq_value.h"
#include "vqtimeline/vq_screenplay.h"

namespace fountain {

const vq_sptr<zi_string>& name_key();   // "name"
const vq_sptr<zi_string>& level_key();  // "level"
const vq_sptr<zi_string>& start_key();  // "start"
const vq_sptr<zi_string>& end_key();    // "end"

vq_sptr<zi_value> number(double value);

template <class T>
vq_sptr<T> borrowed(const T* object) {
  return vq_sptr<T>::borrow(const_cast<T*>(object));
}

inline zi_object* const* items_of(const vq_sptr<zi_array>& array) { return array ? array->_items() : nullptr; }
// Element i of an element array (null for anything else).
const zi_screenplay_element* element_at(zi_object* const* items, uint64_t i);
bool has_type(const zi_screenplay_element* e, const vq_sptr<zi_string>& type);
// The combined texts of items [first, end).
vq_sptr<zi_string> combined(zi_object* const* items, uint64_t first, uint64_t end);
// The text after a synopsis line's "=", trimmed.
vq_sptr<zi_string> synopsis_of(const zi_screenplay_element* e);
// Names in order of first appearance, each once (byte-equal), found in constant time.
class unique_names {
 public:
  // Appends name unless it is null or already listed.
  void add(const vq_sptr<zi_string>& name);
  const std::vector<vq_sptr<zi_string>>& list() const { return names_; }

 private:
  std::vector<vq_sptr<zi_string>> names_;
  std::unordered_set<std::string_view> seen_;  // views of the listed strings' bytes
};

// A scene asset and what the Show collects from it.
struct scene_result {
  vq_sptr<zi_asset> asset;
  unique_names characters;
  vq_sptr<zi_string> location;
};
scene_result build_scene(zi_object* const* items, uint64_t first, uint64_t end);

// {"library", "node"}.
vq_sptr<zi_dict> result(const vq_sptr<zi_library>& library, const vq_sptr<zi_storynode>& node);
// The library of everything built, entered in two batches.
vq_sptr<zi_library> library_of(const std::vector<vq_sptr<zi_asset>>& assets,
                               const std::vector<vq_sptr<zi_storynode>>& nodes);

}  // namespace fountain
