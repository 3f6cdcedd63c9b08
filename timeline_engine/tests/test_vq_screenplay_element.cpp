// Screenplay elements: creation, class-name re-creation, combining and cue names.
#include <gtest/gtest.h>

#include "screenplay_test_support.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_screenplay.h"

using element = zi_screenplay_element;

// The trailing line break belongs to the stored text and must survive creation, because combine
// joins texts without adding breaks. A null type leaves the type missing instead of turning it
// into an empty string.
TEST(ScreenplayElement, TypeComesFirstAndTextKeepsItsLineBreak) {
  auto e = element::create(element::kSceneValue(), str("INT. HOUSE - DAY\n"));
  ASSERT_TRUE(e);
  EXPECT_EQ(text_of(e->_type()), "scene");
  EXPECT_EQ(text_of(e->_text()), "INT. HOUSE - DAY\n");
  EXPECT_EQ(text_of(e->_state()->value_as<zi_string>(zi_instance::kClassNameKey())), "zi_screenplay_element");
  auto blank = element::create(nullptr, str("\n"));
  EXPECT_FALSE(blank->_type());
  EXPECT_EQ(text_of(blank->_text()), "\n");
}

// The typed getters check what the entry holds, so a number stored under the text key reads as
// null while the valid type beside it still works. The dictionary passed in has no class name, and
// create has to add one, or the element could not be made again by name.
TEST(ScreenplayElement, NonStringFieldsReadAsMissingAndDefaultsMergeIn) {
  vq_sptr<zi_dict> dict = vq_dict_of({{element::kTextKey(), vq_value_of<double>({1.0})},
                                      {element::kTypeKey(), element::kActionValue()}});
  auto e = element::create(dict);
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->_text());
  EXPECT_EQ(text_of(e->_type()), "action");
  EXPECT_TRUE(e->_state()->value_as<zi_string>(zi_instance::kClassNameKey()));
  EXPECT_TRUE(vq_query<zi_instance>(e));
}

// Decoding has only the stored class name to pick the type from, so the cast to element fails if
// that entry is lost. The second element has no type, which must come back as missing.
TEST(ScreenplayElement, ArchivedElementsComeBackByClassName) {
  vq_sptr<zi_array> elements = vq_array_of({element::create(element::kCharacterValue(), str("BOB\n")),
                                            element::create(nullptr, str("\n"))});
  vq_sptr<zi_object> back = zi_coder::decode_object(zi_coder::encode_object(elements));
  vq_sptr<zi_array> array = vq_query<zi_array>(back);
  ASSERT_TRUE(array);
  ASSERT_EQ(array->_count(), 2u);
  auto first = vq_query<element>(array->_element(0));
  auto second = vq_query<element>(array->_element(1));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(text_of(first->_type()), "character");
  EXPECT_EQ(text_of(first->_text()), "BOB\n");
  EXPECT_FALSE(second->_type());
  EXPECT_EQ(text_of(second->_text()), "\n");
  // Also made directly from a state dictionary by class name.
  auto copy = vq_query<element>(zi_class::create_instance(first->_state()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(text_of(copy->_text()), "BOB\n");
}

// The texts "A\n", "\n" and "B\n" join to "A\n\nB\n"; the plain string and the element without
// text add nothing. With nothing to join, a null or empty array gives null.
TEST(ScreenplayElement, CombineJoinsTextsAndSkipsWhatHasNone) {
  vq_sptr<zi_array> elements =
      vq_array_of({element::create(element::kActionValue(), str("A\n")), element::create(nullptr, str("\n")),
                   str("not an element"), element::create(element::kActionValue(), nullptr),
                   element::create(element::kActionValue(), str("B\n"))});
  EXPECT_EQ(text_of(element::combine(elements)), "A\n\nB\n");
  EXPECT_FALSE(element::combine(nullptr));
  EXPECT_FALSE(element::combine(zi_array::create()));
}

TEST(ScreenplayElement, CharacterNames) {
  const struct {
    const char* cue;
    const char* name;
  } cases[] = {
      {"BOB (V.O.)", "BOB"},     {"@Robot 7", "Robot 7"}, {"BOB ^", "BOB"},      {"@bob (O.S.)", "bob"},
      {"(V.O.)", ""},            {"  MARY  \n", "MARY"},  {"@ ANN", " ANN"},     {"JO ^ (CONT'D)", "JO"},
  };
  // Outer white space, a leading @, a parenthesised extension and a trailing ^ are dropped, also
  // in combination: "JO ^ (CONT'D)" becomes "JO". The space after the @ in "@ ANN" is kept.
  for (const auto& c : cases) EXPECT_EQ(text_of(element::read_character(str(c.cue))), c.name) << c.cue;
}
