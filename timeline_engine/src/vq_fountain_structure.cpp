// Fountain elements into a story: the Show, its sequences (one per section,
// nested by depth) and its scenes. One walk with a stack of open sequences
// replaces nested span builds, so deep section nesting costs no recursion.
#include "vqtimeline/vq_fountain_structure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vq_fountain_lines.h"
#include "vq_fountain_story.h"
#include "vq_fountain_storyline.h"
#include "vq_fountain_text.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

using namespace fountain;
using element = zi_screenplay_element;

namespace {

constexpr double kEditorRate = 29.97002997002997;

// A frame rate the rounding can use: far outside video rates, whole frames turn
// element counts into zero, huge or wrapped lengths.
double usable_rate(double rate) { return rate >= 1 && rate <= 1000 ? rate : 30000.0 / 1001.0; }

// n elements as seconds, rounded up to a whole frame.
double frame_rounded(uint64_t n, double rate) {
  return vq_time_from_frames(vq_time_to_frames_ceil(static_cast<double>(n), rate), rate);
}

// The story under construction: every asset and node made so far, the open
// containers (the root and the sequences whose span has not ended) and the open scene.
class story_builder {
 public:
  story_builder(zi_object* const* items, std::vector<vq_sptr<zi_string>> levels, double rate)
      : items_(items), levels_(std::move(levels)), rate_(usable_rate(rate)) {}

  // Builds the story of [first, end): the root's children, or one sequence whose
  // section line is at section (its own text may start before it; kNoSection: none).
  static constexpr uint64_t kNoSection = UINT64_MAX;
  void walk(uint64_t first, uint64_t section, uint64_t end, bool root, const vq_sptr<zi_string>& parent_id) {
    open(first, section, 0, parent_id, root);
    for (uint64_t i = root || section == kNoSection ? first : section + 1; i < end; ++i) {
      const zi_screenplay_element* e = element_at(items_, i);
      if (has_type(e, element::kSeqValue())) {
        const int32_t depth = _fountain_sequence_depth(borrowed(e->text()));
        close_scene(i);
        while (stack_.size() > 1 && stack_.back().depth >= depth) close_top(i);
        mark_first_child(i);
        open(i, i, depth, stack_.back().node_id, false);
      } else if (has_type(e, element::kSceneValue())) {
        close_scene(i);
        mark_first_child(i);
        scene_first_ = i;
        scene_open_ = true;
      }
    }
    close_scene(end);
    while (stack_.size() > 1) close_top(end);
    if (!root) close_top(end);
  }

  // The root container's node and story group, once walk() finished over a root.
  struct container;
  container& root() { return stack_.front(); }

  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  unique_names characters;  // of every scene
  unique_names locations;
  vq_sptr<zi_storynode> last_closed;            // the node closed last (a lone sequence's)

  struct container {
    uint64_t first = 0;
    uint64_t section = 0;           // its section line
    uint64_t own_end = UINT64_MAX;  // first child heading; the span end when none
    int32_t depth = 0;
    size_t nesting = 0;             // sequences above it
    bool root = false;
    vq_sptr<zi_handle> handle;
    vq_sptr<zi_string> node_id;
    vq_sptr<zi_string> parent_id;
    std::vector<vq_sptr<zi_string>> children;
    std::vector<storyline_clip> clips;
  };

 private:
  void open(uint64_t first, uint64_t section, int32_t depth, const vq_sptr<zi_string>& parent_id, bool root) {
    container c;
    c.first = first;
    c.section = section;
    c.depth = depth;
    c.root = root;
    c.nesting = stack_.empty() || stack_.back().root ? 0 : stack_.back().nesting + 1;
    c.handle = zi_handle::create();
    // Children need the id before the node is final: take a fresh one now, make the node at close.
    c.node_id = zi_storynode::create(parent_id, c.handle)->_node_id();
    c.parent_id = parent_id;
    stack_.push_back(std::move(c));
  }

  void mark_first_child(uint64_t i) {
    container& top = stack_.back();
    if (top.own_end == UINT64_MAX) top.own_end = i;
  }

