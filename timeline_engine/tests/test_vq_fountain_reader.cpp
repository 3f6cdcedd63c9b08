// The Fountain reader: line classification, elements of texts, boneyards, the
// title page, the small text tests, and files in every encoding met in practice.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "screenplay_test_support.h"
#include "vqtimeline/vq_fountain.h"
#include "vqtimeline/vq_screenplay.h"

namespace {

using typed_text = std::pair<std::string, std::string>;  // (type or "-", text)

// Flattens an element array into (type, text) pairs so whole results compare with one EXPECT_EQ. A
// null array gives an empty vector, and an element without a type shows as "-", which keeps "no
// type" apart from any type name in a failure message.
std::vector<typed_text> typed(const vq_sptr<zi_array>& elements) {
  std::vector<typed_text> out;
  for (uint64_t i = 0; elements && i < elements->_count(); ++i) {
    auto e = vq_query<zi_screenplay_element>(elements->_element(i));
    out.emplace_back(e->_type() ? text_of(e->_type()) : "-", text_of(e->_text()));
  }
  return out;
}

// Runs the element reader on lines split in memory, so these cases depend neither on files nor on
// the decoding that __import_text_file does.
std::vector<typed_text> elements_of(const std::string& text) {
  return typed(__screenplay_elements_fountain(lines_of(text)));
}

// Runs a test body under a locale whose classification tables differ from C's.
class GermanLocale : public testing::Test {
 protected:
  void SetUp() override {
    // With nullptr, setlocale reports the current locale without changing it. The name must be
    // copied before the next call, because a later setlocale may overwrite the buffer it returned.
    // It is also saved before the possible skip: gtest runs TearDown after a skipped SetUp, and
    // TearDown needs a name to restore.
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  // The locale belongs to the whole process, so leaving the German one in place would change how
  // later tests in the same run classify characters and format numbers.
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

}  // namespace

using ClassifyLine = GermanLocale;

// One line has no fixed class: its neighbours decide too. "EXT. BEACH - DAY" with text below is a
// scene after code 0 but action after an action line, and ".NET" stays dialogue inside a dialogue
// block although it looks like a forced heading. "# Act One" and "CUT TO:" need the blank line
// below them that these rows supply.
TEST_F(ClassifyLine, CodesOfLinesInContext) {
  const struct {
    const char* line;
    const char* next;  // null: the last line
    // The code given to the line above. 0 is also what _fountain_code_for_type returns for a
    // missing type, so it means that no typed line precedes. The bare 1 in some rows is the code
    // of "action".
    int32_t previous;
    int32_t code;
  } cases[] = {
      {" \t\r\n", "X\n", 0, vq_fountain_blank},
      {"INT. HOUSE - DAY\n", "\n", 0, vq_fountain_scene},
      {"INT. HOUSE - DAY\r\n", "\r\n", 0, vq_fountain_scene},
      {"int. house - day\n", nullptr, 0, vq_fountain_scene},
      {"EXT. BEACH - DAY\n", "They run.\n", 0, vq_fountain_scene},
      {"EXT. BEACH - DAY\n", "They run.\n", vq_fountain_action, vq_fountain_action},
      {"INT. HOUSE - DAY\n", "\n", 1, vq_fountain_action},
      {".FLASHBACK\n", "\n", 0, vq_fountain_scene},
      {".OPENING TITLES\n", "> BRICK & STEEL <\n", 0, vq_fountain_scene},
      {".3\n", "Text\n", 0, vq_fountain_scene},
      {".\xC3\x89GLISE\n", "Text\n", 0, vq_fountain_scene},
      {"...\n", "\n", 0, vq_fountain_action},
      {"...AND THEN\n", "Text\n", 0, vq_fountain_character},
      {". SPACE\n", "Text\n", 0, vq_fountain_character},
      {".NET\n", "Text\n", vq_fountain_dialogue, vq_fountain_dialogue},
      {"# Act One\n", "\n", 0, vq_fountain_section},
      {"# Act One\n", "Text\n", 0, vq_fountain_action},
      {"CUT TO:\n", "\n", 0, vq_fountain_transition},
      {"Cut to:\n", "\n", 0, vq_fountain_action},
      {"> THE END <\n", "\n", 0, vq_fountain_action},
      {"> FADE OUT.\n", "\n", 1, vq_fountain_transition},
      {"BOB\n", "Hello.\n", 0, vq_fountain_character},
      {"BOB (V.O.)\n", "Hello.\n", 0, vq_fountain_character},
      {"JOSÉ\n", "Hola.\n", 0, vq_fountain_character},
      {"Bob\n", "Hello.\n", 0, vq_fountain_action},
      {"@McCoy\n", "Hello.\n", 0, vq_fountain_character},
      {"!LOUD NOISES\n", "More.\n", 0, vq_fountain_action},
      {"(quietly)\n", "Go.\n", vq_fountain_character, vq_fountain_parenthetical},
      {"Go.\n", "\n", vq_fountain_parenthetical, vq_fountain_dialogue},
      {"And more.\n", "\n", vq_fountain_dialogue, vq_fountain_dialogue},
      {"(quietly)\n", "Go.\n", 0, vq_fountain_action},
      {"2\n", "Text\n", 0, vq_fountain_action},
      {"1.5\n", "Text\n", 0, vq_fountain_action},
      {"-\n", "Text\n", 0, vq_fountain_action},
      {"[[LABEL: 12A]]\n", "\n", vq_fountain_action, vq_fountain_scene_label},
      {"[[ LABEL: 12A]]\n", "\n", vq_fountain_action, vq_fountain_action},
      {"===\n", "\n", 0, vq_fountain_page_break},
      {"= The hero leaves.\n", "\n", 0, vq_fountain_synopsis},
      {"~Sing it\n", "\n", 0, vq_fountain_lyric},
      {"\xC2\xA0\n", "\n", 0, vq_fountain_action},  // a no-break space is text
  };
  for (const auto& c : cases) {
    // A null next line is passed on as null and not as an empty string, so the end of the text is
    // a case of its own: "int. house - day" is still a scene there.
    EXPECT_EQ(_fountain_classify_line(str(c.line), c.next ? str(c.next) : nullptr, c.previous), c.code)
        << c.line << " / " << (c.next ? c.next : "(end)") << " / " << c.previous;
  }
}

// The two mappings are not inverses. "comment" and "description" both go in as 13, the code that
// "other" gets too, while codes 3 and 11 come out as "comment" and "description", and 13 comes out
// as no type. Code that sends a type through both functions loses it for these two.
TEST(ElementType, PreviousTypeBecomesACode) {
  const struct {
    const char* previous;  // null: none
    int32_t code;
  } types[] = {
      {"action", 1}, {"character", 2}, {"dialogue", 4}, {"parenthetical", 7}, {"scene", 8}, {"scene-label", 9},
      {"sequence", 10}, {"transition", 12}, {"comment", 13}, {"description", 13}, {"other", 13}, {nullptr, 0},
  };
  for (const auto& t : types)
    EXPECT_EQ(_fountain_code_for_type(t.previous ? str(t.previous) : nullptr), t.code) << t.previous;
  EXPECT_EQ(text_of(_fountain_type_for_code(3)), "comment");
  EXPECT_EQ(text_of(_fountain_type_for_code(11)), "description");
  // Codes with no type name give null and not an empty string. They include the gaps 5 and 6
  // inside the range, and values beyond both of its ends.
  for (int32_t code : {0, 5, 6, 13, 14, -1}) EXPECT_FALSE(_fountain_type_for_code(code)) << code;
  // The exported twin classifies the same way.
  EXPECT_EQ(text_of(screenplay_element_type(str("(beat)\n"), str("Go.\n"), str("character"))), "parenthetical");
  // The same "(beat)" line changes with its predecessor: after a character it is a parenthetical,
  // and without one it is plain action. A blank line has a null type, which is why blank elements
  // show as "-" in the tables below.
  EXPECT_EQ(text_of(_fountain_element_type(str("(beat)\n"), str("Go.\n"), nullptr)), "action");
  EXPECT_FALSE(screenplay_element_type(str("\n"), nullptr, nullptr));
}

using ScreenplayElements = GermanLocale;

// In each case the expected texts, joined in order, give back the input from the body start on.
// Elements therefore may split a line but not drop or alter characters. A change to the splitting
// has to keep this, since the text of scenes is rebuilt from the elements.
TEST_F(ScreenplayElements, TextsBecomeTypedElements) {
  const struct {
    const char* name;
    std::string text;
    std::vector<typed_text> elements;
  } cases[] = {
      {"title page skipped",
       "Title: Night Train\nAuthor: A. Writer\n\nINT. HOUSE - DAY\n\nShe waits.\n",
       {{"scene", "INT. HOUSE - DAY\n"}, {"-", "\n"}, {"action", "She waits.\n"}}},
      {"no heading: all action, nothing dropped",
       "Just some words.\n\nMore words.\n",
       {{"action", "Just some words.\n"}, {"-", "\n"}, {"action", "More words.\n"}}},
      {"a heading with its action right under it",
       "Title: Night Train\n\nEXT. PATIO - DAY\nA hot day.\n\nINT. HALL - NIGHT\n\nDark.\n",
       {{"scene", "EXT. PATIO - DAY\n"},
        {"action", "A hot day.\n"},
        {"-", "\n"},
        {"scene", "INT. HALL - NIGHT\n"},
        {"-", "\n"},
        {"action", "Dark.\n"}}},
      {"action before the first heading, without a title page",
       "FADE IN:\n\nA field.\n\nEXT. FIELD - DAY\n\n",
       {{"action", "FADE IN:\n"},
        {"-", "\n"},
        {"action", "A field.\n"},
        {"-", "\n"},
        {"scene", "EXT. FIELD - DAY\n"},
        {"-", "\n"}}},
      {"title page entries with dots, ampersands and indented lines",
       "Title:\n    _**BRICK & STEEL**_\n\tPart 2\nCredit: by\nAuthor: A. Writer\nDraft date: 1.5.2026\n\n"
       "Some action first.\n\nINT. A - DAY\n\n",
       {{"action", "Some action first.\n"}, {"-", "\n"}, {"scene", "INT. A - DAY\n"}, {"-", "\n"}}},
      {"a line that is neither entry nor continuation: no title page",
       "Title: X\nJust text.\n\nINT. A - DAY\n\n",
       {{"action", "Title: X\n"}, {"action", "Just text.\n"}, {"-", "\n"}, {"scene", "INT. A - DAY\n"}, {"-", "\n"}}},
      {"dialogue block",
       "# Act\n\nBOB\n(quietly)\nGo.\n\nCUT TO:\n\n",
       {{"sequence", "# Act\n"},
        {"-", "\n"},
        {"character", "BOB\n"},
        {"parenthetical", "(quietly)\n"},
        {"dialogue", "Go.\n"},
        {"-", "\n"},
        {"transition", "CUT TO:\n"},
        {"-", "\n"}}},
      {"page breaks and lyrics keep their text without a type",
       ".FLASHBACK\n\n===\n~la la\n",
       {{"scene", ".FLASHBACK\n"}, {"-", "\n"}, {"-", "===\n"}, {"-", "~la la\n"}}},
      {"boneyard over two lines",
       "INT. A - DAY\n\nText /* hidden\nstill hidden */ more\n",
       {{"scene", "INT. A - DAY\n"},
        {"-", "\n"},
        {"action", "Text "},
        {"comment", "/* hidden\n"},
        {"comment", "still hidden */"},
        {"action", " more\n"}}},
      {"boneyard on one line",
       "INT. A - DAY\n\nBOB /* aside */\nHello.\n",
       {{"scene", "INT. A - DAY\n"},
        {"-", "\n"},
        {"character", "BOB "},
        {"comment", "/* aside */"},
        {"character", "\n"},
        {"dialogue", "Hello.\n"}}},
      {"an unclosed boneyard runs to the end",
       "INT. A - DAY\n\n/* gone\nINT. B - DAY\n\n",
       {{"scene", "INT. A - DAY\n"},
        {"-", "\n"},
        {"-", ""},
        {"comment", "/* gone\n"},
        {"comment", "INT. B - DAY\n"},
        {"comment", "\n"}}},
      {"label after action", "INT. A - DAY\n\nShe waits.\n[[LABEL: Opening]]\n",
       {{"scene", "INT. A - DAY\n"}, {"-", "\n"}, {"action", "She waits.\n"}, {"scene-label", "[[LABEL: Opening]]\n"}}},
      {"last line without a line break", "INT. A - DAY\n\nEnd",
       {{"scene", "INT. A - DAY\n"}, {"-", "\n"}, {"action", "End"}}},
      {"a forced heading needs no blank line after it, and starts the body",
       "Title: Brick\n\n.OPENING TITLES\n> BRICK & STEEL <\n> FULL RETIRED <\n\nSMASH CUT TO:\n\n",
       {{"scene", ".OPENING TITLES\n"},
        {"action", "> BRICK & STEEL <\n"},
        {"action", "> FULL RETIRED <\n"},
        {"-", "\n"},
        {"transition", "SMASH CUT TO:\n"},
        {"-", "\n"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(elements_of(c.text), c.elements) << c.name;
}

TEST(BodyStart, TitlePageBlockAtTheTopAndNothingElse) {
  const struct {
    const char* text;
    // A continuation line starts with a tab or at least three blanks. Two blanks break the block,
    // and then the whole title page is refused (0, 0) instead of being cut short. With "Title:
    // only" both values equal the line count, so the body can be empty and an index must be
    // checked before use.
    uint64_t title_end, body;
  } cases[] = {
      {"Title: A\nAuthor: B. C & D\n\n\nINT. A - DAY\n", 2, 4},
      {"\n\nINT. A - DAY\n\n", 0, 2},
      {"INT. A - DAY\nAction.\n", 0, 0},
      {"Title:\n\tLine one\n   Line two\nContact:\n    1 Main St.\n\nX\n", 5, 6},
      {"Title: A\n  two blanks are no continuation\n\nX\n", 0, 0},
      {"CUT TO:\n\nINT. A - DAY\n", 0, 0},
      {"INT. HOUSE - DAY\n\n", 0, 0},
      {"Title: only\n", 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_fountain_title_page_end(lines_of(c.text)), c.title_end) << c.text;
    EXPECT_EQ(_fountain_body_start(lines_of(c.text)), c.body) << c.text;
  }
}

// Files whose title page was closed by a blank line and followed by a heading
// between blank lines read exactly as before: the body starts at that heading.
TEST(BodyStart, GeneratedScreenplaysStartAtTheirFirstHeading) {
  // Fixed seeds cover several generated texts while a failure stays repeatable. The seed is
  // printed with the mismatch, so the same text can be generated again.
  for (uint32_t seed : {1u, 7u, 2026u}) {
    const std::string text = generated_screenplay(seed, 3);
    vq_sptr<zi_array> lines = lines_of(text);
    uint64_t first_heading = 0;
    // The expected index is searched with the single-line predicates, independently of
    // _fountain_body_start. The bound is tested first, so a text without any heading stops at the
    // line count instead of reading past the end.
    while (first_heading < lines->_count() &&
           !_fountain_is_scene_heading(vq_query<zi_string>(lines->_element(first_heading))) &&
           !_fountain_is_section(vq_query<zi_string>(lines->_element(first_heading))))
      ++first_heading;
    EXPECT_EQ(_fountain_body_start(lines), first_heading) << seed;
  }
}

TEST(ScreenplayElementsOfNothing, NullAndEmptyLinesGiveNoElements) {
  // The result is dereferenced at once, so the reader has to return an empty array for null input,
  // not null. Callers can count or loop over it without a check.
  EXPECT_EQ(__screenplay_elements_fountain(nullptr)->_count(), 0u);
  EXPECT_EQ(__screenplay_elements_fountain(zi_array::create())->_count(), 0u);
}

// Depth counts the unbroken run of '#' at the front, after leading blanks, and the title is what
// follows it. "# Act #2" has depth 1 and the title "Act #2", because a later '#' belongs to the
// title. "###" alone has depth 3 and an empty title, and a line without marks has depth 0 and
// keeps its text.
TEST(FountainText, SectionsHeadingsLabelsAndLocations) {
  const struct {
    const char* text;
    int32_t depth;
    const char* title;
  } sections[] = {
      {"# Act One\n", 1, "Act One"}, {"## Act two\n", 2, "Act two"}, {"# Act #2\n", 1, "Act #2"},
      {"  ### Deep ##\n", 3, "Deep ##"}, {"No marks\n", 0, "No marks"}, {"###\n", 3, ""},
  };
  for (const auto& s : sections) {
    EXPECT_EQ(_fountain_sequence_depth(str(s.text)), s.depth) << s.text;
    EXPECT_EQ(text_of(_fountain_section_title(str(s.text))), s.title) << s.text;
  }
  EXPECT_TRUE(_fountain_is_section(str("#x")));
  // This predicate is stricter than the depth function: one leading blank makes the line no
  // section, even though _fountain_sequence_depth counts marks behind blanks. The depth alone
  // therefore cannot tell whether a line is a section.
  EXPECT_FALSE(_fountain_is_section(str(" #x")));
  EXPECT_FALSE(_fountain_is_section(str("")));

  const struct {
    const char* heading;
    const char* location;  // null: none
  } headings[] = {
      {"INT. KITCHEN - DAY", "KITCHEN"}, {"EXT. TRAIN STATION - NIGHT\n", "TRAIN STATION"},
      {"INT. KITCHEN", nullptr},         {"INT. - DAY", nullptr},
      {"EST. A - B - C", "A"},
  };
  for (const auto& h : headings) {
    // The location lies between the prefix and the first " - ", so "EST. A - B - C" gives "A".
    // Without a dash, or with nothing before it, the result is null and not an empty string, which
    // text_of shows as "<null>".
    vq_sptr<zi_string> location = screenplay_scene_location(str(h.heading));
    EXPECT_EQ(text_of(location), h.location ? h.location : "<null>") << h.heading;
  }
  // The prefixes match in either case and with or without their dots, as long as something
  // separates them from the name. "INTERIOR" and "EXTRA" in the next list fail for lack of that
  // separator, " INT. X" because the match starts at the first character, and "..X" because two
  // dots do not force a heading.
  for (const char* heading : {"INT. X", "ext. x", "I/E. X", "i./e. x", "EST. X", "EXT X", "INT X", "I/E X", "EST X",
                              "INT/EXT. X", "INT/EXT X", "INT./EXT. X", "INT./EXT X", "ESTABLISHING X", ".X"})
    EXPECT_TRUE(_fountain_is_scene_heading(str(heading))) << heading;
  for (const char* other : {"..X", "INTERIOR", "EXTRA", " INT. X", ""})
    EXPECT_FALSE(_fountain_is_scene_label(str(other)) || _fountain_is_scene_heading(str(other))) << other;

  // Blanks around the brackets are allowed but the keyword must be in capitals. The label's own
  // text is trimmed, so "  Opening " gives "Opening", and a note that is no label gives null.
  EXPECT_TRUE(_fountain_is_scene_label(str("  [[LABEL: 12A]]  \n")));
  EXPECT_FALSE(_fountain_is_scene_label(str("[[label: 12A]]")));
  EXPECT_EQ(text_of(_fountain_scene_label_text(str("[[LABEL:  Opening ]]\n"))), "Opening");
  EXPECT_FALSE(_fountain_scene_label_text(str("[[note]]")));
}

TEST(TitlePage, KeysPairWithValuesAndIndentedLinesContinue) {
  vq_sptr<zi_dict> page =
      _fountain_read_title_page(lines_of("Title: A\n    Second line\nCredit: B\n   Note: more\n"));
  ASSERT_TRUE(page);
  // Two keys, not three: "   Note: more" has a colon, but its indent of three blanks makes it a
  // continuation of Credit. Indentation therefore has to be tested before the search for a colon.
  EXPECT_EQ(page->_count(), 2u);
  // Values keep the line breaks between and after their lines but lose the indent, so the indented
  // second line comes back as "Second line\n".
  EXPECT_EQ(text_of(page->_value_for_key(str("Title"))), "A\nSecond line\n");
  EXPECT_EQ(text_of(page->_value_for_key(str("Credit"))), "B\nNote: more\n");
  // A first line that is no entry refuses the page as a whole, even with a valid entry below it.
  // The result is null, not an empty dictionary.
  EXPECT_FALSE(_fountain_read_title_page(lines_of("No colon here\nTitle: A\n")));
  EXPECT_FALSE(_fountain_read_title_page(nullptr));
}

TEST(ImportTextFile, MissingFilesAndDirectoriesGiveNull) {
  EXPECT_FALSE(__import_text_file("/nonexistent/velmora/screenplay.fountain"));
  // P_tmpdir names a directory that exists, so this goes further than the missing path above: some
  // systems let a directory be opened for reading and report the error at the first read.
  EXPECT_FALSE(__import_text_file(P_tmpdir));
  // The cast selects the overload for C strings, and the empty pointer on the next line reaches
  // the one for engine strings. Both have to accept null.
  EXPECT_FALSE(__import_text_file(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(__import_text_file(vq_sptr<zi_string>()));
}

TEST(ImportTextFile, WholeLinesHoweverLong) {
  // A cut inside "/*" or a capitals paragraph would change what the lines mean.
  std::string long_line = std::string(1021, 'A') + "/* hidden */" + std::string(2000, 'B') + "\n";
  temp_file file("INT. A - DAY\n\n" + long_line + "End");
  std::vector<std::string> lines = strings_of(__import_text_file(file.path().c_str()));
  EXPECT_EQ(lines, (std::vector<std::string>{"INT. A - DAY\n", "\n", long_line, "End"}));
  // The temporary file object lives until the end of the full expression, so its path is still
  // valid while the import reads it.
  EXPECT_EQ(strings_of(__import_text_file(temp_file("").path().c_str())), std::vector<std::string>{});
}

TEST(ImportTextFile, CombinedElementsGiveTheBodyBack) {
  const std::string title = "Title: Night Train\n\n";
  const std::string body = generated_screenplay(7, 4).substr(0);
  temp_file file(body);
  vq_sptr<zi_array> lines = __import_text_file(str(file.path()));
  const uint64_t start = _fountain_body_start(lines);
  std::string before;
  // Lines before the body start produce no elements, so they are collected here to make the
  // comparison with the complete file possible. Together the two parts must cover it without a gap
  // or an overlap.
  for (uint64_t i = 0; i < start; ++i) before += text_of(lines->_element(i));
  vq_sptr<zi_string> joined = zi_screenplay_element::combine(__screenplay_elements_fountain(lines));
  EXPECT_EQ(before + text_of(joined), body);
  // Makes sure the generated text did have a title page. Without one, the part before the body
  // could be empty and the check above would prove less.
  EXPECT_NE(before.find("Title:"), std::string::npos);
}

TEST(ImportTextFile, CrlfFileReadsLikeItsLfTwin) {
  std::string lf = generated_screenplay(3, 3);
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  auto read = [](const std::string& bytes) {
    temp_file file(bytes);
    return typed(__screenplay_elements_fountain(__import_text_file(file.path().c_str())));
  };
  std::vector<typed_text> a = read(lf), b = read(crlf);
  // The loop below indexes both vectors by the size of the first, so a difference in length has to
  // stop the test here.
  ASSERT_EQ(a.size(), b.size());
  // The types are compared and the texts left out; the text is printed to show which element
  // differs. Line endings must not influence classification, for example by making a "\r\n" line
  // count as text.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].first, b[i].first) << a[i].second;
}

TEST(ImportTextFile, Encodings) {
  const std::string utf8 = "INT. CAF\xC3\x89 - DAY\n\nIt\xE2\x80\x99s over\xE2\x80\xA6 \xC5\x93uvre.\n";
  const std::string cp1252 = "INT. CAF\xC9 - DAY\n\nIt\x92s over\x85 \x9Cuvre.\n";
  auto read = [](const std::string& bytes) {
    temp_file file(bytes);
    // The capture starts after the file is written and ends right after the import, so it holds
    // what the import printed. gtest allows one capture of a stream at a time, so each start needs
    // its matching Get before the next read.
    testing::internal::CaptureStderr();
    std::vector<std::string> lines = strings_of(__import_text_file(file.path().c_str()));
    std::string warnings = testing::internal::GetCapturedStderr();
    // A warning names the file it is about.
    if (!warnings.empty()) {
      EXPECT_NE(warnings.find(file.path()), std::string::npos) << warnings;
    }
    return std::make_pair(lines, warnings);
  };
  auto [plain, plain_warnings] = read(utf8);
  EXPECT_EQ(plain, strings_of(lines_of(utf8)));
  EXPECT_EQ(plain_warnings, "");

  auto [bom, bom_warnings] = read("\xEF\xBB\xBF" + utf8);
  EXPECT_EQ(bom, plain);  // the mark would hide a first-line heading
  EXPECT_EQ(bom_warnings, "");
  ASSERT_GE(bom.size(), 2u);
  // Two lines are joined so that the heading has the blank line below it that the reader looks at.
  // If the mark were still in front, the line would not start with "INT." and could not be a
  // scene.
  std::vector<typed_text> first = typed(__screenplay_elements_fountain(lines_of(bom[0] + bom[1])));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].first, "scene");

  // UTF-16 in either byte order, decoded by its mark; a character past the
  // basic plane arrives as a surrogate pair.
  const std::string wide_text = utf8 + "\xF0\x9F\x8E\xAC\n";
  // The compiler turns the last character, U+1F3AC, into the two units D83C and DFAC, so the loop
  // below writes surrogates without special handling.
  std::u16string units = u"INT. CAF\u00C9 - DAY\n\nIt\u2019s over\u2026 \u0153uvre.\n\U0001F3AC\n";
  for (bool big : {false, true}) {
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      // Each unit is written as two bytes in the order the mark announces: U+00C9 becomes 00 C9
      // for big endian and C9 00 for little endian.
      bytes += big ? hi : lo;
      bytes += big ? lo : hi;
    }
    auto [wide, wide_warnings] = read(bytes);
    EXPECT_EQ(wide, strings_of(lines_of(wide_text))) << big;
    EXPECT_EQ(wide_warnings, "") << big;
  }

  auto [decoded, decoded_warnings] = read(cp1252);
  // Bytes that are not valid UTF-8 are read as Windows-1252: C9, 92, 85 and 9C become the same
  // characters that utf8 spells with two or three bytes each. As this is a fallback, it must be
  // announced, with exactly one line for the whole file.
  EXPECT_EQ(decoded, plain);
  EXPECT_EQ(std::count(decoded_warnings.begin(), decoded_warnings.end(), '\n'), 1);
  EXPECT_NE(decoded_warnings.find("warning: "), std::string::npos);

  // A NUL cannot live in an engine string: it goes, and its line keeps the rest.
  // One warning line names where.
  auto [nul, nul_warnings] = read(std::string("INT. A - DAY\n\nA\0B\0\nC\0\n", 22));
  // The input is built with an explicit length of 22 because the constructor for C strings would
  // stop at the first NUL.
  EXPECT_EQ(nul, (std::vector<std::string>{"INT. A - DAY\n", "\n", "AB\n", "C\n"}));
  EXPECT_EQ(std::count(nul_warnings.begin(), nul_warnings.end(), '\n'), 1) << nul_warnings;
  EXPECT_NE(nul_warnings.find("2 lines, the first line 3"), std::string::npos) << nul_warnings;
}
