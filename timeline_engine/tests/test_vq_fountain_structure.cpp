// Story structure from Fountain: the Show, sequences by section depth, scenes,
// their assets' story groups, storyline clips and metadata.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "screenplay_test_support.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_fountain_structure.h"
#include "vqtimeline/vq_screenplay.h"

namespace {

// Equal to 30000/1001. One frame is slightly longer than 1/30 s, so whole element counts do not
// fall on frame limits and rounding becomes visible in the expected times.
constexpr double kEditorRate = 29.97002997002997;

// The defaults leave out the structure list and the sequence level, so most tests see the parser's
// own level names. Pass them explicitly to test how they override those names.
vq_sptr<zi_dict> parse(const std::string& text, double rate = kEditorRate,
                       const vq_sptr<zi_array>& structure = nullptr, const vq_sptr<zi_string>& level = nullptr) {
  return parse_fountain_withstructure(lines_of(text), structure, level, rate);
}

// A null array and an empty one both give an empty vector. Where the difference matters, a test
// has to look at the array itself, as the check on the placeholder location does.
std::vector<std::string> names_in(const vq_sptr<zi_array>& strings) {
  std::vector<std::string> out;
  for (uint64_t i = 0; strings && i < strings->_count(); ++i) out.push_back(text_of(strings->_element(i)));
  return out;
}

vq_sptr<zi_dict> meta_of(const story_view& story, const vq_sptr<zi_storynode>& node) {
  return story.asset(node)->_meta();
}

double number_in(const vq_sptr<zi_dict>& dict, const char* key) {
  vq_sptr<zi_value> value = dict->value_as<zi_value>(str(key));
  // NAN compares unequal to every number, itself included, so a missing key fails any EXPECT_EQ on
  // the result instead of passing as 0.
  return value ? value->element_as<double>(0) : NAN;
}

// Segment i of a node's storyline belongs to its child i, which lets tests go from a child to its
// clip by index. A node without a storyline, such as a scene, gives null.
vq_sptr<zi_segment> storyline_segment(const story_view& story, const vq_sptr<zi_storynode>& node, uint64_t i) {
  vq_sptr<zi_track> track = story.group(node)->_storyline();
  return track ? vq_query<zi_segment>(track->_segments()->_element(i)) : nullptr;
}

const std::string kTwoScenes =
    "Title: Night Train\n"
    "Author: A. Writer\n"
    "\n"
    "INT. KITCHEN - DAY\n"
    "\n"
    "MARA\n"
    "Tea?\n"
    "\n"
    "EXT. LOCATION - NIGHT\n"
    "\n"
    "JONAS\n"
    "No.\n";

}  // namespace

TEST(FountainStructure, EmptyTextGivesALoneShow) {
  // Null lines and an empty array must behave alike: the caller still gets a library with a root,
  // so it can show an empty story without a special case.
  for (const vq_sptr<zi_array>& lines : {vq_sptr<zi_array>(), zi_array::create()}) {
    story_view story(parse_fountain_withstructure(lines, nullptr, nullptr, kEditorRate));
    ASSERT_TRUE(story.root);
    EXPECT_TRUE(story.children(story.root).empty());
    // Compares the whole dictionary, so an additional key in the Show's metadata fails here just
    // as a missing one would.
    EXPECT_EQ(zi_dict::compare(meta_of(story, story.root).get(),
                               vq_dict_of({{str("level"), str("Show")}}).get()), 0);
    EXPECT_EQ(text_of(story.group(story.root)->_level()), "Show");
    EXPECT_EQ(story.library->_assets()->_count(), 1u);
    EXPECT_EQ(story.library->_nodes()->_count(), 1u);
  }
}