  // Adds a finished child to the innermost open container.
  void add_child(const vq_sptr<zi_asset>& asset, const vq_sptr<zi_storynode>& node, uint64_t first,
                 uint64_t end) {
    container& parent = stack_.back();
    const double length = static_cast<double>(end - first);
    const zi_screenplay_element* heading = element_at(items_, first);
    parent.clips.push_back({asset->_handle(), make_string(trim(view(heading ? heading->text() : nullptr))),
                            parent.root ? frame_rounded(end - first, rate_) : length});
    parent.children.push_back(node->_node_id());
    assets.push_back(asset);
    nodes.push_back(node);
  }

  void close_scene(uint64_t end) {
    if (!scene_open_) return;
    scene_open_ = false;
    scene_result scene = build_scene(items_, scene_first_, end);
    if (!scene.asset) return;
    for (const auto& who : scene.characters.list()) characters.add(who);
    locations.add(scene.location);
    vq_sptr<zi_storynode> node = zi_storynode::create(stack_.back().node_id, scene.asset->_handle());
    last_closed = node;
    add_child(scene.asset, node, scene_first_, end);
  }

  void close_top(uint64_t end) {
    container c = std::move(stack_.back());
    stack_.pop_back();
    const zi_screenplay_element* line = c.section < end ? element_at(items_, c.section) : nullptr;  // kNoSection too
    vq_sptr<zi_string> title = line ? _fountain_section_title(borrowed(line->text())) : nullptr;
    vq_sptr<zi_string> synopsis;
    for (uint64_t i = c.section + 1; line && i < end; ++i) {
      const zi_screenplay_element* e = element_at(items_, i);
      if (!e || is_blank(view(e->text()))) continue;
      if (has_type(e, element::kSynopsisValue())) synopsis = synopsis_of(e);
      break;
    }
    const uint64_t own_end = std::min(c.own_end, end);
    vq_sptr<zi_storygroup> group = storygroup_with(storygroup_from_clips(c.clips), zi_group::kLevelSequence(),
                                                   nullptr, nullptr, combined(items_, c.first, own_end));
    vq_sptr<zi_string> level =
        levels_.empty() ? nullptr : levels_[std::min(c.nesting, levels_.size() - 1)];
    vq_sptr<zi_dict> meta = vq_dict_of({{name_key(), title},
                                        {zi_screenplay::kScreenplayKey(),
                                         vq_dict_of({{zi_screenplay::kTitleKey(), title}})},
                                        {level_key(), level},
                                        {start_key(), number(0.0)},
                                        {end_key(), number(static_cast<double>(end - c.first))},
                                        {zi_screenplay::kSynopsisKey(), synopsis}});
    vq_sptr<zi_asset> asset = zi_asset::create(c.handle, meta, group);
    vq_sptr<zi_storynode> node =
        zi_storynode::create(c.node_id, c.parent_id, vq_array_from(c.children), c.handle);
    last_closed = node;
    if (stack_.empty()) {
      assets.push_back(asset);
      nodes.push_back(node);
    } else {
      add_child(asset, node, c.first, end);
    }
  }

  zi_object* const* items_;
  std::vector<vq_sptr<zi_string>> levels_;
  double rate_;
  std::vector<container> stack_;
  uint64_t scene_first_ = 0;
  bool scene_open_ = false;
};

std::vector<vq_sptr<zi_string>> strings_in(const vq_sptr<zi_array>& array) {
  std::vector<vq_sptr<zi_string>> out;
  for (uint64_t i = 0; array && i < array->_count(); ++i)
    if (auto s = vq_query<zi_string>(array->_element(i))) out.push_back(s);
  return out;
}

// The walk over all elements under a new root; the root's asset is left to the caller.
vq_sptr<zi_storynode> build_story(story_builder& builder, const vq_sptr<zi_array>& elements) {
  const uint64_t count = elements ? elements->_count() : 0;
  builder.walk(0, 0, count, true, nullptr);
  story_builder::container& top = builder.root();
  return zi_storynode::create(top.node_id, nullptr, vq_array_from(top.children), top.handle);
}

// The root's story group: its storyline, the level "Show" and the given fields.
vq_sptr<zi_storygroup> show_group(story_builder& builder, const vq_sptr<zi_array>& characters,
                                  const vq_sptr<zi_array>& locations, const vq_sptr<zi_string>& text) {
  return storygroup_with(storygroup_from_clips(builder.root().clips), zi_group::kLevelShow(), characters,
                         locations, text);
}

}  // namespace

