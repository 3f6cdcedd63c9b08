// Screenplay keys, the boilerplate story of a new project and the screenplay
// text of a story node.
#include <string>
#include <unordered_set>
#include <vector>

#include "vq_fountain_text.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

// Builds the starting story of a new project as a chain of nested groups, and flattens a story
// node with its descendants into screenplay text. A node holds an asset handle and the ids of its
// children, while the text sits in the story group inside the asset. Walking the tree therefore
// needs the library that resolves both, which is why the boilerplate hands back the library
// together with the innermost node.
const vq_sptr<zi_string>& zi_screenplay::kLibraryKey() { VQ_KEY_STRING("library"); }
const vq_sptr<zi_string>& zi_screenplay::kNodeKey() { VQ_KEY_STRING("node"); }
const vq_sptr<zi_string>& zi_screenplay::kDefaultSceneTitleKey() { VQ_KEY_STRING("INT. LOCATION - TIME"); }
const vq_sptr<zi_string>& zi_screenplay::kSceneLabelMarkerKey() { VQ_KEY_STRING("LABEL:"); }
const vq_sptr<zi_string>& zi_screenplay::kSynopsisKey() { VQ_KEY_STRING("synopsis"); }
const vq_sptr<zi_string>& zi_screenplay::kScreenplayKey() { VQ_KEY_STRING("zi_screenplay"); }
const vq_sptr<zi_string>& zi_screenplay::kTitleKey() { VQ_KEY_STRING("title"); }

namespace {

const vq_sptr<zi_string>& name_key() { VQ_KEY_STRING("name"); }
const vq_sptr<zi_string>& level_key() { VQ_KEY_STRING("level"); }

vq_sptr<zi_dict> result(const vq_sptr<zi_library>& library, const vq_sptr<zi_storynode>& node) {
  return vq_dict_of({{zi_screenplay::kLibraryKey(), library}, {zi_screenplay::kNodeKey(), node}});
}

}  // namespace

vq_sptr<zi_dict> zi_screenplay::boilerplate() {
  return boilerplate_with_structure(
      vq_array_of({zi_group::kLevelShow(), zi_group::kLevelSequence(), zi_group::kLevelScene()}));
}

// Links the levels outermost first, each the single child of the one before. A level is stored one
// pass late, because its final node and asset need the child's id and handle. With show, sequence
// and scene, the second pass stores show, the third stores sequence, and the code after the loop
// stores scene. A null or empty array leaves previous_node null, so the result has no node.
vq_sptr<zi_dict> zi_screenplay::boilerplate_with_structure(const vq_sptr<zi_array>& levels) {
  std::vector<vq_sptr<zi_storynode>> nodes;
  std::vector<vq_sptr<zi_asset>> assets;
  vq_sptr<zi_storynode> previous_node;
  vq_sptr<zi_asset> previous_asset;
  for (uint64_t i = 0; levels && i < levels->_count(); ++i) {
    vq_sptr<zi_string> level = vq_query<zi_string>(levels->_element(i));
    // A skipped entry leaves previous_node as it was, so the levels on either side of it become
    // parent and child.
    if (!level) continue;
    vq_sptr<zi_storygroup> group = vq_query<zi_storygroup>(zi_storygroup::create()->_with_level(level));
    if (!group) return {};
    vq_sptr<zi_string> name;
    if (zi_string::compare(level.get(), zi_group::kLevelScene().get()) == 0) {
      name = kDefaultSceneTitleKey();
      group = group->_with_text(zi_string::create("\n\n"));
    } else {
      name = zi_string::append(zi_string::create("Untitled ").get(), level.get());
    }
    vq_sptr<zi_handle> handle = zi_handle::create();
    vq_sptr<zi_dict> meta = vq_dict_of({{kScreenplayKey(), vq_dict_of({{kTitleKey(), name}})},
                                        {name_key(), name},
                                        {level_key(), level}});
    vq_sptr<zi_asset> asset = zi_asset::create(handle, meta, group);
    vq_sptr<zi_storynode> node = zi_storynode::create(previous_node ? previous_node->_node_id() : nullptr, handle);
    if (!asset || !node) return {};
    // The node pushed is the one _add_child returns, not previous_node itself, which still lacks
    // the child.
    if (previous_node) nodes.push_back(previous_node->_add_child(node->_node_id()));
    if (previous_asset) {
      vq_sptr<zi_group> parent = vq_query<zi_group>(previous_asset->_object());
      vq_sptr<zi_group> taken = parent ? parent->_take_child(handle, 0, group, meta) : nullptr;
      // The handle and meta are reused so that the parent node still finds its asset. If the group
      // could not take the child, the asset keeps the group as it was.
      assets.push_back(zi_asset::create(previous_asset->_handle(), previous_asset->_meta(), taken ? taken : parent));
    }
    previous_node = node;
    previous_asset = asset;
  }
  if (previous_node) nodes.push_back(previous_node);
  if (previous_asset) assets.push_back(previous_asset);
  vq_sptr<zi_library> library = zi_library::create()->_with_nodes(vq_array_from(nodes));
  library = library ? library->_replace_assets(vq_array_from(assets)) : nullptr;
  return result(library, previous_node);
}

// Text is appended when a node is entered, before its children: A with children B and C, where B
// has child D, gives A, B, D, C. Without a library no text or child can be looked up, so the
// result is empty.
vq_sptr<zi_string> zi_screenplay::text(const vq_sptr<zi_storynode>& node, const vq_sptr<zi_library>& library) {
  std::string out;
  if (!node) return fountain::make_string(out);
  // Depth first without recursion. A damaged tree may list a node under several
  // parents or under itself: each node is entered once, so the walk stays linear.
  struct frame {
    vq_sptr<zi_array> children;
    uint64_t next = 0;
  };
  std::vector<frame> path;
  std::unordered_set<std::string> entered;
  auto enter = [&](const vq_sptr<zi_storynode>& n) {
    vq_sptr<zi_string> id = n->_node_id();
    if (!entered.emplace(fountain::view(id)).second) return;
    if (library) {
      vq_sptr<zi_asset> asset = library->_asset(n->_handle());
      // A node whose asset is absent or holds no story group adds no text, but its children are
      // still walked.
      vq_sptr<zi_storygroup> group = asset ? vq_query<zi_storygroup>(asset->_object()) : nullptr;
      if (group) out.append(fountain::view(group->_text()));
    }
    path.push_back({n->_children(), 0});
  };
  enter(node);
  while (!path.empty()) {
    frame& top = path.back();
    if (!top.children || top.next >= top.children->_count()) {
      path.pop_back();
      continue;
    }
    // The index moves on before the child is entered, because enter may grow path and leave top
    // dangling. Do not use top after that call.
    vq_sptr<zi_string> child_id = vq_query<zi_string>(top.children->_element(top.next++));
    vq_sptr<zi_storynode> child = library && child_id ? library->_node(child_id) : nullptr;
    if (child) enter(child);
  }
  return fountain::make_string(out);
}