TEST(FountainStructure, TitlePageAndTwoScenes) {
  story_view story(parse(kTwoScenes));
  // In the outline the brackets hold the storyline clips with their place on the track. The scenes
  // have 5 and 4 elements; at 29.97 frames per second these are 149.85 and 119.88 frames, rounded
  // up to 150 and 120. That gives 0 to 5.005 and, 4.004 later, 9.009.
  EXPECT_EQ(story.outline(),
            "Show <null> [INT. KITCHEN - DAY|0..5.005] [EXT. LOCATION - NIGHT|5.005..9.009]\n"
            "  Scene INT. KITCHEN - DAY\n"
            "  Scene EXT. LOCATION - NIGHT\n");
  vq_sptr<zi_storygroup> show = story.group(story.root);
  // The blank line that closes the title page belongs to the Show's text. If it went to neither
  // part, the texts of the story could not be joined back into the file.
  EXPECT_EQ(text_of(show->_text()), "Title: Night Train\nAuthor: A. Writer\n\n");
  EXPECT_EQ(names_in(show->_characters()), (std::vector<std::string>{"MARA", "JONAS"}));
  EXPECT_EQ(names_in(show->_locations()), std::vector<std::string>{"KITCHEN"});

  // 5 elements at 29.97 frames per second end at frame 150, not at 5 s.
  vq_sptr<zi_segment> first = storyline_segment(story, story.root, 0);
  vq_sptr<zi_clip> clip = first->_clip();
  EXPECT_DOUBLE_EQ(clip->_end(), 150 / kEditorRate);
  // A clip counts from its own beginning, so its range starts at 0. The position on the track,
  // such as 5.005 for the second scene, belongs to the segment.
  EXPECT_DOUBLE_EQ(clip->_begin(), 0.0);
  EXPECT_EQ(text_of(clip->_mediatype()), text_of(MediaTypeText()));
  // Compares pointers: the clip refers to the very handle of the scene's asset, not to an equal
  // copy, and that is how a storyline entry leads to its scene.
  EXPECT_EQ(clip->_handle().get(), story.asset(story.children(story.root)[0])->_handle().get());

  auto scenes = story.children(story.root);
  vq_sptr<zi_storygroup> kitchen = story.group(scenes[0]);
  EXPECT_EQ(names_in(kitchen->_locations()), std::vector<std::string>{"KITCHEN"});
  EXPECT_EQ(text_of(kitchen->_text()), "INT. KITCHEN - DAY\n\nMARA\nTea?\n\n");
  EXPECT_FALSE(story.group(scenes[1])->_locations());  // the placeholder is no place
  EXPECT_EQ(text_of(scenes[0]->_parent_id()), text_of(story.root->_node_id()));
}

