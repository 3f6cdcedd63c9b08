// The boilerplate story of a new project and the screenplay text of a subtree.
#include <gtest/gtest.h>

#include "screenplay_test_support.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_screenplay.h"

namespace {

std::vector<vq_sptr<zi_storynode>> chain(const story_view& story) {
  std::vector<vq_sptr<zi_storynode>> out;
  for (vq_sptr<zi_storynode> node = story.root; node;) {
    out.push_back(node);
    auto children = story.children(node);
    node = children.empty() ? nullptr : children[0];
  }
  return out;
}

// The first node of the chain: the one without a parent.
story_view from_top(const vq_sptr<zi_dict>& result) {
  story_view story(result);
  while (story.root && story.root->_parent_id()) story.root = story.library->_node(story.root->_parent_id());
  return story;
}

}  // namespace

TEST(Boilerplate, ShowSequenceScene) {
  vq_sptr<zi_dict> result = zi_screenplay::boilerplate();
  story_view story = from_top(result);
  EXPECT_EQ(story.library->_assets()->_count(), 3u);
  auto nodes = chain(story);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(story.name(nodes[0]), "Untitled Show");
  EXPECT_EQ(story.name(nodes[1]), "Untitled Story Group");
  EXPECT_EQ(story.name(nodes[2]), "INT. LOCATION - TIME");
  EXPECT_EQ(zi_string::compare(story_view(result).root->_node_id().get(), nodes[2]->_node_id().get()), 0);
  EXPECT_EQ(text_of(story.group(nodes[2])->_text()), "\n\n");
  EXPECT_EQ(text_of(zi_screenplay::text(nodes[0], story.library)), "\n\n");
  // Each parent's storyline holds one clip for its story-group child, titled by its name.
  EXPECT_EQ(story.outline(),
            "Show Untitled Show [Untitled Story Group|0..10]\n"
            "  Story Group Untitled Story Group [INT. LOCATION - TIME|0..10]\n"
            "    Scene INT. LOCATION - TIME\n");
  vq_sptr<zi_dict> meta = story.asset(nodes[1])->_meta();
  EXPECT_EQ(text_of(meta->value_as<zi_string>(str("level"))), "Story Group");
  EXPECT_EQ(text_of(meta->value_as<zi_dict>(str("zi_screenplay"))->value_as<zi_string>(str("title"))),
            "Untitled Story Group");
}

TEST(Boilerplate, OtherStructures) {
  story_view story = from_top(zi_screenplay::boilerplate_with_structure(
      vq_array_of({str("Show"), str("Scene"), vq_value_of<int>({3}), str("Shot")})));
  auto nodes = chain(story);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(story.name(nodes[0]), "Untitled Show");
  EXPECT_EQ(story.name(nodes[1]), "INT. LOCATION - TIME");
  EXPECT_EQ(story.name(nodes[2]), "Untitled Shot");
  // The deepest node is the result's node.
  story_view shot(zi_screenplay::boilerplate_with_structure(vq_array_of({str("Show"), str("Scene"), str("Shot")})));
  EXPECT_EQ(shot.name(shot.root), "Untitled Shot");
  // A scene takes no clips for its children.
  EXPECT_FALSE(story.group(nodes[1])->_storyline() &&
               story.group(nodes[1])->_storyline()->_segments() &&
               story.group(nodes[1])->_storyline()->_segments()->_count() > 0);

  story_view none(zi_screenplay::boilerplate_with_structure(zi_array::create()));
  EXPECT_FALSE(none.root);
  ASSERT_TRUE(none.library);
  vq_sptr<zi_array> assets = none.library->_assets();
  EXPECT_TRUE(!assets || assets->_count() == 0u);
}