vq_sptr<zi_dict> __parse_elements(const vq_sptr<zi_array>& elements, const vq_sptr<zi_array>& levels,
                                  double frame_rate) {
  story_builder builder(items_of(elements), strings_in(levels), frame_rate);
  vq_sptr<zi_storynode> root = build_story(builder, elements);
  vq_sptr<zi_storygroup> group = show_group(builder, nullptr, nullptr, element::combine(elements));
  builder.assets.push_back(zi_asset::create(root->_handle(), nullptr, group));
  builder.nodes.push_back(root);
  return result(library_of(builder.assets, builder.nodes), root);
}

vq_sptr<zi_dict> _screenplay_sequence_from_elements(const vq_sptr<zi_array>& elements,
                                                    const vq_sptr<zi_array>& levels,
                                                    const vq_sptr<zi_string>& parent_id) {
  const uint64_t count = elements ? elements->_count() : 0;
  uint64_t section = 0;
  while (section < count && !has_type(element_at(elements->_items(), section), element::kSeqValue())) ++section;
  // Without a section line the sequence has no name and its children start at once.
  story_builder builder(items_of(elements), strings_in(levels), kEditorRate);
  builder.walk(0, section == count ? story_builder::kNoSection : section, count, false, parent_id);
  return result(library_of(builder.assets, builder.nodes), builder.last_closed);
}

vq_sptr<zi_dict> parse_fountain_withstructure(const vq_sptr<zi_array>& lines, const vq_sptr<zi_array>& structure,
                                              const vq_sptr<zi_string>& level_name, double frame_rate) {
  const vq_sptr<zi_dict> show_meta = vq_dict_of({{level_key(), zi_group::kLevelShow()}});
  if (!lines || lines->_count() == 0) {
    vq_sptr<zi_storygroup> group = storygroup_with(zi_storygroup::create(), zi_group::kLevelShow(), nullptr,
                                                   nullptr, nullptr);
    vq_sptr<zi_asset> asset = zi_asset::create(zi_handle::create(), show_meta, group);
    vq_sptr<zi_storynode> node = zi_storynode::create(nullptr, asset->_handle());
    return result(library_of({asset}, {node}), node);
  }

  std::vector<vq_sptr<zi_string>> levels = strings_in(structure);
  levels.push_back(level_name ? level_name : zi_group::kLevelSequence());
  if (levels.size() >= 2) levels.erase(levels.begin());

  vq_sptr<zi_array> elements = __screenplay_elements_fountain(lines);
  story_builder builder(items_of(elements), levels, frame_rate);
  vq_sptr<zi_storynode> root = build_story(builder, elements);

  // The Show's own text is the title page, line for line, and whatever the body
  // holds before its first heading or section, so no line of the file is lost.
  const uint64_t start = _fountain_body_start(lines);
  std::string title_page;
  for (uint64_t i = 0; i < start; ++i) title_page.append(line_view(lines->_items()[i]));
  zi_object* const* items = items_of(elements);
  for (uint64_t i = 0, n = elements ? elements->_count() : 0; i < n; ++i) {
    const zi_screenplay_element* e = element_at(items, i);
    if (has_type(e, element::kSceneValue()) || has_type(e, element::kSeqValue())) break;
    if (e) title_page.append(view(e->text()));
  }
  vq_sptr<zi_storygroup> group = show_group(builder, vq_array_from(builder.characters.list()),
                                            vq_array_from(builder.locations.list()), make_string(title_page));
  builder.assets.push_back(zi_asset::create(root->_handle(), show_meta, group));
  builder.nodes.push_back(root);
  return result(library_of(builder.assets, builder.nodes), root);
}

vq_sptr<zi_dict> import_fountain_withstructure(const vq_sptr<zi_string>& path, const vq_sptr<zi_array>& structure,
                                               const vq_sptr<zi_string>& level_name, double frame_rate) {
  return parse_fountain_withstructure(__import_text_file(path), structure, level_name, frame_rate);
}

vq_sptr<zi_dict> import_fountain(const vq_sptr<zi_string>& path) {
  return import_fountain_withstructure(path, nullptr, nullptr, kEditorRate);
}