TEST(FountainStructure, SceneAndSequenceMetadataAndValueTypes) {
  story_view story(parse("# Act One\n\n= The hero leaves.\n\nINT. HOUSE - DAY\n\n= Quiet.\n\nShe waits.\n"));
  auto acts = story.children(story.root);
  ASSERT_EQ(acts.size(), 1u);
  vq_sptr<zi_dict> act = meta_of(story, acts[0]);
  EXPECT_EQ(text_of(act->value_as<zi_string>(str("name"))), "Act One");
  EXPECT_EQ(text_of(act->value_as<zi_string>(str("level"))), "Story Group");
  EXPECT_EQ(text_of(act->value_as<zi_string>(str("synopsis"))), "The hero leaves.");
  EXPECT_EQ(text_of(act->value_as<zi_dict>(str("zi_screenplay"))->value_as<zi_string>(str("title"))), "Act One");
  EXPECT_EQ(number_in(act, "start"), 0.0);
  // An act's end counts its own lines and those of everything under it: four lines before the
  // scene and five in it make 9. Inside the act's storyline the scene still starts at 0, as the
  // act's own lines take no room there.
  EXPECT_EQ(number_in(act, "end"), 9.0);
  EXPECT_EQ(text_of(story.group(acts[0])->_level()), "Story Group");
  EXPECT_EQ(text_of(story.group(acts[0])->_text()), "# Act One\n\n= The hero leaves.\n\n");
  // The clip keeps the section line with its mark but without the line break, while the metadata
  // name above has the mark removed. Code that matches clips to nodes by title has to allow for
  // this.
  EXPECT_EQ(text_of(storyline_segment(story, story.root, 0)->_clip()->_title()), "# Act One");

  auto scenes = story.children(acts[0]);
  ASSERT_EQ(scenes.size(), 1u);
  vq_sptr<zi_dict> scene = meta_of(story, scenes[0]);
  const struct {
    const char* key;
    const char* text;  // null: a number
    // For text rows this field is only a filler. For numbers it is checked on its own, because
    // element_as<double> converts and would accept a stored integer. Flags such as "enabled" and
    // "muted" are strings, "1" or "0", while width and height are unsigned integers.
    vq_type type;
    double value;
  } entries[] = {
      {"name", "INT. HOUSE - DAY", vq_type_void, 0}, {"start", nullptr, vq_type_float64, 0},
      {"end", nullptr, vq_type_float64, 5},          {"timescale", nullptr, vq_type_float64, 0},
      {"rating", "0", vq_type_void, 0},              {"enabled", "1", vq_type_void, 0},
      {"muted", "0", vq_type_void, 0},               {"locked", "0", vq_type_void, 0},
      {"omitted", "0", vq_type_void, 0},             {"volume", nullptr, vq_type_float64, 0},
      {"url", "", vq_type_void, 0},                  {"level", "Scene", vq_type_void, 0},
      {"version", "001", vq_type_void, 0},           {"used", "0", vq_type_void, 0},
      {"width", nullptr, vq_type_uint32, 0},         {"height", nullptr, vq_type_uint32, 0},
      {"type", "", vq_type_void, 0},                 {"notes", "", vq_type_void, 0},
      {"synopsis", "Quiet.", vq_type_void, 0},
  };
  for (const auto& e : entries) {
    if (e.text) {
      EXPECT_EQ(text_of(scene->value_as<zi_string>(str(e.key))), e.text) << e.key;
    } else {
      vq_sptr<zi_value> value = scene->value_as<zi_value>(str(e.key));
      // Stops at a missing key, since the next lines dereference the value.
      ASSERT_TRUE(value) << e.key;
      EXPECT_EQ(value->_type(), e.type) << e.key;
      EXPECT_EQ(value->element_as<double>(0), e.value) << e.key;
    }
  }
  EXPECT_EQ(scene->value_as<zi_array>(str("tags"))->_count(), 0u);
  EXPECT_EQ(text_of(scene->value_as<zi_dict>(str("zi_screenplay"))->value_as<zi_string>(str("title"))),
            "INT. HOUSE - DAY");
  // A scene under a sequence ends at its element count, unrounded.
  EXPECT_EQ(storyline_segment(story, acts[0], 0)->_clip()->_end(), 5.0);
}

TEST(FountainStructure, SectionsNestByDepth) {
  story_view story(parse("# A\n\nINT. ONE - DAY\n\n## B\n\nINT. TWO - DAY\n\n# C\n\nINT. THREE - DAY\n\n"));
  // A section takes in what follows until one of the same or a smaller depth: "## B" goes into A,
  // and "# C" closes both. A has 8 elements (240 frames, 8.008) and C has 4 (120 frames, up to
  // 12.012). Times inside A are plain element counts: 2 for the scene, then 4 for B, so 2..6.
  EXPECT_EQ(story.outline(),
            "Show <null> [# A|0..8.008] [# C|8.008..12.012]\n"
            "  Story Group A [INT. ONE - DAY|0..2] [## B|2..6]\n"
            "    Scene INT. ONE - DAY\n"
            "    Story Group B [INT. TWO - DAY|0..2]\n"
            "      Scene INT. TWO - DAY\n"
            "  Story Group C [INT. THREE - DAY|0..2]\n"
            "    Scene INT. THREE - DAY\n");
}