TEST(ScreenplayText, SubtreeInDepthFirstOrderAndDamagedTreesEnd) {
  // A root with two children, the first with a child of its own; texts A..D.
  auto group_with = [](const char* text) {
    return vq_query<zi_storygroup>(zi_storygroup::create()->_with_text(str(text)));
  };
  std::vector<vq_sptr<zi_handle>> handles;
  std::vector<vq_sptr<zi_asset>> assets;
  for (const char* text : {"A", "B", "C", "D"}) {
    handles.push_back(zi_handle::create());
    assets.push_back(zi_asset::create(handles.back(), nullptr, group_with(text)));
  }
  auto c = zi_storynode::create(str("c"), str("b"), nullptr, handles[2]);
  auto b = zi_storynode::create(str("b"), str("a"), vq_array_of({str("c")}), handles[1]);
  auto d = zi_storynode::create(str("d"), str("a"), nullptr, handles[3]);
  auto a = zi_storynode::create(str("a"), nullptr, vq_array_of({str("b"), str("missing"), str("d")}), handles[0]);
  vq_sptr<zi_library> library = zi_library::create()->_replace_assets(vq_array_from(assets));
  library = library->_with_nodes(vq_array_of({a, b, c, d}));
  EXPECT_EQ(text_of(zi_screenplay::text(a, library)), "ABCD");
  EXPECT_EQ(text_of(zi_screenplay::text(b, library)), "BC");
  EXPECT_EQ(text_of(zi_screenplay::text(nullptr, library)), "");

  // c lists a as its child: a damaged project. Nodes on the current path add nothing.
  auto looped = library->_with_node(zi_storynode::create(str("c"), str("b"), vq_array_of({str("a")}), handles[2]));
  EXPECT_EQ(text_of(zi_screenplay::text(a, looped)), "ABCD");
  // A node listed twice, under one parent or two, is read once.
  auto a_twice = zi_storynode::create(str("a"), nullptr, vq_array_of({str("d"), str("d")}), handles[0]);
  EXPECT_EQ(text_of(zi_screenplay::text(a_twice, library->_with_node(a_twice))), "AD");
  auto b_shares = zi_storynode::create(str("b"), str("a"), vq_array_of({str("c"), str("d")}), handles[1]);
  EXPECT_EQ(text_of(zi_screenplay::text(a, library->_with_node(b_shares))), "ABCD");
}

// Forty levels whose nodes each list both nodes of the next level: read once
// each, the walk is linear instead of doubling with every level.
TEST(ScreenplayText, SharedChildrenFortyLevelsDeep) {
  constexpr int kLevels = 40;
  std::vector<vq_sptr<zi_asset>> assets;
  std::vector<vq_sptr<zi_storynode>> nodes;
  for (int level = 0; level < kLevels; ++level) {
    for (int side = 0; side < 2; ++side) {
      const std::string id = std::to_string(level) + "." + std::to_string(side);
      auto handle = zi_handle::create();
      assets.push_back(zi_asset::create(
          handle, nullptr, vq_query<zi_storygroup>(zi_storygroup::create()->_with_text(str("[" + id + "]")))));
      vq_sptr<zi_array> children;
      if (level + 1 < kLevels)
        children = vq_array_of({str(std::to_string(level + 1) + ".0"), str(std::to_string(level + 1) + ".1")});
      nodes.push_back(zi_storynode::create(str(id), nullptr, children, handle));
    }
  }
  vq_sptr<zi_library> library = zi_library::create()->_replace_assets(vq_array_from(assets));
  library = library->_with_nodes(vq_array_from(nodes));
  // Every node under 0.0 exactly once (2^40 times without the mend).
  std::string text = text_of(zi_screenplay::text(nodes[0], library));
  EXPECT_TRUE(text.starts_with("[0.0][1.0][2.0]"));
  for (int level = 1; level < kLevels; ++level)
    for (int side = 0; side < 2; ++side) {
      const std::string id = "[" + std::to_string(level) + "." + std::to_string(side) + "]";
      EXPECT_EQ(text.find(id), text.rfind(id)) << id;
      EXPECT_NE(text.find(id), std::string::npos) << id;
    }
}
