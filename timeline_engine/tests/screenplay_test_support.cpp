// Helpers of the screenplay tests.
#include "screenplay_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

// Converts between engine strings and standard ones, keeps temporary files, generates long
// screenplays from a seed and prints built stories as text. generated_screenplay drives one
// writer, whose methods append to a shared text buffer and word count; its picker hands out one
// random stream, so adding or moving a draw changes the text after it. Reading starts at
// story_view, which takes the library and root node out of a result; outline walks down from the
// root, finding a node's asset by handle and its group through that asset.
std::string text_of(const vq_sptr<zi_string>& s) {
  return s ? std::string(s->_characters(), s->_length()) : std::string("<null>");
}
std::string text_of(const vq_sptr<zi_object>& s) { return text_of(vq_query<zi_string>(s)); }

// Each piece keeps its line break because end is set one past it, and text after the last break
// becomes a line without one: "a\nb" gives "a\n" and "b", while "a\n" gives one line.
vq_sptr<zi_array> lines_of(const std::string& text) {
  std::vector<vq_sptr<zi_string>> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(str(text.substr(start, end - start)));
    start = end;
  }
  return vq_array_from(lines);
}

// A null array gives an empty vector. An element that yields no string becomes "<null>", so
// positions still match the array's.
std::vector<std::string> strings_of(const vq_sptr<zi_array>& strings) {
  std::vector<std::string> out;
  for (uint64_t i = 0; strings && i < strings->_count(); ++i) out.push_back(text_of(strings->_element(i)));
  return out;
}