TEST(FountainStructure, AHashInASectionTitleKeepsItsDepth) {
  // '# Act #2' is depth 1: the scene after '## Part' stays under it at every re-parse.
  story_view story(parse("# Act #2\n\n## Part\n\nINT. A - DAY\n\n"));
  // Counting every '#' in the line would give the first section depth 2, and "## Part" would
  // become its sibling. Counting the leading run gives 1 and 2. The three headings with their
  // blank lines make 6 elements, 180 frames and so 6.006.
  EXPECT_EQ(story.outline(),
            "Show <null> [# Act #2|0..6.006]\n"
            "  Story Group Act #2 [## Part|0..4]\n"
            "    Story Group Part [INT. A - DAY|0..2]\n"
            "      Scene INT. A - DAY\n");
}

TEST(FountainStructure, SceneNamesAndLocations) {
  // A scene is named after its heading without the forcing dot, unless a label line inside it
  // gives another name. The location still comes from the heading, so "Opening" keeps HALL. The
  // word LOCATION in that place is a placeholder and yields no location.
  const struct {
    const char* text;
    const char* name;
    const char* location;  // null: none
  } cases[] = {
      {"INT. KITCHEN - DAY\n\nTea.\n", "INT. KITCHEN - DAY", "KITCHEN"},
      {"EXT. LOCATION - NIGHT\n\nRain.\n", "EXT. LOCATION - NIGHT", nullptr},
      {"INT. LOCATION - TIME\n\nRain.\n", "INT. LOCATION - TIME", nullptr},
      {".FLASHBACK\n\nRain.\n", "FLASHBACK", nullptr},
      {"INT. HALL - DAY\n\nShe waits.\n[[LABEL: Opening]]\n", "Opening", "HALL"},
  };
  for (const auto& c : cases) {
    story_view story(parse(c.text));
    auto scenes = story.children(story.root);
    ASSERT_EQ(scenes.size(), 1u) << c.text;
    EXPECT_EQ(story.name(scenes[0]), c.name) << c.text;
    vq_sptr<zi_storygroup> scene = story.group(scenes[0]);
    // The name is kept twice, in the asset's metadata and in the group's state, and both have to
    // change together.
    EXPECT_EQ(text_of(scene->_state()->value_as<zi_string>(str("name"))), c.name);
    EXPECT_EQ(names_in(scene->_locations()),
              c.location ? std::vector<std::string>{c.location} : std::vector<std::string>{})
        << c.text;
    // The heading stays the first line of the scene's text.
    EXPECT_EQ(text_of(scene->_text()).substr(0, 3), std::string(c.text).substr(0, 3));
  }
}

TEST(FountainStructure, CharactersOnceInOrderOfFirstAppearance) {
  std::string text;
  for (const char* heading : {"INT. A - DAY", "INT. B - DAY", "INT. C - DAY"})
    text += std::string(heading) + "\n\nZOE\nHi.\n\nBOB (V.O.)\nHey.\n\n@Ann ^\nYo.\n\n";
  story_view story(parse(text));
  vq_sptr<zi_storygroup> show = story.group(story.root);
  // Each name occurs in three scenes and is listed once. The extension "(V.O.)", the forcing '@'
  // and the dual dialogue mark '^' are removed before names are compared; otherwise the same
  // person could appear twice.
  EXPECT_EQ(names_in(show->_characters()), (std::vector<std::string>{"ZOE", "BOB", "Ann"}));
  EXPECT_EQ(names_in(show->_locations()), (std::vector<std::string>{"A", "B", "C"}));
  // Every parse of the same text lists them alike.
  for (int i = 0; i < 5; ++i) {
    story_view again(parse(text));
    // Repeating the parse would reveal an order that depends on hashing or on addresses, which may
    // differ from one object to the next.
    EXPECT_EQ(names_in(again.group(again.root)->_characters()), names_in(show->_characters()));
  }
}

TEST(FountainStructure, ShowTextIsWhatComesBeforeTheBody) {
  // A single typed line has no body: it is the Show's text and nothing is lost.
  for (const char* text : {"A first idea\n", "A first idea", "Title: X\nNo heading yet\n"}) {
    // The third text starts like a title page, but its second line is neither an entry nor
    // indented. All of it still ends up in the Show's text, and no scene is invented to hold it.
    story_view story(parse(text));
    EXPECT_EQ(text_of(story.group(story.root)->_text()), text);
    EXPECT_TRUE(story.children(story.root).empty());
  }
  story_view bare(parse("INT. A - DAY\n"));
  // With a heading on the first line nothing is left for the Show, whose text is then empty but
  // present. A null one would show as "<null>".
  EXPECT_EQ(text_of(bare.group(bare.root)->_text()), "");
  EXPECT_EQ(bare.children(bare.root).size(), 1u);
}

TEST(FountainStructure, TheFirstHeadingWithItsActionUnderItIsTheFirstScene) {
  story_view story(parse("Title:\n    _**NIGHT & DAY**_\nAuthor: A. Writer\n\nEXT. PATIO - DAY\nA hot day.\n\n"
                         "MARA\nTea?\n\nINT. HALL - NIGHT\n\nDark.\n"));
  EXPECT_EQ(text_of(story.group(story.root)->_text()), "Title:\n    _**NIGHT & DAY**_\nAuthor: A. Writer\n\n");
  auto scenes = story.children(story.root);
  ASSERT_EQ(scenes.size(), 2u);
  // The first scene runs from its heading to the line before the next one, including the action
  // directly below and the closing blank line.
  EXPECT_EQ(text_of(story.group(scenes[0])->_text()), "EXT. PATIO - DAY\nA hot day.\n\nMARA\nTea?\n\n");
  EXPECT_EQ(names_in(story.group(scenes[0])->_characters()), std::vector<std::string>{"MARA"});

  // Action before the first heading stays in the Show's text, after the title page.
  story_view early(parse("Title: X\n\nFADE IN:\n\nINT. A - DAY\n\nGo.\n"));
  // The element reader does return "FADE IN:" as action, since its body starts right after the
  // title page. The story's scenes start later, at the first heading, so the elements in between
  // have to be handed to the Show.
  EXPECT_EQ(text_of(early.group(early.root)->_text()), "Title: X\n\nFADE IN:\n\n");
  EXPECT_EQ(early.children(early.root).size(), 1u);
}

TEST(FountainStructure, UnusableFrameRatesRoundAtNtscRate) {
  const std::string text = "INT. A - DAY\n\nOne.\nTwo.\n\n";
  // Besides zero, negative and non-finite rates, the list has finite positive ones so extreme that
  // a frame count could not be used. All fall back to 30000/1001, where the 5 elements end at
  // frame 150.
  for (double rate : {0.0, -24.0, double(NAN), double(INFINITY), 1e-300, 1e300}) {
    story_view story(parse(text, rate));
    EXPECT_DOUBLE_EQ(storyline_segment(story, story.root, 0)->_end(), 150 / (30000.0 / 1001.0)) << rate;
  }
  story_view pal(parse(text, 25.0));
  // A usable rate is taken as it is: 5 elements at 25 frames per second are exactly 125 frames, so
  // rounding up adds nothing.
  EXPECT_DOUBLE_EQ(storyline_segment(pal, pal.root, 0)->_end(), 5.0);
}

TEST(FountainStructure, LevelsFollowTheStructure) {
  const std::string text = "# A\n\n## B\n\nINT. X - DAY\n\n";
  auto levels_of = [](const story_view& story) {
    auto a = story.children(story.root)[0];
    auto b = story.children(a)[0];
    return std::make_pair(text_of(meta_of(story, a)->value_as<zi_string>(str("level"))),
                          text_of(meta_of(story, b)->value_as<zi_string>(str("level"))));
  };
  EXPECT_EQ(levels_of(story_view(parse(text))), std::make_pair(std::string("Story Group"), std::string("Story Group")));
  // The list is indexed by depth with the Show at 0: A at depth 1 becomes "Act". B at depth 2 lies
  // beyond the list and gets the separate level argument, or "Story Group" when that is null.
  EXPECT_EQ(levels_of(story_view(parse(text, kEditorRate, vq_array_of({str("Show"), str("Act")})))),
            std::make_pair(std::string("Act"), std::string("Story Group")));
  EXPECT_EQ(levels_of(story_view(parse(text, kEditorRate, vq_array_of({str("Show"), str("Act")}), str("Part")))),
            std::make_pair(std::string("Act"), std::string("Part")));
  // Sequences are story groups of the sequence level whatever the list says.
  story_view acts(parse(text, kEditorRate, vq_array_of({str("Show"), str("Act")})));
  // The level names from the list go into the asset's metadata. The group's own level stays "Story
  // Group", so code that asks whether a node is a sequence should read the group.
  EXPECT_EQ(text_of(acts.group(acts.children(acts.root)[0])->_level()), "Story Group");
}