temp_file::temp_file(const std::string& bytes, const char* suffix) {
  std::string pattern = std::string(P_tmpdir) + "/velmora-screenplay-XXXXXX" + suffix;
  // mkstemps writes the chosen name over the six X's, so it needs a writable, null-terminated
  // buffer; the suffix length tells it how many characters after the X's to leave alone.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemps(name.data(), static_cast<int>(std::string(suffix).size()));
  if (fd < 0) std::abort();
  path_ = name.data();
  // write may take fewer bytes than asked, so each round goes on from done. Empty content skips
  // the loop and leaves an empty file.
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

temp_file::~temp_file() { unlink(path_.c_str()); }

namespace {

// Only the engine's raw 32-bit outputs are used: the standard distributions
// differ between library versions, the engine does not.
class picker {
 public:
  explicit picker(uint32_t seed) : engine_(seed) {}
  // The remainder lies in 0..n-1, so n must be above zero.
  uint32_t below(uint32_t n) { return engine_() % n; }
  // below(100) gives 0..99, so chance(8) holds for the eight values 0..7.
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <class T, size_t N>
  const T& one_of(const T (&items)[N]) { return items[below(N)]; }

 private:
  std::mt19937 engine_;
};

// Words must begin with a lowercase ASCII letter, because sentence() capitalises the first byte by
// arithmetic; "café" and "naïve" have their multi-byte characters further in.
constexpr const char* kWords[] = {
    "the", "door", "slams", "rain", "against", "glass", "she", "waits", "for", "a", "signal", "that",
    "never", "comes", "lights", "flicker", "across", "an", "empty", "platform", "he", "counts", "coins",
    "slowly", "somewhere", "train", "whistles", "dust", "settles", "on", "old", "letters", "café", "naïve",
};
constexpr const char* kCharacters[] = {"MARA", "JONAS", "DR. OKAFOR", "LITTLE TOM", "THE CONDUCTOR", "ELENA"};
// Three of the six entries are empty, so about half the cues carry no extension.
constexpr const char* kExtensions[] = {"", "", "", " (V.O.)", " (O.S.)", " (CONT'D)"};
constexpr const char* kLocations[] = {"KITCHEN", "TRAIN STATION", "ROOFTOP", "MARA'S CAR", "HOSPITAL CORRIDOR"};
constexpr const char* kTimes[] = {"DAY", "NIGHT", "DAWN", "CONTINUOUS", "LATER"};
constexpr const char* kPrefixes[] = {"INT.", "EXT.", "INT./EXT.", "I/E.", "EST."};
constexpr const char* kParentheticals[] = {"(quietly)", "(beat)", "(to Jonas)", "(laughing)"};
constexpr const char* kTransitions[] = {"CUT TO:", "SMASH CUT TO:", "DISSOLVE TO:"};

class writer {
 public:
  explicit writer(uint32_t seed) : pick_(seed) {}

  std::string take() { return std::move(out_); }
  size_t words() const { return words_; }

  // Writes min_words to min_words + spread - 1 words, so sentence(6, 14) gives 6 to 19. It ends
  // with a full stop but no line break, which lets action() put two sentences on one line.
  void sentence(int min_words, int spread) {
    int n = min_words + static_cast<int>(pick_.below(static_cast<uint32_t>(spread)));
    for (int i = 0; i < n; ++i) {
      std::string word = pick_.one_of(kWords);
      if (i == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      out_ += word;
      out_ += i + 1 < n ? " " : ".";
    }
    words_ += static_cast<size_t>(n);
  }
  void line(const std::string& text) {
    out_ += text;
    out_ += '\n';
    // Words are estimated as blanks plus one, so "Title: Night Train 7" counts 4.
    words_ += 1 + std::count(text.begin(), text.end(), ' ');
  }
  void blank() { out_ += '\n'; }

  void title_page(int index) {
    line("Title: Night Train " + std::to_string(index));
    line("    A screenplay in many parts");
    line("Credit: Written by");
    line("Author: A. Writer");
    line("Draft date: 1 March");
    blank();
  }

  void action() {
    sentence(6, 14);
    if (pick_.chance(40)) {
      out_ += ' ';
      sentence(4, 10);
    }
    out_ += '\n';
    blank();
  }

  // No blank line may come before the end: in Fountain a blank line closes the dialogue, and the
  // speech after it would read as action.
  void dialogue() {
    // The "@" forces a cue, which "McCoy" needs because of its lowercase letters.
    std::string cue = pick_.chance(10) ? std::string("@McCoy") : pick_.one_of(kCharacters);
    cue += pick_.one_of(kExtensions);
    if (pick_.chance(8)) cue += " ^";
    line(cue);
    if (pick_.chance(30)) line(pick_.one_of(kParentheticals));
    sentence(4, 16);
    out_ += '\n';
    if (pick_.chance(25)) {
      line(pick_.one_of(kParentheticals));
      sentence(3, 8);
      out_ += '\n';
    }
    blank();
  }

  void scene(int number) {
    if (pick_.chance(8)) {
      // The leading dot forces a heading, as the text has none of the usual prefixes.
      line(".FLASHBACK " + std::to_string(number));
    } else {
      line(std::string(pick_.one_of(kPrefixes)) + " " + pick_.one_of(kLocations) + " - " + pick_.one_of(kTimes));
    }
    blank();
    if (pick_.chance(20)) {
      line("= Scene " + std::to_string(number) + " turns on a small lie.");
      blank();
    }
    action();
    if (pick_.chance(25)) {
      sentence(5, 5);
      out_ += '\n';
      line("[[LABEL: Scene " + std::to_string(number) + "]]");
      blank();
    }
    int beats = 3 + static_cast<int>(pick_.below(6));
    for (int i = 0; i < beats; ++i) {
      // One draw is split by rising bounds: of 100 values 50 give dialogue, 30 action, 4 each
      // lyric, boneyard and note, 3 centred text and 5 a page break.
      uint32_t kind = pick_.below(100);
      if (kind < 50) dialogue();
      else if (kind < 80) action();
      else if (kind < 84) lyric();
      else if (kind < 88) boneyard();
      else if (kind < 92) note();
      else if (kind < 95) centred();
      else page_break();
    }
    if (pick_.chance(30)) {
      // "FADE OUT." does not end in "TO:", so the ">" is needed to make it a transition.
      line(pick_.chance(70) ? pick_.one_of(kTransitions) : "> FADE OUT.");
      blank();
    }
  }

  void section(int depth, const std::string& title) {
    line(std::string(static_cast<size_t>(depth), '#') + " " + title);
    blank();
    if (pick_.chance(60)) {
      line("= " + title + " in one line.");
      blank();
    }
  }

 private:
  void lyric() {
    line("~Oh the night train runs");
    line("~and the station sleeps");
    blank();
  }
  void boneyard() {
    // The comment opens and closes inside text lines, so both ends have words beside it. Only the
    // middle line goes through line() and adds to the word count.
    out_ += "Before the cut /* an old idea\n";
    line("that went nowhere");
    out_ += "and ends here */ after the cut.\n";
    blank();
  }
  void note() {
    sentence(4, 6);
    out_ += " [[check the timing]]\n";
    blank();
  }
  void centred() {
    line("> THE END <");
    blank();
  }
  void page_break() {
    line("===");
    blank();
  }

  picker pick_;
  std::string out_;
  size_t words_ = 0;
};

}  // namespace

// The target is checked only before an act or a sequence, so a sequence once begun writes its six
// scenes whole and the text runs past the target. With pages at 0 the title page alone comes out;
// a negative count must not be passed, since the cast to size_t would make it huge.
std::string generated_screenplay(uint32_t seed, int pages) {
  writer w(seed);
  w.title_page(static_cast<int>(seed));
  const size_t target_words = static_cast<size_t>(pages) * 210;
  int scene = 0;
  for (int act = 1; w.words() < target_words; ++act) {
    w.section(1, "Act " + std::to_string(act));
    for (int seq = 1; seq <= 3 && w.words() < target_words; ++seq) {
      w.section(2, "Sequence " + std::to_string(act) + "." + std::to_string(seq));
      for (int part = 0; part < 3; ++part) {
        // The third-level heading stands before the middle pair of scenes only.
        if (part == 1) w.section(3, "Beat " + std::to_string(seq) + "#" + std::to_string(part));
        w.scene(++scene);
        w.scene(++scene);
      }
    }
  }
  return w.take();
}

story_view::story_view(const vq_sptr<zi_dict>& result)
    : library(result ? result->value_as<zi_library>(zi_screenplay::kLibraryKey()) : nullptr),
      root(result ? result->value_as<zi_storynode>(zi_screenplay::kNodeKey()) : nullptr) {}

vq_sptr<zi_asset> story_view::asset(const vq_sptr<zi_storynode>& node) const {
  return node && library ? library->_asset(node->_handle()) : nullptr;
}

vq_sptr<zi_storygroup> story_view::group(const vq_sptr<zi_storynode>& node) const {
  vq_sptr<zi_asset> a = asset(node);
  return a ? vq_query<zi_storygroup>(a->_object()) : nullptr;
}

std::vector<vq_sptr<zi_storynode>> story_view::children(const vq_sptr<zi_storynode>& node) const {
  std::vector<vq_sptr<zi_storynode>> out;
  vq_sptr<zi_array> ids = node ? node->_children() : nullptr;
  // Child ids are resolved through the library in their stored order, so a node with children
  // needs a story that has one.
  for (uint64_t i = 0; ids && i < ids->_count(); ++i)
    out.push_back(library->_node(vq_query<zi_string>(ids->_element(i))));
  return out;
}

std::string story_view::name(const vq_sptr<zi_storynode>& node) const {
  vq_sptr<zi_asset> a = asset(node);
  vq_sptr<zi_dict> meta = a ? a->_meta() : nullptr;
  return text_of(meta ? meta->value_as<zi_string>(str("name")) : nullptr);
}

namespace {

// A node without a group still gets its line, marked "<no group>", and its children are still
// walked.
void outline_of(const story_view& story, const vq_sptr<zi_storynode>& node, int depth, std::string& out) {
  vq_sptr<zi_storygroup> group = story.group(node);
  out += std::string(static_cast<size_t>(depth) * 2, ' ');
  out += group ? text_of(group->_level()) : "<no group>";
  out += " " + story.name(node);
  vq_sptr<zi_track> storyline = group ? group->_storyline() : nullptr;
  vq_sptr<zi_array> segments = storyline ? storyline->_segments() : nullptr;
  for (uint64_t i = 0; segments && i < segments->_count(); ++i) {
    auto segment = vq_query<zi_segment>(segments->_element(i));
    char range[64];
    // Six significant digits hide tiny rounding differences between runs; a number takes at most
    // 13 characters, such as -1.23457e-308, so two of them fit in the buffer.
    std::snprintf(range, sizeof range, "|%.6g..%.6g]", segment->_begin(), segment->_end());
    out += " [" + text_of(segment->_clip()->_title()) + range;
  }
  out += "\n";
  for (const auto& child : story.children(node)) outline_of(story, child, depth + 1, out);
}

}  // namespace

std::string story_view::outline() const {
  std::string out;
  if (root) outline_of(*this, root, 0, out);
  return out;
}