TEST(FountainStructure, ImportOfAFileEqualsParseOfItsLines) {
  const std::string text = generated_screenplay(5, 6);
  temp_file file(text);
  story_view imported(import_fountain_withstructure(str(file.path()), nullptr, nullptr, kEditorRate));
  story_view parsed(parse(text));
  EXPECT_EQ(imported.outline(), parsed.outline());
  // The short form takes no rate, yet has to give the same times, so its default must round this
  // text just as kEditorRate does.
  EXPECT_EQ(story_view(import_fountain(str(file.path()))).outline(), parsed.outline());
  // An unreadable file reads as empty text.
  story_view missing(import_fountain(str("/nonexistent/velmora.fountain")));
  ASSERT_TRUE(missing.root);
  EXPECT_TRUE(missing.children(missing.root).empty());
}

TEST(FountainStructure, CrlfFileGivesTheTreeOfItsLfTwin) {
  std::string lf = generated_screenplay(9, 4), crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  temp_file a(lf), b(crlf);
  // The outline contains names and clip titles, so a '\r' left at the end of either would show as
  // a difference, as would a scene lost or added.
  EXPECT_EQ(story_view(import_fountain(str(a.path()))).outline(), story_view(import_fountain(str(b.path()))).outline());
}

TEST(FountainStructure, LongScreenplayRoundTrips) {
  const std::string text = generated_screenplay(2024, 120);
  story_view story(parse(text));
  vq_sptr<zi_string> joined = zi_screenplay::text(story.root, story.library);
  // Joining the texts of all nodes must reproduce the input byte for byte, title page included.
  // The rest parses the joined text again, so a mismatch stops the test here.
  ASSERT_EQ(text_of(joined), text);
  story_view again(parse(text_of(joined)));
  EXPECT_EQ(again.outline(), story.outline());
  vq_sptr<zi_storygroup> first = story.group(story.root), second = again.group(again.root);
  EXPECT_EQ(names_in(second->_characters()), names_in(first->_characters()));
  EXPECT_EQ(names_in(second->_locations()), names_in(first->_locations()));
  EXPECT_GT(story.children(story.root).size(), 3u);
  // Whatever the top holds, the story's texts give every line back.
  for (const char* top : {"", "\n\n", "FADE IN:\n\nA field.\n\n", "Title: X\n\n\nBefore.\n", "Title: X\nNot an entry\n",
                          "/* never closed\n"}) {
    // The added top moves the place where the body starts, so lines shift between the Show's text
    // and the scenes; the last one even opens a boneyard over what follows. The split may differ
    // each time, but the joined text may not.
    const std::string whole = top + text;
    story_view other(parse(whole));
    EXPECT_EQ(text_of(zi_screenplay::text(other.root, other.library)), whole) << top;
  }
}

TEST(FountainScene, ReadSceneOfLines) {
  vq_sptr<zi_asset> scene = read_screenplay_scene(lines_of("INT. LAB - NIGHT\n\nDR. OKAFOR\nAgain.\n\n"));
  // This entry point returns an asset and not a library, so the story group is reached through the
  // asset's object. The metadata end is again the element count, 5 for these lines.
  ASSERT_TRUE(scene);
  EXPECT_EQ(text_of(scene->_meta()->value_as<zi_string>(str("name"))), "INT. LAB - NIGHT");
  auto group = vq_query<zi_storygroup>(scene->_object());
  EXPECT_EQ(names_in(group->_characters()), std::vector<std::string>{"DR. OKAFOR"});
  EXPECT_EQ(number_in(scene->_meta(), "end"), 5.0);
}

TEST(FountainSequence, ASequenceOfElementsKeepsWhatComesBeforeItsSection) {
  vq_sptr<zi_array> elements =
      __screenplay_elements_fountain(lines_of("# Act\n\nINT. A - DAY\n\n## Inner\n\nINT. B - DAY\n\n"));
  // Puts an untyped blank element in front of the section line, so the sequence does not begin
  // with its own heading. The list grows from 8 elements to 9.
  vq_sptr<zi_array> led = zi_array::insert(elements.get(), zi_screenplay_element::create(nullptr, str("\n")).get(), 0);
  // Here the level list starts at the sequence itself: "Act" at index 0 names the root and "Part"
  // the section inside it. For a whole screenplay index 0 is the Show. The last argument becomes
  // the root's parent id, so the part can be attached to an existing story.
  story_view story(_screenplay_sequence_from_elements(led, vq_array_of({str("Act"), str("Part")}), str("parent")));
  ASSERT_TRUE(story.root);
  EXPECT_EQ(text_of(story.root->_parent_id()), "parent");
  EXPECT_EQ(story.outline(),
            "Story Group Act [INT. A - DAY|0..2] [## Inner|2..6]\n"
            "  Scene INT. A - DAY\n"
            "  Story Group Inner [INT. B - DAY|0..2]\n"
            "    Scene INT. B - DAY\n");
  // The leading blank line stays in front of the section line in the sequence's text, and the end
  // of 9 below counts it. The clips above still begin at 0 and are not rounded to frames, as the
  // root is no Show.
  EXPECT_EQ(text_of(story.group(story.root)->_text()), "\n# Act\n\n");
  EXPECT_EQ(number_in(meta_of(story, story.root), "end"), 9.0);
  EXPECT_EQ(text_of(meta_of(story, story.root)->value_as<zi_string>(str("level"))), "Act");
  EXPECT_EQ(text_of(meta_of(story, story.children(story.root)[1])->value_as<zi_string>(str("level"))), "Part");

  story_view scene(_screenplay_scene_library(__screenplay_elements_fountain(lines_of("INT. A - DAY\n\n")), str("p")));
  EXPECT_EQ(text_of(scene.root->_parent_id()), "p");
  EXPECT_EQ(scene.outline(), "Scene INT. A - DAY\n");
}

TEST(FountainStructure, EveryNodeOfALongScreenplayCarriesItsRecord) {
  // The generated text uses every kind of line; every node must come out whole.
  story_view story(parse(generated_screenplay(77, 8)));
  const char* scene_strings[] = {"name", "rating", "enabled", "muted", "locked", "omitted", "url",
                                 "level", "version", "used", "type", "notes"};
  const char* scene_doubles[] = {"start", "end", "timescale", "volume"};
  size_t scenes = 0, sequences = 0;
  // Nodes still to visit, with their distance from the root. The depth is needed because clips
  // directly under the Show are rounded to frames and deeper ones are not. The order of visits
  // does not matter for the checks.
  std::vector<std::pair<vq_sptr<zi_storynode>, int>> pending = {{story.root, 0}};
  while (!pending.empty()) {
    // The binding copies the pair, so node and depth stay valid after pop_back removes the entry,
    // and while new entries are added below.
    auto [node, depth] = pending.back();
    pending.pop_back();
    vq_sptr<zi_dict> meta = meta_of(story, node);
    vq_sptr<zi_storygroup> group = story.group(node);
    ASSERT_TRUE(meta && group);
    const std::string level = text_of(group->_level());
    auto children = story.children(node);
    vq_sptr<zi_track> storyline = group->_storyline();
    const uint64_t clips = storyline && storyline->_segments() ? storyline->_segments()->_count() : 0;
    // A scene has no clips of its own, and any other node has exactly one per child. The loop
    // below relies on this when it uses the clip index for children.
    EXPECT_EQ(clips, level == "Scene" ? 0u : children.size()) << story.name(node);
    for (uint64_t i = 0; i < clips; ++i) {
      vq_sptr<zi_clip> clip = storyline_segment(story, node, i)->_clip();
      EXPECT_EQ(text_of(clip->_mediatype()), "MediaTypeText");
      EXPECT_EQ(clip->_begin(), 0.0);
      EXPECT_EQ(clip->_handle().get(), story.asset(children[i])->_handle().get());
      const double elements = number_in(meta_of(story, children[i]), "end");
      if (depth == 0) {
        // Five elements give 149.85 frames, rounded up to 150. The small tolerance matters when a
        // product is a whole number: 1001 elements are 30000 frames, and a floating point error
        // just above that must not add a frame.
        EXPECT_DOUBLE_EQ(clip->_end(), std::ceil(elements * kEditorRate - 1e-9) / kEditorRate);
      } else {
        EXPECT_EQ(clip->_end(), elements);
      }
      EXPECT_EQ(text_of(clip->_title()).find('\n'), std::string::npos);
    }
    if (level == "Scene") {
      ++scenes;
      for (const char* key : scene_strings) EXPECT_TRUE(meta->value_as<zi_string>(str(key))) << key;
      for (const char* key : scene_doubles)
        EXPECT_EQ(meta->value_as<zi_value>(str(key))->_type(), vq_type_float64) << key;
      for (const char* key : {"width", "height"})
        EXPECT_EQ(meta->value_as<zi_value>(str(key))->_type(), vq_type_uint32) << key;
      EXPECT_TRUE(meta->value_as<zi_array>(str("tags")));
      EXPECT_TRUE(meta->value_as<zi_dict>(str("zi_screenplay")));
      // Scenes without dialogue must have an empty list here, not null.
      EXPECT_TRUE(group->_characters());
    } else if (level == "Story Group") {
      ++sequences;
      for (const char* key : {"name", "level"}) EXPECT_TRUE(meta->value_as<zi_string>(str(key))) << key;
      for (const char* key : {"start", "end"})
        EXPECT_EQ(meta->value_as<zi_value>(str(key))->_type(), vq_type_float64) << key;
      EXPECT_TRUE(meta->value_as<zi_dict>(str("zi_screenplay")));
      // A parsed sequence begins with its section line, marks included, so its depth can be read
      // again from the text.
      EXPECT_EQ(text_of(group->_text()).substr(0, 1), "#");
    }
    for (const auto& child : children) {
      EXPECT_EQ(text_of(child->_parent_id()), text_of(node->_node_id()));
      pending.emplace_back(child, depth + 1);
    }
  }
  EXPECT_GT(scenes, 10u);
  EXPECT_GT(sequences, 3u);
  // The walk counted scenes and sequences, and the Show adds one. A node that no parent lists, one
  // reached twice, or one with another level would make the totals differ.
  EXPECT_EQ(story.library->_nodes()->_count(), scenes + sequences + 1);
}

TEST(FountainStructure, DeeplyNestedSectionsBuildAndReadBack) {
  std::string text;
  const int depth = 300;
  // Each section is one mark deeper than the last and so becomes its only child, which gives a
  // chain of 300 nested groups. Building the tree and joining its text must both cope with that
  // depth.
  for (int d = 1; d <= depth; ++d) text += std::string(static_cast<size_t>(d), '#') + " Part\n\n";
  text += "INT. BOTTOM - DAY\n\n";
  story_view story(parse(text));
  int levels = 0;
  vq_sptr<zi_storynode> node = story.root;
  // Follows the single child down until a node has none. Every step asserts that there is one
  // child, so a section attached to the wrong parent is found at its level.
  for (auto children = story.children(node); !children.empty(); children = story.children(node)) {
    ASSERT_EQ(children.size(), 1u);
    node = children[0];
    ++levels;
  }
  EXPECT_EQ(levels, depth + 1);  // every section, then the scene
  EXPECT_EQ(story.name(node), "INT. BOTTOM - DAY");
  EXPECT_EQ(text_of(zi_screenplay::text(story.root, story.library)), text);
}
